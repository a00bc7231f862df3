#include "fakes/fakeafip.h"

#include <pugixml.hpp>

#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fakes {

namespace {

const char* const kWsaaPath = "/ws/services/LoginCms";
const char* const kWsfePath = "/wsfev1/service.asmx";
const char* const kWsaaPublicada = "https://wsaahomo.afip.gov.ar/ws/services/LoginCms";
const char* const kWsfePublicada = "https://wswhomo.afip.gov.ar/wsfev1/service.asmx";

std::string leer(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("FakeAfip: no se encuentra " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string reemplazar(std::string texto, const std::string& de, const std::string& a)
{
    for (auto pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + a.size()))
        texto.replace(pos, de.size(), a);
    return texto;
}

std::string escapar(const std::string& texto)
{
    std::string out;
    for (const char c : texto) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string local(const std::string& nombre)
{
    const auto pos = nombre.find(':');
    return pos == std::string::npos ? nombre : nombre.substr(pos + 1);
}

// The local name of the first element of the SOAP body, "" when the text is no envelope.
std::string operacionDe(const std::string& cuerpo)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(cuerpo.data(), cuerpo.size()))
        return {};
    for (const auto hijo : doc.document_element().children()) {
        if (local(hijo.name()) == "Body") {
            for (const auto op : hijo.children()) {
                if (op.type() == pugi::node_element)
                    return local(op.name());
            }
        }
    }
    return {};
}

std::string iso(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    char zona[8];
    std::strftime(zona, sizeof zona, "%z", &local); // "-0300"
    const std::string z(zona);
    return std::string(buf) + ".000" + z.substr(0, 3) + ":" + z.substr(3);
}

} // namespace

FakeAfip::FakeAfip(testkit::FakeServer::Scheme scheme) : mServer(std::make_unique<testkit::FakeServer>(scheme))
{
    for (const auto& [servicio, path] : {std::pair{"wsaa", kWsaaPath}, std::pair{"wsfe", kWsfePath}}) {
        const std::string nombre = servicio;
        mServer->on("GET", path, [this, nombre](const testkit::RecordedRequest&) {
            return testkit::Reply{200, descripcion(nombre), "text/xml; charset=utf-8"};
        });
        mServer->on("POST", path, [this, nombre](const testkit::RecordedRequest& req) { return atender(nombre, req); });
    }
}

FakeAfip::~FakeAfip() = default;

std::string FakeAfip::wsaaUrl() const
{
    return mServer->baseUrl() + kWsaaPath;
}

std::string FakeAfip::wsfeUrl() const
{
    return mServer->baseUrl() + kWsfePath;
}

std::string FakeAfip::wsaaWsdl() const
{
    return wsaaUrl() + "?wsdl";
}

std::string FakeAfip::wsfeWsdl() const
{
    return wsfeUrl() + "?WSDL";
}

std::string FakeAfip::caFile() const
{
    return mServer->caFile();
}

std::string FakeAfip::fixture(const std::string& servicio)
{
    const std::string carpeta = std::string(BRANTEL_SOURCE_DIR) + "/tests/fakes/wsdl/";
    return leer(carpeta + (servicio == "wsaa" ? "LoginCms.wsdl" : "service.asmx.wsdl"));
}

void FakeAfip::fijarLocation(const std::string& servicio, const std::string& location)
{
    const std::lock_guard lock(mMutex);
    mLocations[servicio] = location;
}

std::string FakeAfip::descripcion(const std::string& servicio) const
{
    std::string location = servicio == "wsaa" ? wsaaUrl() : wsfeUrl();
    {
        const std::lock_guard lock(mMutex);
        if (const auto it = mLocations.find(servicio); it != mLocations.end())
            location = it->second;
    }
    return reemplazar(fixture(servicio), servicio == "wsaa" ? kWsaaPublicada : kWsfePublicada, location);
}

void FakeAfip::responder(const std::string& operacion, const std::string& resultado)
{
    const std::lock_guard lock(mMutex);
    mRespuestas[operacion] = Respuesta{sobreWsfe(operacion, resultado), 200};
}

void FakeAfip::responderTicket(const std::string& ticketXml)
{
    const std::string sobre = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                              R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
                              R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
                              R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body>)"
                              R"(<loginCmsResponse xmlns="http://wsaa.view.sua.dvadac.desein.afip.gov">)"
                              "<loginCmsReturn>"
                              + escapar(ticketXml)
                              + "</loginCmsReturn></loginCmsResponse></soapenv:Body></soapenv:Envelope>";
    const std::lock_guard lock(mMutex);
    mRespuestas["loginCms"] = Respuesta{sobre, 200};
}

void FakeAfip::responderCrudo(const std::string& operacion, const std::string& cuerpo, int status)
{
    const std::lock_guard lock(mMutex);
    mRespuestas[operacion] = Respuesta{cuerpo, status};
}

void FakeAfip::falla(const std::string& operacion, const std::string& faultcode, const std::string& faultstring)
{
    responderCrudo(operacion, sobreFalla(faultcode, faultstring), 500);
}

void FakeAfip::reiniciar(const std::string& operacion, int veces)
{
    const std::lock_guard lock(mMutex);
    mReinicios[operacion] = veces;
}

std::vector<PedidoSoap> FakeAfip::pedidos(const std::string& operacion) const
{
    const std::lock_guard lock(mMutex);
    std::vector<PedidoSoap> out;
    for (const auto& p : mPedidos) {
        if (operacion.empty() || p.operacion == operacion)
            out.push_back(p);
    }
    return out;
}

std::size_t FakeAfip::pedidosDescripcion(const std::string& servicio) const
{
    std::size_t n = 0;
    for (const auto& r : mServer->requests()) {
        if (r.method == "GET" && r.path == (servicio == "wsaa" ? kWsaaPath : kWsfePath))
            ++n;
    }
    return n;
}

std::string FakeAfip::ticket(const std::string& token, const std::string& sign)
{
    const std::time_t ahora = std::time(nullptr);
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<loginTicketResponse version=\"1.0\">\n    <header>\n"
           "        <source>CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239</source>\n"
           "        <destination>SERIALNUMBER=CUIT 20267565393, CN=prueba</destination>\n"
           "        <uniqueId>"
           + std::to_string(ahora % 4000000000) + "</uniqueId>\n        <generationTime>" + iso(ahora - 600)
           + "</generationTime>\n        <expirationTime>" + iso(ahora + 12 * 3600)
           + "</expirationTime>\n    </header>\n    <credentials>\n        <token>" + token + "</token>\n        <sign>"
           + sign + "</sign>\n    </credentials>\n</loginTicketResponse>\n";
}

std::string FakeAfip::sobreWsfe(const std::string& operacion, const std::string& resultado)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
           R"(<soap:Header><FEHeaderInfo xmlns="http://ar.gov.afip.dif.FEV1/"><ambiente>HomologacionExterno - )"
           R"(efa</ambiente><fecha>2026-12-17T10:00:00.0000000-03:00</fecha><id>6.1.0.0</id></FEHeaderInfo>)"
           R"(</soap:Header><soap:Body>)"
           "<"
           + operacion + R"(Response xmlns="http://ar.gov.afip.dif.FEV1/"><)" + operacion + "Result>" + resultado + "</"
           + operacion + "Result></" + operacion + "Response></soap:Body></soap:Envelope>";
}

std::string FakeAfip::sobreFalla(const std::string& faultcode, const std::string& faultstring)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
           R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
           R"(<soapenv:Body><soapenv:Fault><faultcode xmlns:ns1="http://xml.apache.org/axis/">)"
           + escapar(faultcode) + "</faultcode><faultstring>" + escapar(faultstring)
           + "</faultstring><detail/></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
}

FakeAfip::Respuesta FakeAfip::respuestaPorDefecto(const std::string& servicio, const std::string& operacion) const
{
    if (servicio == "wsaa") {
        if (operacion != "loginCms")
            return Respuesta{sobreFalla("soapenv:Client", "No such operation '" + operacion + "'"), 500};
        const std::string sobre =
            R"(<?xml version="1.0" encoding="UTF-8"?>)"
            R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">)"
            R"(<soapenv:Body><loginCmsResponse xmlns="http://wsaa.view.sua.dvadac.desein.afip.gov">)"
            "<loginCmsReturn>"
            + escapar(ticket()) + "</loginCmsReturn></loginCmsResponse></soapenv:Body></soapenv:Envelope>";
        return Respuesta{sobre, 200};
    }
    if (operacion == "FEDummy")
        return Respuesta{
            sobreWsfe(operacion, "<AppServer>OK</AppServer><DbServer>OK</DbServer><AuthServer>OK</AuthServer>"), 200};
    return Respuesta{sobreWsfe(operacion, ""), 200};
}

testkit::Reply FakeAfip::atender(const std::string& servicio, const testkit::RecordedRequest& req)
{
    const std::string operacion = operacionDe(req.body);
    std::string action = req.header("SOAPAction");
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    std::optional<Respuesta> respuesta;
    {
        const std::lock_guard lock(mMutex);
        mPedidos.push_back(PedidoSoap{servicio, operacion, action, req.body});
        if (auto it = mReinicios.find(operacion); it != mReinicios.end() && it->second > 0) {
            --it->second;
            testkit::Reply reset;
            reset.reset = true;
            return reset;
        }
        if (const auto it = mRespuestas.find(operacion); it != mRespuestas.end())
            respuesta = it->second;
    }
    if (operacion.empty())
        respuesta = Respuesta{sobreFalla("soap:Client", "Server was unable to read request."), 500};
    if (!respuesta)
        respuesta = respuestaPorDefecto(servicio, operacion);
    return testkit::Reply{respuesta->status, respuesta->cuerpo, "text/xml; charset=utf-8"};
}

} // namespace fakes

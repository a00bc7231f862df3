/*
 * Plays the tax authority's login and invoicing services on a loopback server, so that tests can
 * run the real client code against scripted or default answers. Each POST goes through one handler
 * that records it, takes what the test queued for that operation (an action, a connection reset or
 * an answer) and then applies the service's own checks, which can overrule the script. Logins are
 * verified down to the signature, and authorised invoices leave their date behind for the next
 * date check. Tests set scripts, clock and credentials from their own thread while the server
 * answers on another, so that shared state is guarded by one mutex.
 */
#include "fakes/fakeafip.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <variant>

namespace fakes {

namespace {

const char* const kWsaaPath = "/ws/services/LoginCms";
const char* const kWsfePath = "/wsfev1/service.asmx";
// These two addresses are searched for in the stored descriptions and replaced by the loopback
// ones. They must match the stored text exactly: with no match the description goes out unchanged
// and sends the client to the public host.
const char* const kWsaaPublicada = "https://wsaahomo.afip.gov.ar/ws/services/LoginCms";
const char* const kWsfePublicada = "https://wswhomo.afip.gov.ar/wsfev1/service.asmx";

// Read in binary so the bytes reach the client as stored. A missing file throws with its path
// instead of serving an empty description.
std::string leer(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("FakeAfip: no se encuentra " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at each position and the
// loop would not end.
std::string reemplazar(std::string texto, const std::string& de, const std::string& a)
{
    for (auto pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + a.size()))
        texto.replace(pos, de.size(), a);
    return texto;
}

// Works character by character, so the ampersands it writes are not escaped a second time: "a<b&c"
// becomes "a&lt;b&amp;c". Quotes stay as they are, which makes the result fit for element text but
// not for attribute values.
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

// Clients choose their own prefixes, so names are compared without them: "ar:FECAESolicitar" and
// "FECAESolicitar" are the same operation here.
std::string local(const std::string& nombre)
{
    const auto pos = nombre.find(':');
    return pos == std::string::npos ? nombre : nombre.substr(pos + 1);
}

// The namespace bound to the prefix of @p n's name where @p n stands.
std::string espacioDe(const pugi::xml_node& n)
{
    const std::string nombre = n.name();
    const auto pos = nombre.find(':');
    const std::string atributo = pos == std::string::npos ? "xmlns" : "xmlns:" + nombre.substr(0, pos);
    // The nearest declaration wins, as XML scoping requires. For "ns0:in0" it looks for
    // "xmlns:ns0" on the element itself and then on each ancestor up to the envelope; an
    // undeclared prefix gives an empty string.
    for (auto p = n; p; p = p.parent()) {
        if (const auto a = p.attribute(atributo.c_str()))
            return a.value();
    }
    return {};
}

// Returns an empty node when nothing matches. Pugixml lets an empty node be searched and read as
// empty text, so the callers chain several lookups without testing each step.
pugi::xml_node hijo(const pugi::xml_node& n, const std::string& nombre)
{
    for (const auto c : n.children()) {
        if (c.type() == pugi::node_element && local(c.name()) == nombre)
            return c;
    }
    return {};
}

// The first element of the SOAP body; none when the text is no envelope.
pugi::xml_node operacionDe(const pugi::xml_document& doc)
{
    // Relies on that chaining: text that is not XML, or a root without a Body, yields no children
    // and the loop does not run.
    for (const auto c : hijo(doc.document_element(), "Body").children()) {
        if (c.type() == pugi::node_element)
            return c;
    }
    return {};
}

std::string iso(std::chrono::system_clock::time_point instante)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(instante);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    char zona[8];
    std::strftime(zona, sizeof zona, "%z", &local); // "-0300"
    const std::string z(zona);
    // The library writes the zone as "-0300" while XML dates need a colon, so it is split after
    // the sign and hour: "2026-12-17T10:00:00" becomes "2026-12-17T10:00:00.000-03:00". The
    // milliseconds are fixed at zero.
    return std::string(buf) + ".000" + z.substr(0, 3) + ":" + z.substr(3);
}

// Turns a C release function into a deleter type without state, so the smart pointers below
// release OpenSSL objects on each return path. For BIO the function is the one that frees a whole
// chain, which matters once two of them are joined.
template <class T, void (*Liberar)(T*)>
struct Borrar
{
    void operator()(T* p) const { Liberar(p); }
};
using Bio = std::unique_ptr<BIO, Borrar<BIO, BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Borrar<CMS_ContentInfo, CMS_ContentInfo_free>>;

void liberarCertificados(STACK_OF(X509) * certs)
{
    sk_X509_pop_free(certs, X509_free);
}
using Certificados = std::unique_ptr<STACK_OF(X509), Borrar<STACK_OF(X509), liberarCertificados>>;

// What the login service needs of a signed login ticket request.
struct Pedido
{
    std::string certificado; ///< SHA-256 (hex) of the signer's certificate
    std::string servicio;
};

// Code and text of the SOAP fault that the login answers with status 500.
struct FallaLogin
{
    std::string codigo;
    std::string texto;
};

// Reads in0: base64 CMS → verified signature → the ticket request's service.
std::variant<Pedido, FallaLogin> leerPedido(const std::string& in0)
{
    Bio b64(BIO_new(BIO_f_base64()));
    // The memory BIO reads the caller's string in place, so that string has to outlive the
    // decoding.
    BIO* mem = BIO_new_mem_buf(in0.data(), static_cast<int>(in0.size()));
    // OpenSSL's base64 filter expects text broken into lines. A client that sends the request as
    // one long line needs this flag, or nothing would be decoded.
    if (in0.find('\n') == std::string::npos)
        BIO_set_flags(b64.get(), BIO_FLAGS_BASE64_NO_NL);
    // From here the filter's owner also frees the memory BIO, as both are one chain.
    BIO_push(b64.get(), mem);
    const Cms cms(d2i_CMS_bio(b64.get(), nullptr));
    if (!cms)
        return FallaLogin{"ns1:cms.bad", "CMS no valido"};
    Bio contenido(BIO_new(BIO_s_mem()));
    // The signature is checked against the certificate carried in the message, but the
    // certificate's issuer is not, so a self-signed test certificate passes. No detached content
    // is supplied, so the ticket request must be inside the message; once verified it is written
    // to the output buffer.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, contenido.get(), CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return FallaLogin{"ns1:cms.sign.invalid", "Firma invalida o algoritmo no soportado"};
    // Signers can be asked for only after a successful verification, hence the order of these
    // steps.
    const Certificados firmantes(CMS_get0_signers(cms.get()));
    if (!firmantes || sk_X509_num(firmantes.get()) == 0)
        return FallaLogin{"ns1:cms.cert.notFound", "No se encontro certificado de firma en el CMS"};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The fingerprint identifies the client in the ticket table. Only the first signer counts. The
    // 32 bytes become 64 hex digits, high half first: 0xAF is written "af".
    X509_digest(sk_X509_value(firmantes.get(), 0), EVP_sha256(), digest, &n);
    Pedido pedido;
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < n; ++i) {
        pedido.certificado += hex[digest[i] >> 4];
        pedido.certificado += hex[digest[i] & 0x0F];
    }
    char* datos = nullptr;
    // This lends a pointer into the output buffer without copying, so the buffer must stay alive
    // until the XML has been loaded.
    const long largo = BIO_get_mem_data(contenido.get(), &datos);
    pugi::xml_document tra;
    if (!tra.load_buffer(datos, static_cast<std::size_t>(largo)))
        return FallaLogin{"ns1:xml.bad", "No se pudo interpretar el XML"};
    // Looked up by exact name, so a ticket request with prefixed elements counts as having no
    // service and is refused.
    pedido.servicio = tra.child("loginTicketRequest").child("service").text().get();
    if (pedido.servicio.empty())
        return FallaLogin{"ns1:xml.bad", "No se pudo interpretar el XML: falta service"};
    return pedido;
}

// The service's table of receiver VAT conditions (FEParamGetCondicionIvaReceptor), as it publishes it.
struct Condicion
{
    int id;
    const char* desc;
    // Voucher classes that accept the condition, separated by slashes. They are searched as text
    // for a single letter.
    const char* clases;
};
// Both the published list and the check on each invoice read this table, so the condition a client
// is offered is the one it can later use.
constexpr Condicion kCondiciones[] = {
    {1, "IVA Responsable Inscripto", "A/M/C"},
    {4, "IVA Sujeto Exento", "B/C"},
    {5, "Consumidor Final", "B/C"},
    {6, "Responsable Monotributo", "A/M/C"},
    {7, "Sujeto No Categorizado", "B/C"},
    {8, "Proveedor del Exterior", "B/C"},
    {9, "Cliente del Exterior", "B/C"},
    {10, "IVA Liberado – Ley N° 19.640", "B/C"},
    {13, "Monotributista Social", "A/M/C"},
    {15, "IVA No Alcanzado", "B/C"},
    {16, "Monotributo Trabajador Independiente Promovido", "A/M/C"},
};

// The class ("A", "B", "C", "M") of a voucher type; "" for the types outside the four.
std::string claseDe(const std::string& tipo)
{
    // Types are compared as the text received, so "06" is not "6" and has no class.
    static const std::map<std::string, std::vector<std::string>> clases = {
        {"A", {"1", "2", "3", "4", "5", "39", "60", "63", "201", "202", "203"}},
        {"B", {"6", "7", "8", "9", "10", "40", "61", "64", "206", "207", "208"}},
        {"C", {"11", "12", "13", "15", "211", "212", "213"}},
        {"M", {"51", "52", "53", "54"}},
    };
    for (const auto& [clase, tipos] : clases) {
        if (std::find(tipos.begin(), tipos.end(), tipo) != tipos.end())
            return clase;
    }
    return {};
}

// An empty class returns the whole table. "A" leaves the conditions 1, 6, 13 and 16, the ones
// whose classes include that letter.
std::string tablaCondiciones(const std::string& claseCmp)
{
    std::string filas;
    for (const auto& c : kCondiciones) {
        if (!claseCmp.empty() && std::string(c.clases).find(claseCmp) == std::string::npos)
            continue;
        filas += "<CondicionIvaReceptor><Id>" + std::to_string(c.id) + "</Id><Desc>" + escapar(c.desc)
                 + "</Desc><Cmp_Clase>" + c.clases + "</Cmp_Clase></CondicionIvaReceptor>";
    }
    return "<ResultGet>" + filas + "</ResultGet>";
}

// Why the service refuses the receiver's VAT condition of one invoice detail of type @p tipo; none
// when it takes it.
std::optional<std::pair<int, std::string>> condicionRechazada(const pugi::xml_node& detalle, const std::string& tipo)
{
    const auto nodo = hijo(detalle, "CondicionIVAReceptorId");
    // An absent element and a wrong value are different refusals: no element gives 10242, while an
    // empty one goes on to the table and gives 10243.
    if (!nodo)
        return std::pair{10242, std::string("El campo CondicionIVAReceptorId (Condicion Frente al IVA del receptor) "
                                            "es obligatorio conforme a lo reglamentado por la Resolución General N° "
                                            "5616. Para más información consultar método "
                                            "FEParamGetCondicionIvaReceptor.")};
    const std::string id = nodo.text().get();
    const std::string clase = claseDe(tipo);
    for (const auto& c : kCondiciones) {
        // For example, condition 5 on voucher type 1 is refused, as the type is class A and the
        // condition lists B/C; on type 6 it passes. A type without a class accepts any condition
        // of the table.
        if (std::to_string(c.id) == id && (clase.empty() || std::string(c.clases).find(clase) != std::string::npos))
            return std::nullopt;
    }
    return std::pair{10243, "El campo CondicionIVAReceptorId " + id + " no es válido para la clase de comprobante "
                                + clase + ". Consultar método FEParamGetCondicionIvaReceptor."};
}

// A date "yyyymmdd" as a day; none for any other text.
std::optional<std::chrono::sys_days> dia(const std::string& texto)
{
    // The digits are checked first because the number conversion would throw on letters and accept
    // signs or spaces.
    if (texto.size() != 8 || !std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{std::stoi(texto.substr(0, 4))},
                                          std::chrono::month{static_cast<unsigned>(std::stoi(texto.substr(4, 2)))},
                                          std::chrono::day{static_cast<unsigned>(std::stoi(texto.substr(6, 2)))}};
    // Eight digits can still name no day: "20260230" splits into a year, month 2 and day 30, and
    // is rejected here.
    if (!ymd.ok())
        return std::nullopt;
    return std::chrono::sys_days{ymd};
}

// The day of @p instante on the local calendar, as the service's clock reads it.
std::chrono::sys_days diaLocal(std::chrono::system_clock::time_point instante)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(instante);
    std::tm local{};
    localtime_r(&t, &local);
    // The calendar day is taken from local time, not from UTC: at 22:30 on the 17th in a zone
    // three hours behind, UTC is already on the 18th. The C structure counts years from 1900 and
    // months from 0, hence the two additions.
    return std::chrono::sys_days{std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
}

// The date the service gives a detail: its CbteFch, or the day of the request when it sends none.
std::optional<std::chrono::sys_days> fechaDe(const pugi::xml_node& detalle, std::chrono::sys_days hoy)
{
    const std::string texto = hijo(detalle, "CbteFch").text().get();
    // An empty result means a date that cannot be read, which the date check refuses. It must stay
    // distinct from a missing date, which takes the day of the request.
    return texto.empty() ? std::optional(hoy) : dia(texto);
}

// Why the service refuses the date of one detail; none when it takes it. For goods (Concepto 1) the
// date lies within five days of the request's, for services within ten, and never before the last
// voucher the service authorised of the same point of sale and type (@p ultima).
std::optional<std::pair<int, std::string>> fechaRechazada(const pugi::xml_node& detalle, std::chrono::sys_days hoy,
                                                          std::optional<std::chrono::sys_days> ultima)
{
    const auto fecha = fechaDe(detalle, hoy);
    const int margen = std::string(hijo(detalle, "Concepto").text().get()) == "1" ? 5 : 10;
    // For a request on 17 December, goods may be dated from the 12th to the 22nd and services from
    // the 7th to the 27th, both ends included. The last authorised date itself is accepted; one
    // day earlier is not. Anything other than concept 1, even a missing one, gets the ten-day
    // margin.
    if (fecha && std::chrono::abs(*fecha - hoy) <= std::chrono::days{margen} && !(ultima && *fecha < *ultima))
        return std::nullopt;
    return std::pair{10016, std::string("El numero o fecha del comprobante no se corresponde con el proximo a "
                                        "autorizar. Consultar metodo FECompUltimoAutorizado.")};
}

// RG 5700/2025: the service refuses a class B or C voucher of this total or more to a buyer it
// cannot identify. The authority revises the figure.
constexpr double kTopeSinIdentificar = 10000000.0;

// Why the service refuses the buyer of one detail of class @p clase; none when it takes it.
std::optional<std::pair<int, std::string>> compradorRechazado(const pugi::xml_node& detalle, const std::string& clase)
{
    if (clase != "B" && clase != "C")
        return std::nullopt;
    const double total = hijo(detalle, "ImpTotal").text().as_double();
    const std::string tipo = hijo(detalle, "DocTipo").text().get();
    const std::string numero = hijo(detalle, "DocNro").text().get();
    // A total of 9999999.99 passes with any buyer. From 10000000.00 on, the buyer needs both a
    // type other than 99 and a number that is neither empty nor 0, so type 96 with 12345678
    // passes.
    if (total < kTopeSinIdentificar || (tipo != "99" && numero != "0" && !numero.empty()))
        return std::nullopt;
    return std::pair{10015, std::string("Si el importe total (ImpTotal) del comprobante clase B o C es igual o mayor "
                                        "a $ 10.000.000 (RG 5700/2025), se debe identificar al receptor: DocTipo no "
                                        "puede ser 99 ni DocNro 0.")};
}

// The key of a point of sale and voucher type in the service's record of its last dates.
std::string claveUltima(const std::string& ptoVta, const std::string& tipo)
{
    // The separator keeps the pairs apart: without it, point of sale 1 with type 11 and point of
    // sale 11 with type 1 would share the key "111".
    return ptoVta + "|" + tipo;
}

// The service's answer to a FECAESolicitar it refuses by its own checks, in its order (receiver's
// condition, date, buyer): the request is refused whole, each detail at fault with its observation;
// none when every detail passes.
std::optional<std::string> rechazoDelServicio(const pugi::xml_node& pedido, std::chrono::sys_days hoy,
                                              const std::map<std::string, std::chrono::sys_days>& ultimas)
{
    // The answer for each detail is built while the details are being checked, and it is thrown
    // away if none is refused. That way a refusal can list all the details without a second pass.
    const auto req = hijo(pedido, "FeCAEReq");
    const auto cab = hijo(req, "FeCabReq");
    const std::string tipo = hijo(cab, "CbteTipo").text().get();
    const std::string ptoVta = hijo(cab, "PtoVta").text().get();
    // All the details are compared with the last date known before this request, not with one
    // another.
    const auto ultima = ultimas.find(claveUltima(ptoVta, tipo));
    std::string detalles;
    bool rechazado = false;
    for (const auto d : hijo(req, "FeDetReq").children()) {
        if (d.type() != pugi::node_element)
            continue;
        // Checks run in turn and stop at the first reason, so a detail carries one observation
        // even when several things are wrong with it.
        auto motivo = condicionRechazada(d, tipo);
        if (!motivo)
            motivo = fechaRechazada(d, hoy, ultima == ultimas.end() ? std::nullopt : std::optional(ultima->second));
        if (!motivo)
            motivo = compradorRechazado(d, claseDe(tipo));
        rechazado = rechazado || motivo.has_value();
        detalles += "<FECAEDetResponse>";
        for (const char* campo : {"Concepto", "DocTipo", "DocNro", "CbteDesde", "CbteHasta", "CbteFch"})
            detalles += std::string("<") + campo + ">" + escapar(hijo(d, campo).text().get()) + "</" + campo + ">";
        // A detail that passed is marked "R" too when another one fails, but it has no
        // observation; that is how a client tells which one was at fault.
        detalles += "<Resultado>R</Resultado>";
        if (motivo)
            detalles += "<Observaciones><Obs><Code>" + std::to_string(motivo->first) + "</Code><Msg>"
                        + escapar(motivo->second) + "</Msg></Obs></Observaciones>";
        detalles += "<CAE /><CAEFchVto /></FECAEDetResponse>";
    }
    // Leaves the decision to the test's script or the default answer.
    if (!rechazado)
        return std::nullopt;
    const std::string cuit = hijo(hijo(pedido, "Auth"), "Cuit").text().get();
    return "<FeCabResp><Cuit>" + escapar(cuit) + "</Cuit><PtoVta>" + escapar(ptoVta) + "</PtoVta><CbteTipo>"
           + escapar(tipo) + "</CbteTipo><FchProceso>20261217100000</FchProceso><CantReg>"
           + escapar(hijo(cab, "CantReg").text().get())
           + "</CantReg><Resultado>R</Resultado><Reproceso>N</Reproceso></FeCabResp><FeDetResp>" + detalles
           + "</FeDetResp>";
}

// Whether an answer of FECAESolicitar authorised its request (FeCabResp's Resultado "A").
bool autorizo(const std::string& respuesta)
{
    // Looks at the answer about to be sent, whether it was scripted or not. Text that is not XML,
    // a fault, or a header result other than "A" does not count as authorised, so no date is
    // recorded for it.
    pugi::xml_document doc;
    if (!doc.load_buffer(respuesta.data(), respuesta.size()))
        return false;
    const auto cab = hijo(hijo(operacionDe(doc), "FECAESolicitarResult"), "FeCabResp");
    return std::string(hijo(cab, "Resultado").text().get()) == "A";
}

// The login returns its ticket as a string inside the SOAP answer, so the ticket's markup is
// escaped; the client must decode the text and parse it as a second document.
std::string sobreLogin(const std::string& ticketXml)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
           R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body>)"
           R"(<loginCmsResponse xmlns="http://wsaa.view.sua.dvadac.desein.afip.gov">)"
           "<loginCmsReturn>"
           + escapar(ticketXml) + "</loginCmsReturn></loginCmsResponse></soapenv:Body></soapenv:Envelope>";
}

} // namespace

FakeAfip::FakeAfip(testkit::FakeServer::Scheme scheme) : mServer(std::make_unique<testkit::FakeServer>(scheme))
{
    for (const auto& [servicio, path] : {std::pair{"wsaa", kWsaaPath}, std::pair{"wsfe", kWsfePath}}) {
        // The handlers outlive this loop, so they capture their own copy of the service's name.
        // They also capture this object, which must therefore exist for as long as the server
        // runs.
        const std::string nombre = servicio;
        mServer->on("GET", path, [this, nombre](const testkit::RecordedRequest&) {
            return testkit::Reply{200, descripcion(nombre), "text/xml; charset=utf-8"};
        });
        mServer->on("POST", path, [this, nombre](const testkit::RecordedRequest& req) { return atender(nombre, req); });
    }
}

FakeAfip::~FakeAfip()
{
    // The server goes first: a request still being answered (a test that makes it wait) uses the
    // members below it.
    mServer.reset();
}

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

// Any name other than "wsaa" selects the invoicing service. The file is read from the source tree
// on each call, so the tests need that tree at run time.
std::string FakeAfip::fixture(const std::string& servicio)
{
    const std::string carpeta = std::string(BRANTEL_SOURCE_DIR) + "/tests/fakes/wsdl/";
    return leer(carpeta + (servicio == "wsaa" ? "LoginCms.wsdl" : "service.asmx.wsdl"));
}

// Changes the address written in the description from the next download on. The server keeps
// listening where it was, so a test can point the client elsewhere.
void FakeAfip::fijarLocation(const std::string& servicio, const std::string& location)
{
    const std::lock_guard lock(mMutex);
    mLocations[servicio] = location;
}

std::string FakeAfip::descripcion(const std::string& servicio) const
{
    std::string location = servicio == "wsaa" ? wsaaUrl() : wsfeUrl();
    {
        // The lock covers the lookup alone; reading the file and replacing the address happen
        // outside it.
        const std::lock_guard lock(mMutex);
        if (const auto it = mLocations.find(servicio); it != mLocations.end())
            location = it->second;
    }
    return reemplazar(fixture(servicio), servicio == "wsaa" ? kWsaaPublicada : kWsfePublicada, location);
}

// This clock rules the tickets' issue and expiry times and the day against which invoice dates are
// checked.
void FakeAfip::fijarReloj(Reloj reloj)
{
    const std::lock_guard lock(mMutex);
    mReloj = std::move(reloj);
}

// Takes no lock, because its callers already hold the mutex when they ask for the time. The test's
// clock function therefore runs under that lock.
std::chrono::system_clock::time_point FakeAfip::ahora() const
{
    return mReloj ? mReloj() : std::chrono::system_clock::now();
}

// Used by tickets issued from now on; those already handed out keep their old values.
void FakeAfip::fijarCredenciales(const std::string& token, const std::string& sign)
{
    const std::lock_guard lock(mMutex);
    mToken = token;
    mSign = sign;
}

// Counts the tickets granted by the login itself. Scripted ones are not included, as they bypass
// it.
std::size_t FakeAfip::ticketsEmitidos() const
{
    const std::lock_guard lock(mMutex);
    return mEmitidos;
}

void FakeAfip::responder(const std::string& operacion, const std::string& resultado)
{
    responderSecuencia(operacion, {resultado});
}

// Replaces whatever was queued for the operation. Answers are used up in order and the last one
// stays: with two results, the first request gets the first and all later ones the second. An
// empty list brings back the default answer.
void FakeAfip::responderSecuencia(const std::string& operacion, const std::vector<std::string>& resultados)
{
    std::vector<Respuesta> cola;
    for (const auto& r : resultados)
        cola.push_back(Respuesta{sobreWsfe(operacion, r), 200});
    const std::lock_guard lock(mMutex);
    mRespuestas[operacion] = std::move(cola);
}

// Produces just the error block, so a test can place it beside other result elements; the messages
// are escaped, the codes are numbers.
std::string FakeAfip::soloErrores(const std::vector<std::pair<int, std::string>>& errores)
{
    std::string out = "<Errors>";
    for (const auto& [codigo, mensaje] : errores)
        out += "<Err><Code>" + std::to_string(codigo) + "</Code><Msg>" + escapar(mensaje) + "</Msg></Err>";
    return out + "</Errors>";
}

void FakeAfip::responderErrores(const std::string& operacion, const std::vector<std::pair<int, std::string>>& errores)
{
    responder(operacion, soloErrores(errores));
}

// The ticket goes out without looking at the signature or at tickets still in force, though the
// request's elements must still be in the service's namespace.
void FakeAfip::responderTicket(const std::string& ticketXml)
{
    responderCrudo("loginCms", sobreLogin(ticketXml));
}

// Nothing is wrapped or escaped, so a test can send broken XML or any HTTP status. The answer
// repeats until it is replaced.
void FakeAfip::responderCrudo(const std::string& operacion, const std::string& cuerpo, int status)
{
    const std::lock_guard lock(mMutex);
    mRespuestas[operacion] = {Respuesta{cuerpo, status}};
}

void FakeAfip::falla(const std::string& operacion, const std::string& faultcode, const std::string& faultstring)
{
    // SOAP over HTTP delivers its faults with status 500, and clients expect the fault in that
    // body.
    responderCrudo(operacion, sobreFalla(faultcode, faultstring), 500);
}

// Sets how many of the next requests for the operation lose their connection. The count goes down
// with each one, and afterwards the normal answers resume.
void FakeAfip::reiniciar(const std::string& operacion, int veces)
{
    const std::lock_guard lock(mMutex);
    mReinicios[operacion] = veces;
}

// The action runs once, for the next request of that operation, and before the answer is sent. It
// may block, which holds that answer back.
void FakeAfip::alRecibir(const std::string& operacion, std::function<void()> accion)
{
    const std::lock_guard lock(mMutex);
    mAcciones[operacion] = std::move(accion);
}

// Returns copies in order of arrival, so the result does not change while the server goes on
// receiving. An empty name selects all of them, including requests that were answered with a
// reset.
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

// Description downloads are GETs and do not pass through the handler that records operations, so
// they are counted in the server's own log.
std::size_t FakeAfip::pedidosDescripcion(const std::string& servicio) const
{
    std::size_t n = 0;
    for (const auto& r : mServer->requests()) {
        if (r.method == "GET" && r.path == (servicio == "wsaa" ? kWsaaPath : kWsfePath))
            ++n;
    }
    return n;
}

// Valid for twelve hours from the given time. Token and sign are inserted as they come, so they
// must be valid XML text. The remainder keeps the identifier below 4000000000, within an unsigned
// 32-bit number.
std::string FakeAfip::ticket(const std::string& token, const std::string& sign,
                             std::chrono::system_clock::time_point generado)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(generado);
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<loginTicketResponse version=\"1.0\">\n    <header>\n"
           "        <source>CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239</source>\n"
           "        <destination>SERIALNUMBER=CUIT 20267565393, CN=prueba</destination>\n"
           "        <uniqueId>"
           + std::to_string(t % 4000000000) + "</uniqueId>\n        <generationTime>" + iso(generado)
           + "</generationTime>\n        <expirationTime>" + iso(generado + std::chrono::hours{12})
           + "</expirationTime>\n    </header>\n    <credentials>\n        <token>" + token + "</token>\n        <sign>"
           + sign + "</sign>\n    </credentials>\n</loginTicketResponse>\n";
}

// The result is inserted as XML, so callers must have escaped any free text in it. The date in the
// header is fixed and does not follow the test's clock.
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

// The "ns1" prefix is declared on the code element itself because codes such as "ns1:cms.bad" use
// it inside their text.
std::string FakeAfip::sobreFalla(const std::string& faultcode, const std::string& faultstring)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
           R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
           R"(<soapenv:Body><soapenv:Fault><faultcode xmlns:ns1="http://xml.apache.org/axis/">)"
           + escapar(faultcode) + "</faultcode><faultstring>" + escapar(faultstring)
           + "</faultstring><detail/></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
}

FakeAfip::Respuesta FakeAfip::respuestaPorDefecto(const std::string& servicio, const pugi::xml_node& pedido) const
{
    const std::string operacion = local(pedido.name());
    // The login service has one operation, handled before this point, so anything else that
    // reaches here is unknown to it.
    if (servicio == "wsaa")
        return Respuesta{sobreFalla("soapenv:Client", "No such operation '" + operacion + "'"), 500};
    if (operacion == "FEDummy")
        return Respuesta{
            sobreWsfe(operacion, "<AppServer>OK</AppServer><DbServer>OK</DbServer><AuthServer>OK</AuthServer>"), 200};
    if (operacion == "FECompUltimoAutorizado") {
        // Nothing issued yet: the request's point of sale and type, number 0.
        const std::string ptoVta = hijo(pedido, "PtoVta").text().get();
        const std::string tipo = hijo(pedido, "CbteTipo").text().get();
        return Respuesta{sobreWsfe(operacion, "<PtoVta>" + escapar(ptoVta) + "</PtoVta><CbteTipo>" + escapar(tipo)
                                                  + "</CbteTipo><CbteNro>0</CbteNro>"),
                         200};
    }
    if (operacion == "FEParamGetCondicionIvaReceptor")
        return Respuesta{sobreWsfe(operacion, tablaCondiciones(hijo(pedido, "ClaseCmp").text().get())), 200};
    // Other operations get an empty result. An invoice request with no script thus comes back
    // neither authorised nor refused, and a test that expects an approval has to set one.
    return Respuesta{sobreWsfe(operacion, ""), 200};
}

void FakeAfip::recordarFechas(const pugi::xml_node& pedido, std::chrono::sys_days hoy)
{
    const auto req = hijo(pedido, "FeCAEReq");
    const auto cab = hijo(req, "FeCabReq");
    const std::string clave = claveUltima(hijo(cab, "PtoVta").text().get(), hijo(cab, "CbteTipo").text().get());
    // Takes the mutex itself, so it must be called after the handler has released it.
    const std::lock_guard lock(mMutex);
    for (const auto d : hijo(req, "FeDetReq").children()) {
        const auto fecha = d.type() == pugi::node_element ? fechaDe(d, hoy) : std::nullopt;
        if (!fecha)
            continue;
        const auto [it, nueva] = mUltimasFechas.try_emplace(clave, *fecha);
        // Keeps the latest date, since the details of one request may come in any order: after one
        // dated the 17th, another dated the 16th leaves the 17th in place.
        if (!nueva)
            it->second = std::max(it->second, *fecha);
    }
}

FakeAfip::Respuesta FakeAfip::login(const std::string& cuerpo)
{
    pugi::xml_document doc;
    doc.load_buffer(cuerpo.data(), cuerpo.size());
    // Decoding and signature checks are done before taking the lock, as they use nothing shared.
    const auto pedido = leerPedido(hijo(operacionDe(doc), "in0").text().get());
    if (const auto* f = std::get_if<FallaLogin>(&pedido))
        return Respuesta{sobreFalla(f->codigo, f->texto), 500};
    const auto& p = std::get<Pedido>(pedido);
    const std::lock_guard lock(mMutex);
    const auto instante = ahora();
    // One certificate may hold a ticket for each service, and two certificates one each for the
    // same service.
    const std::string clave = p.certificado + "|" + p.servicio;
    // A second login is refused while the first ticket lasts, so clients have to cache theirs.
    // With a ticket issued at 10:00, a request at 21:59 is refused and one at 22:00 gets a new
    // ticket, since the comparison is strict.
    if (const auto it = mTickets.find(clave); it != mTickets.end() && it->second > instante)
        return Respuesta{
            sobreFalla("ns1:coe.alreadyAuthenticated", "El CEE ya posee un TA valido para el acceso al WSN solicitado"),
            500};
    mTickets[clave] = instante + std::chrono::hours{12};
    ++mEmitidos;
    // Token and sign are read under the same lock as the clock and the table, so the ticket's
    // times agree with the expiry just stored.
    return Respuesta{sobreLogin(ticket(mToken, mSign, instante)), 200};
}

testkit::Reply FakeAfip::atender(const std::string& servicio, const testkit::RecordedRequest& req)
{
    pugi::xml_document doc;
    const bool leido = static_cast<bool>(doc.load_buffer(req.body.data(), req.body.size()));
    const auto nodo = leido ? operacionDe(doc) : pugi::xml_node();
    // A body that cannot be read leaves the name empty. The request is still recorded under it,
    // and is answered with a fault further down.
    const std::string operacion = nodo ? local(nodo.name()) : std::string();
    std::string action = req.header("SOAPAction");
    // SOAP 1.1 clients send this header in quotes; they are removed so tests can compare the bare
    // action.
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
        action = action.substr(1, action.size() - 2);
    std::function<void()> accion;
    std::optional<Respuesta> respuesta;
    {
        const std::lock_guard lock(mMutex);
        // Recorded before anything else happens, so requests that are reset or held back can be
        // counted too.
        mPedidos.push_back(PedidoSoap{servicio, operacion, action, req.body});
        if (const auto it = mAcciones.find(operacion); it != mAcciones.end()) {
            // Moved out and erased under the lock, so two simultaneous requests cannot both run
            // it.
            accion = std::move(it->second);
            mAcciones.erase(it);
        }
        if (auto it = mReinicios.find(operacion); it != mReinicios.end() && it->second > 0) {
            // Returning here leaves the queued answers untouched: the client's retry receives the
            // first one.
            --it->second;
            testkit::Reply reset;
            reset.reset = true;
            return reset;
        }
        if (auto it = mRespuestas.find(operacion); it != mRespuestas.end() && !it->second.empty()) {
            respuesta = it->second.front();
            // The last answer is kept in the queue and serves all later requests.
            if (it->second.size() > 1)
                it->second.erase(it->second.begin());
        }
    }
    // Runs with the lock released, so it may wait or call this object's methods. The scripted
    // answer is already chosen by then, so a script set by the action applies to later requests.
    if (accion)
        accion();
    // Overrides any script, because without an operation there is nothing valid to answer.
    if (operacion.empty()) {
        respuesta = Respuesta{sobreFalla("soap:Client", "Server was unable to read request."), 500};
    } else if (servicio == "wsaa" && operacion == "loginCms") {
        // The login service knows its elements only in its schema's namespace.
        const auto in0 = hijo(nodo, "in0");
        // A wrong namespace on the operation or on its parameter is refused even when a test
        // scripted an answer. This catches a client whose elements have the right names in the
        // wrong namespace.
        if (espacioDe(nodo) != kEspacioWsaa)
            respuesta = Respuesta{sobreFalla("soapenv:Client", "No such operation '" + operacion + "'"), 500};
        else if (!in0 || espacioDe(in0) != kEspacioWsaa)
            respuesta = Respuesta{sobreFalla("ns1:cms.bad", "CMS no valido: falta in0"), 500};
        else if (!respuesta)
            respuesta = login(req.body);
    } else if (servicio == "wsfe" && operacion == "FECAESolicitar") {
        // The service's own validation refuses what the real one refuses, whatever a test set it
        // to answer.
        std::map<std::string, std::chrono::sys_days> ultimas;
        std::chrono::sys_days hoy;
        {
            // The dates and the day are copied under the lock and the checks work on the copies.
            // The day is read after the action has run, so a clock it changed is taken into
            // account.
            const std::lock_guard lock(mMutex);
            ultimas = mUltimasFechas;
            hoy = diaLocal(ahora());
        }
        // Replaces the scripted approval as well: a test cannot obtain a CAE for a request that
        // breaks these rules.
        if (const auto rechazo = rechazoDelServicio(nodo, hoy, ultimas))
            respuesta = Respuesta{sobreWsfe(operacion, *rechazo), 200};
        else if (!respuesta)
            respuesta = respuestaPorDefecto(servicio, nodo);
        // Dates are kept for authorised requests alone; a refused or failed one must not push back
        // the earliest date allowed to the next invoice.
        if (respuesta->status == 200 && autorizo(respuesta->cuerpo))
            recordarFechas(nodo, hoy);
    }
    // Covers what no branch above answered, such as the queries of the invoicing service that have
    // no script.
    if (!respuesta)
        respuesta = respuestaPorDefecto(servicio, nodo);
    return testkit::Reply{respuesta->status, respuesta->cuerpo, "text/xml; charset=utf-8"};
}

} // namespace fakes

/*
 * Keeps the results, log, parameters and XML that the operations of a service client share. A
 * wrapped operation starts in prepararOperacion, which wipes the earlier results and merges
 * params_in into its options. It ends in copiarXmlDelCliente, with registrarFalla or
 * registrarError before that when it fails. Callers queue inputs with SetParametro beforehand and
 * read params_out with GetParametro before the next operation empties it. AnalizarXml must succeed
 * before ObtenerTagXml can find text, unless something else has set xml.
 */
#include "korvent/utils/basews.h"

#include "korvent/soap/soapclient.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/paquete.h"
#include "korvent/utils/texto.h"

#include <iostream>

namespace korvent {

namespace {

// "Kind: message\n" of the error being handled, as AnalizarXml and ObtenerTagXml record it.
std::string descripcionCorta()
{
    // exception_info() takes no argument and describes the error in flight, so this may be called
    // only inside a catch block.
    return exception_info().msg;
}

bool soloDigitos(const std::string& s)
{
    // An empty text is not a number, and neither is "-1", because the sign is not a digit.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// One lookup step of GetParametro; nullptr when the key or position is missing.
const Valor* buscar(const Valor& actual, const Valor& clave)
{
    // A text such as "2" becomes the integer 2, so callers that pass texts can still index a list.
    const Valor paso = clave.is_text() && soloDigitos(clave.as_text()) ? Valor(std::stoll(clave.as_text())) : clave;
    if (actual.is_record())
        return actual.as_record().find(paso.str());
    if (actual.is_list()) {
        if (!paso.is_int())
            throw TypeError("list indices must be integers, not " + paso.repr());
        const auto& lista = actual.as_list();
        auto i = paso.as_int();
        // A negative position counts from the end: with 3 entries, -1 becomes 2, while -4 becomes
        // -1 and fails the range check below, which gives nullptr.
        if (i < 0)
            i += static_cast<std::int64_t>(lista.size());
        return i >= 0 && i < static_cast<std::int64_t>(lista.size()) ? &lista[static_cast<std::size_t>(i)] : nullptr;
    }
    throw TypeError("el valor " + actual.repr() + " no tiene claves ni posiciones");
}

} // namespace

namespace detail {

void limpiarResultados(BaseWS& ws)
{
    ws.Errores.clear();
    ws.Observaciones.clear();
    ws.Eventos.clear();
    ws.Traceback.clear();
    ws.Excepcion.clear();
    ws.ErrCode.clear();
    ws.ErrMsg.clear();
    ws.Obs.clear();
}

void prepararOperacion(BaseWS& ws, Registro& opciones)
{
    // Clearing comes first, so that whatever inicializar() throws is recorded over empty
    // attributes. inicializar() is virtual, so a derived client's own fields are reset here too.
    limpiarResultados(ws);
    ws.inicializar();
    for (const auto& [clave, valor] : ws.params_in)
        opciones.set(clave, valor);
    // Queued parameters serve one operation only, and emptying params_out keeps GetParametro from
    // returning an earlier operation's values.
    ws.params_in.clear();
    ws.params_out.clear();
}

void registrarFalla(BaseWS& ws, const SoapFault& fault)
{
    // ErrCode and ErrMsg are filled here even when the fault is passed on, unlike in
    // registrarError. Traceback stays empty.
    ws.ErrCode = fault.faultcode();
    ws.ErrMsg = fault.faultstring();
    ws.Excepcion = fault.faultcode() + ": " + fault.faultstring();
}

void registrarError(BaseWS& ws)
{
    const auto info = exception_info();
    ws.Traceback = info.tb;
    ws.Excepcion = info.msg;
    if (!ws.LanzarExcepciones && ws.ErrMsg.empty())
        ws.ErrMsg = ws.Excepcion;
}

void registrarReintento(BaseWS& ws, const std::exception& error)
{
    if (DEBUG)
        std::cout << error.what() << " Reintentando..." << std::endl;
    // Runs inside the retry loop's catch block, which exception_info() needs. The log thus keeps
    // each lost attempt even if a later one succeeds.
    ws.log(exception_info().msg);
}

} // namespace detail

BaseWS::BaseWS(int intentos) : reintentos(intentos)
{
    InstallDir = get_install_dir();
    BaseWS::inicializar();
}

BaseWS::~BaseWS() = default;

void BaseWS::inicializar()
{
    Excepcion.clear();
    Traceback.clear();
    XmlRequest.clear();
    XmlResponse.clear();
}

void BaseWS::log(std::string_view msg)
{
    const std::string texto = utf8SinInvalidos(msg);
    if (!Log)
        Log.emplace();
    Log->append(texto);
    Log->append("\n\r");
    if (DEBUG)
        std::cerr << "korvent: " << texto << std::endl;
}

std::string BaseWS::DebugLog()
{
    if (!Log)
        return {};
    // Moving the text out leaves the optional holding a string, so the reset below is what returns
    // Log to having no value.
    std::string texto = std::move(*Log);
    Log.reset();
    return texto;
}

bool BaseWS::AnalizarXml(const std::string& entrada)
{
    try {
        // Binds to one of the three strings without copying it.
        const std::string& texto = entrada.empty() || entrada == "XmlResponse" ? XmlResponse
                                   : entrada == "XmlRequest"                   ? XmlRequest
                                                                               : entrada;
        // The assignment happens only after parse returns, so a failed parse keeps the previous
        // document. Success does not clear an older Excepcion.
        xml = XmlDocumento::parse(texto);
        return true;
    } catch (const std::exception&) {
        Excepcion = descripcionCorta();
        return false;
    }
}

std::optional<std::string> BaseWS::ObtenerTagXml(const std::vector<PasoXml>& tags)
{
    if (!xml)
        return std::nullopt;
    try {
        return xml->texto(tags);
    } catch (const std::exception&) {
        Excepcion = descripcionCorta();
        return std::nullopt;
    }
}

bool BaseWS::SetParametros(Valor cuit, std::string token, std::string sign)
{
    Token = std::move(token);
    Sign = std::move(sign);
    Cuit = std::move(cuit);
    return true;
}

std::optional<bool> BaseWS::SetTicketAcceso(const std::string& ta_string, Registro opciones)
{
    // The lambda takes no options, so an entry in opciones or params_in makes ejecutar throw a
    // TypeError before the ticket is read.
    return inicializar_y_capturar_excepciones(*this, std::move(opciones), [&]() {
        if (ta_string.empty())
            throw RuntimeError("Ticket de Acceso vacio!");
        const auto ta = XmlDocumento::parse(ta_string);
        // Both halves are read before either is stored, so a ticket missing one changes nothing.
        std::string token = ta->texto({"credentials", 0, "token"});
        std::string sign = ta->texto({"credentials", 0, "sign"});
        Token = std::move(token);
        Sign = std::move(sign);
        return true;
    });
}

bool BaseWS::SetParametro(const Valor& clave, Valor valor)
{
    // Keys are stored as text, so the integer 5 and the text "5" name the same entry.
    params_in.set(clave.str(), std::move(valor));
    return true;
}

std::string BaseWS::GetParametro(const std::string& clave, const Valor& clave1, const Valor& clave2,
                                 const Valor& clave3, const Valor& clave4) const
{
    const Valor* actual = params_out.find(clave);
    // A null key is skipped rather than ending the walk. With clave "items", clave1 0 and clave2
    // "id", the walk goes from the list to its first record to that record's "id".
    for (const Valor* k : {&clave1, &clave2, &clave3, &clave4}) {
        if (k->is_null() || actual == nullptr)
            continue;
        actual = buscar(*actual, *k);
    }
    return actual == nullptr ? std::string() : actual->str();
}

std::string BaseWS::LeerError()
{
    if (Errores.empty())
        return {};
    std::string primero = std::move(Errores.front());
    Errores.erase(Errores.begin());
    return primero;
}

void BaseWS::copiarXmlDelCliente()
{
    if (!client)
        return;
    XmlRequest = client->xml_request;
    XmlResponse = client->xml_response;
}

} // namespace korvent

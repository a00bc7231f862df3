// The tax authority's public registry service, and showing the certificate.
#include "korvent/padron/padron.h"

#include "korvent/utils/abridor.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/texto.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace korvent::padron {

namespace {

using Json = nlohmann::ordered_json;

// Copies the JSON tree by recursion, one call per nested element. The default branch is reached by
// the kinds that have no counterpart here, such as binary values, and it throws rather than
// dropping the data.
Valor desdeJson(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return j.get<bool>();
    case Json::value_t::number_integer:
        return j.get<long long>();
    case Json::value_t::number_unsigned:
        return j.get<unsigned long long>();
    case Json::value_t::number_float:
        return j.get<double>();
    case Json::value_t::string:
        return j.get<std::string>();
    case Json::value_t::array: {
        Valor lista = Valor::lista();
        for (const auto& e : j)
            lista.push_back(desdeJson(e));
        return lista;
    }
    case Json::value_t::object: {
        Valor registro = Valor::registro();
        for (const auto& [clave, valor] : j.items())
            registro.as_record().set(clave, desdeJson(valor));
        return registro;
    }
    default:
        throw ValueError("la respuesta del servicio trae un valor JSON que no se puede leer");
    }
}

/// The answer's envelope: {"success": ..., "data": ...} or {"success": false, "error": {"mensaje": ...}}.
Valor decodificar(const std::string& cuerpo)
{
    Valor v;
    try {
        v = desdeJson(Json::parse(cuerpo));
    } catch (const Json::exception& e) {
        // Parse failures leave as ValueError, so callers need not know the JSON library. A valid
        // document whose top level is not an object, such as [1], is refused by the check below.
        throw ValueError(std::string("la respuesta del servicio no es JSON: ") + e.what());
    }
    if (!v.is_record())
        throw ValueError("la respuesta del servicio no es un objeto JSON");
    return v;
}

// Accepts a boolean or a non-zero number as success. Any other kind counts as a refusal, so the
// text "true" does not pass.
bool exito(const Valor& respuesta)
{
    const Valor& success = respuesta.at("success");
    return success.is_bool() ? success.as_bool() : success.is_number() && success.to_double() != 0;
}

std::string mensajeDeRechazo(const Valor& respuesta)
{
    return respuesta.at("error").at("mensaje").str();
}

// Compares integers only: a code sent as the text "32" does not match 32. A value that is not a
// list contains nothing, so callers need not test for it first.
bool contiene(const Valor& lista, std::int64_t codigo)
{
    if (!lista.is_list())
        return false;
    return std::any_of(lista.as_list().begin(), lista.as_list().end(),
                       [codigo](const Valor& v) { return v.is_int() && v.as_int() == codigo; });
}

// Gives nullptr when the value is not a record, which lets callers treat a malformed part of the
// answer like an absent one.
const Valor* clave(const Valor& registro, std::string_view nombre)
{
    return registro.is_record() ? registro.find(nombre) : nullptr;
}

// Integer codes stay integers so that the table sorts by value, 2 before 10; as text, "10" would
// come first.
Clave claveDe(const Valor& v)
{
    if (v.is_int())
        return v.as_int();
    return v.str();
}

std::string textoDe(const Clave& c)
{
    if (const auto* t = std::get_if<std::string>(&c))
        return *t;
    return std::to_string(std::get<std::int64_t>(c));
}

/// The first key of @p entrada that begins with @p prefijo. @throw KeyError when none does.
std::string claveQueEmpieza(const Valor& entrada, std::string_view prefijo)
{
    for (const auto& [nombre, valor] : entrada.as_record()) {
        if (nombre.starts_with(prefijo))
            return nombre;
    }
    throw KeyError("la tabla no tiene una clave que empiece con '" + std::string(prefijo) + "'");
}

} // namespace

bool PadronAFIP::Conectar(const std::string& url, const std::string& /*proxy*/, const std::string& /*wrapper*/,
                          const std::optional<std::string>& cacert, bool trace)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        // The argument wins over the CACERT setting; when neither is given, the client receives no
        // authority file at all.
        std::optional<std::string> autoridades = cacert;
        if (!autoridades && !CACERT.empty())
            autoridades = CACERT;
        client = std::make_unique<WebClient>(url, std::string("multipart/form-data"), trace, autoridades, TIMEOUT);
        client->method = "GET";
        client->enctype = std::nullopt;
        return true;
    });
}

void PadronAFIP::conectarSiFalta()
{
    // Conectar catches its own exceptions and reports through Excepcion, so its failure shows here
    // only as a client that is still null. The second test turns that back into an exception for
    // the caller.
    if (!client)
        Conectar();
    if (!client)
        throw RuntimeError("no hay conexión con el servicio de padrón: " + Excepcion);
}

std::string PadronAFIP::pedir(const std::vector<std::string>& partes)
{
    return (*client)(partes);
}

// Returns true whenever the service gave an answer that could be read, even a refusal, whose
// message is then left in Excepcion. False comes from the retry loop when no usable exchange took
// place. The document number is checked before the loop, so a bad one is not retried.
bool PadronAFIP::Consultar(const Valor& nro)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        const std::string numero = numeroDocumento(nro);
        // A failed exchange is tried again while the lookup's time lasts: a server that stalls
        // or trickles costs one time-out, not five.
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(TIMEOUT);
        for (int intento = 1;; ++intento) {
            // The first attempt always runs, however short TIMEOUT is. Later ones need both a free
            // slot among the five and time left. Quick failures can use up all five, while an
            // attempt that lasts past the limit is the last one.
            if (intento > 5 || (intento > 1 && std::chrono::steady_clock::now() >= fin))
                return false;
            try {
                if (!client) {
                    if (DEBUG)
                        std::cerr << "reconectando intento [" << intento << "]..." << std::endl;
                    conectarSiFalta();
                }
                response = pedir({"sr-padron", "v2", "persona", numero});
                break;
            } catch (const std::exception& e) {
                // Dropping the client makes the next attempt build a new connection. A failure to
                // connect is caught here too and uses up an attempt in the same way.
                client.reset();
                const ExceptionInfo info = exception_info();
                Traceback = info.tb;
                try {
                    std::string msg = info.msg;
                    // Line breaks are removed so that the message stays on one line.
                    std::erase_if(msg, [](char c) { return c == '\n' || c == '\r'; });
                    Excepcion = norm(Valor(msg));
                } catch (const std::exception&) {
                    Excepcion = "<no disponible>";
                }
                if (DEBUG)
                    std::cerr << "Error " << Excepcion << " [" << intento << "]" << std::endl;
                if (dynamic_cast<const http::ResponseTooLarge*>(&e) != nullptr)
                    return false; // an answer did come: asking again would only fetch it again
            }
        }
        const Valor respuesta = decodificar(response);
        if (exito(respuesta))
            llenarPersona(respuesta.at("data"));
        else
            Excepcion = mensajeDeRechazo(respuesta);
        return true;
    });
}

// Spreads one person's record over the object's fields. The keys read with persona.at are
// required, those read through opcional may be missing and leave an empty value. Fields the
// service does not supply are cleared explicitly, so nothing from an earlier lookup stays behind.
void PadronAFIP::llenarPersona(const Valor& persona)
{
    const auto opcional = [&persona](std::string_view nombre) {
        const Valor* v = clave(persona, nombre);
        return v != nullptr ? *v : Valor();
    };
    cuit = persona.at("idPersona");
    tipo_persona = persona.at("tipoPersona");
    const Valor& tipoClave = persona.at("tipoClave");
    // A key type that is not text, or is absent from TIPO_CLAVE, leaves tipo_doc empty instead of
    // stopping the lookup.
    const auto tipo = tipoClave.is_text() ? TIPO_CLAVE.find(tipoClave.as_text()) : TIPO_CLAVE.end();
    tipo_doc = tipo != TIPO_CLAVE.end() ? Valor(tipo->second) : Valor();
    dni = opcional("numeroDocumento");
    estado = opcional("estadoClave");
    denominacion = opcional("nombre");

    const Valor domicilio = opcional("domicilioFiscal");
    if (domicilio.is_record() && !domicilio.as_record().empty()) {
        direccion = clave(domicilio, "direccion") != nullptr ? domicilio.at("direccion") : Valor("");
        localidad = clave(domicilio, "localidad") != nullptr ? domicilio.at("localidad") : Valor("");
        const Valor* idProvincia = clave(domicilio, "idProvincia");
        // The province name comes from the local table PROVINCIAS. A code that is missing, not an
        // integer or unknown gives an empty name.
        const auto nombreProvincia = idProvincia != nullptr && idProvincia->is_int()
                                         ? PROVINCIAS.find(static_cast<int>(idProvincia->as_int()))
                                         : PROVINCIAS.end();
        provincia = nombreProvincia != PROVINCIAS.end() ? Valor(nombreProvincia->second) : Valor("");
        cod_postal = clave(domicilio, "codPostal") != nullptr ? domicilio.at("codPostal") : Valor();
    } else {
        direccion = "";
        localidad = "";
        provincia = "";
        cod_postal = "";
    }
    // Builds one line from the four parts: "A 1", "B", "1000" and "C" give "A 1 - B (1000) - C".
    // The separators stay even when the parts are empty.
    domicilios = {direccion.str() + " - " + localidad.str() + " (" + cod_postal.str() + ") - " + provincia.str()};

    impuestos = clave(persona, "impuestos") != nullptr ? persona.at("impuestos") : Valor::lista();
    actividades = clave(persona, "actividades") != nullptr ? persona.at("actividades") : Valor::lista();
    // The order of the tests decides when several codes are present: a list with both 30 and 32
    // gives "EX", because 32 is looked for first. "N" means that none of the four was found.
    if (contiene(impuestos, 32))
        imp_iva = "EX";
    else if (contiene(impuestos, 33))
        imp_iva = "NI";
    else if (contiene(impuestos, 34))
        imp_iva = "NA";
    else if (contiene(impuestos, 30))
        imp_iva = "S";
    else
        imp_iva = "N";
    const Valor categorias = opcional("categoriasMonotributo");
    // A list, record or text counts when it is not empty. Any other kind counts unless it is null,
    // whatever its value.
    const bool conCategorias = (categorias.is_list() || categorias.is_record() || categorias.is_text())
                                   ? categorias.size() > 0
                                   : !categorias.is_null();
    monotributo = conCategorias ? "S" : "N";
    actividad_monotributo = "";
    integrante_soc = "";
    empleador = contiene(impuestos, 301) ? "S" : "N";
    cat_iva = "";
    data = persona;
}

bool PadronAFIP::DescargarConstancia(const Valor& nro, const std::string& filename)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        const std::string numero = numeroDocumento(nro);
        conectarSiFalta();
        response = pedir({"sr-padron", "v1", "constancia", numero});
        // A body that opens with a brace is taken as the JSON envelope, the form in which a
        // refusal arrives. That case ends with the service's message in Excepcion and false, and
        // no file is written.
        if (response.starts_with("{")) {
            const Valor respuesta = decodificar(response);
            if (exito(respuesta))
                throw Error("AssertionError", "el servicio dio por buena la constancia pero no mandó el PDF");
            Excepcion = mensajeDeRechazo(respuesta);
            return false;
        }
        // Only a real PDF is written: an error page of the server or of a proxy is no certificate.
        const long codigo = client->status.value_or(0);
        if (codigo != 200 || !response.starts_with("%PDF-"))
            throw ValueError("el servicio no devolvió una constancia en PDF (HTTP " + std::to_string(codigo) + ")");
        archivos::escribir(filename, response, archivos::Escritura{.modo = 0666});
        return true;
    });
}

bool PadronAFIP::MostrarPDF(const std::string& archivo, bool imprimir)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        std::error_code ec;
        // The error_code overload does not throw, so a missing path, a directory and a failed
        // query are all reported as ENOENT.
        if (!fs::is_regular_file(archivos::rutaUtf8(archivo), ec))
            throw archivos::errorDeArchivo(ENOENT, archivo);
        abridor::abrir(archivo, imprimir);
        return true;
    });
}

std::optional<TablaParametros> PadronAFIP::ObtenerTablaParametros(const std::string& tipo_recurso,
                                                                  const std::string& sep)
{
    // The return type is spelled out because the two ways of returning, the table and the list of
    // lines, have different types and could not be deduced. A refusal gives an empty result with
    // the message in Excepcion.
    return inicializar_y_capturar_excepciones_simple(*this, [&]() -> TablaParametros {
        conectarSiFalta();
        response = pedir({"parametros", "v1", tipo_recurso});
        const Valor respuesta = decodificar(response);
        MapaOrdenado<Valor> tabla;
        if (exito(respuesta)) {
            const Valor& lista = respuesta.at("data");
            // The key names vary with the resource, so the first entry is searched for one that
            // begins with "id" and one that begins with "desc". Those names are then used for the
            // rest of the list, which must have the same shape.
            const Valor& primera = lista.at(std::size_t{0});
            const std::string id = claveQueEmpieza(primera, "id");
            const std::string desc = claveQueEmpieza(primera, "desc");
            for (const Valor& entrada : lista.as_list())
                tabla.set(claveDe(entrada.at(id)), entrada.at(desc));
            data = lista;
        } else {
            Excepcion = mensajeDeRechazo(respuesta);
        }
        if (sep.empty())
            return tabla;
        std::vector<std::pair<Clave, std::string>> filas;
        for (const auto& [c, descripcion] : tabla)
            filas.emplace_back(c, descripcion.str());
        std::sort(filas.begin(), filas.end());
        std::vector<std::string> lineas;
        // The separator also opens and closes the line: with sep ";" the key 30 and the
        // description "X" give ";30;X;".
        for (const auto& [c, descripcion] : filas)
            lineas.push_back(sep + textoDe(c) + sep + descripcion + sep);
        return lineas;
    });
}

} // namespace korvent::padron

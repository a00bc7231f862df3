#pragma once

#include "korvent/soap/transporte.h"
#include "korvent/soap/wsdl.h"
#include "korvent/utils/http.h"
#include "korvent/utils/valor.h"

#include <memory>
#include <optional>
#include <string>

namespace korvent::soap {

/// What a SOAP client is built with.
struct OpcionesCliente
{
    /// The service description: an http(s) address or a local file path.
    std::string wsdl;
    /// Folder for the cached copy of a fetched description ("" for none). Created when a copy is stored.
    std::string cache;
    std::optional<http::Proxy> proxy;
    /// CA certificates that verify the server: a PEM file path, PEM text, or "" for the system's trust store.
    std::string cacert;
    long timeout = 30;
    /// Namespace prefix of the request elements ("ser"); "" puts them in the default namespace.
    std::string ns;
    /// Server dialect; the tax authority's servers need none, so it is only kept.
    std::string soap_server;
    /// Writes every request and answer to the standard output (credentials masked).
    bool trace = false;
};

/// @brief A SOAP 1.1 document/literal client built at run time from a service description.
///
/// Operations are called by name with a record of named values; the request elements are written
/// in the order of the description's schema, values with no value are left out, an empty text is
/// written as an empty element and a list under a wrapper type (ArrayOfX) as repeated item elements.
/// The answer comes back as a record of the answer element's children, typed by the schema (whole
/// numbers, reals, decimals, truth values, texts); a missing element is absent from the record, an
/// empty one is present. A SOAP fault is thrown as korvent::SoapFault.
///
/// The last request and answer texts are kept in xml_request and xml_response (writable).
class SoapClient
{
public:
    /// A client without a description (nothing to call); the base of test doubles.
    SoapClient() = default;
    /// Fetches (or reads from the cache, or from the file) and reads the description.
    /// @throw http::HttpError, OSError or ValueError when it cannot be had or read.
    explicit SoapClient(OpcionesCliente opciones);
    virtual ~SoapClient() = default;

    /// @brief Calls @p operacion with @p args and returns the answer element's content.
    /// @throw KeyError for an operation the description lacks; ValueError for an argument its
    /// schema lacks or an answer that is no SOAP envelope; SoapFault; what the transport throws.
    Valor call(const std::string& operacion, const Registro& args = {});
    /// A readable description of an operation: its arguments, its result and its documentation.
    /// @throw KeyError for an operation the description lacks.
    [[nodiscard]] std::string help(const std::string& operacion) const;
    /// The SOAP layer's version text.
    static std::string version();

    /// Services → ports → location, as the description lists them. Changing a location sends
    /// every later call of that port there.
    std::vector<Servicio> services;
    /// The transport of this client (replaceable: LoadTestXML puts a replay in its place).
    std::shared_ptr<Transporte> http;
    std::string xml_request;
    std::string xml_response;

    [[nodiscard]] const Wsdl& wsdl() const noexcept { return mWsdl; }
    [[nodiscard]] const OpcionesCliente& opciones() const noexcept { return mOpciones; }

private:
    [[nodiscard]] std::string location() const;
    [[nodiscard]] std::string sobre(const Operacion& op, const Registro& args) const;
    [[nodiscard]] Valor leerRespuesta(const Operacion& op, const RespuestaHttp& respuesta) const;
    void trazar(const std::string& titulo, const std::string& texto) const;

    OpcionesCliente mOpciones;
    Wsdl mWsdl;
};

/// @brief The description's text: from @p opciones.cache when a copy of that address is stored
/// there (a file named after the SHA-256 of the address, holding the plain XML), else fetched (or
/// read from the local file) and, for an address, stored in the cache.
std::string obtenerDescripcion(const OpcionesCliente& opciones, const http::Options& conexion);

/// The cache file of a description address: "<cache>/<sha-256 of the address>.wsdl.xml".
std::string archivoCache(const std::string& cache, const std::string& wsdl);

/// @p texto with the contents of token, sign and in0 elements as "***", whether written as markup or
/// escaped inside a text (once, or again at every further level: "&amp;lt;token&amp;gt;"): from the
/// opening tag to the closing tag of the same level, or to the end of a text cut before it.
std::string ocultarCredenciales(const std::string& texto);

} // namespace korvent::soap

#pragma once

#include "korvent/utils/valor.h"
#include "korvent/utils/xml.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvent::soap {
class SoapClient;
}

namespace korvent {

/// @brief Infraestructura basica para interfaces webservices de AFIP: the base of the tax
/// authority's service clients (WSAA, WSFEv1).
///
/// Every operation reports through the public result attributes below (the package's error
/// protocol, read by callers and drivers by these names). Operations of derived clients run
/// inside inicializar_y_capturar_excepciones() (capturar.h), which clears the attributes first,
/// records failures into them and passes a failure on only while LanzarExcepciones is on.
///
/// C++ runs a base constructor before the derived object exists, so the base constructor can
/// only run BaseWS::inicializar(): a derived client that overrides inicializar() must call it at
/// the end of its own constructor, so a new client starts with its own fields cleared too.
///
/// One thread uses a client at a time; nothing is locked.
class BaseWS
{
public:
    /// @param intentos `reintentos`: further attempts a wrapped operation gets after a lost connection.
    explicit BaseWS(int intentos = 1);
    virtual ~BaseWS();
    BaseWS(const BaseWS&) = delete;
    BaseWS& operator=(const BaseWS&) = delete;

    /// Clears Excepcion, Traceback, XmlRequest and XmlResponse. A derived client that overrides
    /// it calls this version first.
    virtual void inicializar();

    /// @brief Connects the client to its service from the service description (see conectar.cpp
    /// for the steps): settles the description address (the class's WSDL when @p wsdl is empty or
    /// HOMO is on; an http address gets WSDL's last five characters appended when it lacks them),
    /// the cache folder (InstallDir/cache when empty), the proxy (a "user:pass@host:port" text or a
    /// record of proxy_host/proxy_port/proxy_user/proxy_pass), the transport (@p wrapper, whose
    /// version is appended to Version) and the CA (@p cacert: none or empty for the system's trust
    /// store, true or "default" for the system bundle file, PEM text as is, or a file path looked up
    /// also under InstallDir/conf), builds the SOAP client into `client` and rewrites plain-HTTP
    /// port addresses to HTTPS. Peer and host verification are always on.
    /// @return true; false when it failed and LanzarExcepciones is off (Excepcion and Traceback
    /// say why; "Error de configuracion CACERT ver DebugLog" for a CA file found nowhere).
    /// @throw the failure itself while LanzarExcepciones is on.
    /// The parameters are, in the package's names: cache, wsdl, proxy, wrapper, cacert, timeout, soap_server.
    bool Conectar(const std::string& carpetaCache = "", const std::string& direccionWsdl = "", const Valor& proxy = "",
                  const std::string& wrapper = "", const Valor& cacert = {}, long timeout = 30,
                  const std::string& soap_server = "");
    /// @brief Makes the connected SOAP client answer every request with @p respuestaOArchivo (`xml`): the content of
    /// the file at that path when there is one, else the text itself.
    /// @throw RuntimeError without a connection; OSError when the file cannot be read.
    void LoadTestXML(const std::string& respuestaOArchivo);

    /// Appends @p msg and "\n\r" to the in-memory debug log (created on first use). Invalid UTF-8
    /// sequences are dropped. With DEBUG on the message also goes to the standard error.
    void log(std::string_view msg);
    /// The whole debug log, which is then discarded; "" when there is none.
    std::string DebugLog();

    /// The last request and answer texts copied by the wrapper.
    [[nodiscard]] const std::string& xml_request() const noexcept { return XmlRequest; }
    [[nodiscard]] const std::string& xml_response() const noexcept { return XmlResponse; }

    /// @brief Parses an XML text (the parameter `xml`) into `xml`: "" or "XmlResponse" parse XmlResponse, "XmlRequest"
    /// parses XmlRequest (exact words), anything else is the text itself.
    /// @return false with the failure's description in Excepcion (xml unchanged); never throws.
    bool AnalizarXml(const std::string& entrada = "");
    /// @brief The text reached by walking @p tags (names and positions) through `xml`.
    /// @return no value when nothing was parsed yet (Excepcion untouched), or on a failure, whose
    /// description goes to Excepcion ("KeyError: Tag not found: x (No elements found)\n"); never throws.
    std::optional<std::string> ObtenerTagXml(const std::vector<PasoXml>& tags);
    template <class... Pasos>
    std::optional<std::string> ObtenerTagXml(const Pasos&... tags)
    {
        return ObtenerTagXml(std::vector<PasoXml>{PasoXml(tags)...});
    }

    /// Sets Token, Sign and Cuit unchanged. Always true.
    bool SetParametros(Valor cuit, std::string token, std::string sign);
    /// @brief Takes Token and Sign from the access ticket (`credentials`/`token`, `credentials`/`sign`).
    /// Wrapped: fails with "Ticket de Acceso vacio!" on an empty ticket, on bad XML and on a missing
    /// element; a ticket without either half changes neither credential.
    /// @return true, or no value when a failure was recorded and not passed on.
    std::optional<bool> SetTicketAcceso(const std::string& ta_string, Registro opciones = {});
    /// Stores @p valor in params_in under the text form of @p clave (for the next wrapped operation).
    bool SetParametro(const Valor& clave, Valor valor);
    /// @brief The output parameter @p clave, looked up further by up to four keys (record keys or
    /// list positions; a text of digits is a position). "" when any step finds nothing; a text is
    /// returned as is, other values as their printed form.
    /// @throw TypeError when a key is used on a value that has no entries (a number, a text).
    std::string GetParametro(const std::string& clave, const Valor& clave1 = {}, const Valor& clave2 = {},
                             const Valor& clave3 = {}, const Valor& clave4 = {}) const;
    /// Removes and returns the oldest entry of Errores; "" when there is none.
    std::string LeerError();

    /// Copies the SOAP client's last request and answer texts into XmlRequest and XmlResponse
    /// (nothing without a client). The wrapper calls it after every operation.
    void copiarXmlDelCliente();

    // --- Values of the derived client that Conectar reads (set by the derived constructor) -------
    /// Test-environment mode: the client's own WSDL and the default cache folder are always used.
    bool HOMO = false;
    /// Default description address; its last five characters ("?wsdl", "?WSDL") are the suffix
    /// Conectar appends, and "?wsdl" gives the requests the namespace prefix "ser".
    std::string WSDL;
    /// Version text; each connection that chooses a transport appends " " and its version.
    std::string Version;
    /// Installation folder (get_install_dir()): base of the default cache and of the CA folder "conf".
    std::string InstallDir;

    // --- State and result attributes (names are the package's protocol) -----------------------
    int reintentos;
    /// The last parsed document (AnalizarXml, or the login client's login).
    std::shared_ptr<XmlDocumento> xml;
    /// The SOAP client of the service (Conectar).
    std::shared_ptr<soap::SoapClient> client;
    /// The in-memory debug log; no value until the first log().
    std::optional<std::string> Log;
    Registro params_in;
    Registro params_out;
    std::string Token;
    std::string Sign;
    bool LanzarExcepciones = true;
    std::string Excepcion;
    std::string Traceback;
    std::string XmlRequest;
    std::string XmlResponse;
    std::vector<std::string> Errores;
    std::vector<std::string> Observaciones;
    std::vector<std::string> Eventos;
    std::string ErrCode;
    std::string ErrMsg;
    std::string Obs;
    /// The issuer's tax number, of the kind the caller gives; no value until set.
    Valor Cuit;
    /// Cache folder and description address of the connection (Conectar).
    std::optional<std::string> cache;
    std::optional<std::string> wsdl;
};

/// The package's installation folder: the folder "korvent" beside the running executable,
/// absolute and without a trailing separator.
std::string get_install_dir();

/// Proxy settings from a "user:password@host:port" text: proxy_user/proxy_pass from the part
/// before "@", proxy_host/proxy_port from the part after it (a part without ":" adds nothing).
Registro parse_proxy(const std::string& proxy);

} // namespace korvent

#pragma once

#include "testkit/fakeserver.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

/// Loopback fakes of the services the program talks to, for tests.
namespace fakes {

/// One SOAP request the fake received.
struct PedidoSoap
{
    std::string servicio;   ///< "wsaa" or "wsfe"
    std::string operacion;  ///< the body element's local name ("loginCms", "FECAESolicitar")
    std::string soapAction; ///< as sent, quotes removed
    std::string cuerpo;     ///< the whole request text
};

/// @brief The tax authority's login (WSAA) and invoice (WSFEv1) services on 127.0.0.1, over HTTPS
/// with the test CA (caFile()). It serves the services' descriptions (tests/fakes/wsdl, in their
/// published form, with their addresses pointing at this server) and answers SOAP 1.1 requests
/// with envelopes in the services' shape.
///
/// The login service behaves as the real one does:
/// - it takes the body elements (loginCms, in0) only in the namespace of the description's schema,
///   "http://wsaa.view.sua.dvadac.desein.afip.gov" (not the definitions' namespace, which is the
///   endpoint address): any other namespace is answered with a fault;
/// - in0 must be a CMS signed data in base64 whose signature verifies against the certificate it
///   carries, holding a login ticket request with a service (faults ns1:cms.bad,
///   ns1:cms.sign.invalid, ns1:xml.bad otherwise; the certificate's issuer is not checked);
/// - an access ticket is valid for 12 hours from its issue, whatever the request asked, and while
///   one is valid for a certificate and service a new login for them is refused with the fault
///   ns1:coe.alreadyAuthenticated ("El CEE ya posee un TA valido para el acceso al WSN solicitado").
/// Its clock is the system's unless a test sets another (fijarReloj()).
///
/// The invoice service answers FEDummy with its three servers "OK", FECompUltimoAutorizado with
/// number 0 (nothing issued yet) for the point of sale and type asked, FEParamGetCondicionIvaReceptor
/// with the service's table of receiver VAT conditions (only those of the class ClaseCmp when sent),
/// and every other operation with an empty result (no errors), unless a test sets the answer: a
/// result, a sequence of results, an answer carrying only errors (as the real .NET service writes it:
/// Errors, and none of the members whose value is null), a fault or a reset. Test-set answers of
/// loginCms (responderTicket, falla, responderCrudo) replace the login logic but not the namespace
/// check.
///
/// As the real service, it refuses an FECAESolicitar whose invoice details do not all pass its
/// checks, whatever a test set the operation to answer: the answer is Resultado "R" with one
/// observation on each detail at fault, the first check it fails of
/// - a receiver VAT condition (CondicionIVAReceptorId) of its table: 10242 when missing, 10243 when
///   not valid for the voucher's class;
/// - the date (CbteFch; none is the day of the request): within five days before or after the day of
///   the request for goods (Concepto 1), ten for services, and never before the date of the last
///   voucher it authorised of the same point of sale and type: 10016;
/// - a class B or C voucher of ImpTotal 10.000.000 or more (RG 5700/2025) names its buyer (DocTipo
///   other than 99, DocNro other than 0): 10015.
/// The day of the request is that of the fake's clock (fijarReloj()). The dates it remembers are
/// those of the requests it answered with Resultado "A" (its own answer or one a test set).
class FakeAfip
{
public:
    using Reloj = std::function<std::chrono::system_clock::time_point()>;

    explicit FakeAfip(testkit::FakeServer::Scheme scheme = testkit::FakeServer::Scheme::Https);
    ~FakeAfip();
    FakeAfip(const FakeAfip&) = delete;
    FakeAfip& operator=(const FakeAfip&) = delete;

    /// Description addresses, as the clients' settings hold them.
    [[nodiscard]] std::string wsaaWsdl() const; ///< ".../ws/services/LoginCms?wsdl"
    [[nodiscard]] std::string wsfeWsdl() const; ///< ".../wsfev1/service.asmx?WSDL"
    /// Service (endpoint) addresses.
    [[nodiscard]] std::string wsaaUrl() const;
    [[nodiscard]] std::string wsfeUrl() const;
    [[nodiscard]] std::string caFile() const;
    [[nodiscard]] testkit::FakeServer& server() noexcept { return *mServer; }

    /// The address written in the served descriptions of a service ("wsaa", "wsfe") instead of
    /// this server's own (to test the endpoint rewrite).
    void fijarLocation(const std::string& servicio, const std::string& location);
    /// A description's text as served.
    [[nodiscard]] std::string descripcion(const std::string& servicio) const;
    /// The fixture text of a description, with its published addresses ("wsaa", "wsfe").
    static std::string fixture(const std::string& servicio);

    // --- Login service ------------------------------------------------------------------------------

    /// The login service's clock (issue and expiry of its tickets). An empty function restores the
    /// system clock.
    void fijarReloj(Reloj reloj);
    /// Token and sign of the tickets issued from now on (by default "TOKEN-DE-PRUEBA", "SIGN-DE-PRUEBA").
    void fijarCredenciales(const std::string& token, const std::string& sign);
    /// How many tickets the login service issued (refused logins not counted).
    [[nodiscard]] std::size_t ticketsEmitidos() const;
    /// The login service answers loginCms with this access ticket (an XML text, escaped into
    /// loginCmsReturn), whoever asks and however often.
    void responderTicket(const std::string& ticket);

    // --- Invoice service ----------------------------------------------------------------------------

    /// The invoice service answers @p operacion with @p resultado, the inner XML of its
    /// "<operacion>Result" element (e.g. "<PtoVta>1</PtoVta><CbteTipo>6</CbteTipo><CbteNro>41</CbteNro>").
    void responder(const std::string& operacion, const std::string& resultado);
    /// The next requests of @p operacion get these results in turn; the last one repeats.
    void responderSecuencia(const std::string& operacion, const std::vector<std::string>& resultados);
    /// @p operacion answers with errors only: "<Errors><Err><Code>…</Code><Msg>…</Msg></Err>…</Errors>"
    /// and nothing else in its result, as the real service does for a rejected request (e.g. 600,
    /// an invalid token).
    void responderErrores(const std::string& operacion, const std::vector<std::pair<int, std::string>>& errores);
    /// The inner XML of an error-only result.
    static std::string soloErrores(const std::vector<std::pair<int, std::string>>& errores);

    // --- Both ---------------------------------------------------------------------------------------

    /// @p operacion answers this whole body (a raw envelope, or anything else) with this HTTP status.
    void responderCrudo(const std::string& operacion, const std::string& cuerpo, int status = 200);
    /// @p operacion answers a SOAP fault.
    void falla(const std::string& operacion, const std::string& faultcode, const std::string& faultstring);
    /// The next @p veces requests of @p operacion get their connection reset.
    void reiniciar(const std::string& operacion, int veces = 1);
    /// Runs @p accion once, when the next request of @p operacion arrives and before it is answered
    /// (e.g. another program's doing between the client's checks and its call).
    void alRecibir(const std::string& operacion, std::function<void()> accion);

    /// The SOAP requests received, in order (only those of @p operacion when given).
    [[nodiscard]] std::vector<PedidoSoap> pedidos(const std::string& operacion = "") const;
    /// How many times a description was fetched ("wsaa", "wsfe").
    [[nodiscard]] std::size_t pedidosDescripcion(const std::string& servicio) const;

    /// An access ticket generated at @p generado and valid for 12 hours, with this token and sign.
    static std::string ticket(const std::string& token = "TOKEN-DE-PRUEBA", const std::string& sign = "SIGN-DE-PRUEBA",
                              std::chrono::system_clock::time_point generado = std::chrono::system_clock::now());
    /// A .NET-style answer envelope of the invoice service (one line, FEHeaderInfo header).
    static std::string sobreWsfe(const std::string& operacion, const std::string& resultado);
    static std::string sobreFalla(const std::string& faultcode, const std::string& faultstring);

    /// The namespace of the login service's message elements.
    static constexpr const char* kEspacioWsaa = "http://wsaa.view.sua.dvadac.desein.afip.gov";

private:
    struct Respuesta
    {
        std::string cuerpo;
        int status = 200;
    };
    testkit::Reply atender(const std::string& servicio, const testkit::RecordedRequest& req);
    Respuesta respuestaPorDefecto(const std::string& servicio, const pugi::xml_node& pedido) const;
    /// The login logic on a loginCms body already checked for its namespaces.
    Respuesta login(const std::string& cuerpo);
    /// The dates of the FECAESolicitar @p pedido, just authorised, as the last ones of its point of
    /// sale and type (a date earlier than one already kept does not replace it).
    void recordarFechas(const pugi::xml_node& pedido, std::chrono::sys_days hoy);
    [[nodiscard]] std::chrono::system_clock::time_point ahora() const;

    std::unique_ptr<testkit::FakeServer> mServer;
    mutable std::mutex mMutex;
    std::map<std::string, std::vector<Respuesta>> mRespuestas;
    std::map<std::string, int> mReinicios;
    std::map<std::string, std::function<void()>> mAcciones;
    std::map<std::string, std::string> mLocations;
    std::vector<PedidoSoap> mPedidos;
    Reloj mReloj;
    std::string mToken = "TOKEN-DE-PRUEBA";
    std::string mSign = "SIGN-DE-PRUEBA";
    /// Expiry of the valid ticket of each certificate (SHA-256 of its DER) and service.
    std::map<std::string, std::chrono::system_clock::time_point> mTickets;
    std::size_t mEmitidos = 0;
    /// The date of the last voucher authorised, by point of sale and type ("3|6").
    std::map<std::string, std::chrono::sys_days> mUltimasFechas;
};

} // namespace fakes

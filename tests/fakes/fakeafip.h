#pragma once

#include "testkit/fakeserver.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
/// with envelopes in the services' shape: the default answers are a valid access ticket for
/// loginCms and an empty result (no errors) for every invoice operation; a test replaces them per
/// operation, or makes an operation answer a fault or drop the connection.
class FakeAfip
{
public:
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

    /// The invoice service answers @p operacion with @p resultado, the inner XML of its
    /// "<operacion>Result" element (e.g. "<PtoVta>1</PtoVta><CbteTipo>6</CbteTipo><CbteNro>41</CbteNro>").
    void responder(const std::string& operacion, const std::string& resultado);
    /// The login service answers loginCms with this access ticket (an XML text, escaped into loginCmsReturn).
    void responderTicket(const std::string& ticket);
    /// @p operacion answers this whole body (a raw envelope, or anything else) with this HTTP status.
    void responderCrudo(const std::string& operacion, const std::string& cuerpo, int status = 200);
    /// @p operacion answers a SOAP fault.
    void falla(const std::string& operacion, const std::string& faultcode, const std::string& faultstring);
    /// The next @p veces requests of @p operacion get their connection reset.
    void reiniciar(const std::string& operacion, int veces = 1);

    /// The SOAP requests received, in order (only those of @p operacion when given).
    [[nodiscard]] std::vector<PedidoSoap> pedidos(const std::string& operacion = "") const;
    /// How many times a description was fetched ("wsaa", "wsfe").
    [[nodiscard]] std::size_t pedidosDescripcion(const std::string& servicio) const;

    /// An access ticket valid for 12 hours from now, with this token and sign.
    static std::string ticket(const std::string& token = "TOKEN-DE-PRUEBA", const std::string& sign = "SIGN-DE-PRUEBA");
    /// A .NET-style answer envelope of the invoice service (one line, FEHeaderInfo header).
    static std::string sobreWsfe(const std::string& operacion, const std::string& resultado);
    static std::string sobreFalla(const std::string& faultcode, const std::string& faultstring);

private:
    struct Respuesta
    {
        std::string cuerpo;
        int status = 200;
    };
    testkit::Reply atender(const std::string& servicio, const testkit::RecordedRequest& req);
    Respuesta respuestaPorDefecto(const std::string& servicio, const std::string& operacion) const;

    std::unique_ptr<testkit::FakeServer> mServer;
    mutable std::mutex mMutex;
    std::map<std::string, Respuesta> mRespuestas;
    std::map<std::string, int> mReinicios;
    std::map<std::string, std::string> mLocations;
    std::vector<PedidoSoap> mPedidos;
};

} // namespace fakes

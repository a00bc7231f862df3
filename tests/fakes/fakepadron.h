#pragma once

#include "testkit/fakeserver.h"

#include <ctime>
#include <string>

/// The tax authority's registry on loopback: the registry archive (a ZIP holding one fixed-width
/// text file) and the public registry service ("sr-padron" and "parametros" answers in JSON), as
/// the real hosts serve them. HTTPS with the test CA by default.
namespace fakes {

class FakePadron
{
public:
    explicit FakePadron(testkit::FakeServer::Scheme scheme = testkit::FakeServer::Scheme::Https);

    testkit::FakeServer& server() noexcept { return mServer; }
    /// The registry archive's address.
    [[nodiscard]] std::string archivoUrl() const;
    /// The service's base address (ends with "/").
    [[nodiscard]] std::string apiUrl() const;
    [[nodiscard]] std::string caFile() const { return mServer.caFile(); }

    /// Serves @p zip with its Content-Length and a Last-Modified of @p modificado; a request whose
    /// If-Modified-Since is not older than that gets 304 and no body.
    void publicarPadron(std::string zip, std::time_t modificado);
    /// Answers the archive's address with @p reply, whatever the request.
    void responderPadron(testkit::Reply reply);

    /// Answers GET sr-padron/v2/persona/<nro>, sr-padron/v1/constancia/<nro>, parametros/v1/<tipo>.
    void persona(const std::string& nro, testkit::Reply reply);
    void constancia(const std::string& nro, testkit::Reply reply);
    void parametros(const std::string& tipo, testkit::Reply reply);

    /// A JSON answer with status 200: {"success":true,"data":<data>} (data as JSON text).
    static testkit::Reply exito(const std::string& data);
    /// The service's refusal: {"success":false,"error":{"mensaje":<mensaje>}} (status 200, as it does).
    static testkit::Reply rechazo(const std::string& mensaje);

    static constexpr const char* kArchivoPath = "/genericos/cInscripcion/archivos/apellidoNombreDenominacion.zip";

private:
    testkit::FakeServer mServer;
};

/// One taxpayer of the registry file, laid out in its fixed widths (11, 30, 2, 2, 2, 1, 1, 2, 2,
/// 2, 250), trailing blanks left out as in the authority's file; UTF-8 (convert for the file).
struct Contribuyente
{
    std::string nro_doc;
    std::string denominacion;
    std::string imp_ganancias = "NI";
    std::string imp_iva = "NI";
    std::string monotributo = "NI";
    std::string integrante_soc = "N";
    std::string empleador = "N";
    std::string actividad_monotributo = "00";
    std::string tipo_doc;
    std::string cat_iva;
    std::string email;
};
std::string lineaPadron(const Contribuyente& c);

} // namespace fakes

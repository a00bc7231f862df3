// The public registry service on the loopback registry host, and showing a certificate.
#include "apoyo.h"

#include "korvent/utils/abridor.h"
#include "testkit/workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fakes::FakePadron;
using korvent::Valor;
using korvent::padron::PadronAFIP;
using testkit::Reply;

// Each test gives a fake registry on the loopback interface the replies it should serve, calls a
// PadronAFIP and then checks the return value, the fields filled, Excepcion and, in some cases,
// the requests received. The link between the two is the global URL_API, which has to name the
// fake before a lookup starts. Other settings, such as TIMEOUT, DEBUG and the answer limit, are
// shared by the whole process too. Refusals, broken answers and connection failures end
// differently, and much of the checking is about telling them apart.
class Servicio : public apoyo::Padron
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so nothing it assigns can replace the fake's address set on
        // the next line.
        apoyo::Padron::SetUp();
        korvent::padron::URL_API = afip.apiUrl();
    }
    // GoogleTest builds a new fixture for each test, so the request log starts empty and checks
    // such as requests().at(0) can count from zero.
    FakePadron afip;
};

// Adjacent literals join into one JSON text. The values feed the derived fields: province 12
// becomes SANTA FE, the empty categoriasMonotributo gives monotributo N, and a tax list of 30 and
// 301 goes with imp_iva S and empleador S.
constexpr const char* kPersona =
    R"({"idPersona":20111111112,"tipoPersona":"FISICA","tipoClave":"CUIT","estadoClave":"ACTIVO",)"
    R"("nombre":"PEREZ JUAN","numeroDocumento":"11111111","impuestos":[30,301],"actividades":[620100],)"
    R"("categoriasMonotributo":[],"domicilioFiscal":{"direccion":"SAN MARTIN 100","localidad":"ROSARIO",)"
    R"("codPostal":"2000","idProvincia":12}})";

/// A loopback port where nothing listens.
int puertoCerrado()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves sin_port at 0, which asks the kernel for a free port; getsockname then writes
    // the chosen one into this same structure. The socket never calls listen, and closing it
    // releases the port.
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the room available and writes back the size used, so it must hold
    // the structure's size beforehand.
    socklen_t largo = sizeof dir;
    ::bind(fd, reinterpret_cast<sockaddr*>(&dir), largo);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo);
    ::close(fd);
    return ntohs(dir.sin_port);
}

TEST_F(Servicio, ConsultarConnectsOnItsOwnAndFillsTheTaxpayer)
{
    afip.persona("20111111112", FakePadron::exito(kPersona));
    PadronAFIP padron;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(padron.Consultar("20111111112"));
    // Conectar was not called, so even attempt 1 has to connect and announces it. After an
    // explicit Conectar that first notice is absent, as GivesUpAfterFiveAttempts expects.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "reconectando intento [1]...\n");
    EXPECT_EQ(padron.Excepcion, "");
    EXPECT_EQ(padron.cuit, Valor(20111111112LL));
    EXPECT_EQ(padron.tipo_persona, Valor("FISICA"));
    EXPECT_EQ(padron.tipo_doc, Valor(80));
    EXPECT_EQ(padron.dni, Valor("11111111"));
    EXPECT_EQ(padron.estado, Valor("ACTIVO"));
    EXPECT_EQ(padron.denominacion, Valor("PEREZ JUAN"));
    EXPECT_EQ(padron.provincia, Valor("SANTA FE"));
    // The parts are laid out as street - town (postal code) - province name, with the name looked
    // up from idProvincia.
    EXPECT_EQ(padron.domicilios, (std::vector<std::string>{"SAN MARTIN 100 - ROSARIO (2000) - SANTA FE"}));
    EXPECT_EQ(padron.imp_iva, Valor("S"));
    EXPECT_EQ(padron.empleador, Valor("S"));
    EXPECT_EQ(padron.monotributo, Valor("N"));
    EXPECT_EQ(padron.actividades, Valor::lista({620100}));
    EXPECT_EQ(padron.cat_iva, Valor(""));
    EXPECT_EQ(padron.data.at("nombre"), Valor("PEREZ JUAN"));
    // The target ends in a bare question mark because the query string is empty.
    EXPECT_EQ(afip.server().requests().at(0).target, "/sr-padron/v2/persona/20111111112?");
}

TEST_F(Servicio, PersonRecordsAsTheServiceGivesThem)
{
    // Each row pairs a record lacking some keys, or holding unusual ones, with the check for what
    // the lookup makes of it.
    const struct
    {
        const char* que;
        std::string persona;
        std::function<void(const PadronAFIP&)> revisar;
    } casos[] = {
        {"no fiscal address", R"({"idPersona":1,"tipoPersona":"JURIDICA","tipoClave":"CDI"})",
         [](const PadronAFIP& p) {
             // With no domicilioFiscal at all each part is empty, but the separators and brackets
             // stay.
             EXPECT_EQ(p.domicilios, (std::vector<std::string>{" -  () - "}));
             EXPECT_EQ(p.provincia, Valor(""));
             EXPECT_EQ(p.cod_postal, Valor(""));
             EXPECT_EQ(p.tipo_doc, Valor(86));
             // A missing document number gives an empty Valor(), not the empty string that
             // provincia and cod_postal get.
             EXPECT_EQ(p.dni, Valor());
             EXPECT_EQ(p.impuestos, Valor::lista());
             // No tax list means N, while the last case, with a list of 33 and 34, gives NI.
             EXPECT_EQ(p.imp_iva, Valor("N"));
             EXPECT_EQ(p.empleador, Valor("N"));
             EXPECT_EQ(p.monotributo, Valor("N"));
         }},
        {"province 0, no postal code",
         R"({"idPersona":1,"tipoPersona":"F","tipoClave":"DNI","domicilioFiscal":{"idProvincia":0}})",
         [](const PadronAFIP& p) {
             // Id 0 is a real province, so it must not be taken for a missing value.
             EXPECT_EQ(p.provincia, Valor("CIUDAD AUTONOMA BUENOS AIRES"));
             // An address that is present but lacks codPostal prints None between the brackets,
             // unlike the first case, where they are empty.
             EXPECT_EQ(p.domicilios, (std::vector<std::string>{" -  (None) - CIUDAD AUTONOMA BUENOS AIRES"}));
         }},
        {"province 15", R"({"idPersona":1,"tipoPersona":"F","tipoClave":"X","domicilioFiscal":{"idProvincia":15}})",
         [](const PadronAFIP& p) {
             // An id without a name gives an empty string and does not fail the lookup; likewise
             // the unknown key type X leaves tipo_doc empty.
             EXPECT_EQ(p.provincia, Valor(""));
             EXPECT_EQ(p.tipo_doc, Valor());
         }},
        {"exempt, simplified regime",
         R"({"idPersona":1,"tipoPersona":"F","tipoClave":"CUIT","impuestos":[32,30],"categoriasMonotributo":[{"id":1}]})",
         [](const PadronAFIP& p) {
             // Tax 32 prevails over 30 when both are listed; kPersona has 30 without 32 and gives
             // S.
             EXPECT_EQ(p.imp_iva, Valor("EX"));
             EXPECT_EQ(p.monotributo, Valor("S"));
         }},
        {"not registered", R"({"idPersona":1,"tipoPersona":"F","tipoClave":"CUIT","impuestos":[33,34]})",
         [](const PadronAFIP& p) { EXPECT_EQ(p.imp_iva, Valor("NI")); }},
    };
    for (const auto& c : casos) {
        afip.persona("20111111112", FakePadron::exito(c.persona));
        // A new object per case keeps fields filled by an earlier record from satisfying a later
        // check.
        PadronAFIP padron;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(padron.Consultar("20111111112")) << c.que << ": " << padron.Traceback;
        testing::internal::GetCapturedStderr();
        c.revisar(padron);
    }
}

TEST_F(Servicio, RefusalsAndBrokenAnswers)
{
    PadronAFIP padron;
    padron.Conectar();
    afip.persona("20111111112", FakePadron::rechazo("No existe persona con ese Id"));
    // A refusal is a complete answer from the service: the call returns true, the reason goes to
    // Excepcion and the fields stay empty.
    EXPECT_TRUE(padron.Consultar("20111111112"));
    EXPECT_EQ(padron.Excepcion, "No existe persona con ese Id");
    EXPECT_EQ(padron.denominacion, Valor(""));

    // The record lacks idPersona, which is required, so the lookup fails, unlike the absent keys
    // in the table of the previous test.
    afip.persona("20111111112", FakePadron::exito(R"({"tipoPersona":"F","tipoClave":"CUIT"})"));
    EXPECT_FALSE(padron.Consultar("20111111112"));
    EXPECT_EQ(padron.Excepcion, "KeyError");
    afip.persona("20111111112", {502, "<html>Bad gateway</html>", "text/html"});
    EXPECT_FALSE(padron.Consultar("20111111112"));
    EXPECT_EQ(padron.Excepcion, "ValueError");
    // The number becomes part of the request path, where slashes and dots would select another
    // resource, so it is rejected before sending.
    EXPECT_FALSE(padron.Consultar("20111/../1"));
    EXPECT_EQ(padron.Excepcion, "ValueError");
    // The three requests are the refusal, the record without its key and the 502, so none of these
    // was retried.
    EXPECT_EQ(afip.server().requests().size(), 3U) << "a malformed number is never sent";
}

TEST_F(Servicio, GivesUpAfterFiveAttempts)
{
    PadronAFIP padron;
    korvent::padron::URL_API = "http://127.0.0.1:" + std::to_string(puertoCerrado()) + "/";
    // Conectar succeeds although nothing listens, so its result does not show that the service can
    // be reached.
    EXPECT_TRUE(padron.Conectar());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(padron.Consultar(20111111112LL));
    const std::string avisos = testing::internal::GetCapturedStderr();
    std::string esperado;
    // Attempt 1 uses the client made by Conectar and has no notice; attempts 2 to 5 have one each.
    // That makes 4 notices and 5 errors, nine lines.
    for (int i = 1; i <= 5; ++i) {
        if (i > 1)
            esperado += "reconectando intento [" + std::to_string(i) + "]...\n";
        // Excepcion holds only the last error, so this comparison also needs all five attempts to
        // fail with the same text.
        esperado += "Error " + padron.Excepcion + " [" + std::to_string(i) + "]\n";
    }
    EXPECT_EQ(avisos, esperado);
    EXPECT_TRUE(padron.Excepcion.starts_with("korvent.utils.http.HttpError: ")) << padron.Excepcion;
    EXPECT_NE(padron.Traceback.find("HttpError"), std::string::npos);
    // A failed lookup leaves no client behind, so the next call has to connect again.
    EXPECT_EQ(padron.client, nullptr);

    korvent::padron::DEBUG = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(padron.Consultar(20111111112LL));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A hostile or broken service costs the lookup one time-out or one answer's worth of bytes: no
// reconnection follows, and what the client took stays within the answer limit.
TEST_F(Servicio, AnEndlessOrTricklingAnswerEndsTheLookupAtItsLimit)
{
    constexpr std::uint64_t kLimite = std::uint64_t{1} << 20;
    korvent::http::set_limite_respuesta(kLimite);
    korvent::padron::TIMEOUT = 2;
    const auto sinFin = [] {
        Reply r{200, "", "application/json"};
        // Status and type are those of a good answer, so only the size of the body can end the
        // lookup.
        r.endless = true;
        return r;
    };
    const auto goteo = [] {
        Reply r{200, "", "application/json"};
        // Pacing the answer keeps the connection active, so it takes a limit on the whole transfer
        // to stop it.
        r.trickle = std::chrono::milliseconds(100);
        return r;
    };
    const struct
    {
        const char* que;
        Reply respuesta;
        const char* excepcion;
    } casos[] = {
        {"endless", sinFin(), "supera el limite de 1 MiB (1048576 bytes)"},
        {"trickling", goteo(), "Operation timed out after"},
    };
    for (const auto& c : casos) {
        // A server per case starts its request and byte counts at zero; URL_API is moved from the
        // fixture's fake to this one.
        FakePadron servicio;
        korvent::padron::URL_API = servicio.apiUrl();
        servicio.persona("20111111112", c.respuesta);
        PadronAFIP padron;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(padron.Consultar("20111111112")) << c.que;
        testing::internal::GetCapturedStderr();
        EXPECT_THAT(padron.Excepcion, testing::HasSubstr(c.excepcion)) << c.que;
        EXPECT_EQ(servicio.server().count("/sr-padron/v2/persona/20111111112"), 1U) << c.que;
        // The server counts what it has sent, which can exceed what the client read because of
        // socket buffers. The 16 MiB of slack puts the bound at 17 MiB.
        EXPECT_LT(servicio.server().streamedBytes(), kLimite + (std::uint64_t{16} << 20)) << c.que;
    }
    // The limit belongs to the process, so later tests must not inherit the 1 MiB set above.
    korvent::http::set_limite_respuesta(0);
}

TEST_F(Servicio, DownloadsTheCertificateByteForByte)
{
    // The signature is followed by each byte value once, 9 + 256 = 265 bytes, so a stop at NUL or
    // a line-end conversion would show.
    std::string pdf = "%PDF-1.4\n";
    for (int i = 0; i < 256; ++i)
        pdf += static_cast<char>(i);
    afip.constancia("20111111112", {200, pdf, "application/pdf"});
    afip.constancia("20222222223", FakePadron::rechazo("Sin constancia"));
    afip.constancia("20333333334", {500, "<html>error</html>", "text/html"});
    afip.constancia("20444444445", {200, "<html>mantenimiento</html>", "text/html"});
    PadronAFIP padron;

    EXPECT_TRUE(padron.DescargarConstancia("20111111112")) << padron.Traceback;
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "constancia.pdf"), pdf);
    EXPECT_EQ(padron.response, pdf);

    // A refusal returns false here, unlike in Consultar, because there is no certificate to save.
    EXPECT_FALSE(padron.DescargarConstancia("20222222223", "otra.pdf"));
    EXPECT_EQ(padron.Excepcion, "Sin constancia");
    // One answer has an error status and the other is HTML with status 200, so a good status alone
    // is not enough.
    for (const char* nro : {"20333333334", "20444444445"}) {
        EXPECT_FALSE(padron.DescargarConstancia(nro, "otra.pdf")) << nro;
        EXPECT_EQ(padron.Excepcion, "ValueError") << nro;
    }
    EXPECT_FALSE(fs::exists(testkit::workDir() / "otra.pdf"));
}

TEST_F(Servicio, ParameterTables)
{
    // The ids arrive as 20, 10, 30 so that the sorted lines and the map in service order can be
    // told apart.
    afip.parametros("impuestos", FakePadron::exito(R"([{"idImpuesto":20,"descImpuesto":"VEINTE"},)"
                                                   R"({"idImpuesto":10,"descImpuesto":"DIEZ"},)"
                                                   R"({"idImpuesto":30,"descImpuesto":"TREINTA"}])"));
    afip.parametros("vacia", FakePadron::exito("[]"));
    afip.parametros("sin-desc", FakePadron::exito(R"([{"idX":1,"nombre":"a"}])"));
    afip.parametros("rechazada", FakePadron::rechazo("No disponible"));
    PadronAFIP padron;

    const auto lineas = padron.ObtenerTablaParametros("impuestos");
    ASSERT_TRUE(lineas.has_value()) << padron.Traceback;
    EXPECT_EQ(std::get<std::vector<std::string>>(*lineas),
              (std::vector<std::string>{"||10||DIEZ||", "||20||VEINTE||", "||30||TREINTA||"}));
    EXPECT_EQ(padron.data.size(), 3U);

    // An empty separator selects the map instead of the list of lines. The result is kept in a
    // variable because tabla refers into it.
    const auto mapa = padron.ObtenerTablaParametros("impuestos", "");
    const auto& tabla = std::get<korvent::MapaOrdenado<Valor>>(*mapa);
    ASSERT_EQ(tabla.size(), 3U);
    EXPECT_EQ(tabla.begin()->first, korvent::Clave(std::int64_t{20})) << "in the service's order";
    EXPECT_EQ(tabla.at(std::int64_t{10}), Valor("DIEZ"));

    // A refused table still has a value, an empty list, whereas the empty and malformed tables
    // below give no value at all.
    EXPECT_EQ(std::get<std::vector<std::string>>(*padron.ObtenerTablaParametros("rechazada")).size(), 0U);
    EXPECT_EQ(padron.Excepcion, "No disponible");
    EXPECT_FALSE(padron.ObtenerTablaParametros("vacia").has_value());
    EXPECT_EQ(padron.Excepcion, "IndexError");
    EXPECT_FALSE(padron.ObtenerTablaParametros("sin-desc").has_value());
    EXPECT_EQ(padron.Excepcion, "KeyError");
}

TEST_F(Servicio, ShowsOrPrintsOnlyARegularFile)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> llamadas;
    // The replacement records each call and starts no program. Only the file name of the program
    // is kept, so the check does not depend on its folder.
    korvent::abridor::set_ejecutor([&llamadas](const std::string& programa, const std::vector<std::string>& args) {
        llamadas.emplace_back(fs::path(programa).filename().string(), args);
        return korvent::abridor::Salida{};
    });
    testkit::writeFile(testkit::workDir() / "constancia.pdf", "%PDF-1.4");
    PadronAFIP padron;
    const std::string ruta = (testkit::workDir() / "constancia.pdf").string();
    EXPECT_TRUE(padron.MostrarPDF("constancia.pdf"));
    EXPECT_TRUE(padron.MostrarPDF("constancia.pdf", true));
    // The relative name reaches the program as a full path. For lp, the -- ends the options, so
    // what follows can only be a file.
    const std::vector<std::pair<std::string, std::vector<std::string>>> esperadas = {{"xdg-open", {ruta}},
                                                                                     {"lp", {"--", ruta}}};
    EXPECT_EQ(llamadas, esperadas);

    llamadas.clear();
    // A directory exists under its name but is not a regular file, so a check for existence alone
    // would let it through.
    fs::create_directory(testkit::workDir() / "carpeta");
    EXPECT_FALSE(padron.MostrarPDF("carpeta"));
    EXPECT_FALSE(padron.MostrarPDF("no-existe.pdf"));
    EXPECT_EQ(padron.Excepcion, "OSError");
    EXPECT_TRUE(llamadas.empty());
}

} // namespace

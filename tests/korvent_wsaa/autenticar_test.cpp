// The login against the loopback tax authority: the ticket and its cache file (fresh up to the
// TTL, rewritten when empty or broken), failures captured or passed on, and the plain login calls.
#include "apoyo.h"

#include "fakes/fakeafip.h"
#include "korvent/utils/errores.h"
#include "korvent/wsaa/cache.h"
#include "korvent/wsaa/wsaa.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono;
using korvent::wsaa::WSAA;

bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

// The in0 value (the signed request) of a loginCms request body.
std::string in0(const std::string& cuerpo)
{
    const auto inicio = cuerpo.find('>', cuerpo.find("in0")) + 1;
    return cuerpo.substr(inicio, cuerpo.find('<', inicio) - inicio);
}

class Login : public testing::Test
{
protected:
    void SetUp() override
    {
        std::tie(crt, key) = apoyo::escribirCredenciales(testkit::workDir() / "facturacion" / "certificado");
        fs::create_directories(testkit::workDir() / "cache");
        archivo = korvent::wsaa::cache::archivo("wsfe", crt, key, "cache");
        // The login service and the client read one clock.
        afip.fijarReloj(korvent::wsaa::ahora);
    }
    void TearDown() override { korvent::wsaa::DEBUG = true; }

    std::string autenticar(WSAA& wsaa, bool debug = false, const std::string& cache = "cache",
                           const korvent::Valor& cacert = {})
    {
        return wsaa.Autenticar("wsfe", crt, key, afip.wsaaWsdl(), {}, "", cacert.is_null() ? afip.caFile() : cacert,
                               cache, debug);
    }
    std::size_t logins() const { return afip.pedidos("loginCms").size(); }

    fakes::FakeAfip afip;
    std::string crt;
    std::string key;
    std::string archivo;
};

TEST_F(Login, LlenaElTicketYLuegoLoLeeDelCacheSinPedir)
{
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo());
    WSAA wsaa;
    EXPECT_EQ(wsaa.Version, "3.13a ");
    EXPECT_EQ(wsaa.TTL, 18000);
    testing::internal::CaptureStdout();
    const std::string ta = autenticar(wsaa);
    const std::string progreso = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(contiene(ta, "<token>TOKEN-DE-PRUEBA</token>")) << wsaa.Excepcion;
    EXPECT_EQ(progreso, "Creando TRA...\nFirmando TRA...\nConectando a WSAA...\nLlamando WSAA...\nGrabando TA en "
                            + archivo + "...\n");
    EXPECT_EQ(wsaa.Excepcion, "");
    EXPECT_EQ(wsaa.Token, "TOKEN-DE-PRUEBA");
    EXPECT_EQ(wsaa.Sign, "SIGN-DE-PRUEBA");
    EXPECT_TRUE(contiene(ta, "<expirationTime>" + wsaa.ExpirationTime + "</expirationTime>")) << wsaa.ExpirationTime;
    EXPECT_GE(wsaa.ExpirationTime.size(), 25u);
    EXPECT_EQ(wsaa.Expirado(), false);

    // The request carried the ticket request for wsfe, five hours on each side of the clock, in
    // the elements of the service's schema (not of its definitions, whose namespace is the endpoint).
    ASSERT_EQ(logins(), 1u);
    EXPECT_TRUE(
        contiene(afip.pedidos("loginCms")[0].cuerpo, R"(xmlns:ser="http://wsaa.view.sua.dvadac.desein.afip.gov")"))
        << afip.pedidos("loginCms")[0].cuerpo;
    EXPECT_TRUE(contiene(afip.pedidos("loginCms")[0].cuerpo, "<ser:loginCms><ser:in0>"));
    const auto firmado = apoyo::verificarCms(in0(afip.pedidos("loginCms")[0].cuerpo));
    EXPECT_EQ(firmado.estado, 0) << firmado.errores;
    EXPECT_EQ(firmado.contenido, korvent::wsaa::create_tra("wsfe", 18000));

    EXPECT_EQ(testkit::readFile(archivo), ta);
    struct stat st
    {};
    ASSERT_EQ(::stat(archivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WSAA otro;
    testing::internal::CaptureStdout();
    EXPECT_EQ(autenticar(otro), ta);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Leyendo TA de " + archivo + "...\n");
    EXPECT_EQ(otro.Token, "TOKEN-DE-PRUEBA");
    EXPECT_EQ(otro.Sign, "SIGN-DE-PRUEBA");
    EXPECT_EQ(logins(), 1u);
}

TEST_F(Login, ElTicketVigenteSeReusaAunqueElArchivoSeaViejoYNuncaVencido)
{
    korvent::wsaa::DEBUG = false;
    const auto t0 = apoyo::instanteEjemplo();
    apoyo::RelojFijo reloj(t0);
    WSAA wsaa;
    ASSERT_TRUE(contiene(autenticar(wsaa), "TOKEN-DE-PRUEBA")) << wsaa.Excepcion;
    apoyo::fijarModificacion(archivo, t0);
    afip.fijarCredenciales("TOKEN-NUEVO", "SIGN-NUEVO");

    // The file is older than the TTL, the ticket valid for hours yet: no new login.
    for (const auto ahora : {t0 + seconds{korvent::wsaa::DEFAULT_TTL + 1}, t0 + hours{12} - seconds{1}}) {
        reloj.fijar(ahora);
        WSAA otro;
        EXPECT_TRUE(contiene(autenticar(otro), "TOKEN-DE-PRUEBA")) << otro.Excepcion;
        EXPECT_EQ(otro.Token, "TOKEN-DE-PRUEBA");
        EXPECT_EQ(logins(), 1u);
    }

    // Past its expirationTime a ticket is never used, however young its file.
    reloj.fijar(t0 + hours{12} + seconds{1});
    apoyo::fijarModificacion(archivo, t0 + hours{12});
    WSAA tercero;
    EXPECT_TRUE(contiene(autenticar(tercero), "TOKEN-NUEVO")) << tercero.Excepcion;
    EXPECT_EQ(tercero.Token, "TOKEN-NUEVO");
    EXPECT_EQ(logins(), 2u);
    EXPECT_TRUE(contiene(testkit::readFile(archivo), "TOKEN-NUEVO"));
}

TEST_F(Login, UnIngresoRechazadoTomaElTicketVigenteQueOtroDejoEnElCache)
{
    korvent::wsaa::DEBUG = false;
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo());
    // Another program logs in with the same certificate and keeps its ticket elsewhere...
    WSAA otroPrograma;
    ASSERT_FALSE(autenticar(otroPrograma, false, "otra").empty()) << otroPrograma.Excepcion;
    const std::string suyo = korvent::wsaa::cache::archivo("wsfe", crt, key, "otra");
    // ...and, while this client asks for a ticket, leaves it in this client's cache file too.
    afip.alRecibir("loginCms", [&] { fs::copy_file(suyo, archivo); });
    WSAA wsaa;
    const std::string ta = autenticar(wsaa);
    EXPECT_EQ(ta, testkit::readFile(suyo));
    EXPECT_EQ(wsaa.Token, "TOKEN-DE-PRUEBA");
    EXPECT_EQ(wsaa.Excepcion, "");
    EXPECT_EQ(wsaa.ErrMsg, "");
    EXPECT_EQ(logins(), 2u);
    EXPECT_EQ(afip.ticketsEmitidos(), 1u) << "the second login was refused";
    EXPECT_TRUE(contiene(wsaa.DebugLog(), "ns1:coe.alreadyAuthenticated")) << "the refusal is logged";
}

TEST_F(Login, UnIngresoRechazadoSinTicketVigenteEsLaFalla)
{
    korvent::wsaa::DEBUG = false;
    const auto t0 = apoyo::instanteEjemplo();
    const apoyo::RelojFijo reloj(t0);
    WSAA otroPrograma;
    ASSERT_FALSE(autenticar(otroPrograma, false, "otra").empty()) << otroPrograma.Excepcion;
    // This client holds only an expired ticket of its own.
    testkit::writeFile(archivo, fakes::FakeAfip::ticket("VIEJO", "VIEJO", t0 - hours{13}));
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    EXPECT_EQ(autenticar(wsaa), "");
    EXPECT_EQ(wsaa.Excepcion,
              "ns1:coe.alreadyAuthenticated: El CEE ya posee un TA valido para el acceso al WSN solicitado");
    EXPECT_EQ(wsaa.ErrCode, "ns1:coe.alreadyAuthenticated");
    EXPECT_EQ(wsaa.Token, "");
    EXPECT_TRUE(contiene(testkit::readFile(archivo), "VIEJO")) << "nothing is written";
    EXPECT_THROW(autenticar(wsaa, true), korvent::SoapFault);
    EXPECT_EQ(logins(), 3u);
}

TEST_F(Login, CacheVacioORotoPideOtroTicket)
{
    korvent::wsaa::DEBUG = false;
    const std::string malos[] = {
        "", "<loginTicketResponse><credentials><token>T</tok",
        "<loginTicketResponse><credentials><token>T</token></credentials></loginTicketResponse>"};
    // Each login comes after the service's earlier ticket expired: it would refuse a new one before.
    auto instante = apoyo::instanteEjemplo();
    afip.fijarReloj([&] { return instante; });
    std::size_t esperados = 0;
    for (const auto& malo : malos) {
        instante += hours{13};
        testkit::writeFile(archivo, malo);
        WSAA wsaa;
        EXPECT_TRUE(contiene(autenticar(wsaa), "TOKEN-DE-PRUEBA")) << wsaa.Excepcion;
        EXPECT_EQ(logins(), ++esperados) << malo;
        EXPECT_TRUE(contiene(testkit::readFile(archivo), "<sign>SIGN-DE-PRUEBA</sign>"));
    }
}

TEST_F(Login, FallaSoapCapturadaOPasada)
{
    afip.falla("loginCms", "ns1:cms.cert.untrusted", "Certificado no emitido por AC de confianza");
    korvent::wsaa::DEBUG = false;
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    EXPECT_EQ(autenticar(wsaa), "");
    EXPECT_EQ(wsaa.Excepcion, "ns1:cms.cert.untrusted: Certificado no emitido por AC de confianza");
    EXPECT_EQ(wsaa.ErrCode, "ns1:cms.cert.untrusted");
    EXPECT_TRUE(wsaa.LanzarExcepciones);
    EXPECT_TRUE(contiene(wsaa.XmlResponse, "Certificado no emitido")) << wsaa.XmlResponse;
    EXPECT_FALSE(fs::exists(archivo));

    EXPECT_THROW(autenticar(wsaa, true), korvent::SoapFault);
    korvent::wsaa::DEBUG = true;
    EXPECT_THROW(autenticar(wsaa), korvent::SoapFault);
}

TEST_F(Login, ArchivosIlegiblesYConexionFallida)
{
    korvent::wsaa::DEBUG = false;
    WSAA wsaa;
    EXPECT_EQ(wsaa.Autenticar("wsfe", crt, "falta.key", afip.wsaaWsdl(), {}, "", afip.caFile(), "cache"), "");
    EXPECT_EQ(wsaa.Excepcion, "RuntimeError: Imposible abrir falta.key\n\n");
    EXPECT_EQ(wsaa.Traceback, "");
    // An earlier failure's text is kept.
    wsaa.Excepcion = "anterior";
    EXPECT_EQ(wsaa.Autenticar("wsfe", "falta.crt", key, afip.wsaaWsdl(), {}, "", afip.caFile(), "cache"), "");
    EXPECT_EQ(wsaa.Excepcion, "anterior");

    wsaa.Excepcion.clear();
    EXPECT_EQ(autenticar(wsaa, false, "cache", "falta.pem"), "");
    EXPECT_TRUE(contiene(wsaa.Excepcion, "Error de configuracion CACERT ver DebugLog")) << wsaa.Excepcion;
    EXPECT_EQ(logins(), 0u);

    korvent::wsaa::DEBUG = true;
    EXPECT_THROW(wsaa.Autenticar("wsfe", crt, "falta.key", afip.wsaaWsdl(), {}, "", afip.caFile(), "cache"),
                 korvent::RuntimeError);
    EXPECT_FALSE(fs::exists(archivo));
}

TEST_F(Login, CarpetaAjenaNoGuardaYElTicketIgualSirve)
{
    korvent::wsaa::DEBUG = false;
    ::chmod((testkit::workDir() / "cache").c_str(), 0777);
    WSAA wsaa;
    EXPECT_TRUE(contiene(autenticar(wsaa), "TOKEN-DE-PRUEBA"));
    EXPECT_EQ(wsaa.Excepcion, "Imposible grabar ticket de accesso: " + archivo);
    EXPECT_EQ(wsaa.Token, "TOKEN-DE-PRUEBA");
    EXPECT_FALSE(fs::exists(archivo));
    // The ticket kept nowhere, the next call logs in again, and the service refuses while it is valid.
    EXPECT_EQ(autenticar(wsaa), "");
    EXPECT_TRUE(contiene(wsaa.Excepcion, "coe.alreadyAuthenticated")) << wsaa.Excepcion;
    EXPECT_EQ(logins(), 2u);
}

TEST_F(Login, LlamadasDirectas)
{
    const std::string cms = korvent::wsaa::sign_tra(korvent::wsaa::create_tra(), crt, key);

    // The module's call with its default address: the endpoint, with "?wsdl" added.
    const std::string antes = korvent::wsaa::WSAAURL;
    korvent::wsaa::WSAAURL = afip.wsaaUrl();
    const std::string ta = korvent::wsaa::call_wsaa(cms, std::nullopt, {}, false, afip.caFile());
    korvent::wsaa::WSAAURL = antes;
    EXPECT_TRUE(contiene(ta, "TOKEN-DE-PRUEBA"));
    EXPECT_EQ(in0(afip.pedidos("loginCms").at(0).cuerpo), cms);

    // CallWSAA with no address takes the client's WSDL, and trusts only the system's CAs.
    WSAA wsaa;
    wsaa.WSDL = afip.wsaaWsdl();
    wsaa.InstallDir = (testkit::workDir() / "korvent").string();
    EXPECT_ANY_THROW(wsaa.CallWSAA(cms));
    EXPECT_TRUE(contiene(wsaa.DebugLog(), "Conectando a wsdl=" + afip.wsaaWsdl() + " ")) << wsaa.Excepcion;

    // LoginCMS needs a connection, and a ticket with token, sign and expiration time.
    WSAA suelto;
    suelto.LanzarExcepciones = false;
    EXPECT_FALSE(suelto.LoginCMS(cms).has_value());
    EXPECT_TRUE(contiene(suelto.Excepcion, "Conectar")) << suelto.Excepcion;
    ASSERT_TRUE(suelto.Conectar("cache", afip.wsaaWsdl(), "", "", afip.caFile())) << suelto.Excepcion;
    afip.responderTicket("<loginTicketResponse><header><expirationTime>2025-12-16T13:20:00-03:00</expirationTime>"
                         "</header><credentials><token>T</token></credentials></loginTicketResponse>");
    EXPECT_FALSE(suelto.LoginCMS(cms).has_value());
    EXPECT_TRUE(contiene(suelto.Excepcion, "sign")) << suelto.Excepcion;
    EXPECT_EQ(suelto.Token, "T");
    EXPECT_TRUE(contiene(suelto.XmlRequest, "loginCms"));
}

} // namespace

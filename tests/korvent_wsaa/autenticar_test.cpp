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

    // The request carried the ticket request for wsfe, five hours on each side of the clock.
    ASSERT_EQ(logins(), 1u);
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

TEST_F(Login, CacheFrescoHastaElTtlYLuegoNuevoLogin)
{
    korvent::wsaa::DEBUG = false;
    WSAA wsaa;
    ASSERT_FALSE(autenticar(wsaa).empty()) << wsaa.Excepcion;
    const auto escrito = apoyo::instanteEjemplo();
    apoyo::fijarModificacion(archivo, escrito);

    apoyo::RelojFijo reloj(escrito + seconds{korvent::wsaa::DEFAULT_TTL});
    ASSERT_FALSE(autenticar(wsaa).empty());
    EXPECT_EQ(logins(), 1u);

    reloj.fijar(escrito + seconds{korvent::wsaa::DEFAULT_TTL + 1});
    afip.responderTicket(fakes::FakeAfip::ticket("TOKEN-NUEVO", "SIGN-NUEVO"));
    ASSERT_TRUE(contiene(autenticar(wsaa), "TOKEN-NUEVO"));
    EXPECT_EQ(logins(), 2u);
    EXPECT_EQ(wsaa.Token, "TOKEN-NUEVO");
    EXPECT_TRUE(contiene(testkit::readFile(archivo), "TOKEN-NUEVO"));
}

TEST_F(Login, CacheVacioORotoPideOtroTicket)
{
    korvent::wsaa::DEBUG = false;
    const std::string malos[] = {
        "", "<loginTicketResponse><credentials><token>T</tok",
        "<loginTicketResponse><credentials><token>T</token></credentials></loginTicketResponse>"};
    std::size_t esperados = 0;
    for (const auto& malo : malos) {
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
    EXPECT_TRUE(contiene(autenticar(wsaa), "TOKEN-DE-PRUEBA"));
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

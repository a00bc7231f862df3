// The CMS signature of the ticket request: checked with `openssl cms -verify`, for every way the
// certificate and key can be given, encrypted keys, UTF-8 paths and the external program route.
#include "apoyo.h"

#include "korvent/utils/errores.h"
#include "korvent/wsaa/wsaa.h"
#include "testkit/workdir.h"

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;

namespace {

using korvent::wsaa::WSAA;

const std::string TRA = korvent::wsaa::create_tra("wsfe", 2400);

// The digest algorithm of the only signer and whether the certificates hold the signer's.
std::pair<int, bool> estructura(const std::string& cmsBase64)
{
    const std::string der = apoyo::desdeBase64(cmsBase64);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())), CMS_ContentInfo_free);
    if (!cms)
        return {0, false};
    STACK_OF(CMS_SignerInfo)* firmantes = CMS_get0_SignerInfos(cms.get());
    if (sk_CMS_SignerInfo_num(firmantes) != 1)
        return {0, false};
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(firmantes, 0), nullptr, nullptr, &digest, nullptr);
    STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
    bool incluido = false;
    for (int i = 0; i < sk_X509_num(certs); ++i)
        incluido =
            incluido || CMS_SignerInfo_cert_cmp(sk_CMS_SignerInfo_value(firmantes, 0), sk_X509_value(certs, i)) == 0;
    sk_X509_pop_free(certs, X509_free);
    return {OBJ_obj2nid(digest->algorithm), incluido};
}

void esperarLineasDe64(const std::string& cms)
{
    ASSERT_FALSE(cms.empty());
    ASSERT_EQ(cms.back(), '\n');
    std::size_t inicio = 0;
    while (inicio < cms.size()) {
        const auto fin = cms.find('\n', inicio);
        const auto largo = fin - inicio;
        if (fin + 1 < cms.size())
            EXPECT_EQ(largo, 64u) << "línea en " << inicio;
        else
            EXPECT_LE(largo, 64u);
        inicio = fin + 1;
    }
}

TEST(Firma, VerificaConOpensslYEmbebeElPedido)
{
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "facturacion");
    const std::string cms = korvent::wsaa::sign_tra(TRA, crt, key);
    esperarLineasDe64(cms);
    const auto v = apoyo::verificarCms(cms);
    EXPECT_EQ(v.estado, 0) << v.errores;
    EXPECT_EQ(v.contenido, TRA);
    const auto [digest, incluido] = estructura(cms);
    EXPECT_EQ(digest, NID_sha256);
    EXPECT_TRUE(incluido);
}

struct FormaCredencial
{
    const char* nombre;
    bool certEnLinea;
    bool claveEnLinea;
};

void PrintTo(const FormaCredencial& c, std::ostream* os)
{
    *os << c.nombre;
}

class FormasTest : public testing::TestWithParam<FormaCredencial>
{};

TEST_P(FormasTest, EnLineaORuta)
{
    const auto& c = GetParam();
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "cert");
    const auto& cred = apoyo::credenciales();
    WSAA wsaa;
    const auto cms = wsaa.SignTRA(TRA, c.certEnLinea ? cred.certificado : crt, c.claveEnLinea ? cred.claveRsa : key);
    ASSERT_TRUE(cms.has_value());
    const auto v = apoyo::verificarCms(*cms);
    EXPECT_EQ(v.estado, 0) << v.errores;
    EXPECT_EQ(v.contenido, TRA);
}

INSTANTIATE_TEST_SUITE_P(Credenciales, FormasTest,
                         testing::Values(FormaCredencial{"RutaRuta", false, false},
                                         FormaCredencial{"EnLineaRuta", true, false},
                                         FormaCredencial{"RutaEnLinea", false, true},
                                         FormaCredencial{"EnLineaEnLinea", true, true}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST(Firma, ClavePkcs8EnLineaSeTomaPorRutaPeroEnArchivoSirve)
{
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir());
    const auto& cred = apoyo::credenciales();
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    EXPECT_FALSE(wsaa.SignTRA(TRA, crt, cred.clavePkcs8).has_value());
    // Taken for a file name, and the key is not repeated in the message.
    EXPECT_TRUE(wsaa.Excepcion.starts_with("OSError: ")) << wsaa.Excepcion;
    EXPECT_EQ(wsaa.Excepcion.find("PRIVATE KEY"), std::string::npos) << wsaa.Excepcion;
    EXPECT_EQ(wsaa.Traceback.find("PRIVATE KEY"), std::string::npos) << wsaa.Traceback;

    testkit::writeFile(testkit::workDir() / "pkcs8.key", cred.clavePkcs8);
    const auto cms = wsaa.SignTRA(TRA, crt, "pkcs8.key");
    ASSERT_TRUE(cms.has_value()) << wsaa.Excepcion;
    EXPECT_EQ(apoyo::verificarCms(*cms).contenido, TRA);
}

struct FraseCaso
{
    const char* nombre;
    bool cifrada;
    std::string frase;
    bool firma;
};

void PrintTo(const FraseCaso& c, std::ostream* os)
{
    *os << c.nombre;
}

class FraseTest : public testing::TestWithParam<FraseCaso>
{};

TEST_P(FraseTest, ClaveCifrada)
{
    const auto& c = GetParam();
    const auto& cred = apoyo::credenciales();
    testkit::writeFile(testkit::workDir() / "clave.key", c.cifrada ? cred.claveCifrada : cred.claveRsa);
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    const auto cms = wsaa.SignTRA(TRA, cred.certificado, "clave.key", c.frase);
    EXPECT_EQ(cms.has_value(), c.firma) << wsaa.Excepcion;
    if (c.firma)
        EXPECT_EQ(apoyo::verificarCms(*cms).contenido, TRA);
    else
        EXPECT_NE(wsaa.Excepcion.find("No se pudo leer la clave privada"), std::string::npos) << wsaa.Excepcion;
}

INSTANTIATE_TEST_SUITE_P(Frases, FraseTest,
                         testing::Values(FraseCaso{"PlanaSinFrase", false, "", true},
                                         FraseCaso{"CifradaSinFrase", true, "", false},
                                         FraseCaso{"CifradaFraseErrada", true, "otra frase", false},
                                         FraseCaso{"CifradaFraseCorrecta", true, apoyo::FRASE, true}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST(Firma, RutasConEnieYFallas)
{
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "señora ñandú");
    EXPECT_EQ(apoyo::verificarCms(korvent::wsaa::sign_tra(TRA, crt, key)).contenido, TRA);

    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    // A key that does not belong to the certificate.
    EXPECT_FALSE(wsaa.SignTRA(TRA, apoyo::credenciales().otroCertificado, key).has_value());
    EXPECT_NE(wsaa.Excepcion.find("No se pudo firmar el TRA"), std::string::npos) << wsaa.Excepcion;
    // A leading blank makes inline PEM a file name.
    EXPECT_FALSE(wsaa.SignTRA(TRA, " " + apoyo::credenciales().certificado, key).has_value());
    EXPECT_TRUE(wsaa.Excepcion.starts_with("OSError: [Errno 36] File name too long: <texto PEM")) << wsaa.Excepcion;
    EXPECT_FALSE(wsaa.Traceback.empty());

    wsaa.LanzarExcepciones = true;
    EXPECT_THROW(wsaa.SignTRA(TRA, crt, "no-existe.key"), korvent::OSError);
}

// The external program route, taken only while OPENSSL_EXE names it.
class ProgramaExterno : public testing::Test
{
protected:
    void TearDown() override { korvent::wsaa::OPENSSL_EXE.clear(); }
};

TEST_F(ProgramaExterno, FirmaEnUnaLinea)
{
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "cert ñ");
    korvent::wsaa::OPENSSL_EXE = apoyo::openssl();
    const std::string cms = korvent::wsaa::sign_tra(TRA, crt, key);
    EXPECT_EQ(cms.find('\n'), std::string::npos);
    const auto v = apoyo::verificarCms(cms);
    EXPECT_EQ(v.estado, 0) << v.errores;
    EXPECT_EQ(v.contenido, TRA);
}

TEST_F(ProgramaExterno, FallasConSuMensaje)
{
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir());
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;

    korvent::wsaa::OPENSSL_EXE = apoyo::openssl();
    EXPECT_FALSE(wsaa.SignTRA(TRA, crt, "falta.key").has_value());
    EXPECT_NE(wsaa.Excepcion.find("OpenSSL no pudo firmar el TRA (estado "), std::string::npos) << wsaa.Excepcion;
    EXPECT_NE(wsaa.Excepcion.find("falta.key"), std::string::npos) << "stderr de openssl: " << wsaa.Excepcion;

    korvent::wsaa::OPENSSL_EXE = "/bin/true"; // exits 0 and writes nothing
    EXPECT_FALSE(wsaa.SignTRA(TRA, crt, key).has_value());
    EXPECT_NE(wsaa.Excepcion.find("OpenSSL no pudo firmar el TRA (estado 0)"), std::string::npos) << wsaa.Excepcion;

    korvent::wsaa::OPENSSL_EXE = "openssl"; // never looked up on the search path
    EXPECT_FALSE(wsaa.SignTRA(TRA, crt, key).has_value());
    EXPECT_NE(wsaa.Excepcion.find("ruta completa"), std::string::npos) << wsaa.Excepcion;

    korvent::wsaa::OPENSSL_EXE = (testkit::workDir() / "no-hay-openssl").string();
    EXPECT_FALSE(wsaa.SignTRA(TRA, crt, key).has_value());
    EXPECT_NE(wsaa.Excepcion.find("OSError"), std::string::npos) << wsaa.Excepcion;
}

} // namespace

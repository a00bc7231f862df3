// Certificate analysis, private keys and certificate signing requests, read back with OpenSSL.
#include "apoyo.h"

#include "korvent/wsaa/wsaa.h"
#include "testkit/workdir.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using korvent::Valor;
using korvent::wsaa::WSAA;

unsigned modo(const fs::path& p)
{
    struct stat st
    {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

using Pedido = std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)>;

Pedido leerPedido(const fs::path& p)
{
    const std::string pem = testkit::readFile(p);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Pedido pedido(PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr), X509_REQ_free);
    BIO_free(bio);
    return pedido;
}

struct Entrada
{
    int nid;
    int tipo;
    std::string valor;
    bool operator==(const Entrada&) const = default;
};

void PrintTo(const Entrada& e, std::ostream* os)
{
    *os << OBJ_nid2sn(e.nid) << "/" << e.tipo << "=" << e.valor;
}

std::vector<Entrada> sujeto(X509_REQ* pedido)
{
    std::vector<Entrada> out;
    const X509_NAME* nombre = X509_REQ_get_subject_name(pedido);
    for (int i = 0; i < X509_NAME_entry_count(nombre); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(nombre, i);
        const ASN1_STRING* dato = X509_NAME_ENTRY_get_data(e);
        out.push_back({OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)), ASN1_STRING_type(dato),
                       std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dato)),
                                   static_cast<std::size_t>(ASN1_STRING_length(dato)))});
    }
    return out;
}

bool mismaClavePublica(X509_REQ* pedido, EVP_PKEY* clave)
{
    return EVP_PKEY_eq(X509_REQ_get0_pubkey(pedido), clave) == 1;
}

TEST(Clave, ClavePlanaYCifradaSeLeenConOpenssl)
{
    WSAA wsaa;
    ASSERT_EQ(wsaa.CrearClavePrivada("plana.key", 2048), true) << wsaa.Excepcion;
    const std::string plana = testkit::readFile(testkit::workDir() / "plana.key");
    EXPECT_TRUE(plana.starts_with("-----BEGIN RSA PRIVATE KEY-----\n")) << plana.substr(0, 60);
    EXPECT_EQ(modo(testkit::workDir() / "plana.key"), 0600u);
    const auto texto = apoyo::correrOpenssl({"rsa", "-in", "plana.key", "-noout", "-text"});
    ASSERT_EQ(texto.estado, 0) << texto.errores;
    EXPECT_NE(texto.salida.find("Private-Key: (2048 bit, 2 primes)"), std::string::npos);
    EXPECT_NE(texto.salida.find("publicExponent: 65537"), std::string::npos);

    ASSERT_EQ(wsaa.CrearClavePrivada("cifrada ñ.key", 1024, 3, apoyo::FRASE), true) << wsaa.Excepcion;
    const std::string cifrada = testkit::readFile(testkit::workDir() / "cifrada ñ.key");
    EXPECT_NE(cifrada.find("Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,"), std::string::npos) << cifrada;
    EXPECT_EQ(apoyo::correrOpenssl({"rsa", "-in", "cifrada ñ.key", "-noout", "-passin", "pass:mala"}).estado == 0,
              false);
    const auto abierta =
        apoyo::correrOpenssl({"rsa", "-in", "cifrada ñ.key", "-noout", "-text", "-passin", "pass:" + apoyo::FRASE});
    ASSERT_EQ(abierta.estado, 0) << abierta.errores;
    EXPECT_NE(abierta.salida.find("publicExponent: 3"), std::string::npos);
}

TEST(Clave, ReemplazoGuardaCopiaYRechazos)
{
    testkit::writeFile(testkit::workDir() / "privada.key", "clave anterior");
    WSAA wsaa;
    ASSERT_EQ(wsaa.CrearClavePrivada("privada.key", 1024), true) << wsaa.Excepcion;
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "privada.key.bak"), "clave anterior");
    const auto guardada = wsaa.rsa_key;

    wsaa.LanzarExcepciones = false;
    for (const auto& [bits, exponente] : {std::pair{512, 65537L}, std::pair{2048, 5L}}) {
        EXPECT_FALSE(wsaa.CrearClavePrivada("rechazada.key", bits, exponente).has_value()) << bits;
        EXPECT_NE(wsaa.Excepcion.find("ValueError"), std::string::npos) << wsaa.Excepcion;
        EXPECT_FALSE(fs::exists(testkit::workDir() / "rechazada.key"));
    }
    // A file that cannot be written drops the new key.
    EXPECT_FALSE(wsaa.CrearClavePrivada("no/existe/privada.key", 1024).has_value());
    EXPECT_EQ(wsaa.rsa_key, guardada);
}

TEST(Pedido, OpensslLoVerificaConElSujetoPedido)
{
    WSAA wsaa;
    ASSERT_EQ(wsaa.CrearClavePrivada("primera.key", 1024), true);
    ASSERT_EQ(wsaa.CrearClavePrivada("privada.key", 2048), true);
    // "ﬁ" (a ligature) and the accents come out decomposed, nothing stripped.
    ASSERT_EQ(wsaa.CrearPedidoCertificado("20123456786", "Almacén Ñandú ﬁno", "Caja Nº1", "empresa.csr"), true)
        << wsaa.Excepcion;
    const auto verifica = apoyo::correrOpenssl({"req", "-verify", "-noout", "-in", "empresa.csr"});
    EXPECT_EQ(verifica.estado, 0) << verifica.errores;

    const auto pedido = leerPedido(testkit::workDir() / "empresa.csr");
    ASSERT_TRUE(pedido);
    EXPECT_EQ(X509_REQ_get_version(pedido.get()), 0);
    EXPECT_EQ(X509_REQ_get_attr_count(pedido.get()), 0);
    EXPECT_EQ(X509_REQ_get_signature_nid(pedido.get()), NID_sha256WithRSAEncryption);
    EXPECT_TRUE(mismaClavePublica(pedido.get(), wsaa.rsa_key.get()));
    const std::vector<Entrada> esperado = {
        {NID_countryName, V_ASN1_PRINTABLESTRING, "AR"},
        {NID_organizationName, V_ASN1_UTF8STRING, "Almace\u0301n N\u0303andu\u0301 fino"},
        {NID_commonName, V_ASN1_UTF8STRING, "Caja No1"},
        {NID_serialNumber, V_ASN1_PRINTABLESTRING, "CUIT 20123456786"},
    };
    EXPECT_EQ(sujeto(pedido.get()), esperado);
}

TEST(Pedido, ValoresPorDefectoYCopiaDelAnterior)
{
    testkit::writeFile(testkit::workDir() / "empresa.csr", "pedido anterior");
    WSAA wsaa;
    ASSERT_EQ(wsaa.CrearClavePrivada("privada.key", 1024), true);
    ASSERT_EQ(wsaa.CrearPedidoCertificado(), true) << wsaa.Excepcion;
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "empresa.csr.bak"), "pedido anterior");
    const auto pedido = leerPedido(testkit::workDir() / "empresa.csr");
    ASSERT_TRUE(pedido);
    const std::vector<Entrada> esperado = {
        {NID_countryName, V_ASN1_PRINTABLESTRING, "AR"},
        {NID_organizationName, V_ASN1_UTF8STRING, ""},
        {NID_commonName, V_ASN1_UTF8STRING, "korvent"},
        {NID_serialNumber, V_ASN1_PRINTABLESTRING, "CUIT "},
    };
    EXPECT_EQ(sujeto(pedido.get()), esperado);

    // A number is used in its text form, without normalisation.
    ASSERT_EQ(wsaa.CrearPedidoCertificado(Valor(20123456786LL), Valor(7), "Caja ñ", "numeros.csr"), true);
    const auto otro = leerPedido(testkit::workDir() / "numeros.csr");
    EXPECT_EQ(sujeto(otro.get())[1].valor, "7");
    EXPECT_EQ(sujeto(otro.get())[2].valor, "Caja ñ");
    EXPECT_EQ(sujeto(otro.get())[3].valor, "CUIT 20123456786");
}

TEST(Pedido, LargoDelNombreComunYClaveFaltante)
{
    WSAA sinClave;
    sinClave.LanzarExcepciones = false;
    EXPECT_FALSE(sinClave.CrearPedidoCertificado("1", "E", "nombre", "sin-clave.csr").has_value());
    EXPECT_NE(sinClave.Excepcion.find("CrearClavePrivada"), std::string::npos) << sinClave.Excepcion;
    EXPECT_FALSE(fs::exists(testkit::workDir() / "sin-clave.csr"));

    WSAA wsaa;
    ASSERT_EQ(wsaa.CrearClavePrivada("privada.key", 1024), true);
    wsaa.LanzarExcepciones = false;
    std::string enies;
    for (int i = 0; i < 32; ++i)
        enies += "ñ"; // 64 bytes as typed, 96 once decomposed
    const struct
    {
        std::string nombre;
        bool acepta;
    } casos[] = {{std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {enies, false}, {"", false}};
    for (const auto& c : casos) {
        fs::remove(testkit::workDir() / "cn.csr");
        EXPECT_EQ(wsaa.CrearPedidoCertificado("1", "E", c.nombre, "cn.csr").has_value(), c.acepta) << c.nombre;
        EXPECT_EQ(fs::exists(testkit::workDir() / "cn.csr"), c.acepta) << c.nombre;
    }
}

TEST(Certificado, AnalizaPorRutaTextoYBytes)
{
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "cert ñ");
    const std::string& pem = apoyo::credenciales().certificado;
    for (const auto& [valor, binario] : {std::pair{crt, false}, std::pair{pem, false}, std::pair{pem, true}}) {
        WSAA wsaa;
        ASSERT_EQ(wsaa.AnalizarCertificado(valor, binario), true) << wsaa.Excepcion;
        EXPECT_EQ(wsaa.Identidad, "serialNumber=CUIT 20123456786,CN=prueba,O=Almacén Prueba,C=AR");
        EXPECT_EQ(wsaa.Emisor, wsaa.Identidad);
        ASSERT_TRUE(wsaa.Caducidad.has_value());
        ASSERT_TRUE(wsaa.CertX509);
        EXPECT_EQ(wsaa.CertX509->pem(), pem);
        EXPECT_NE(wsaa.CertX509->str().find("serial_number=4242"), std::string::npos) << wsaa.CertX509->str();
    }
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    // Text that starts with a blank is a file name; bytes that are no certificate fail.
    EXPECT_FALSE(wsaa.AnalizarCertificado("\n" + pem).has_value());
    EXPECT_TRUE(wsaa.Excepcion.starts_with("OSError: [Errno 36] File name too long: <texto PEM")) << wsaa.Excepcion;
    EXPECT_FALSE(wsaa.AnalizarCertificado("basura", true).has_value());
    EXPECT_NE(wsaa.Excepcion.find("No se pudo leer el certificado"), std::string::npos) << wsaa.Excepcion;
    EXPECT_FALSE(wsaa.Identidad.has_value());
}

} // namespace

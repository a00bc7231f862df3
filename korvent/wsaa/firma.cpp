// The CMS signature of a login ticket request, in process or through the configured openssl program.
#include "korvent/wsaa/firma.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/proceso.h"
#include "korvent/wsaa/ossl.h"
#include "korvent/wsaa/wsaa.h"

#include <cerrno>
#include <filesystem>
#include <iostream>

namespace korvent::wsaa {

namespace {

constexpr std::string_view INICIO_CERTIFICADO = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view INICIO_CLAVE_RSA = "-----BEGIN RSA PRIVATE KEY-----";

// Hands the pass phrase to OpenSSL's key reader; with none, an encrypted key fails instead of
// asking on the terminal.
int fraseClave(char* buf, int size, int /*rwflag*/, void* u)
{
    const auto* frase = static_cast<const std::string*>(u);
    if (frase == nullptr || frase->empty() || frase->size() > static_cast<std::size_t>(size))
        return -1;
    frase->copy(buf, frase->size());
    return static_cast<int>(frase->size());
}

std::string lineasBase64(const std::string& der)
{
    const std::string una = base64(der);
    std::string out;
    out.reserve(una.size() + una.size() / 64 + 1);
    for (std::size_t i = 0; i < una.size(); i += 64) {
        out.append(una, i, 64);
        out += '\n';
    }
    return out;
}

// Trailing blanks and line ends of a program's output, dropped for a one-line message.
std::string recortado(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

std::string base64(std::string_view datos)
{
    std::string out(4 * ((datos.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(datos.data()), static_cast<int>(datos.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string pemDe(const std::string& valor, std::string_view inicio)
{
    if (valor.starts_with(inicio))
        return valor;
    try {
        return archivos::leer(valor);
    } catch (const OSError& e) {
        // PEM text of another form is taken for a file name too; it may hold a key, so the
        // message does not repeat it.
        if (valor.find("-----BEGIN") == std::string::npos)
            throw;
        throw archivos::errorDeArchivo(e.errnum(), "<texto PEM tomado por nombre de archivo>");
    }
}

std::shared_ptr<evp_pkey_st> leerClave(const std::string& privatekey, const std::string& passphrase)
{
    const std::string pem = pemDe(privatekey, INICIO_CLAVE_RSA);
    auto bio = ossl::entrada(pem);
    std::string frase = passphrase;
    EVP_PKEY* clave = PEM_read_bio_PrivateKey(bio.get(), nullptr, fraseClave, &frase);
    ossl::check(clave != nullptr, "No se pudo leer la clave privada");
    return {clave, EVP_PKEY_free};
}

std::shared_ptr<x509_st> leerCertificado(const std::string& pem)
{
    auto bio = ossl::entrada(pem);
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    ossl::check(cert != nullptr, "No se pudo leer el certificado");
    return {cert, X509_free};
}

std::string sign_tra(const std::string& tra, const std::string& cert, const std::string& privatekey,
                     const std::string& passphrase)
{
    if (!OPENSSL_EXE.empty())
        return sign_tra_openssl(tra, cert, privatekey, passphrase);
    return sign_tra_new(tra, cert, privatekey, passphrase);
}

std::string sign_tra_new(const std::string& tra, const std::string& cert, const std::string& privatekey,
                         const std::string& passphrase)
{
    const auto clave = leerClave(privatekey, passphrase);
    const auto x509 = leerCertificado(pemDe(cert, INICIO_CERTIFICADO));
    // The request is signed byte for byte (no line-end conversion), embedded, with the signer's
    // certificate and OpenSSL's default signed attributes.
    constexpr unsigned flags = CMS_BINARY | CMS_PARTIAL;
    auto datos = ossl::entrada(tra);
    const ossl::Cms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    ossl::check(cms != nullptr, "CMS_sign");
    ossl::check(CMS_add1_signer(cms.get(), x509.get(), clave.get(), EVP_sha256(), flags) != nullptr,
                "No se pudo firmar el TRA con el certificado y la clave privada");
    ossl::check(CMS_final(cms.get(), datos.get(), nullptr, flags) == 1, "CMS_final");
    auto der = ossl::salida();
    ossl::check(i2d_CMS_bio(der.get(), cms.get()) == 1, "i2d_CMS_bio");
    return lineasBase64(ossl::contenido(der.get()));
}

std::string openssl_exe()
{
    if (OPENSSL_EXE.empty())
        throw RuntimeError("No hay un programa OpenSSL configurado (KORVENT_OPENSSL_EXE)");
    if (!archivos::rutaUtf8(OPENSSL_EXE).is_absolute())
        throw RuntimeError("El programa OpenSSL debe indicarse con su ruta completa: " + OPENSSL_EXE);
    return OPENSSL_EXE;
}

std::string sign_tra_openssl(const std::string& tra, const std::string& cert, const std::string& privatekey,
                             const std::string& /*passphrase*/)
{
    const std::string programa = openssl_exe();
    proceso::Resultado r;
    try {
        r = proceso::ejecutar(
            programa, {"smime", "-sign", "-signer", cert, "-inkey", privatekey, "-outform", "DER", "-nodetach"}, tra);
    } catch (const OSError& e) {
        if (e.errnum() == ENOENT)
            std::cerr << "El ejecutable de OpenSSL no esta disponible en " << programa << std::endl;
        throw;
    }
    if (r.estado != 0 || r.salida.empty()) {
        const std::string detalle = recortado(r.errores);
        throw RuntimeError("OpenSSL no pudo firmar el TRA (estado " + std::to_string(r.estado) + ")"
                           + (detalle.empty() ? std::string() : ": " + detalle));
    }
    return base64(r.salida);
}

std::optional<std::string> WSAA::SignTRA(const std::string& tra, const std::string& cert, const std::string& privatekey,
                                         const std::string& passphrase)
{
    return inicializar_y_capturar_excepciones(*this, [&] { return sign_tra(tra, cert, privatekey, passphrase); });
}

} // namespace korvent::wsaa

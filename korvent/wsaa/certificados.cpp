// Certificate analysis, private keys and certificate signing requests of the login client.
#include "korvent/utils/archivos.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/errores.h"
#include "korvent/wsaa/firma.h"
#include "korvent/wsaa/ossl.h"
#include "korvent/wsaa/wsaa.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <ctime>
#include <iostream>

namespace korvent::wsaa {

namespace {

constexpr std::string_view INICIO_CERTIFICADO = "-----BEGIN CERTIFICATE-----";

using Bignum = std::unique_ptr<BIGNUM, ossl::Liberar<BN_free>>;

// RFC 4514 text of a name, non-ASCII characters kept as UTF-8.
std::string textoNombre(const X509_NAME* nombre)
{
    auto bio = ossl::salida();
    constexpr unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    ossl::check(X509_NAME_print_ex(bio.get(), nombre, 0, flags) >= 0, "X509_NAME_print_ex");
    return ossl::contenido(bio.get());
}

FechaHora fechaDe(const ASN1_TIME* tiempo)
{
    std::tm tm{};
    ossl::check(ASN1_TIME_to_tm(tiempo, &tm) == 1, "ASN1_TIME_to_tm");
    return FechaHora{.year = tm.tm_year + 1900,
                     .month = tm.tm_mon + 1,
                     .day = tm.tm_mday,
                     .hour = tm.tm_hour,
                     .minute = tm.tm_min,
                     .second = tm.tm_sec};
}

std::string nfkd(const std::string& texto)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizador = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        throw RuntimeError(std::string("No se pudo cargar la normalización NFKD: ") + u_errorName(status));
    const icu::UnicodeString resultado = normalizador->normalize(icu::UnicodeString::fromUTF8(texto), status);
    if (U_FAILURE(status))
        throw ValueError(std::string("No se pudo normalizar el texto: ") + u_errorName(status));
    std::string out;
    resultado.toUTF8String(out);
    return out;
}

// The text form of a subject value, normalised to NFKD when it is text. A value of another kind
// (an automation caller may pass a number) is used as its text form, after a warning.
std::optional<std::string> normalizado(const Valor& valor)
{
    if (valor.is_text())
        return nfkd(valor.as_text());
    std::cerr << "korvent.wsaa: no se normaliza " << valor.repr() << ": no es un texto" << std::endl;
    return std::nullopt;
}

ossl::Clave generarClave(int bits, std::int64_t exponente)
{
    if (bits < 1024)
        throw ValueError("La clave privada debe tener al menos 1024 bits (se pidieron " + std::to_string(bits) + ")");
    if (exponente != 3 && exponente != 65537)
        throw ValueError("El exponente público debe ser 3 o 65537 (se pidió " + std::to_string(exponente) + ")");
    const ossl::ContextoClave ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    ossl::check(ctx != nullptr, "EVP_PKEY_CTX_new_from_name");
    ossl::check(EVP_PKEY_keygen_init(ctx.get()) == 1, "EVP_PKEY_keygen_init");
    ossl::check(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) == 1, "No se pudo fijar la longitud de la clave");
    const Bignum e(BN_new());
    ossl::check(e != nullptr && BN_set_word(e.get(), static_cast<BN_ULONG>(exponente)) == 1, "BN_set_word");
    ossl::check(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) == 1, "No se pudo fijar el exponente");
    EVP_PKEY* clave = nullptr;
    ossl::check(EVP_PKEY_keygen(ctx.get(), &clave) == 1, "No se pudo generar la clave privada");
    return ossl::Clave(clave);
}

// The key as traditional PEM ("RSA PRIVATE KEY"), AES-256-CBC under a non-empty pass phrase.
std::string pemTradicional(EVP_PKEY* clave, const std::string& passphrase)
{
    auto bio = ossl::salida();
    const EVP_CIPHER* cifrado = passphrase.empty() ? nullptr : EVP_aes_256_cbc();
    auto* frase = passphrase.empty() ? nullptr : reinterpret_cast<unsigned char*>(const_cast<char*>(passphrase.data()));
    ossl::check(PEM_write_bio_PrivateKey_traditional(bio.get(), clave, cifrado, frase,
                                                     static_cast<int>(passphrase.size()), nullptr, nullptr)
                    == 1,
                "No se pudo escribir la clave privada");
    return ossl::contenido(bio.get());
}

void agregar(X509_NAME* nombre, int nid, int tipo, const std::string& valor)
{
    ossl::check(X509_NAME_add_entry_by_NID(nombre, nid, tipo, reinterpret_cast<const unsigned char*>(valor.data()),
                                           static_cast<int>(valor.size()), -1, 0)
                    == 1,
                std::string("No se pudo agregar ") + OBJ_nid2ln(nid) + " al pedido");
}

ossl::Nombre sujeto(const std::string& cuit, const std::string& empresa, const std::string& nombre)
{
    ossl::Nombre sujeto(X509_NAME_new());
    ossl::check(sujeto != nullptr, "X509_NAME_new");
    agregar(sujeto.get(), NID_countryName, V_ASN1_PRINTABLESTRING, "AR");
    agregar(sujeto.get(), NID_organizationName, V_ASN1_UTF8STRING, empresa);
    agregar(sujeto.get(), NID_commonName, V_ASN1_UTF8STRING, nombre);
    agregar(sujeto.get(), NID_serialNumber, V_ASN1_PRINTABLESTRING, "CUIT " + cuit);
    return sujeto;
}

} // namespace

CertificadoX509::CertificadoX509(std::shared_ptr<x509_st> x509) : mX509(std::move(x509)) {}

std::string CertificadoX509::pem() const
{
    auto bio = ossl::salida();
    ossl::check(PEM_write_bio_X509(bio.get(), mX509.get()) == 1, "PEM_write_bio_X509");
    return ossl::contenido(bio.get());
}

std::string CertificadoX509::str() const
{
    const Bignum serie(ASN1_INTEGER_to_BN(X509_get0_serialNumber(mX509.get()), nullptr));
    ossl::check(serie != nullptr, "ASN1_INTEGER_to_BN");
    const std::unique_ptr<char, ossl::LiberarMemoria> decimal(BN_bn2dec(serie.get()));
    return "<Certificate(subject=<Name(" + textoNombre(X509_get_subject_name(mX509.get()))
           + ")>, serial_number=" + (decimal ? decimal.get() : "?") + ")>";
}

std::optional<bool> WSAA::AnalizarCertificado(const std::string& crt, bool binary)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        const auto x509 = leerCertificado(binary ? crt : pemDe(crt, INICIO_CERTIFICADO));
        Identidad = textoNombre(X509_get_subject_name(x509.get()));
        Caducidad = fechaDe(X509_get0_notAfter(x509.get()));
        Emisor = textoNombre(X509_get_issuer_name(x509.get()));
        CertX509 = std::make_shared<const CertificadoX509>(x509);
        return true;
    });
}

std::optional<bool> WSAA::CrearClavePrivada(const std::string& filename, int key_length, std::int64_t pub_exponent,
                                            const std::string& passphrase)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        ossl::Clave clave = generarClave(key_length, pub_exponent);
        archivos::escribir(filename, pemTradicional(clave.get(), passphrase), {.modo = 0600, .respaldo = true});
        rsa_key = std::shared_ptr<evp_pkey_st>(clave.release(), EVP_PKEY_free);
        return true;
    });
}

std::optional<bool> WSAA::CrearPedidoCertificado(const Valor& cuit, const Valor& empresa, const Valor& nombre,
                                                 const std::string& filename)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        // Normalisation stops at the first value that is no text: that value, and the common name
        // after it, are used as their text forms.
        std::string o = empresa.str();
        std::string cn = nombre.str();
        if (const auto e = normalizado(empresa)) {
            o = *e;
            if (const auto n = normalizado(nombre))
                cn = *n;
        }
        if (cn.empty() || cn.size() > 64)
            throw ValueError("El nombre común del pedido debe tener de 1 a 64 bytes en UTF-8 (tiene "
                             + std::to_string(cn.size()) + ")");
        if (!rsa_key)
            throw RuntimeError("No hay clave privada: CrearClavePrivada debe llamarse antes de CrearPedidoCertificado");
        const ossl::Pedido pedido(X509_REQ_new());
        ossl::check(pedido != nullptr, "X509_REQ_new");
        const auto nombreSujeto = sujeto(cuit.str(), o, cn);
        ossl::check(X509_REQ_set_version(pedido.get(), 0) == 1, "X509_REQ_set_version");
        ossl::check(X509_REQ_set_subject_name(pedido.get(), nombreSujeto.get()) == 1, "X509_REQ_set_subject_name");
        ossl::check(X509_REQ_set_pubkey(pedido.get(), rsa_key.get()) == 1, "X509_REQ_set_pubkey");
        ossl::check(X509_REQ_sign(pedido.get(), rsa_key.get(), EVP_sha256()) > 0, "No se pudo firmar el pedido");
        auto bio = ossl::salida();
        ossl::check(PEM_write_bio_X509_REQ(bio.get(), pedido.get()) == 1, "PEM_write_bio_X509_REQ");
        archivos::escribir(filename, ossl::contenido(bio.get()), {.modo = 0644, .respaldo = true});
        return true;
    });
}

} // namespace korvent::wsaa

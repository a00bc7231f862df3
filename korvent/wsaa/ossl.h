#pragma once

// OpenSSL handles of the login module, each owned by a unique_ptr with its own free function, and
// the check that turns a failed OpenSSL call into a package error carrying OpenSSL's own text.
// Included by the module's sources only, so OpenSSL's headers stay out of wsaa.h.

#include "korvent/utils/errores.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace korvent::wsaa::ossl {

template <auto Free>
struct Liberar
{
    template <class T>
    void operator()(T* p) const noexcept
    {
        Free(p);
    }
};

/// Frees memory that OpenSSL allocated (OPENSSL_free is a macro, so it cannot be a template argument).
struct LiberarMemoria
{
    void operator()(void* p) const noexcept { OPENSSL_free(p); }
};

using Bio = std::unique_ptr<BIO, Liberar<BIO_free_all>>;
using Clave = std::unique_ptr<EVP_PKEY, Liberar<EVP_PKEY_free>>;
using ContextoClave = std::unique_ptr<EVP_PKEY_CTX, Liberar<EVP_PKEY_CTX_free>>;
using Certificado = std::unique_ptr<X509, Liberar<X509_free>>;
using Pedido = std::unique_ptr<X509_REQ, Liberar<X509_REQ_free>>;
using Nombre = std::unique_ptr<X509_NAME, Liberar<X509_NAME_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Liberar<CMS_ContentInfo_free>>;

/// OpenSSL's queued error texts, oldest first, joined by "; " (the queue is emptied).
inline std::string erroresOpenssl()
{
    std::string texto;
    while (const unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!texto.empty())
            texto += "; ";
        texto += buf;
    }
    return texto;
}

/// @throw ValueError "<que>: <OpenSSL's errors>" when @p ok is false.
inline void check(bool ok, std::string_view que)
{
    if (ok)
        return;
    std::string texto(que);
    const std::string detalle = erroresOpenssl();
    if (!detalle.empty())
        texto += ": " + detalle;
    throw ValueError(texto);
}

/// A read-only memory input over @p datos (which must outlive it).
inline Bio entrada(std::string_view datos)
{
    Bio bio(BIO_new_mem_buf(datos.data(), static_cast<int>(datos.size())));
    check(bio != nullptr, "BIO_new_mem_buf");
    return bio;
}

/// An empty memory output.
inline Bio salida()
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr, "BIO_new");
    return bio;
}

/// Everything written so far into a memory output.
inline std::string contenido(BIO* bio)
{
    char* datos = nullptr;
    const long n = BIO_get_mem_data(bio, &datos);
    return n > 0 ? std::string(datos, static_cast<std::size_t>(n)) : std::string();
}

} // namespace korvent::wsaa::ossl

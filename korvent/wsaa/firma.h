#pragma once

// Helpers the module's sources share for PEM input (internal to the login module).

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;
struct x509_st;

namespace korvent::wsaa {

/// Standard base64 of @p datos on one line.
std::string base64(std::string_view datos);
/// @p valor itself when it starts with @p inicio (PEM text given inline), else the content of the
/// file it names (UTF-8 path). @throw OSError when the file cannot be read.
std::string pemDe(const std::string& valor, std::string_view inicio);
/// The private key of @p privatekey (inline "RSA PRIVATE KEY" PEM or a file), opened with
/// @p passphrase when it is not empty. @throw ValueError with OpenSSL's text, OSError.
std::shared_ptr<evp_pkey_st> leerClave(const std::string& privatekey, const std::string& passphrase);
/// One X.509 certificate from PEM text. @throw ValueError with OpenSSL's text.
std::shared_ptr<x509_st> leerCertificado(const std::string& pem);

} // namespace korvent::wsaa

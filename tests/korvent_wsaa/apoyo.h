#pragma once

// Shared fixtures of the login-client tests: a business key and certificate made once per test
// process, a fixed clock, a time zone, and the openssl program for checking results.

#include "korvent/utils/proceso.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace apoyo {

/// The business's credentials in their PEM forms.
struct Credenciales
{
    std::string certificado;     ///< self-signed X.509, "CERTIFICATE"
    std::string claveRsa;        ///< traditional form, "RSA PRIVATE KEY"
    std::string clavePkcs8;      ///< the same key as "PRIVATE KEY"
    std::string claveCifrada;    ///< traditional, AES-256-CBC under FRASE
    std::string otroCertificado; ///< a certificate of another key
};

inline const std::string FRASE = "frase secreta ñandú";

const Credenciales& credenciales();

/// Writes the certificate and the plain key as "<carpeta>/negocio.crt" and "negocio.key" (the
/// folder is created) and returns the two paths.
std::pair<std::string, std::string> escribirCredenciales(const std::filesystem::path& carpeta);

/// The module's clock stopped at @p instante while the object lives.
class RelojFijo
{
public:
    explicit RelojFijo(std::chrono::system_clock::time_point instante);
    ~RelojFijo();
    RelojFijo(const RelojFijo&) = delete;
    RelojFijo& operator=(const RelojFijo&) = delete;
    void fijar(std::chrono::system_clock::time_point instante);

private:
    std::shared_ptr<std::chrono::system_clock::time_point> mInstante;
};

/// 2025-12-16 01:20:00 UTC.
std::chrono::system_clock::time_point instanteEjemplo();

/// The process's time zone set to @p tz (a POSIX TZ text) while the object lives.
class ZonaHoraria
{
public:
    explicit ZonaHoraria(const std::string& tz);
    ~ZonaHoraria();
    ZonaHoraria(const ZonaHoraria&) = delete;
    ZonaHoraria& operator=(const ZonaHoraria&) = delete;

private:
    std::string mAnterior;
    bool mHabia = false;
};

/// The absolute path of the openssl program (found on the search path).
std::string openssl();
/// Runs openssl with @p argumentos.
korvent::proceso::Resultado correrOpenssl(const std::vector<std::string>& argumentos, const std::string& entrada = {});

/// What `openssl cms -verify` says of a base64 CMS, trusting only the business's certificate.
struct Verificacion
{
    int estado = -1;
    std::string contenido; ///< the signed content, when it verified
    std::string errores;
};
Verificacion verificarCms(const std::string& cmsBase64);

/// Sets a file's modification time.
void fijarModificacion(const std::filesystem::path& archivo, std::chrono::system_clock::time_point t);

/// Base64 text (with or without line breaks) decoded.
std::string desdeBase64(const std::string& texto);

} // namespace apoyo

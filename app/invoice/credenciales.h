#pragma once

#include <QString>

/// The business's certificate and private key for the tax authority's login: the user's own files,
/// kept in the per-user folder (resource_path) and readable by the user alone.
namespace credenciales {

/// "facturacion/certificado/certificado.crt" and "facturacion/certificado/privada_brantel" under the
/// per-user folder (the folder is created, private to the user).
/// @throw std::runtime_error when the folder cannot be made.
QString ruta_certificado();
QString ruta_clave();

/// Whether each file is in place.
bool hay_certificado();
bool hay_clave();

/// @brief Copies the certificate @p origen (PEM) over the user's certificate, and the private key
/// @p origen (PEM, not encrypted) over the user's key. The file is checked first (a certificate, a
/// private key), written whole (an earlier file is replaced only by a complete copy) and readable
/// by the user alone (0600) from its first byte.
/// @throw std::runtime_error with the reason in Spanish; the earlier file then stays.
void guardar_certificado(const QString& origen);
void guardar_clave(const QString& origen);

} // namespace credenciales

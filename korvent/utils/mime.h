#pragma once

#include <optional>
#include <string>

/// Content types by file-name extension, as the system's MIME table ("/etc/mime.types") gives them.
namespace korvent::mime {

/// @brief The content type of @p nombreArchivo by its extension (compared without regard to case):
/// "factura.pdf" gives "application/pdf". No value for a name without extension or with one the
/// table lacks. The table is read once; when the system has none, a small built-in table serves.
std::optional<std::string> tipoPorNombre(const std::string& nombreArchivo);

} // namespace korvent::mime

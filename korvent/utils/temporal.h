#pragma once

#include <string>
#include <string_view>

/// Files the package leaves for a moment (QR images, the trace of a failed invoice PDF): they live
/// in a folder of the user's own under the system's temporary folder, which nobody else can read
/// or plant links in.
namespace korvent::temporal {

/// @brief The private folder "<TMPDIR or /tmp>/korvent-<uid>", created with mode 0700 when missing.
/// @throw OSError when it cannot be created, is not a real folder (a link, a file) or belongs to
/// another user; a folder of the user's own that others could enter is closed to them first.
std::string carpeta();

/// @brief Creates a new, empty file "<prefijo>XXXXXX<sufijo>" (a unique name) in carpeta() with mode
/// 0600, never through a link, and returns its full path.
/// @throw OSError when it cannot be created.
std::string crear(std::string_view prefijo, std::string_view sufijo);

/// @brief Writes @p contenido whole as the file @p nombre in carpeta(), replacing an earlier one;
/// mode 0600, never through a link. Returns the full path.
/// @throw OSError when it cannot be written.
std::string escribir(std::string_view nombre, std::string_view contenido);

} // namespace korvent::temporal

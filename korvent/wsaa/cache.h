#pragma once

// The access-ticket cache of Autenticar (internal to the login module).

#include <optional>
#include <string>

namespace korvent::wsaa::cache {

/// @brief The cache file of a ticket: "<carpeta>/TA-<md5>.xml", the MD5 (lower-case hex) taken
/// of the UTF-8 text service + absolute certificate path + absolute key path. A relative path is
/// taken from the working folder and "." and ".." are removed; links are not followed.
std::string archivo(const std::string& service, const std::string& crt, const std::string& key,
                    const std::string& carpeta);

/// @brief The ticket kept in @p archivo, when the file is fresh (it exists, is not empty, and its
/// modification time plus DEFAULT_TTL is not before now) and usable (well-formed XML with a
/// non-empty token and sign), and its folder is the current user's (see grabar()). The ticket's
/// own expiration is not looked at. No value otherwise; never throws.
std::optional<std::string> vigente(const std::string& archivo);

/// @brief Writes @p ticket to @p archivo as a new file of mode 0600 (temporary file, then rename).
/// @throw OSError when the folder does not exist, is not owned by the current user or can be
/// written by other users, or a write fails.
void grabar(const std::string& archivo, const std::string& ticket);

} // namespace korvent::wsaa::cache

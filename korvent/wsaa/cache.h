#pragma once

// The access-ticket cache of Autenticar (internal to the login module).

#include <chrono>
#include <optional>
#include <string>

namespace korvent::wsaa {

/// @brief The moment of a ticket's expiration time ("YYYY-MM-DDTHH:MM:SS", then an optional
/// fraction and zone offset): in UTC through its offset, else read as the machine's local time.
/// @throw ValueError when the text is malformed.
std::chrono::system_clock::time_point momento(const std::string& fecha);

} // namespace korvent::wsaa

namespace korvent::wsaa::cache {

/// @brief The cache file of a ticket: "<carpeta>/TA-<md5>.xml", the MD5 (lower-case hex) taken
/// of the UTF-8 text service + absolute certificate path + absolute key path. A relative path is
/// taken from the working folder and "." and ".." are removed; links are not followed.
std::string archivo(const std::string& service, const std::string& crt, const std::string& key,
                    const std::string& carpeta);

/// @brief The ticket kept in @p archivo when it can be used now: its folder is the current user's
/// (see grabar()), it is well-formed XML with a non-empty token and sign, and it is valid.
///
/// Validity is the ticket's own: its expirationTime, read with its zone offset, is not before now,
/// however old the file is (the login service issues tickets for 12 hours and refuses a new login
/// while one is valid, so an old file may hold the only ticket there is). A ticket past its
/// expirationTime is never used. Only a ticket without a readable expirationTime falls back on the
/// file's age: it is valid while the modification time plus DEFAULT_TTL is not before now.
/// No value otherwise; never throws.
std::optional<std::string> vigente(const std::string& archivo);

/// @brief Writes @p ticket to @p archivo as a new file of mode 0600 (temporary file, then rename).
/// @throw OSError when the folder does not exist, is not owned by the current user or can be
/// written by other users, or a write fails.
void grabar(const std::string& archivo, const std::string& ticket);

} // namespace korvent::wsaa::cache

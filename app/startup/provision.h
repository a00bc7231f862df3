#pragma once

#include <QStringList>

/// The install step of the per-user protected files, which the program itself only reads. Run by
/// the tool brantel-provision (and by `make run` before the program starts).
namespace provision {

/// The update service's default base address put into a new ".env.encrypted" (as API_URL). The
/// maker's real address is deployment data; this reserved example address stands in for it until
/// an installation brings its own. It ends with "/", as the service's paths are appended to it.
inline constexpr char16_t kApiUrlPorDefecto[] = u"https://actualizaciones.brantel.example/wp-json/";

/// Makes what the per-user folder (resource_path) lacks, never replacing an existing file; every
/// file is created readable and writable by the user only (0600):
/// - "clave.key": a fresh random Fernet key (the key of the protected values);
/// - "clave_en.key" and ".env.encrypted", when the latter is missing: a fresh key (unless one is
///   there) and one Fernet token under it whose clear text is "API_URL=" followed by a token of
///   kApiUrlPorDefecto under "clave.key".
/// Nothing clear is written to disk and no key or value is printed.
/// @return the paths of the files created (empty when nothing was missing).
/// @throw SecureError when a file cannot be made, an existing key is malformed, or ".env.encrypted"
/// exists without "clave_en.key" (a new key could never open it; the file is left as it is).
QStringList provisionar();

} // namespace provision

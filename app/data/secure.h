#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <stdexcept>

/// A failure of the protected values. kind() says which: the key file is missing or unreadable,
/// the key is not a Fernet key, the token does not open with the key (another key, altered,
/// truncated, not base64, a version byte other than 0x80), or the clear bytes are not UTF-8.
class SecureError : public std::runtime_error
{
public:
    enum class Kind { KeyFile, KeyFormat, InvalidToken, TextDecoding };

    SecureError(Kind kind, const std::string& what) : std::runtime_error(what), mKind(kind) {}
    [[nodiscard]] Kind kind() const noexcept { return mKind; }

private:
    Kind mKind;
};

/// The Fernet token format on OpenSSL: 0x80 | creation time (8 bytes, big-endian seconds) | IV
/// (16 bytes) | AES-128-CBC ciphertext with PKCS#7 padding | HMAC-SHA256 of all of the above, the
/// whole as URL-safe base64 with padding. A key is 32 bytes (signing key, then encryption key) as
/// URL-safe base64 text. Tokens never expire here.
namespace fernet {

/// A new random key, as its 44-character base64 text.
QByteArray generateKey();

/// A token of @p plain under @p key (base64 text; characters outside the base64 alphabet, such as
/// a line end, are ignored), made at the current time with a random IV.
/// @throw SecureError (KeyFormat) when the key does not decode to 32 bytes.
QByteArray encrypt(const QByteArray& key, const QByteArray& plain);

/// The same with a given creation time and IV (16 bytes): reproducible tokens.
QByteArray encrypt(const QByteArray& key, const QByteArray& plain, qint64 time, const QByteArray& iv);

/// The clear bytes of @p token. The version byte and the HMAC are checked before anything is
/// decrypted.
/// @throw SecureError (KeyFormat, InvalidToken).
QByteArray decrypt(const QByteArray& key, const QByteArray& token);

} // namespace fernet

/// The protected values: texts kept as Fernet tokens under the key file "clave.key" of the
/// per-user folder (resource_path). Stateless: every operation reads the key file anew, so a key
/// file replaced while the program runs takes effect at the next call. Nothing is caught here:
/// every failure is a SecureError (or the folder error of resource_path).
class Encrypt
{
public:
    /// The whole content of "clave.key".
    /// @throw SecureError (KeyFile) when it is missing or unreadable.
    [[nodiscard]] QByteArray cargar_clave() const;

    /// A new token (ASCII text) of the UTF-8 bytes of @p mensaje.
    [[nodiscard]] QString encriptar_mensaje(const QString& mensaje) const;

    /// The clear text that @p mensaje_encriptado holds.
    /// @throw SecureError (InvalidToken for a clear text, another key's token or a damaged one).
    [[nodiscard]] QString desencriptar_mensaje(const QString& mensaje_encriptado) const;

    /// The protected values set (and not empty) in the process environment, decrypted: today only
    /// API_URL, the update service's base address. The key file is not read when none is set.
    [[nodiscard]] QMap<QString, QString> obtener_claves_desencriptadas() const;

    /// Whether "clave.key" exists. The program only reads it: the provisioning step makes it.
    [[nodiscard]] static bool hay_clave();

    /// Creates "clave.key" with a new key, readable and writable by the user only (0600), when it
    /// does not exist; an existing key file is never replaced. Only the provisioning step calls it.
    /// @return true when a key file was created.
    /// @throw SecureError (KeyFile) when it cannot be created.
    static bool crear_clave_si_falta();
};

/// What a save that needs the key of the protected values says when "clave.key" is missing.
inline constexpr char16_t kFaltaClave[] =
    u"Falta la clave de cifrado: ejecutá brantel-provision para crearla. El token de acceso no se guardó.";

/// The whole content of the file @p path (a key file, the protected file), as bytes.
/// @throw SecureError (KeyFile) when it is missing or unreadable.
QByteArray leer_archivo_privado(const QString& path);

/// Creates the file @p path holding @p content, readable and writable by the user only (0600), when
/// no file of that name exists; an existing file is never replaced, not even one made meanwhile.
/// @return true when the file was created.
/// @throw SecureError (KeyFile) when it cannot be created or written (nothing is left behind).
bool crear_archivo_privado(const QString& path, const QByteArray& content);

/// Loads the protected environment: reads the key "clave_en.key" and the file ".env.encrypted" of
/// the per-user folder (resource_path), opens the file's content as one Fernet token (no age limit)
/// and sets its KEY=value lines (UTF-8, through the ".env" reader) in the process environment, never
/// replacing a variable that is already set. The values stay tokens under "clave.key" (Encrypt);
/// the clear content lives in memory only and is never written, printed or shown.
/// Catches nothing.
/// @throw SecureError (KeyFile for a missing or unreadable file, KeyFormat, InvalidToken,
/// TextDecoding) and the folder error of resource_path.
void decrypt_env();

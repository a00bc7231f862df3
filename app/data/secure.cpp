/*
 * Turns texts into authenticated Fernet tokens and back with OpenSSL, and reads and creates the
 * key files this needs. Encryption runs decodeKey, aes128cbc and hmac, then base64; decryption
 * undoes this in reverse and compares the HMAC before the cipher runs. Encrypt wraps both
 * directions with the key file and UTF-8 conversion, while decrypt_env uses a key file of its own
 * and hands the clear text to the dotenv reader. Nothing is cached between calls, so the files and
 * the process environment are the only shared state.
 */
#include "data/secure.h"

#include "data/dotenv.h"
#include "platform/utils.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A char, like the bytes of a QByteArray, so comparing it with data.at(0) works whether char is
// signed or not.
constexpr char kVersion = '\x80';
constexpr int kKeyHalf = 16;
constexpr int kBlock = 16;
constexpr int kMac = 32;
// 25 bytes. The shortest valid token is therefore 25 + 16 (one cipher block) + 32 (HMAC) = 73
// bytes before base64.
constexpr int kHeader = 1 + 8 + kBlock; // version, time, IV

const QString kKeyFile = u"clave.key"_s;

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// One message for every cause, so a caller cannot tell bad base64, a wrong key and bad padding
// apart.
[[noreturn]] void invalidToken()
{
    throw SecureError(SecureError::Kind::InvalidToken, "Token inválido");
}

struct Key
{
    QByteArray signing;
    QByteArray encryption;
};

Key decodeKey(const QByteArray& text)
{
    // Like the usual readers of key files, anything outside the URL-safe base64 alphabet (a line
    // end after the key) is ignored.
    QByteArray clean;
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '=')
            clean.append(c);
    }
    // The strict flag would reject a trailing line end, hence the filter first. "+" and "/" are
    // dropped too, so a key in the standard base64 alphabet that uses them comes out short and is
    // refused here.
    const auto decoded =
        QByteArray::fromBase64Encoding(clean, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 2 * kKeyHalf)
        throw SecureError(SecureError::Kind::KeyFormat, "La clave Fernet debe ser de 32 bytes en base64 URL-safe");
    return {decoded.decoded.left(kKeyHalf), decoded.decoded.mid(kKeyHalf)};
}

QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), out, &length)
        == nullptr)
        throw std::runtime_error("HMAC-SHA256 falló");
    return {reinterpret_cast<const char*>(out), static_cast<qsizetype>(length)};
}

QByteArray aes128cbc(bool encrypting, const QByteArray& key, const QByteArray& iv, const QByteArray& input)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::runtime_error("EVP_CIPHER_CTX_new falló");
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypting ? 1 : 0) != 1)
        throw std::runtime_error("EVP_CipherInit_ex falló");
    // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, and 16 become
    // 32.
    QByteArray output(input.size() + kBlock, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    // Update may hold back the last block; Final writes it after the bytes already written and,
    // when decrypting, checks and strips the padding.
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1) {
        // Only decryption can fail here: the padding of an authenticated token is wrong.
        invalidToken();
    }
    output.truncate(written + last);
    return output;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("RAND_bytes falló");
    return bytes;
}

QString utf8Text(const QByteArray& plain)
{
    // Stateless makes a character cut off at the end count as an error instead of being kept for a
    // next call. Decoding happens on conversion to QString, so hasError() means something only
    // after that line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(plain);
    if (decoder.hasError())
        throw SecureError(SecureError::Kind::TextDecoding, "El texto descifrado no es UTF-8 válido");
    return text;
}

} // namespace

namespace fernet {

QByteArray generateKey()
{
    return randomBytes(2 * kKeyHalf).toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray encrypt(const QByteArray& key, const QByteArray& plain)
{
    // The fresh IV makes two tokens of the same text differ, so tokens cannot be compared to see
    // whether their texts are equal.
    return encrypt(key, plain, QDateTime::currentSecsSinceEpoch(), randomBytes(kBlock));
}

QByteArray encrypt(const QByteArray& key, const QByteArray& plain, qint64 time, const QByteArray& iv)
{
    const Key k = decodeKey(key);
    // OpenSSL gets only a pointer and reads 16 bytes from it, so a shorter IV would be read past
    // its end.
    if (iv.size() != kBlock)
        throw std::invalid_argument("El vector de inicialización debe ser de 16 bytes");
    QByteArray token;
    token.append(kVersion);
    // Most significant byte first: a time of 258 gives six zero bytes, then 1 and 2.
    for (int shift = 56; shift >= 0; shift -= 8)
        token.append(static_cast<char>((static_cast<quint64>(time) >> shift) & 0xff));
    token.append(iv);
    token.append(aes128cbc(true, k.encryption, iv, plain));
    // Must stay the last append: the HMAC covers exactly what the token holds at this point.
    token.append(hmac(k.signing, token));
    return token.toBase64(QByteArray::Base64UrlEncoding);
}

QByteArray decrypt(const QByteArray& key, const QByteArray& token)
{
    const Key k = decodeKey(key);
    const auto decoded = QByteArray::fromBase64Encoding(token.trimmed(), QByteArray::Base64UrlEncoding
                                                                             | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        invalidToken();
    const QByteArray& data = decoded.decoded;
    const qsizetype cipherLength = data.size() - kHeader - kMac;
    // Data that is too short gives a negative length, which the first test catches before at(0)
    // can touch an empty array.
    if (cipherLength < kBlock || cipherLength % kBlock != 0 || data.at(0) != kVersion)
        invalidToken();
    const QByteArray signedPart = data.left(data.size() - kMac);
    const QByteArray expected = hmac(k.signing, signedPart);
    // Takes the same time wherever the first difference lies, unlike memcmp.
    if (CRYPTO_memcmp(expected.constData(), data.constData() + signedPart.size(), kMac) != 0)
        invalidToken();
    // The creation time in bytes 1 to 8 is authenticated but not read; the IV starts at byte 9 and
    // the ciphertext at 25.
    return aes128cbc(false, k.encryption, data.mid(1 + 8, kBlock), data.mid(kHeader, cipherLength));
}

} // namespace fernet

QByteArray Encrypt::cargar_clave() const
{
    return leer_archivo_privado(resource_path(kKeyFile));
}

QString Encrypt::encriptar_mensaje(const QString& mensaje) const
{
    return QString::fromLatin1(fernet::encrypt(cargar_clave(), mensaje.toUtf8()));
}

QString Encrypt::desencriptar_mensaje(const QString& mensaje_encriptado) const
{
    return utf8Text(fernet::decrypt(cargar_clave(), mensaje_encriptado.toUtf8()));
}

QMap<QString, QString> Encrypt::obtener_claves_desencriptadas() const
{
    QMap<QString, QString> values;
    // Unset and empty variables are both skipped. A token that does not open throws, so no partial
    // map is returned.
    for (const QString& name : {u"API_URL"_s}) {
        const QString token = qEnvironmentVariable(name.toLatin1().constData());
        if (!token.isEmpty())
            values.insert(name, desencriptar_mensaje(token));
    }
    return values;
}

bool Encrypt::hay_clave()
{
    return QFile::exists(resource_path(kKeyFile));
}

bool Encrypt::crear_clave_si_falta()
{
    return crear_archivo_privado(resource_path(kKeyFile), fernet::generateKey());
}

QByteArray leer_archivo_privado(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SecureError(SecureError::Kind::KeyFile,
                          "No se pudo leer el archivo " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

bool crear_archivo_privado(const QString& path, const QByteArray& content)
{
    if (QFile::exists(path))
        return false;
    QFile file(path);
    // NewOnly creates the file with these permissions or fails: a file made meanwhile by someone
    // else is never replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        // Another process may have created the file since the first check; that counts as "already
        // there", not as a failure.
        if (QFile::exists(path))
            return false;
        throw SecureError(SecureError::Kind::KeyFile, "No se pudo crear el archivo " + path.toStdString() + ": "
                                                          + file.errorString().toStdString());
    }
    // write() may only fill QFile's buffer, so a full disk can show up as late as flush(). A
    // partial file must go, or later calls would take it for an existing key and never replace it.
    if (file.write(content) != content.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        throw SecureError(SecureError::Kind::KeyFile, "No se pudo escribir el archivo " + path.toStdString());
    }
    return true;
}

void decrypt_env()
{
    const QByteArray key = leer_archivo_privado(resource_path(u"clave_en.key"_s));
    const QByteArray token = leer_archivo_privado(resource_path(u".env.encrypted"_s));
    const QByteArray plain = fernet::decrypt(key, token);
    // Reached only once the whole file has been decrypted and decoded, so an earlier failure
    // leaves the environment untouched. An API_URL set here is visible to
    // obtener_claves_desencriptadas only after this call.
    dotenv::apply(dotenv::parse(utf8Text(plain)));
}

// Protected values (Fernet tokens under the per-user key) and the per-user folder.
#include "datatest.h"

#include "data/secure.h"
#include "platform/utils.h"
#include "testkit/workdir.h"

#include <QMessageAuthenticationCode>
#include <QProcess>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The published Fernet test vector.
const QByteArray kVectorKey = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
const QByteArray kVectorToken =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64"
    "jVmpU4IwqDA==";
constexpr qint64 kVectorTime = 499162800;

// The bytes 0, 1, 2 up to 15 in order. encrypt gives a repeatable token when it gets both this IV
// and kVectorTime.
QByteArray vectorIv()
{
    QByteArray iv;
    for (char i = 0; i < 16; ++i)
        iv.append(i);
    return iv;
}

/// Runs Python's own Fernet implementation: argv[1] is the key file, then @p args.
QString python(const QString& script, const QStringList& args)
{
    QProcess process;
    // With "-c", Python puts "-c" itself in sys.argv[0], so the key path becomes argv[1] and the
    // first entry of args becomes argv[2].
    process.start(u"python3"_s, QStringList{u"-c"_s, script, resource_path(u"clave.key"_s)} + args);
    // False when python3 cannot start or runs longer than 30 seconds. These checks are EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// A token of "hola" under @p key with every byte chosen by the test, HMAC recomputed.
QByteArray craftedToken(const QByteArray& key, char version)
{
    // A Fernet key decodes to 32 bytes: the first 16 sign, the last 16 encrypt. That is why the
    // HMAC below takes left(16).
    const QByteArray raw = QByteArray::fromBase64(key, QByteArray::Base64UrlEncoding);
    const QByteArray valid = QByteArray::fromBase64(fernet::encrypt(key, "hola"), QByteArray::Base64UrlEncoding);
    // Cuts off the old HMAC, the last 32 bytes of a token.
    QByteArray body = valid.left(valid.size() - 32);
    body[0] = version;
    // The HMAC covers the version byte too, so it has to be computed after that byte is set. With
    // a matching HMAC, the version is the one thing left for decrypt to object to.
    body += QMessageAuthenticationCode::hash(body, raw.left(16), QCryptographicHash::Sha256);
    return body.toBase64(QByteArray::Base64UrlEncoding);
}

TEST(Fernet, MatchesThePublishedVector)
{
    EXPECT_EQ(fernet::encrypt(kVectorKey, "hello", kVectorTime, vectorIv()), kVectorToken);
    // decrypt is given no maximum age, so a token stamped with kVectorTime still opens.
    EXPECT_EQ(fernet::decrypt(kVectorKey, kVectorToken), QByteArray("hello"));
    // A key file may end with a line end.
    EXPECT_EQ(fernet::decrypt(kVectorKey + "\r\n", kVectorToken), QByteArray("hello"));
}

TEST(Fernet, ReadsAndWritesTheTokensOfAnotherImplementation)
{
    // Both sides need the key file: Python opens it by path and Encrypt loads it. Without it
    // nothing below can work, hence ASSERT.
    ASSERT_TRUE(Encrypt::crear_clave_si_falta());
    // The accents and the symbol take several bytes in UTF-8, so a side that used another encoding
    // would give back a different text.
    const QString text = u"https://api.ejemplo.com.ar/ñandú?x=1 ☕"_s;
    const QString theirs = python(u"import sys\n"
                                  u"from cryptography.fernet import Fernet\n"
                                  u"f = Fernet(open(sys.argv[1], 'rb').read())\n"
                                  u"print(f.encrypt(sys.argv[2].encode()).decode())"_s,
                                  {text});
    const Encrypt encrypt;
    EXPECT_EQ(encrypt.desencriptar_mensaje(theirs), text);

    const QString ours = encrypt.encriptar_mensaje(text);
    // Writing to sys.stdout.buffer sends the decrypted bytes as they are. print would encode them
    // again by the locale of the machine.
    EXPECT_EQ(python(u"import sys\n"
                     u"from cryptography.fernet import Fernet\n"
                     u"f = Fernet(open(sys.argv[1], 'rb').read())\n"
                     u"sys.stdout.buffer.write(f.decrypt(sys.argv[2].encode()))"_s,
                     {ours}),
              text);
    EXPECT_NE(encrypt.encriptar_mensaje(text), ours); // a fresh IV every time
}

TEST(Fernet, RejectsWhatTheKeyDoesNotOpen)
{
    const QByteArray key = fernet::generateKey();
    const QByteArray token = fernet::encrypt(key, "secreto");
    const QByteArray raw = QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding);
    // Changes the lowest bit of one decoded byte and leaves the HMAC as it was. Byte 0 is the
    // version, 1 to 8 the time, 9 to 24 the IV, then the ciphertext, and the last 32 are the HMAC;
    // so 3, 12, 30 and size - 1 each fall in a different part.
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = raw;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes.toBase64(QByteArray::Base64UrlEncoding);
    };
    struct Case
    {
        const char* name;
        QByteArray key;
        QByteArray token;
    };
    // "secreto" fills one 16-byte block, so the token has 1 + 8 + 16 + 16 + 32 = 73 bytes, or 100
    // characters in base64. Cutting 8 leaves 92, still whole groups of four: the text decodes, but
    // to 69 bytes.
    const QList<Case> cases = {
        {"another key", fernet::generateKey(), token},
        {"version byte", key, craftedToken(key, '\x81')},
        {"flipped time", key, flipped(3)},
        {"flipped IV", key, flipped(12)},
        {"flipped ciphertext", key, flipped(30)},
        {"flipped HMAC", key, flipped(raw.size() - 1)},
        {"truncated", key, token.left(token.size() - 8)},
        {"a clear text", key, "APP_USR-123"},
        {"not base64", key, "gAAAAA!!!!"},
        {"empty", key, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            fernet::decrypt(c.key, c.token);
            ADD_FAILURE() << "accepted";
        } catch (const SecureError& e) {
            // The kind is the same for every case, so a caller cannot tell a wrong key from a
            // damaged token.
            EXPECT_EQ(e.kind(), SecureError::Kind::InvalidToken);
        }
    }
    // The counterpart of the "version byte" case: the same construction with 0x80 opens, so 0x81
    // was refused for its version and not for a badly built token.
    EXPECT_EQ(fernet::decrypt(key, craftedToken(key, '\x80')), QByteArray("hola"));
}

TEST(Encrypt, KeyFileErrors)
{
    // Made before there is any key file and used again after one is written. The second error
    // differs from the first, so the key is read at each use and not in the constructor.
    const Encrypt encrypt;
    try {
        static_cast<void>(encrypt.encriptar_mensaje(u"x"_s));
        ADD_FAILURE() << "no key file";
    } catch (const SecureError& e) {
        EXPECT_EQ(e.kind(), SecureError::Kind::KeyFile);
    }
    // Five characters cannot hold the 32 bytes of a key.
    testkit::writeFile(resource_path(u"clave.key"_s).toStdString(), "corta");
    try {
        static_cast<void>(encrypt.encriptar_mensaje(u"x"_s));
        ADD_FAILURE() << "short key";
    } catch (const SecureError& e) {
        EXPECT_EQ(e.kind(), SecureError::Kind::KeyFormat);
    }
    // An existing key file is never replaced.
    EXPECT_FALSE(Encrypt::crear_clave_si_falta());
    // cargar_clave returns the content without judging its form; the format error shows up when
    // the key is put to use.
    EXPECT_EQ(encrypt.cargar_clave(), QByteArray("corta"));
}

TEST(Encrypt, ProtectedEnvironmentValues)
{
    ::unsetenv("API_URL");
    const Encrypt encrypt;
    EXPECT_TRUE(encrypt.obtener_claves_desencriptadas().isEmpty()); // no key file needed
    ::setenv("API_URL", "", 1);
    // A variable that is set but empty counts as missing.
    EXPECT_TRUE(encrypt.obtener_claves_desencriptadas().isEmpty());

    testkit::writeFile(resource_path(u"clave.key"_s).toStdString(), kVectorKey.toStdString() + "\n");
    ::setenv("API_URL", kVectorToken.constData(), 1);
    const QMap<QString, QString> values = encrypt.obtener_claves_desencriptadas();
    // The whole map is compared, so an extra entry for a variable that is not set would fail here.
    EXPECT_EQ(values, (QMap<QString, QString>{{u"API_URL"_s, u"hello"_s}}));

    ::setenv("API_URL", "https://actualizaciones.example", 1);
    // A clear value is refused with an exception and is not passed through as it stands.
    EXPECT_THROW(static_cast<void>(encrypt.obtener_claves_desencriptadas()), SecureError);
    ::unsetenv("API_URL");
}

TEST(Paths, ThePerUserFolderIsPrivateAndMadeOnDemand)
{
    const QString xdg = QString::fromStdString(testkit::dataHome().string());
    EXPECT_EQ(get_appdata_path(), xdg);
    const QString key = resource_path(u"clave.key"_s);
    EXPECT_EQ(key, xdg + u"/Brantel/clave.key"_s);
    // Asking for the path makes the folder but not the file.
    EXPECT_FALSE(QFile::exists(key));
    EXPECT_EQ(datatest::mode(xdg + u"/Brantel"_s), 0700);
    EXPECT_EQ(resource_path(u"sub/archivo.txt"_s), xdg + u"/Brantel/sub/archivo.txt"_s);
    EXPECT_EQ(datatest::mode(xdg + u"/Brantel/sub"_s), 0700);

    const QString local = QString::fromStdString((testkit::homeDir() / "AppData" / "Local").string());
    ::setenv("LOCALAPPDATA", local.toUtf8().constData(), 1);
    // LOCALAPPDATA, when set, wins over the XDG folder. It is looked up at each call, so changing
    // it in the middle of the test takes effect.
    EXPECT_EQ(get_appdata_path(), local);
    EXPECT_EQ(resource_path(u".env.encrypted"_s), local + u"/Brantel/.env.encrypted"_s);
    ::unsetenv("LOCALAPPDATA");

    // A file standing where the folder must be.
    testkit::writeFile((testkit::homeDir() / "bloqueado").string(), "x");
    ::setenv("LOCALAPPDATA", (testkit::homeDir() / "bloqueado").c_str(), 1);
    // No folder can be made below a regular file, so the caller gets an exception instead of a
    // path it could not use.
    EXPECT_THROW(resource_path(u"clave.key"_s), std::runtime_error);
    ::unsetenv("LOCALAPPDATA");
}

} // namespace

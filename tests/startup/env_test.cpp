// The ".env" reader, the protected environment (decrypt_env) and the install step of the per-user
// files.
#include "startuptest.h"

#include "data/dotenv.h"
#include "data/secure.h"
#include "tools/module.h"

#include <QDirIterator>

using namespace Qt::StringLiterals;
using namespace startuptest;

namespace {

// Follows links and keeps just the nine rwx bits, so a private file reads as 0600 and a private
// folder as 0700. A path that does not exist throws nothing: its unknown permissions come out as
// 0777, which fails both of those comparisons.
int mode(const QString& path)
{
    const auto perms = std::filesystem::status(path.toStdString()).permissions();
    return static_cast<int>(perms & std::filesystem::perms::mask) & 0777;
}

// The brackets make stray spaces at either end of a value visible in a comparison, and the join
// keeps the list's order, so a wrong order or a repeated name fails too.
QString entriesText(const QList<dotenv::Entry>& entries)
{
    QStringList parts;
    for (const auto& e : entries)
        parts << e.name + u"=["_s + e.value + u"]"_s;
    return parts.join(u' ');
}

TEST(DotEnv, ReadsTheEnvironmentFileFormat)
{
    // The rows below expand these two names: one must be set, and the other must be absent for the
    // ":-" default in the J row to apply.
    qputenv("BRANTEL_HOST", "localhost");
    qunsetenv("BRANTEL_NADA");
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"A=1\nB = dos \n"_s, u"A=[1] B=[dos]"_s},
        {u"# comentario\n\n  \nsin igual\n=sin nombre\nC=3\r\n"_s, u"C=[3]"_s},
        {u"export D=4"_s, u"D=[4]"_s},
        {u"TOKEN=gAAAAB-x_y==\n"_s, u"TOKEN=[gAAAAB-x_y==]"_s},
        {u"E='literal ${BRANTEL_HOST} # no'\n"_s, u"E=[literal ${BRANTEL_HOST} # no]"_s},
        {u"F=\"con \\\"comillas\\\"\\nY ${BRANTEL_HOST}\""_s, u"F=[con \"comillas\"\nY localhost]"_s},
        {u"G=valor # comentario"_s, u"G=[valor]"_s},
        {u"N=\"barra\\\\\" # fin"_s, u"N=[barra\\]"_s},
        {u"H=http://${BRANTEL_HOST}:8080/\nI=${H}api/"_s,
         u"H=[http://localhost:8080/] I=[http://localhost:8080/api/]"_s},
        {u"J=${BRANTEL_NADA:-defecto}${BRANTEL_NADA}"_s, u"J=[defecto]"_s},
        {u"K=1\nK=2"_s, u"K=[2]"_s},
        {u"L=$ suelto y ${sin cierre"_s, u"L=[$ suelto y ${sin cierre]"_s},
        {u"M=Ñandú €"_s, u"M=[Ñandú €]"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entriesText(dotenv::parse(c.text)), c.expected) << c.text.toStdString();
}

TEST(DotEnv, FilesNeverReplaceASetVariable)
{
    qputenv("BRANTEL_A", "antes");
    qunsetenv("BRANTEL_B");
    // One name is already set and the other is not, so the same load must keep "antes" for the
    // first and still add the second.
    testkit::writeFile("x.env", "BRANTEL_A=despues\nBRANTEL_B=nuevo\n");
    EXPECT_TRUE(dotenv::loadFile(u"x.env"_s));
    EXPECT_EQ(qEnvironmentVariable("BRANTEL_A"), u"antes"_s);
    EXPECT_EQ(qEnvironmentVariable("BRANTEL_B"), u"nuevo"_s);
    // A missing file is an ordinary outcome reported by the return value; only content that cannot
    // be read as text throws.
    EXPECT_FALSE(dotenv::loadFile(u"no-existe.env"_s));
    // The bytes 0xFF and 0xFE do not occur in UTF-8. The load has to fail before it sets anything,
    // hence the check on BRANTEL_C after the throw.
    testkit::writeFile("malo.env", "BRANTEL_C=\xff\xfe\n");
    EXPECT_THROW(dotenv::loadFile(u"malo.env"_s), dotenv::Error);
    EXPECT_FALSE(qEnvironmentVariableIsSet("BRANTEL_C"));
}

TEST(DecryptEnv, LoadsTheProtectedValuesAsTokensWithoutReplacingAnything)
{
    provisionUser();
    qunsetenv("API_URL");
    decrypt_env();
    const QString token = qEnvironmentVariable("API_URL");
    // Fernet tokens begin like this, so the environment holds the encrypted form; the clear URL
    // comes out only through Encrypt, as the next two lines check.
    EXPECT_TRUE(token.startsWith(u"gAAAAA"_s));
    const auto values = Encrypt().obtener_claves_desencriptadas();
    EXPECT_EQ(values.value(u"API_URL"_s), QString::fromUtf16(provision::kApiUrlPorDefecto));

    // The second load of a first start changes nothing; a value set before is kept.
    decrypt_env();
    // Encrypting the same text again gives a different token, so equality shows that the first
    // value was kept rather than written anew.
    EXPECT_EQ(qEnvironmentVariable("API_URL"), token);
    qputenv("API_URL", "puesto-antes");
    decrypt_env();
    EXPECT_EQ(qEnvironmentVariable("API_URL"), u"puesto-antes"_s);

    // No clear copy of the protected entries anywhere.
    QDirIterator it(qpath(testkit::testRoot()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray content = QByteArray::fromStdString(testkit::readFile(path.toStdString()));
        // Both the variable's name and the host of its value are searched for, since a clear copy
        // of either half would already give the entry away. QDir::Hidden above matters because
        // ".env.encrypted" starts with a dot and would otherwise be skipped.
        EXPECT_FALSE(content.contains("API_URL")) << path.toStdString();
        EXPECT_FALSE(content.contains("brantel.example")) << path.toStdString();
    }
}

TEST(DecryptEnv, EveryBrokenPieceIsAnErrorAndSetsNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> breakIt;
        SecureError::Kind kind;
    };
    // Replaces a provisioned file with given bytes, removing the old one first. The rows below
    // capture this lambda by reference, so it must be declared before them and outlive the loop.
    const auto write = [](const char* name, const std::string& content) {
        QFile::remove(userFile(QString::fromLatin1(name)));
        testkit::writeFile(userFile(QString::fromLatin1(name)).toStdString(), content);
    };
    const Case cases[] = {
        {"key file missing", [] { QFile::remove(userFile(u"clave_en.key"_s)); }, SecureError::Kind::KeyFile},
        {"protected file missing", [] { QFile::remove(userFile(u".env.encrypted"_s)); }, SecureError::Kind::KeyFile},
        {"key not 32 bytes", [&] { write("clave_en.key", "c2hvcnQ="); }, SecureError::Kind::KeyFormat},
        {"another key", [&] { write("clave_en.key", fernet::generateKey().toStdString()); },
         SecureError::Kind::InvalidToken},
        {"damaged file", [&] { write(".env.encrypted", "gAAAAAdañado"); }, SecureError::Kind::InvalidToken},
        {"clear text not UTF-8",
         [&] {
             // Runs inside the loop, after that case's files are provisioned, and encrypts with
             // their real key. The token therefore opens correctly and the failure can only come
             // from decoding the clear text.
             const QByteArray key =
                 QByteArray::fromStdString(testkit::readFile(userFile(u"clave_en.key"_s).toStdString()));
             write(".env.encrypted", fernet::encrypt(key, "API_URL=\xff\n").toStdString());
         },
         SecureError::Kind::TextDecoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name "x" serves only to find the per-user folder. The whole folder goes because the
        // install step keeps existing files, so a piece broken by the previous case would survive
        // into this one.
        QDir(QFileInfo(userFile(u"x"_s)).absolutePath()).removeRecursively();
        provisionUser();
        // Cleared before each case; otherwise a value from earlier would make the last check fail
        // for the wrong reason.
        qunsetenv("API_URL");
        c.breakIt();
        try {
            decrypt_env();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const SecureError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
        EXPECT_FALSE(qEnvironmentVariableIsSet("API_URL"));
    }
}

TEST(Provision, CreatesThePrivateFilesOnceAndNeverReplacesThem)
{
    // A key of the protected values that exists already is kept and used.
    ASSERT_TRUE(Encrypt::crear_clave_si_falta());
    const std::string valuesKey = testkit::readFile(userFile(u"clave.key"_s).toStdString());

    const QStringList created = provision::provisionar();
    // The key made above is absent from the list: only files this call created are reported, in
    // the order they were made.
    EXPECT_EQ(created, (QStringList{userFile(u"clave_en.key"_s), userFile(u".env.encrypted"_s)}));
    for (const QString& name : {u"clave.key"_s, u"clave_en.key"_s, u".env.encrypted"_s})
        EXPECT_EQ(mode(userFile(name)), 0600) << name.toStdString();
    EXPECT_EQ(mode(QFileInfo(userFile(u"x"_s)).absolutePath()), 0700);
    EXPECT_EQ(testkit::readFile(userFile(u"clave.key"_s).toStdString()), valuesKey);
    qunsetenv("API_URL");
    decrypt_env();
    EXPECT_EQ(Encrypt().obtener_claves_desencriptadas().value(u"API_URL"_s),
              u"https://actualizaciones.brantel.example/wp-json/"_s);

    // The protected file is compared byte for byte, because encrypting the same values again would
    // change it even with the same key.
    const std::string envFile = testkit::readFile(userFile(u".env.encrypted"_s).toStdString());
    EXPECT_TRUE(provision::provisionar().isEmpty());
    EXPECT_EQ(testkit::readFile(userFile(u".env.encrypted"_s).toStdString()), envFile);

    // A protected file whose key is gone cannot be opened by any new key: it is left alone.
    QFile::remove(userFile(u"clave_en.key"_s));
    EXPECT_THROW(provision::provisionar(), SecureError);
    // The refusal must come before a new key is written; a fresh key beside the old protected file
    // would look complete and yet open nothing.
    EXPECT_FALSE(QFile::exists(userFile(u"clave_en.key"_s)));
    EXPECT_EQ(testkit::readFile(userFile(u".env.encrypted"_s).toStdString()), envFile);
}

TEST(Provision, TheToolPrintsOnlyThePathsItCreated)
{
    Program tool(qpath(testkit::programDir() / "brantel-provision"));
    EXPECT_EQ(tool.finish(), 0);
    const QString out = tool.standardOutput();
    // Nothing exists beforehand here, so all three files are listed, the values key first. The
    // second run finds them in place, prints nothing and still exits with 0.
    EXPECT_EQ(out, u"Creado: "_s + userFile(u"clave.key"_s) + u"\nCreado: "_s + userFile(u"clave_en.key"_s)
                       + u"\nCreado: "_s + userFile(u".env.encrypted"_s) + u"\n"_s);
    Program again(qpath(testkit::programDir() / "brantel-provision"));
    EXPECT_EQ(again.finish(), 0);
    EXPECT_TRUE(again.standardOutput().isEmpty());
}

TEST(ToolsModule, TheDocumentsFolderIsTheDesktopsOwnAndNothingIsCreated)
{
    // A Spanish desktop names its documents folder in Spanish; the program proposes that one.
    testkit::writeFile(testkit::configHome() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    tools_module::inicializar();
    // "$HOME" in the desktop's file must expand to the test's home folder. The next line checks
    // that proposing the path does not create it.
    EXPECT_EQ(ruta_predeterminada(), qpath(testkit::homeDir()) + u"/Documentos"_s);
    EXPECT_FALSE(QFileInfo::exists(ruta_predeterminada()));
}

} // namespace

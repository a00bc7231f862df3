// Product codes and their Code 128 pictures: the generator's alphabet, pictures that a scanner reads
// back, and codes that must never become a path.
#include "products/codigobarras.h"

#include "testkit/workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// What zbarimg reads from the picture @p ruta (the bare data of each symbol found).
QString leer(const QString& ruta)
{
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, ruta});
    // Also fails when zbarimg cannot be started, so the tool must be installed for the picture
    // test to pass.
    EXPECT_TRUE(zbar.waitForFinished(30000));
    // Trimming removes the line end after the symbol. It would also remove spaces at the ends of a
    // code, so the codes compared here have none.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

/// Every file under the test's working folder, relative to it.
QSet<QString> archivos()
{
    QSet<QString> found;
    const QDir base = QDir::current();
    // Walks the tree with a list of folders still to visit instead of recursion. Only files are
    // collected, so a new empty folder does not change the result.
    QStringList pendientes{base.absolutePath()};
    while (!pendientes.isEmpty()) {
        const QDir dir(pendientes.takeLast());
        // Hidden entries are included, so a stray dot file would also count as a difference.
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir())
                pendientes << info.absoluteFilePath();
            else
                found << base.relativeFilePath(info.absoluteFilePath());
        }
    }
    return found;
}

TEST(Codigo, FifteenUpperCaseLettersOrDigits)
{
    QSet<QString> vistos;
    QSet<QChar> caracteres;
    for (int i = 0; i < 500; ++i) {
        const QString codigo = codigobarras::generar();
        ASSERT_EQ(codigo.size(), 15) << codigo.toStdString();
        for (const QChar c : codigo) {
            ASSERT_TRUE((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) << codigo.toStdString();
            caracteres << c;
        }
        vistos << codigo;
    }
    // There are 36^15 possible codes, about 2 x 10^23, so a repeat among 500 points to a broken
    // generator and not to bad luck.
    EXPECT_EQ(vistos.size(), 500);
    // 7500 draws over 36 characters: every one of them shows up.
    EXPECT_EQ(caracteres.size(), 36);
}

TEST(Barras, ThePictureReadsBackAsTheCodeAndIsReplacedInPlace)
{
    const QString carpeta = QDir::current().filePath(u"data/barcodes"_s);
    for (const QString& codigo : {u"ABC123"_s, u"abc-01"_s, u"7790001234567"_s, u"A B+C%$"_s}) {
        SCOPED_TRACE(codigo.toStdString());
        const QString ruta = codigobarras::escribir(codigo, carpeta, codigobarras::fuente());
        // The file name is the code unchanged, including its letter case, spaces and signs.
        EXPECT_EQ(ruta, QDir(carpeta).filePath(codigo + u".png"_s));
        EXPECT_EQ(leer(ruta), codigo);
    }
    // The same code again: the same file, and nothing else appears.
    const QSet<QString> antes = archivos();
    codigobarras::escribir(u"ABC123"_s, carpeta, codigobarras::fuente());
    EXPECT_EQ(archivos(), antes);
    const QImage picture(QDir(carpeta).filePath(u"ABC123.png"_s));
    // A bar code of six characters is wider than it is high, so this catches a picture that is
    // turned or squeezed.
    EXPECT_GT(picture.width(), picture.height());
}

TEST(Barras, HostileOrUnencodableCodesWriteNothing)
{
    const QString carpeta = QDir::current().filePath(u"data/barcodes"_s);
    // The folder exists beforehand, so its absence cannot be the reason for the failures below.
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QSet<QString> antes = archivos();
    // The codes cover path separators and double dots, control characters, characters that some
    // file systems reserve, and letters or signs outside ASCII.
    const QStringList codigos{
        u"../fuera"_s,  u"..\\fuera"_s, u"/tmp/fuera"_s, u"a/b"_s,   u".."_s,   u"a..b"_s,
        u"tab\there"_s, u"nl\nx"_s,     u"<x>"_s,        u"a:b"_s,   u"a\"b"_s, u"a|b"_s,
        u"a?b"_s,       u"a*b"_s,       u"CAFÉ"_s,       u"ñandú"_s, u"€10"_s,
    };
    for (const QString& codigo : codigos) {
        SCOPED_TRACE(codigo.toStdString());
        EXPECT_THROW(codigobarras::escribir(codigo, carpeta, codigobarras::fuente()), codigobarras::BarcodeError);
    }
    // A file at data/barcodes/../fuera.png would land in data, which is inside the tree compared
    // here.
    EXPECT_EQ(archivos(), antes);
}

TEST(Barras, AMissingOrBrokenFontIsAFailure)
{
    const QString carpeta = QDir::current().filePath(u"data/barcodes"_s);
    EXPECT_THROW(codigobarras::escribir(u"ABC"_s, carpeta, u"no/existe.ttf"_s), codigobarras::BarcodeError);
    testkit::writeFile(testkit::workDir() / "rota.ttf", "no es una fuente");
    // This font file exists but holds plain text, so the failure has to come from loading it and
    // not from finding it.
    EXPECT_THROW(codigobarras::escribir(u"ABC"_s, carpeta, QDir::current().filePath(u"rota.ttf"_s)),
                 codigobarras::BarcodeError);
    // Neither failure may leave a picture behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(QDir(carpeta).filePath(u"ABC.png"_s)));
}

} // namespace

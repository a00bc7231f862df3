#include "data/datatest.h"
#include "testkit/workdir.h"
#include "tools/dialogs/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The lines the start-up writes to Qt's message output (the log) while @p action runs; whatever it
// writes to standard output (the console) goes to @p consola.
QStringList registro;

void anotar(QtMsgType, const QMessageLogContext&, const QString& texto)
{
    registro << texto;
}

QString logOf(const std::function<void()>& action, QString* consola = nullptr)
{
    registro.clear();
    const QtMessageHandler anterior = qInstallMessageHandler(anotar);
    const QString salida = datatest::stdoutOf(action);
    qInstallMessageHandler(anterior);
    if (consola != nullptr)
        *consola = salida;
    return registro.join(u'\n') + u'\n';
}

QString yesText()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text() + u'|' + box.button(QMessageBox::No)->text();
}

TEST(Translate, InstallsQtsSpanishCatalogueFromTheProgramFolder)
{
    // The program folder's catalogue, as the build ships it beside the executable.
    const QString carpeta = QString::fromStdString((testkit::programDir() / "translations").string());
    QString out;
    {
        Translate translate;
        QString consola;
        out = logOf([&] { translate.setup_translation(carpeta); }, &consola);
        EXPECT_EQ(consola, QString()); // nothing on the console: the notes belong in the log
        EXPECT_EQ(QLocale().name(), u"es_AR"_s);
        EXPECT_TRUE(translate.instalada());
        EXPECT_EQ(QLocale().language(), QLocale::Spanish);
        EXPECT_EQ(yesText(), u"&Sí|&No"_s);
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), u"Abrir"_s);
    }
    EXPECT_EQ(yesText(), u"&Yes|&No"_s); // the catalogue lives as long as its Translate
    const QString ruta = QDir(carpeta).filePath(u"qt_es.qm"_s);
    EXPECT_EQ(out, u"Locale establecido: es_AR\n"_s + u"Traducción personalizada cargada con éxito desde: "_s + ruta
                       + u"\nTraducción de 'Yes': Yes\nTraducción de 'No': No\n"_s);
}

TEST(Translate, LooksBesideTheExecutableNotInTheWorkingFolder)
{
    // The working folder holds a copy of "translations"; the test executable's folder has none.
    ASSERT_TRUE(QFileInfo::exists(u"translations/qt_es.qm"_s));
    Translate translate;
    const QString out = logOf([&] { translate.setup_translation(); });
    const QString ruta = QDir(QCoreApplication::applicationDirPath()).filePath(u"translations/qt_es.qm"_s);
    EXPECT_TRUE(out.contains(u"El archivo de traducción personalizado no existe en: "_s + ruta + u'\n'))
        << out.toStdString();
    EXPECT_TRUE(out.startsWith(u"Locale establecido: es_AR\n"_s));
    EXPECT_FALSE(translate.instalada());
    EXPECT_EQ(QLocale().language(), QLocale::Spanish);
    EXPECT_EQ(yesText(), u"&Yes|&No"_s);
}

TEST(Translate, ABrokenCatalogueIsNotInstalled)
{
    QDir().mkpath(u"rotas"_s);
    testkit::writeFile(testkit::workDir() / "rotas" / "qt_es.qm", "no es un catálogo");
    Translate translate;
    const QString carpeta = QDir(u"rotas"_s).absolutePath();
    const QString out = logOf([&] { translate.setup_translation(carpeta); });
    EXPECT_TRUE(out.contains(u"No se pudo cargar la traducción personalizada desde: "_s + carpeta + u"/qt_es.qm\n"_s))
        << out.toStdString();
    EXPECT_FALSE(translate.instalada());
    EXPECT_EQ(yesText(), u"&Yes|&No"_s);
}

} // namespace

#include "tools/dialogs/translate.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// The start-up's notes on the language are for whoever reads the program's log, not for the shop:
// they go to Qt's message output, never to the console window.
void linea(const QString& text)
{
    qInfo().noquote() << text;
}

// QApplication keeps references to its argument count and list for its whole life.
int sinArgumentos = 0;
char* argumentos[] = {nullptr};

} // namespace

Translate::Translate() : mApp(qobject_cast<QApplication*>(QCoreApplication::instance()))
{
    if (mApp == nullptr) {
        mOwnedApp = std::make_unique<QApplication>(sinArgumentos, argumentos);
        mApp = mOwnedApp.get();
    }
}

Translate::~Translate() = default;

void Translate::setup_translation()
{
    setup_translation(QDir(QCoreApplication::applicationDirPath()).filePath(u"translations"_s));
}

void Translate::setup_translation(const QString& carpeta)
{
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    linea(u"Locale establecido: "_s + QLocale().name());

    const QString ruta = QDir::toNativeSeparators(QDir(carpeta).filePath(u"qt_es.qm"_s));
    if (!QFileInfo::exists(ruta)) {
        linea(u"El archivo de traducción personalizado no existe en: "_s + ruta);
    } else if (mTranslator.load(ruta)) {
        mApp->installTranslator(&mTranslator);
        mInstalada = true;
        linea(u"Traducción personalizada cargada con éxito desde: "_s + ruta);
    } else {
        linea(u"No se pudo cargar la traducción personalizada desde: "_s + ruta);
    }

    linea(u"Traducción de 'Yes': "_s + QCoreApplication::translate("QPlatformTheme", "Yes"));
    linea(u"Traducción de 'No': "_s + QCoreApplication::translate("QPlatformTheme", "No"));
}

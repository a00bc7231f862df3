/*
 * Prepares what a window benchmark needs: environment variables before the application object
 * exists, then a temporary working folder that is provisioned, given the forms and filled with a
 * shop. Prompts get automatic answers only once all that has succeeded.
 */
#include "bench/comun/banco.h"

#include "platform/prompts.h"
#include "startup/provision.h"

#include <QDir>

#include <cstdio>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace tienda {

bool copiarFormularios(const QString& carpeta)
{
    const QString programa = QDir(QCoreApplication::applicationDirPath() + u"/../bin"_s).absolutePath();
    std::error_code error;
    std::filesystem::copy((programa + u"/assets"_s).toStdString(), QDir(carpeta).filePath(u"assets"_s).toStdString(),
                          std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "no se pudieron copiar los formularios de %s\n", qPrintable(programa));
        return false;
    }
    return true;
}

// Returns a value only so that it can initialise mEntorno, the member declared ahead of mApp.
bool Banco::entorno()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("BRANTEL_CONEXION_HOST", "127.0.0.1");
    qputenv("BRANTEL_CONEXION_PUERTO", "9");
    return true;
}

Banco::Banco(int& argc, char** argv) : mApp(argc, argv) {}

Banco::~Banco()
{
    // mCallado is destroyed right after this body, so it must not stay installed.
    prompts::install(nullptr);
}

bool Banco::preparar(const char* anuncio, const Volumen& volumen)
{
    QDir::setCurrent(mCarpeta.path());
    qputenv("LOCALAPPDATA", mCarpeta.filePath(u"appdata"_s).toUtf8());
    provision::provisionar();
    if (!copiarFormularios(mCarpeta.path()))
        return false;
    std::printf("%s\n", anuncio);
    crear(mCarpeta.path(), volumen);
    prompts::install(&mCallado);
    return true;
}

} // namespace tienda

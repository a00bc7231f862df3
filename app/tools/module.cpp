#include "tools/module.h"

#include "data/dotenv.h"
#include "platform/utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace tools_module {

void inicializar()
{
    const QString folder = program_folder();
    if (!folder.isEmpty())
        dotenv::loadFile(QDir(folder).filePath(u".env"_s));
    ruta_predeterminada();
}

} // namespace tools_module

QString ruta_predeterminada()
{
    // The desktop's own documents folder, under the name it gives it (Documentos on a Spanish one).
    static const QString ruta = [] {
        const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documentos.isEmpty())
            return QDir::homePath();
        // A desktop that names no documents folder gets Qt's English "Documents", which is not
        // there: the shop's files go to a "Documentos" beside it instead.
        const QFileInfo carpeta(documentos);
        if (!carpeta.isDir() && carpeta.fileName() == u"Documents"_s)
            return QDir(carpeta.absolutePath()).filePath(u"Documentos"_s);
        return documentos;
    }();
    return ruta;
}

QString carpeta_documentos(const QString& clave)
{
    const QString ultima = user_settings().value(clave).toString();
    if (!ultima.isEmpty() && QDir(ultima).exists())
        return ultima;
    const QString predeterminada = ruta_predeterminada() + u"/Brantel"_s;
    QDir().mkpath(predeterminada);
    return predeterminada;
}

void recordar_carpeta(const QString& clave, const QString& carpeta)
{
    user_settings().setValue(clave, carpeta);
}

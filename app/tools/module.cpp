#include "tools/module.h"

#include "startup/dotenv.h"
#include "startup/utils.h"

#include <QDir>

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
    static const QString ruta = QDir::homePath() + u"/documents"_s;
    return ruta;
}

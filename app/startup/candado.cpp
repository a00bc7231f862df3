#include "startup/candado.h"

#include "core/utils.h"
#include "platform/prompts.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace candado {

std::unique_ptr<QLockFile> tomar()
{
    auto lock = std::make_unique<QLockFile>(executable_dir_path(QString::fromUtf16(kArchivo)));
    // A running copy holds the folder however long it runs; only a copy that no longer runs gives
    // it up (the file names its process).
    lock->setStaleLockTime(0);
    if (lock->tryLock(0) || lock->error() != QLockFile::LockFailedError)
        return lock;
    prompts::warning(nullptr, u"¡Atención!"_s,
                     u"Brantel ya está abierto en esta carpeta (%1).\n\nUsá la ventana que ya está abierta; si no "
                     u"la ves, buscala en la barra de tareas."_s.arg(QDir::toNativeSeparators(QDir::currentPath())));
    return nullptr;
}

} // namespace candado

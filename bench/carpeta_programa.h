// A working folder laid out as the program's own, for benchmarks that drive its windows.
#pragma once

#include "startup/provision.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>

/// Makes @p carpeta the working folder and the per-user folder, provisions it, and copies the built
/// program's forms and images into it (the windows read them from the working folder). Says why on
/// standard error and returns false when the forms cannot be copied.
inline bool prepararCarpetaPrograma(const QTemporaryDir& carpeta)
{
    using namespace Qt::StringLiterals;
    const QString programa = QCoreApplication::applicationDirPath() + u"/../bin"_s;
    QDir::setCurrent(carpeta.path());
    qputenv("LOCALAPPDATA", carpeta.filePath(u"appdata"_s).toUtf8());
    provision::provisionar();
    std::error_code error;
    std::filesystem::copy((programa + u"/assets"_s).toStdString(), carpeta.filePath(u"assets"_s).toStdString(),
                          std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "no se pudieron copiar los formularios de %s\n", qPrintable(programa));
        return false;
    }
    return true;
}

/*
 * Joins a path to the current working folder; an absolute path comes back unchanged.
 */
#include "startup/utils.h"

#include <QDir>

QString executable_dir_path(const QString& relative_path)
{
    return QDir(QDir::currentPath()).filePath(relative_path);
}

#pragma once

#include <QString>

/// The base folder of the program's files (the absolute working folder, taken anew at every call)
/// joined with @p relative_path. Nothing is created or tested.
QString executable_dir_path(const QString& relative_path);

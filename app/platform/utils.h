#pragma once

#include <QSettings>
#include <QString>

/// The base folder of the program's files (the absolute working folder, taken anew at every call)
/// joined with @p relative_path. Nothing is created or tested.
QString executable_dir_path(const QString& relative_path);

/// The folder that holds the program's executable file, whatever the working folder is (on Linux
/// read from /proc/self/exe, so it works before the application object exists). An empty text
/// when it cannot be found.
QString program_folder();

/// The user's local application-data folder: the environment value LOCALAPPDATA when it is set and
/// not empty, else the platform's per-user data folder (QStandardPaths::GenericDataLocation, the XDG
/// data folder on Linux). Nothing is created; never fails.
QString get_appdata_path();

/// @p relative_path joined to the per-user folder "Brantel" under get_appdata_path(). The folder
/// that is to hold the file is created when missing, with every missing folder above it; folders
/// made here are private to the user (0700), since they hold key files. The file itself is neither
/// created nor tested.
/// @throw std::runtime_error naming the folder when it cannot be created (no write access, a file
/// standing where a folder is needed).
QString resource_path(const QString& relative_path);

/// The program's own per-user settings (the columns hidden in the tables, the last database found
/// sound), kept where the platform keeps each user's program settings.
QSettings user_settings();

/*
 * Works out where the program finds and keeps its files, and opens its per-user settings. The
 * folder lookups only read the environment or the system, while resource_path builds on
 * get_appdata_path and also creates folders through makePrivateFolders, so asking it for a path
 * can change the disk or throw.
 */
#include "platform/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

/// Creates @p path and its missing parents, each new folder private to the user.
void makePrivateFolders(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists())
        throw std::runtime_error("No se pudo crear la carpeta " + QDir::toNativeSeparators(path).toStdString()
                                 + ": existe un archivo con ese nombre");
    // Parents come first because mkdir makes one level only: with just /a present, /a/b/c recurses
    // to make /a/b, then c. A path that is its own parent ends the recursion.
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath())
        makePrivateFolders(parent);
    // A failed mkdir still counts as success if the folder now exists, as when another process
    // made it in between.
    if (!QDir().mkdir(path, kPrivateFolder) && !QFileInfo(path).isDir())
        throw std::runtime_error("No se pudo crear la carpeta " + QDir::toNativeSeparators(path).toStdString());
}

} // namespace

QString executable_dir_path(const QString& relative_path)
{
    return QDir(QDir::currentPath()).filePath(relative_path);
}

QString program_folder()
{
    const QFileInfo self(u"/proc/self/exe"_s);
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationDirPath();
    return {};
}

QString get_appdata_path()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return local;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString resource_path(const QString& relative_path)
{
    const QString folder = QDir(get_appdata_path()).filePath(u"Brantel"_s);
    const QString full = QDir::cleanPath(QDir(folder).filePath(relative_path));
    makePrivateFolders(QFileInfo(full).absolutePath());
    return full;
}

QSettings user_settings()
{
    return QSettings(u"Zorvik"_s, u"Brantel"_s);
}

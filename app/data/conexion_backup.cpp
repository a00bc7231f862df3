// Database::realizar_backup and Database::restaurar_backup: the database file as a whole.
#include "data/conexion.h"

#include "data/sqlite_util.h"
#include "platform/prompts.h"

#include <SQLiteCpp/Backup.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

const QString kBackupFolder = u"data/backup"_s;

/// Tables every backup of the shop holds, whatever version wrote it; the rest are created by the
/// migration and verificar() after the restore.
const QStringList kRequiredTables = {u"productos"_s, u"registros_ventas"_s, u"proveedores"_s,
                                     u"clientes"_s,  u"ventas"_s,           u"configuracion"_s};

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

QString backupFolder()
{
    const QString folder = QDir::current().filePath(kBackupFolder);
    if (!QDir().mkpath(folder))
        fail(u"No se pudo crear la carpeta "_s + QDir::toNativeSeparators(folder));
    return folder;
}

/// Copies every page of @p from into @p to in one step (SQLite's backup API: a consistent snapshot
/// of the source, written in one transaction of the destination).
void copyPages(SQLite::Database& to, SQLite::Database& from)
{
    SQLite::Backup backup(to, from);
    if (backup.executeStep() != SQLITE_DONE)
        fail(u"La base de datos está en uso; intentá de nuevo"_s);
}

/// Writes a consistent copy of the database @p source as the single file @p target, which is
/// replaced only once the copy is whole.
void copyDatabase(const QString& source, const QString& target)
{
    const QString partial = target + u".parcial"_s;
    QFile::remove(partial);
    try {
        Conexion from(source, Conexion::Apertura::Existente);
        Conexion to(partial, Conexion::Apertura::Crear);
        copyPages(to.base(), from.base());
        // The copy is one self-contained file, without a write-ahead log beside it.
        to.base().exec("PRAGMA journal_mode=DELETE");
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(partial.toStdString(), target.toStdString(), error);
    if (error) {
        QFile::remove(partial);
        fail(u"No se pudo escribir "_s + QDir::toNativeSeparators(target) + u": "_s
             + QString::fromStdString(error.message()));
    }
}

/// Gives @p target the file times and permissions of the live database @p live. Its last change may
/// still be in the write-ahead log, whose time then counts.
void keepFileTimes(const QString& live, const QString& target)
{
    const QFileInfo info(live);
    QDateTime modified = info.lastModified();
    const QFileInfo wal(live + u"-wal"_s);
    if (wal.exists() && wal.lastModified() > modified)
        modified = wal.lastModified();
    QFile file(target);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(modified, QFileDevice::FileModificationTime);
        file.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        file.close();
    }
    QFile::setPermissions(target, QFile::permissions(live));
}

/// Refuses a file that is not a whole database of the shop.
void checkBackupFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        fail(u"El archivo elegido no existe"_s);
    try {
        Conexion candidate(path, Conexion::Apertura::SoloLectura);
        const QVariant integrity = scalar(candidate, u"PRAGMA integrity_check"_s);
        if (integrity.toString() != u"ok"_s)
            fail(u"El archivo de respaldo está dañado"_s);
        QStringList missing;
        for (const QString& table : kRequiredTables) {
            if (!tableExists(candidate, table))
                missing << table;
        }
        if (!missing.isEmpty())
            fail(u"El archivo no es un respaldo de Brantel: le faltan las tablas "_s + missing.join(u", "_s));
    } catch (const SQLite::Exception& e) {
        fail(u"El archivo no es una base de datos válida: "_s + message(e));
    }
}

/// Replaces the live database @p live with the pages of @p path, in one transaction, through a
/// connection of its own. Every other connection to the file sees the restored pages at its next
/// statement, as it sees any other write: none can write the old data back.
void replaceLive(const QString& live, const QString& path)
{
    Conexion to(live, Conexion::Apertura::Crear);
    Conexion from(path, Conexion::Apertura::SoloLectura);
    // Out of write-ahead-log mode the copy may take the backup's page size, and no log of the old
    // data stays beside the file; verificar() turns the log on again. While other connections are
    // open the file stays in log mode, and the copy needs the backup's page size to be the file's.
    to.base().tryExec("PRAGMA journal_mode=DELETE");
    copyPages(to.base(), from.base());
}

/// The path of a new backup: "db_backup_" with the local date and time, so no backup replaces an
/// earlier one ("_2", "_3"… in the rare case of two within one second).
QString newBackupPath()
{
    const QDir folder(backupFolder());
    const QString base = u"db_backup_"_s + QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HHmmss"_s);
    QString path = folder.filePath(base + u".db"_s);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(base + u"_"_s + QString::number(n) + u".db"_s);
    return path;
}

} // namespace

void Database::realizar_backup(QWidget* mainwindow)
{
    const QString title = u"Realizar respaldo"_s;
    try {
        const QString target = newBackupPath();
        const QString live = ruta_archivo();
        if (!QFileInfo(live).isFile())
            fail(u"No existe la base de datos "_s + live);
        cerrar_conexion(); // the copy reads through a connection of its own; the next operation reopens
        copyDatabase(live, target);
        keepFileTimes(live, target);
        prompts::information(mainwindow, title, u"Respaldo de la base de datos realizado exitosamente."_s);
    } catch (const std::exception& e) {
        prompts::critical(mainwindow, title, u"Error al realizar el respaldo: "_s + message(e));
    }
}

bool Database::restaurar_backup()
{
    const QString title = u"Restaurar respaldo"_s;
    bool replaced = false;
    try {
        const QString chosen = prompts::current().openNewestFirst(mMainwindow, u"Seleccionar archivo de respaldo"_s,
                                                                  kBackupFolder, u"Archivos de respaldo (*.db)"_s);
        // A cancelled choice is the user's answer: nothing to tell.
        if (chosen.isEmpty())
            return false;
        const QString live = ruta_archivo();
        const QString canonicalLive = QFileInfo(live).canonicalFilePath();
        if (!canonicalLive.isEmpty() && QFileInfo(chosen).canonicalFilePath() == canonicalLive)
            fail(u"El archivo elegido es la base de datos en uso"_s);
        checkBackupFile(chosen);
        if (QFileInfo(live).isFile()) {
            const QString safety =
                QDir(backupFolder())
                    .filePath(u"db_antes_de_restaurar_"_s
                              + QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HHmmss"_s) + u".db"_s);
            copyDatabase(live, safety);
        }
        // This object's connection goes first; the next operation opens the restored file afresh.
        cerrar_conexion();
        replaceLive(live, chosen);
        replaced = true;
        update(mMainwindow);
        verificar();
        prompts::information(mMainwindow, title, u"Base de datos restaurada exitosamente."_s);
    } catch (const std::exception& e) {
        prompts::critical(mMainwindow, title, u"Error al restaurar la base de datos: "_s + message(e));
    }
    return replaced;
}

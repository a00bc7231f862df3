// Database::realizar_backup and the restore of a backup: the database file as a whole.
#include "data/conexion.h"

#include "data/facturas_conservadas.h"
#include "data/preparacion.h"
#include "data/sqlite_util.h"
#include "data/version.h"
#include "korvent/utils/archivos.h"
#include "platform/prompts.h"
#include "platform/trabajo.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

/// The backup's date and time as the shop reads them ("17/12/2026 16:25", the form of the display
/// formats, which lie above the data layer).
QString fechaDelRespaldo(const QDateTime& momento)
{
    return momento.toString(u"dd/MM/yyyy HH:mm"_s);
}

const QString kBackupFolder = u"data/backup"_s;

/// Tables every backup of the shop holds, whatever version wrote it; the rest are created by the
/// migration and verificar() after the restore.
const QStringList kRequiredTables = {u"productos"_s, u"registros_ventas"_s, u"proveedores"_s,
                                     u"clientes"_s,  u"ventas"_s,           u"configuracion"_s};

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

/// Ends the operation for the system's error @p errnum, met writing @p archivo: a full,
/// write-protected or failing disk in the words the shop reads for it everywhere (averias; the
/// observer hears which file, and the system's text), anything else as @p contexto followed by the
/// system's text.
[[noreturn]] void failDelSistema(int errnum, const QString& contexto, const QString& archivo)
{
    const QString sistema = QString::fromLocal8Bit(std::strerror(errnum));
    if (const std::optional<averias::Tipo> tipo = averias::delSistema(errnum)) {
        averias::avisar(
            {*tipo, averias::mensaje(*tipo), contexto + QDir::toNativeSeparators(archivo) + u": "_s + sistema});
        fail(averias::mensaje(*tipo));
    }
    fail(contexto + sistema);
}

/// The condition of the disk that @p error reports (a full, write-protected or failing disk, met on
/// any file of the backup or the restore), in the shop's words, the observer told; nothing for any
/// other error. Damage is the caller's to tell: the file it names is not always the live one.
std::optional<QString> condicionDelDisco(const std::exception& error)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    if (sqlite == nullptr || danada(*sqlite) || !averia(*sqlite))
        return std::nullopt;
    return fallo(*sqlite);
}

QString backupFolder()
{
    const QString folder = QDir::current().filePath(kBackupFolder);
    if (!QDir().mkpath(folder))
        fail(u"No se pudo crear la carpeta "_s + QDir::toNativeSeparators(folder));
    return folder;
}

const QString kEnUso = u"La base de datos está en uso; intentá de nuevo"_s;

/// Copies every page of @p from into @p to in one step (SQLite's backup API: a consistent snapshot
/// of the source, written in one transaction of the destination).
void copyPages(SQLite::Database& to, SQLite::Database& from)
{
    SQLite::Backup backup(to, from);
    if (backup.executeStep() != SQLITE_DONE)
        fail(kEnUso);
}

/// The live database is damaged: a copy of it is never kept as a backup.
class BaseDanada : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The check of a copy before it is kept or restored. quick_check reads every page and finds what
/// a damaged page or a broken tree leaves (all but an index out of step with its table, which the
/// program's own writes never leave), in a fraction of integrity_check's time.
const QString kRevisionDeCopia = u"PRAGMA quick_check(5)"_s;

/// What @p sql, a check that answers "ok" when all is well, finds wrong with @p con (its lines).
std::optional<QString> problemas(Conexion& con, const QString& sql = kRevisionDeCopia)
{
    // The check reads the whole file: mapped into memory, its pages are not copied one by one.
    con.base().exec("PRAGMA mmap_size = 2147418112");
    QStringList lineas;
    for (const Row& row : query(con, sql))
        lineas << row.value(0).toString();
    if (lineas == QStringList{u"ok"_s})
        return std::nullopt;
    return lineas.join(u"; "_s);
}

/// Copies being written in this process, and restores prepared and not yet gone: what they write
/// is no leftover.
std::atomic<int> sCopiasEnCurso{0};
std::atomic<int> sRestauracionesPreparadas{0};

/// Counts one of those while it lives.
class EnCurso
{
public:
    explicit EnCurso(std::atomic<int>& cuenta) : mCuenta(cuenta) { ++mCuenta; }
    ~EnCurso() { --mCuenta; }
    EnCurso(const EnCurso&) = delete;
    EnCurso& operator=(const EnCurso&) = delete;

private:
    std::atomic<int>& mCuenta;
};

/// Writes a consistent copy of the database @p source as the single file @p target, which is
/// replaced only once the copy is whole and, when @p sano, found sound by kRevisionDeCopia (the
/// check reads the copy, so the program's writers never wait for it).
/// @throw BaseDanada when the copy is damaged (the source is, then); @p target stays as it was.
void copyDatabase(const QString& source, const QString& target, bool sano = false)
{
    const EnCurso enCurso(sCopiasEnCurso);
    const QString partial = target + u".parcial"_s;
    QFile::remove(partial);
    try {
        Conexion from(source, Conexion::Apertura::Existente);
        Conexion to(partial, Conexion::Apertura::Crear);
        copyPages(to.base(), from.base());
        // The copy is one self-contained file, without a write-ahead log beside it.
        to.base().exec("PRAGMA journal_mode=DELETE");
        if (sano) {
            if (const std::optional<QString> encontrado = problemas(to))
                throw BaseDanada(encontrado->toStdString());
        }
    } catch (const SQLite::Exception& e) {
        QFile::remove(partial);
        if (danada(e))
            throw BaseDanada(e.what());
        throw;
    } catch (const ArchivoDanado& e) {
        QFile::remove(partial);
        throw BaseDanada(e.what());
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(partial.toStdString(), target.toStdString(), error);
    if (error) {
        QFile::remove(partial);
        failDelSistema(error.value(), u"No se pudo escribir "_s + QDir::toNativeSeparators(target) + u": "_s, target);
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

/// The copy of a backup being checked and prepared, beside the live file (never in the backup
/// folder, where opening a file could leave a log beside it).
QString copiaDeRestauracion()
{
    return QDir(QDir::current().filePath(Database::db_ruta())).filePath(u"restauracion.db"_s);
}

/// Removes @p path with the files SQLite may keep beside it.
void borrarConCompanieros(const QString& path)
{
    for (const QString& sufijo : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
        QFile::remove(path + sufijo);
}

/// Removes what a backup or a restore ended part-way (a power cut, a kill) left behind: copies not
/// yet whole in the backup folder ("*.parcial" with the journal SQLite keeps beside one) and the
/// restore's working copy beside the live file. What this process is writing stays.
void borrarRestos()
{
    if (sCopiasEnCurso == 0) {
        const QDir carpeta(QDir::current().filePath(kBackupFolder));
        for (const QFileInfo& info : carpeta.entryInfoList({u"*.parcial"_s, u"*.parcial-*"_s}, QDir::Files))
            QFile::remove(info.absoluteFilePath());
    }
    if (sRestauracionesPreparadas == 0)
        borrarConCompanieros(copiaDeRestauracion());
}

/// The mark of a restore under way, beside the live file (see Database::restauracion_interrumpida).
QString marcaDeRestauracion()
{
    return QDir(QDir::current().filePath(Database::db_ruta())).filePath(u"restauracion_en_curso"_s);
}

/// The mark of a restore of @p origen writing the live file @p live, on the disk while it lives. It
/// goes once the copy is done, or once a failed copy has been rolled back by SQLite in full (no
/// journal left beside the live file); a kill, or a rollback still to do, leaves it for the next
/// start.
class MarcaDeRestauracion
{
public:
    MarcaDeRestauracion(const QString& live, const QString& origen) : mLive(live)
    {
        try {
            // Written whole and flushed, its folder too: a power cut during the copy keeps it.
            korvent::archivos::escribir(marcaDeRestauracion().toStdString(),
                                        (u"origen="_s + origen + u"\n"_s).toStdString(), {0644});
        } catch (const korvent::OSError& e) {
            fail(u"No se pudo empezar a restaurar: no se pudo escribir "_s
                 + QDir::toNativeSeparators(marcaDeRestauracion()) + u": "_s + QString::fromUtf8(e.what()));
        }
    }
    ~MarcaDeRestauracion()
    {
        if (mTerminada || !QFileInfo::exists(mLive + u"-journal"_s))
            QFile::remove(marcaDeRestauracion());
    }
    MarcaDeRestauracion(const MarcaDeRestauracion&) = delete;
    MarcaDeRestauracion& operator=(const MarcaDeRestauracion&) = delete;

    void terminada() { mTerminada = true; }

private:
    QString mLive;
    bool mTerminada = false;
};

/// Gives the live file @p live back the data it held before a restore that was cut short: SQLite
/// rolls back the journal that restore left at the first read of a connection that may write.
void deshacerCopiaInterrumpida(const QString& live)
{
    try {
        SQLite::Database con(QFile::encodeName(live).toStdString(), SQLite::OPEN_READWRITE);
        con.exec("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        // The rollback comes before the first page is read: data it gave back damaged (what the
        // restore was to mend) or no database at all fail here, rolled back all the same. A
        // rollback that itself failed fails again, and is told, when the safety copy or the
        // restore opens the file.
        printLine(u"Restauración interrumpida, al deshacerla: "_s + message(e));
    }
}

/// Whether @p info, in the backup folder, is a backup the program made: never a copy left part-way
/// nor a file SQLite keeps beside one.
bool esRespaldo(const QFileInfo& info)
{
    const QString nombre = info.fileName();
    return info.isFile() && nombre.startsWith(u"db_backup_"_s) && nombre.endsWith(u".db"_s)
           && !nombre.contains(u".parcial"_s);
}

/// Copies what is left of @p origen to @p destino inside the kernel, several times faster than
/// reading and writing it: 0 when done, the errno of a failure, or -1 when the kernel cannot copy
/// between these two files (nothing was copied then).
int copiarEnElNucleo([[maybe_unused]] int origen, [[maybe_unused]] int destino)
{
#ifdef __linux__
    for (bool primera = true;; primera = false) {
        const ssize_t copiados = ::copy_file_range(origen, nullptr, destino, nullptr, std::size_t{1} << 30, 0);
        if (copiados == 0)
            return 0;
        if (copiados > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (primera && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return -1;
        return errno;
    }
#else
    return -1;
#endif
}

/// Copies what is left of @p origen to @p destino through a buffer: 0, or the errno of the failure.
int copiarLeyendo(int origen, int destino)
{
    std::vector<char> bloque(std::size_t{1} << 20);
    for (;;) {
        const ssize_t leidos = ::read(origen, bloque.data(), bloque.size());
        if (leidos == 0)
            return 0;
        if (leidos < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t hechos = 0; hechos < leidos;) {
            const ssize_t escritos =
                ::write(destino, bloque.data() + hechos, static_cast<std::size_t>(leidos - hechos));
            if (escritos < 0 && errno != EINTR)
                return errno;
            hechos += std::max<ssize_t>(escritos, 0);
        }
    }
}

/// Copies the file @p origen byte for byte to @p destino, replacing it, with the source's permission
/// bits; the errno of the failure, if any. Each failure keeps its own errno: a copy cut short by a
/// full disk is ENOSPC, where the standard library's copy calls any short write an input/output
/// error.
std::optional<int> copiarBytes(const QString& origen, const QString& destino)
{
    const korvent::Descriptor desde(::open(QFile::encodeName(origen).constData(), O_RDONLY | O_CLOEXEC));
    struct stat datos
    {};
    if (desde.get() < 0 || ::fstat(desde.get(), &datos) != 0)
        return errno;
    korvent::Descriptor hacia(::open(QFile::encodeName(destino).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                     datos.st_mode & 07777));
    if (hacia.get() < 0 || ::fchmod(hacia.get(), datos.st_mode & 07777) != 0)
        return errno;
    int error = copiarEnElNucleo(desde.get(), hacia.get());
    if (error < 0)
        error = copiarLeyendo(desde.get(), hacia.get());
    if (error != 0)
        return error;
    // A write the disk could not keep may show only when the file is closed.
    if (hacia.cerrar() != 0)
        return errno;
    return std::nullopt;
}

/// Copies the file @p origen byte for byte to @p destino, and its write-ahead log, when there is
/// one, to @p destinoDelLog (copiarBytes). A failure is told as failDelSistema tells it, with
/// @p contexto before the system's text.
void copiarConLog(const QString& origen, const QString& destino, const QString& destinoDelLog, const QString& contexto)
{
    for (const auto& [sufijo, hacia] : {std::pair{u""_s, destino}, std::pair{u"-wal"_s, destinoDelLog}}) {
        if (!sufijo.isEmpty() && !QFileInfo::exists(origen + sufijo))
            continue;
        if (const std::optional<int> error = copiarBytes(origen + sufijo, hacia))
            failDelSistema(*error, contexto, hacia);
    }
}

/// Copies the backup @p origen, with the log that may lie beside it, to @p copia.
void copiarArchivo(const QString& origen, const QString& copia)
{
    borrarConCompanieros(copia);
    if (!QDir().mkpath(QFileInfo(copia).absolutePath()))
        fail(u"No se pudo crear la carpeta "_s + QDir::toNativeSeparators(QFileInfo(copia).absolutePath()));
    copiarConLog(origen, copia, copia + u"-wal"_s,
                 u"No se pudo copiar el archivo "_s + QDir::toNativeSeparators(origen) + u": "_s);
}

/// Checks the copy at @p con of a backup: sound, a shop's database, of this program's version or an
/// earlier one; then brings it to the current schema.
void prepararCopia(Conexion& con)
{
    QString version;
    try {
        if (problemas(con))
            fail(u"El archivo de respaldo está dañado"_s);
        QStringList missing;
        for (const QString& table : kRequiredTables) {
            if (!tableExists(con, table))
                missing << table;
        }
        if (!missing.isEmpty())
            fail(u"El archivo no es un respaldo de Brantel: le faltan las tablas "_s + missing.join(u", "_s));
        version = preparacion::versionGuardada(con);
    } catch (const SQLite::Exception& e) {
        if ((e.getErrorCode() & 0xff) == SQLITE_CORRUPT)
            fail(u"El archivo de respaldo está dañado"_s);
        if (const std::optional<QString> condicion = condicionDelDisco(e))
            fail(*condicion);
        fail(u"El archivo no es una base de datos válida: "_s + message(e));
    }
    if (version::compare(version, version::actual()) > 0)
        fail(u"El respaldo es de la versión %1, más nueva que este programa (%2). Actualizá el programa antes de "
             u"restaurarlo."_s.arg(version, version::actual()));
    try {
        preparacion::migrar(con);
        preparacion::crearEsquema(con);
        // One self-contained file: its log is folded in and removed.
        con.base().exec("PRAGMA journal_mode=DELETE");
    } catch (const SQLite::Exception& e) {
        if (const std::optional<QString> condicion = condicionDelDisco(e))
            fail(*condicion);
        fail(u"No se pudo actualizar el respaldo a esta versión del programa: "_s + message(e));
    }
}

/// Keeps the live database @p live as the safety copy @p safety, one file without a log beside it,
/// and returns its path. The file and its write-ahead log are copied byte for byte, several times
/// faster than page by page, while the caller keeps every writer, and with them every change to
/// either file, away (the restore's write lock, or damage that lets SQLite write nothing); the copy
/// then folds its log in. A database too damaged for SQLite to open or to fold is kept byte for byte
/// all the same, its log beside it under a name SQLite never reads.
QString guardarCopiaDeSeguridad(const QString& live, const QString& safety)
{
    const EnCurso enCurso(sCopiasEnCurso);
    const QString partial = safety + u".parcial"_s;
    const QString logParcial = partial + u"-wal"_s;
    const QString noSeGuardo = u"No se pudo guardar una copia de la base de datos actual: "_s;
    borrarConCompanieros(partial);
    try {
        copiarConLog(live, partial, logParcial, noSeGuardo);
        bool plegada = true;
        try {
            Conexion copia(partial, Conexion::Apertura::Existente);
            copia.base().exec("PRAGMA journal_mode=DELETE");
        } catch (const ArchivoDanado&) {
            plegada = false;
        } catch (const SQLite::Exception& e) {
            // Only damage is kept unfolded: a disk that cannot hold the folded copy ends the restore.
            if (!danada(e)) {
                if (const std::optional<QString> condicion = condicionDelDisco(e))
                    fail(*condicion);
                throw;
            }
            plegada = false;
        }
        // On the disk before the live data is replaced: a power cut afterwards keeps it whole.
        try {
            korvent::archivos::asentar(partial.toStdString());
        } catch (const korvent::OSError& e) {
            failDelSistema(e.errnum(), noSeGuardo, partial);
        }
        std::error_code error;
        if (!plegada) {
            QFile::remove(partial + u"-shm"_s);
            if (QFileInfo::exists(logParcial))
                std::filesystem::rename(logParcial.toStdString(), (safety + u".wal"_s).toStdString(), error);
        }
        if (!error)
            std::filesystem::rename(partial.toStdString(), safety.toStdString(), error);
        if (error)
            failDelSistema(error.value(), noSeGuardo, safety);
    } catch (...) {
        borrarConCompanieros(partial);
        throw;
    }
    return safety;
}

/// Carries the live database's electronic invoices, read from @p viva (the live file or its safety
/// copy), into the copy of a backup at @p copia (see restauracion::conservarFacturas); returns how
/// many it lacked.
int conservarFacturas(Conexion& copia, const QString& viva)
{
    try {
        return restauracion::conservarFacturas(copia, viva);
    } catch (const restauracion::VentasAjenas&) {
        throw; // says itself why the backup is refused
    } catch (const std::exception& e) {
        if (const std::optional<QString> condicion = condicionDelDisco(e))
            fail(*condicion);
        fail(u"No se pudieron conservar las facturas electrónicas de la base de datos actual: "_s + message(e));
    }
}

/// The path of a new file of the backup folder: @p prefijo with the local date and time, so none
/// replaces an earlier one ("_2", "_3"… in the rare case of two within one second).
QString rutaNueva(const QString& prefijo)
{
    const QDir folder(backupFolder());
    const QString base = prefijo + QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HHmmss"_s);
    QString path = folder.filePath(base + u".db"_s);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(base + u"_"_s + QString::number(n) + u".db"_s);
    return path;
}

/// The path of a new backup: "db_backup_" with the local date and time.
QString newBackupPath()
{
    return rutaNueva(u"db_backup_"_s);
}

/// Replaces the live database @p live with the pages of the prepared copy of a backup at @p copia,
/// keeping the live data first (when there is any) as a new safety copy in the backup folder and
/// carrying its electronic invoices into the copy. From the safety copy to the end, one write lock
/// on the live file keeps every other connection's write waiting (a wait in vain fails, told as a
/// restore running): no write lands in data that is then replaced, so none is in neither the safety
/// copy nor the restored data. The pages go in through SQLite in one transaction, through a
/// connection of its own: every other connection reads the restored data at its next statement, and
/// none can write the old data back.
void reemplazarViva(const QString& live, const QString& copia, const QString& origen)
{
    const bool conDatos = QFileInfo(live).isFile() && QFileInfo(live).size() > 0;
    std::optional<QString> seguridad;
    const auto guardar = [&] {
        if (conDatos && !seguridad)
            seguridad = guardarCopiaDeSeguridad(live, rutaNueva(u"db_antes_de_restaurar_"_s));
    };
    // Written just before the first write into the live file, and gone once the copy is done.
    std::optional<MarcaDeRestauracion> marca;
    const auto marcar = [&] {
        if (!marca)
            marca.emplace(live, origen);
    };
    Conexion from(copia, Conexion::Apertura::SoloLectura);
    for (int intento = 0;; ++intento) {
        try {
            Conexion to(live, Conexion::Apertura::Crear);
            // Out of write-ahead-log mode the copy may take the backup's page size, and no log of the
            // old data stays beside the file; verificar() turns the log on again. While other
            // connections are open the file stays in log mode, and the copy needs the backup's page
            // size to be the file's. A log that stays is folded in first, as far as no reader holds
            // it: what a restore or an import just wrote is not copied twice, in the file and in the
            // log, into the safety copy.
            to.base().tryExec("PRAGMA journal_mode=DELETE");
            sqlite3_wal_checkpoint_v2(to.base().getHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            // A step of no pages takes the write lock, which the copy keeps to its last step.
            SQLite::Backup paginas(to.base(), from.base());
            if (paginas.executeStep(0) != SQLITE_OK)
                fail(kEnUso);
            const Restaurando restaurando;
            guardar();
            if (seguridad) {
                // Read from the safety copy, which holds what the live file holds under the lock.
                Conexion preparada(copia, Conexion::Apertura::Existente);
                conservarFacturas(preparada, *seguridad);
            }
            marcar();
            if (paginas.executeStep() != SQLITE_DONE)
                fail(kEnUso);
            // While other connections keep the file in log mode, every page went into the log, and
            // SQLite folds a log in only after a statement's commit: it is folded in now, as far as
            // no reader holds it, so that the shop's next write does not wait for it.
            sqlite3_wal_checkpoint_v2(to.base().getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (marca)
                marca->terminada();
            return;
        } catch (const SQLite::Exception& e) {
            if (intento > 0 || !danada(e))
                throw;
        } catch (const ArchivoDanado&) {
            if (intento > 0)
                throw;
        }
        // A live file that is no database at all takes no lock and no pages (nor can SQLite write
        // anything through it): it is kept byte for byte, emptied and given them.
        guardar();
        marcar();
        if (!QFile::resize(live, 0))
            fail(u"No se pudo vaciar la base de datos dañada"_s);
    }
}

} // namespace

void Database::realizar_backup(QWidget* mainwindow)
{
    const QString title = u"Realizar respaldo"_s;
    try {
        borrarRestos();
        const QString target = newBackupPath();
        const QString live = ruta_archivo();
        if (!QFileInfo(live).isFile())
            fail(u"No existe la base de datos "_s + live);
        cerrar_conexion(); // the copy reads through a connection of its own; the next operation reopens
        // Off the window's thread: on a large shop the copy and its check take seconds.
        trabajo::enSegundoPlano(mainwindow, title, u"Copiando y revisando la base de datos…"_s, [&live, &target] {
            copyDatabase(live, target, true);
            keepFileTimes(live, target);
        });
        prompts::information(mainwindow, title, u"Respaldo de la base de datos realizado exitosamente."_s);
    } catch (const BaseDanada& e) {
        // Told to the shopkeeper here, and to the program's observer, which offers a backup.
        averias::avisar({averias::Tipo::Danada, averias::mensaje(averias::Tipo::Danada),
                         u"Respaldo rechazado, la copia de "_s + ruta_archivo() + u" está dañada: "_s + message(e)});
        prompts::critical(
            mainwindow, title,
            u"La base de datos está dañada: no se reemplazó el respaldo anterior. Restaurá un respaldo."_s);
    } catch (const std::exception& e) {
        prompts::critical(mainwindow, title, u"Error al realizar el respaldo: "_s + fallo(e));
    }
}

Restauracion::Restauracion(QString origen, QString copia) : mOrigen(std::move(origen)), mCopia(std::move(copia))
{
    ++sRestauracionesPreparadas;
}

Restauracion::~Restauracion()
{
    borrarConCompanieros(mCopia);
    --sRestauracionesPreparadas;
}

QDateTime Restauracion::fecha() const
{
    return QFileInfo(mOrigen).lastModified();
}

QString Restauracion::avisoConservadas() const
{
    if (mConservadas <= 0)
        return {};
    if (mConservadas == 1)
        return u"Se conserva 1 factura electrónica emitida después del respaldo."_s;
    return u"Se conservan %1 facturas electrónicas emitidas después del respaldo."_s.arg(mConservadas);
}

namespace {

/// What @p sql (a check that answers "ok" when all is well) finds wrong with the live database.
std::optional<QString> revisar(const QString& sql)
{
    try {
        Conexion con(Database::ruta_archivo(), Conexion::Apertura::SoloLectura);
        return problemas(con, sql);
    } catch (const SQLite::Exception& e) {
        if (danada(e))
            return message(e);
        throw DatabaseError(message(e).toStdString());
    }
}

} // namespace

std::optional<QString> Database::comprobar_integridad()
{
    return revisar(u"PRAGMA quick_check(5)"_s);
}

std::optional<QString> Database::comprobar_apertura()
{
    return revisar(u"SELECT CASE WHEN COUNT(*) >= 0 THEN 'ok' END FROM sqlite_master"_s);
}

void Database::borrar_restos()
{
    borrarRestos();
}

std::optional<QString> Database::restauracion_interrumpida()
{
    QFile marca(marcaDeRestauracion());
    if (!marca.exists())
        return std::nullopt;
    QString origen;
    if (marca.open(QIODevice::ReadOnly))
        for (const QByteArray& linea : marca.read(64 * 1024).split('\n'))
            if (linea.startsWith("origen="))
                origen = QString::fromUtf8(linea.mid(7));
    return origen;
}

bool Database::restauracion_a_medias()
{
    return QFileInfo(ruta_archivo() + u"-journal"_s).size() > 0;
}

void Database::olvidar_restauracion_interrumpida()
{
    QFile::remove(marcaDeRestauracion());
}

QList<Respaldo> Database::respaldos()
{
    QList<Respaldo> lista;
    const QDir carpeta(QDir::current().filePath(kBackupFolder));
    for (const QFileInfo& info : carpeta.entryInfoList({u"db_backup_*.db"_s}, QDir::Files))
        if (esRespaldo(info))
            lista.append({info.absoluteFilePath(), info.lastModified()});
    std::sort(lista.begin(), lista.end(), [](const Respaldo& a, const Respaldo& b) {
        return a.fecha != b.fecha ? a.fecha > b.fecha : a.ruta > b.ruta;
    });
    return lista;
}

std::unique_ptr<Restauracion> Database::preparar_restauracion(const QString& ruta)
{
    try {
        borrarRestos();
        if (!QFileInfo(ruta).isFile())
            fail(u"El archivo elegido no existe"_s);
        const QString canonicalLive = QFileInfo(ruta_archivo()).canonicalFilePath();
        if (!canonicalLive.isEmpty() && QFileInfo(ruta).canonicalFilePath() == canonicalLive)
            fail(u"El archivo elegido es la base de datos en uso"_s);
        const QString copia = copiaDeRestauracion();
        auto preparada = std::unique_ptr<Restauracion>(new Restauracion(QFileInfo(ruta).absoluteFilePath(), copia));
        copiarArchivo(ruta, copia);
        std::unique_ptr<Conexion> con;
        try {
            con = std::make_unique<Conexion>(copia, Conexion::Apertura::Existente);
        } catch (const DatabaseError& e) {
            fail(u"El archivo no es una base de datos válida: "_s + message(e));
        }
        prepararCopia(*con);
        // A live file that a restore cut short is read only after SQLite's rollback of its journal,
        // a write that waits for the shopkeeper's answer: restaurar carries its invoices then.
        preparada->mConservadas = restauracion_interrumpida() ? 0 : conservarFacturas(*con, ruta_archivo());
        return preparada;
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError(e.what());
    }
}

void Database::restaurar(const Restauracion& preparada)
{
    try {
        const QString live = ruta_archivo();
        // What a restore cut short wrote goes first: the safety copy keeps the data held before it.
        if (restauracion_interrumpida())
            deshacerCopiaInterrumpida(live);
        // This object's own connection goes first, so that when no other holds the file the copy
        // can leave write-ahead-log mode and take the backup's page size. It is not what keeps the
        // old data from coming back: the pages are copied into the same file through SQLite, so
        // every connection still open reads, and writes on, the restored data.
        cerrar_conexion();
        // An invoice issued since the copy was prepared is kept too.
        reemplazarViva(live, preparada.mCopia, preparada.mOrigen);
        verificar();
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError(fallo(e).toStdString());
    }
}

bool Database::restaurar_backup()
{
    const QString title = u"Restaurar respaldo"_s;
    try {
        const QString chosen = prompts::current().openNewestFirst(mMainwindow, u"Seleccionar archivo de respaldo"_s,
                                                                  kBackupFolder, u"Archivos de respaldo (*.db)"_s);
        // A cancelled choice is the user's answer: nothing to tell.
        if (chosen.isEmpty())
            return false;
        // Both steps run off the window's thread, each on a Database of its own.
        std::unique_ptr<Restauracion> preparada;
        trabajo::enSegundoPlano(mMainwindow, title, u"Revisando el respaldo…"_s, [this, &chosen, &preparada] {
            preparada = Database(mMainwindow).preparar_restauracion(chosen);
        });
        const QString pregunta =
            u"¿Restaurar el respaldo %1, con los datos del %2?\n\nLa base de datos actual se reemplaza por la del "
            u"respaldo; antes se guarda una copia de ella en la carpeta data/backup."_s.arg(
                QFileInfo(chosen).fileName(), fechaDelRespaldo(preparada->fecha()))
            + (preparada->conservadas() > 0 ? u"\n\n"_s + preparada->avisoConservadas() : QString());
        if (prompts::current().choose(mMainwindow, prompts::Kind::Question, title, pregunta, {u"Sí"_s, u"No"_s}, 1, 1)
            != 0)
            return false;
        // This object's connection goes first; the next operation opens the restored file afresh.
        cerrar_conexion();
        trabajo::enSegundoPlano(mMainwindow, title, u"Restaurando la base de datos…"_s,
                                [this, &preparada] { Database(mMainwindow).restaurar(*preparada); });
        prompts::information(mMainwindow, title, u"Base de datos restaurada exitosamente."_s);
        return true;
    } catch (const std::exception& e) {
        prompts::critical(mMainwindow, title, u"Error al restaurar la base de datos: "_s + message(e));
    }
    return false;
}

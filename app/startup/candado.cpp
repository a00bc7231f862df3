#include "startup/candado.h"

#include "core/formato.h"
#include "platform/prompts.h"
#include "platform/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace candado {

namespace {

QString esteEquipo()
{
    const QString nombre = QSysInfo::machineHostName();
    return nombre.isEmpty() ? u"este equipo"_s : nombre;
}

QByteArray leerTodo(int fd)
{
    QByteArray texto;
    char bloque[512];
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return texto;
    for (ssize_t n; (n = ::read(fd, bloque, sizeof bloque)) > 0 && texto.size() < 4096;)
        texto.append(bloque, n);
    return texto;
}

/// Writes this copy's description over the file's text; a failure leaves the lock held all the same.
void escribirDueno(int fd)
{
    const QByteArray texto =
        (u"equipo="_s + esteEquipo() + u"\nproceso="_s + QString::number(QCoreApplication::applicationPid())
         + u"\ndesde="_s + QDateTime::currentDateTime().toString(Qt::ISODate) + u"\n"_s)
            .toUtf8();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, texto.constData(), static_cast<size_t>(texto.size()), 0) < 0)
        return;
    // Kept on disk: after a power cut the next start still knows which computer had the folder.
    ::fdatasync(fd);
}

void avisarAbierto()
{
    prompts::warning(nullptr, u"¡Atención!"_s,
                     u"Brantel ya está abierto en esta carpeta (%1).\n\nUsá la ventana que ya está abierta; si no "
                     u"la ves, buscala en la barra de tareas."_s.arg(QDir::toNativeSeparators(QDir::currentPath())));
}

/// Whether the copy @p dueno, on this computer, still runs (for file systems without locks).
bool vive(const Dueno& dueno)
{
    return dueno.proceso > 0 && dueno.proceso != QCoreApplication::applicationPid()
           && (::kill(static_cast<pid_t>(dueno.proceso), 0) == 0 || errno == EPERM);
}

/// What is at the lock file's path instead of a file of its own.
enum class Otro { Enlace, Carpeta, Especial };

/// Why nothing is written at @p ruta, and what to do.
QString noEsElArchivo(const QString& ruta, Otro otro)
{
    const QString nativa = QDir::toNativeSeparators(ruta);
    const QString que = otro == Otro::Enlace    ? u"es un enlace a otro archivo"_s
                        : otro == Otro::Carpeta ? u"es una carpeta"_s
                                                : u"no es un archivo común"_s;
    const QString hacer =
        otro == Otro::Enlace
            ? u"borrá el enlace %1 (no el archivo al que apunta) y volvé a abrir Brantel."_s.arg(nativa)
            : u"sacá %1 de la carpeta de Brantel (movelo a otro lugar) y volvé a abrir Brantel."_s.arg(nativa);
    return u"Brantel no se puede abrir: %1 tendría que ser su archivo de bloqueo, que evita que dos copias "
           u"trabajen a la vez sobre los mismos datos, pero %2. Brantel no escribe en él, para no dañar lo que "
           u"haya ahí.\n\nQué hacer: %3"_s.arg(nativa, que, hacer);
}

/// Why the lock file at @p ruta could not be opened (@p error, an errno value), and what to do.
QString noSeAbre(const QString& ruta, int error)
{
    const QString motivo = error == EACCES || error == EPERM ? u"no hay permiso para abrirlo"_s
                           : error == ENOSPC                 ? u"no hay espacio en el disco"_s
                                                             : u"el sistema dio el error %1"_s.arg(error);
    return u"Brantel no se puede abrir: no pudo abrir su archivo de bloqueo %1 (%2). Ese archivo evita que dos "
           u"copias de Brantel trabajen a la vez sobre los mismos datos, y sin él Brantel no se abre.\n\nQué "
           u"hacer: si otro usuario de este equipo tiene Brantel abierto, cerralo; después pedí a quien administra "
           u"el equipo que te dé permiso de lectura y escritura sobre ese archivo, o que lo borre, y volvé a abrir "
           u"Brantel."_s.arg(QDir::toNativeSeparators(ruta), motivo);
}

/// The lock file opened, or why it is not used.
struct Apertura
{
    int fd = -1; ///< -1 without a refusal: a disk mounted read-only
    std::optional<QString> rechazo;
};

/// Opens the lock file @p ruta (made when missing) only when it is a file of its own.
Apertura abrir(const QString& ruta)
{
    const QByteArray archivo = QFile::encodeName(ruta);
    // Never through a link (one planted there would have the database written over), and never
    // waiting on a pipe planted there.
    constexpr int kSinEnlaces = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(archivo.constData(), O_RDWR | O_CREAT | kSinEnlaces, 0644);
    int error = errno;
    if (fd < 0) {
        fd = ::open(archivo.constData(), O_RDONLY | kSinEnlaces); // a file that cannot be written still locks
        if (fd < 0 && errno != ENOENT)
            error = errno;
    }
    if (fd < 0) {
        struct stat enLaRuta = {};
        const bool existe = ::lstat(archivo.constData(), &enLaRuta) == 0;
        if (existe && S_ISLNK(enLaRuta.st_mode))
            return {-1, noEsElArchivo(ruta, Otro::Enlace)};
        // A disk mounted read-only: no copy can change anything there, and the start goes on to say
        // what is wrong with the folder.
        if (!existe && error == EROFS)
            return {};
        return {-1, noSeAbre(ruta, error)};
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        // Nothing is written to what is not the lock file's own: a folder, a device, or another
        // name of a file (a hard link to the database).
        ::close(fd);
        return {-1, noEsElArchivo(ruta, S_ISDIR(info.st_mode)   ? Otro::Carpeta
                                        : S_ISREG(info.st_mode) ? Otro::Enlace
                                                                : Otro::Especial)};
    }
    return {fd, std::nullopt};
}

/// The start ends: the program does not run without its lock.
std::unique_ptr<Candado> negarse(const QString& texto)
{
    prompts::critical(nullptr, u"¡Atención!"_s, texto);
    return nullptr;
}

} // namespace

std::optional<Dueno> leer(const QByteArray& texto)
{
    Dueno dueno;
    for (const QByteArray& linea : texto.split('\n')) {
        const qsizetype igual = linea.indexOf('=');
        if (igual <= 0)
            continue;
        const QByteArray clave = linea.left(igual);
        const QString valor = QString::fromUtf8(linea.mid(igual + 1)).trimmed();
        if (clave == "equipo")
            dueno.equipo = valor;
        else if (clave == "proceso")
            dueno.proceso = valor.toLongLong();
        else if (clave == "desde")
            dueno.desde = QDateTime::fromString(valor, Qt::ISODate);
    }
    if (dueno.equipo.isEmpty())
        return std::nullopt;
    return dueno;
}

Candado::~Candado()
{
    if (mDescriptor < 0)
        return;
    // The file stays (removing it would let a copy that opened it meanwhile lock a file nobody else
    // sees); emptied, it says nobody holds the folder.
    if (::ftruncate(mDescriptor, 0) == 0)
        ::fdatasync(mDescriptor);
    ::close(mDescriptor); // releases the lock
}

std::unique_ptr<Candado> tomar()
{
    const Apertura apertura = abrir(executable_dir_path(QString::fromUtf16(kArchivo)));
    if (apertura.rechazo)
        return negarse(*apertura.rechazo);
    const int fd = apertura.fd;
    if (fd < 0)
        return std::make_unique<Candado>(-1);
    const bool bloqueado = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!bloqueado && errno == EWOULDBLOCK) {
        // A running copy on this computer holds it.
        ::close(fd);
        avisarAbierto();
        return nullptr;
    }
    const std::optional<Dueno> dueno = leer(leerTodo(fd));
    if (dueno && dueno->equipo == esteEquipo() && !bloqueado && vive(*dueno)) {
        // A file system without locks: the process named in the file tells instead.
        ::close(fd);
        avisarAbierto();
        return nullptr;
    }
    if (dueno && dueno->equipo != esteEquipo()) {
        const QString desde = dueno->desde.isValid() ? formato::fechaHora(dueno->desde) : u"hace un tiempo"_s;
        const int respuesta = prompts::current().choose(
            nullptr, prompts::Kind::Question, u"¡Atención!"_s,
            u"Brantel figura abierto en %1 desde %2. ¿Abrirlo igual?\n\nSi Brantel sigue abierto en ese equipo, "
            u"cerralo antes: dos copias abiertas sobre los mismos datos no ven los cambios de la otra."_s.arg(
                dueno->equipo, desde),
            {u"Sí"_s, u"No"_s}, 1, 1);
        if (respuesta != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    escribirDueno(fd);
    return std::make_unique<Candado>(fd);
}

} // namespace candado

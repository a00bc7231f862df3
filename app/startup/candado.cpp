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
    const QByteArray ruta = QFile::encodeName(executable_dir_path(QString::fromUtf16(kArchivo)));
    int fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC); // a folder that cannot be written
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

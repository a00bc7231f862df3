#include "korvent/utils/archivos.h"

#include "korvent/utils/descriptor.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvent::archivos {

namespace {

[[noreturn]] void fallaSistema(int errnum, const std::string& ruta)
{
    throw errorDeArchivo(errnum, "'" + ruta + "'");
}

using Fd = Descriptor;

std::string sufijoAleatorio()
{
    static thread_local std::mt19937_64 azar{std::random_device{}()};
    static constexpr char letras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 10; ++i)
        s += letras[azar() % (sizeof letras - 1)];
    return s;
}

// A new file next to @p destino, opened for writing only by this process (O_EXCL).
int crearTemporal(const std::filesystem::path& destino, unsigned modo, std::filesystem::path& temporal)
{
    for (int intento = 0; intento < 100; ++intento) {
        temporal = destino;
        temporal += "." + sufijoAleatorio() + ".tmp";
        const int fd =
            ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(modo));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void escribirTodo(int fd, const std::string& datos, const std::string& ruta)
{
    std::size_t hecho = 0;
    while (hecho < datos.size()) {
        const auto n = ::write(fd, datos.data() + hecho, datos.size() - hecho);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fallaSistema(errno, ruta);
        }
        hecho += static_cast<std::size_t>(n);
    }
}

/// How the name given as an output is written.
struct Destino
{
    /// A new file renamed over the name (nothing there, a regular file, or a link, which is
    /// replaced), or the very file that stands there, written in place.
    bool enSuLugar = false;
    /// For a name of one of this process's open descriptors ("/dev/stdout"), that descriptor.
    int descriptor = -1;
    /// Otherwise, in place, the device or pipe found there: what is opened must be that file.
    dev_t dispositivo = 0;
    ino_t nodo = 0;
};

/// Whether @p ruta stands in the folders where the system names its devices and this process's
/// descriptors. Only the links there are the system's own; any other link may have been planted.
bool delSistema(const std::filesystem::path& ruta)
{
    std::error_code ec;
    const std::string absoluta = std::filesystem::absolute(ruta, ec).lexically_normal().string();
    return !ec && (absoluta.starts_with("/dev/") || absoluta.starts_with("/proc/"));
}

/// The descriptor @p ruta names when it is one of the names the system gives this process's open
/// descriptors: "/dev/fd/<n>", "/proc/self/fd/<n>", "/proc/<this pid>/fd/<n>".
std::optional<int> numeroDeDescriptor(const std::filesystem::path& ruta)
{
    std::error_code ec;
    const std::filesystem::path absoluta = std::filesystem::absolute(ruta, ec).lexically_normal();
    const std::string carpeta = absoluta.parent_path().string();
    const std::string nombre = absoluta.filename().string();
    const bool deDescriptores =
        carpeta == "/dev/fd" || carpeta == "/proc/self/fd" || carpeta == "/proc/" + std::to_string(::getpid()) + "/fd";
    if (ec || !deDescriptores || nombre.empty() || nombre.size() > 9
        || !std::all_of(nombre.begin(), nombre.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(nombre);
}

/// The open descriptor that @p destino stands for ("/dev/stdout" is the system's link to
/// "/proc/self/fd/1"), following the system's links only: writing there means writing to that
/// descriptor, whatever it leads to (a terminal, a pipe, a file the shell opened).
std::optional<int> descriptorNombrado(std::filesystem::path destino)
{
    for (int enlaces = 0; enlaces < 40; ++enlaces) {
        if (const auto n = numeroDeDescriptor(destino))
            return n;
        std::error_code ec;
        if (!delSistema(destino) || !std::filesystem::is_symlink(std::filesystem::symlink_status(destino, ec)))
            return std::nullopt;
        const std::filesystem::path destinoDelEnlace = std::filesystem::read_symlink(destino, ec);
        if (ec)
            return std::nullopt;
        destino = destinoDelEnlace.is_absolute() ? destinoDelEnlace : destino.parent_path() / destinoDelEnlace;
    }
    return std::nullopt;
}

/// What stands at @p destino decides how it is written. Nothing there, a regular file, or a link
/// (which may have been planted to have the output written through it): a new file takes the name.
/// A character device, a pipe, or a descriptor's name ("/dev/stdout"), there or behind one of the
/// system's own links: written in place, since a file renamed over it would stand where the reader
/// waits, and the reader would get nothing. A folder, a block device or a socket is no output.
/// @throw OSError for a folder and the other kinds that are no output.
Destino destinoDe(const std::filesystem::path& destino, const std::string& ruta)
{
    struct stat st
    {};
    if (::lstat(destino.c_str(), &st) != 0)
        return {}; // nothing there: made new, or the making tells why not
    if (S_ISLNK(st.st_mode)) {
        if (!delSistema(destino))
            return {}; // replaced, never written through
        if (const auto descriptor = descriptorNombrado(destino))
            return {.enSuLugar = true, .descriptor = *descriptor};
        if (::stat(destino.c_str(), &st) != 0)
            return {};
    }
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return {.enSuLugar = true, .dispositivo = st.st_dev, .nodo = st.st_ino};
    if (S_ISDIR(st.st_mode))
        throw OSError(EISDIR, "No se puede escribir '" + ruta + "': es una carpeta; indicá el nombre de un archivo");
    throw OSError(EINVAL,
                  "No se puede escribir '" + ruta + "': no es un archivo, una tubería ni un dispositivo de caracteres");
}

/// The descriptor, device or pipe that @p como found at @p destino, opened for writing as it is:
/// never created, truncated or replaced. A pipe waits here for its reader.
Fd abrirEnSuLugar(const std::filesystem::path& destino, const Destino& como, const std::string& ruta)
{
    if (como.descriptor >= 0) {
        Fd fd(::fcntl(como.descriptor, F_DUPFD_CLOEXEC, 0));
        if (fd.get() < 0)
            fallaSistema(errno, ruta);
        return fd;
    }
    Fd fd(::open(destino.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        fallaSistema(errno, ruta);
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0)
        fallaSistema(errno, ruta);
    // Something else put at the name since it was looked at is not written through.
    if (st.st_dev != como.dispositivo || st.st_ino != como.nodo)
        throw OSError(EAGAIN, "No se puede escribir '" + ruta + "': cambió mientras se abría; probá de nuevo");
    return fd;
}

/// Writes @p datos to the device, pipe or descriptor at @p destino, in place.
void escribirEnSuLugar(const std::filesystem::path& destino, const Destino& como, const std::string& datos,
                       const std::string& ruta)
{
    Fd fd = abrirEnSuLugar(destino, como, ruta);
    escribirTodo(fd.get(), datos, ruta);
    if (fd.cerrar() != 0)
        fallaSistema(errno, ruta);
}

// Makes the names in the folder of @p archivo durable: after a power cut the folder lists the new
// file, not the old one or none. File systems that cannot flush a folder (EINVAL) are left as they are.
void asentarCarpeta(const std::filesystem::path& archivo, const std::string& ruta)
{
    const std::filesystem::path carpeta = archivo.has_parent_path() ? archivo.parent_path() : ".";
    const Fd fd(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        fallaSistema(errno, ruta);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fallaSistema(errno, ruta);
}

} // namespace

OSError errorDeArchivo(int errnum, const std::string& que)
{
    return OSError(errnum, "[Errno " + std::to_string(errnum) + "] " + std::strerror(errnum) + ": " + que);
}

std::filesystem::path rutaUtf8(const std::string& ruta)
{
    return std::filesystem::path(std::u8string(ruta.begin(), ruta.end()));
}

std::string textoUtf8(const std::filesystem::path& ruta)
{
    const std::u8string u8 = ruta.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string leer(const std::string& ruta)
{
    const Fd fd(::open(rutaUtf8(ruta).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fallaSistema(errno, ruta);
    std::string datos;
    char buf[65536];
    for (;;) {
        const auto n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fallaSistema(errno, ruta);
        }
        if (n == 0)
            return datos;
        datos.append(buf, static_cast<std::size_t>(n));
    }
}

void escribir(const std::string& ruta, const std::string& datos, Escritura como)
{
    const auto destino = rutaUtf8(ruta);
    if (const Destino d = destinoDe(destino, ruta); d.enSuLugar)
        return escribirEnSuLugar(destino, d, datos, ruta);
    std::filesystem::path temporal;
    Fd fd(crearTemporal(destino, como.modo, temporal));
    if (fd.get() < 0)
        fallaSistema(errno, ruta);
    try {
        escribirTodo(fd.get(), datos, ruta);
        if (::fsync(fd.get()) != 0 || fd.cerrar() != 0)
            fallaSistema(errno, ruta);
        auto respaldo = destino;
        respaldo += ".bak";
        const bool respaldar = como.respaldo && ::access(destino.c_str(), F_OK) == 0;
        if (respaldar && ::rename(destino.c_str(), respaldo.c_str()) != 0)
            fallaSistema(errno, ruta);
        if (::rename(temporal.c_str(), destino.c_str()) != 0) {
            const int e = errno;
            if (respaldar)
                ::rename(respaldo.c_str(), destino.c_str());
            fallaSistema(e, ruta);
        }
    } catch (...) {
        ::unlink(temporal.c_str());
        throw;
    }
    asentarCarpeta(destino, ruta);
}

std::string reservarTemporal(const std::string& ruta)
{
    std::filesystem::path temporal;
    const Fd fd(crearTemporal(rutaUtf8(ruta), 0666, temporal));
    if (fd.get() < 0)
        fallaSistema(errno, ruta);
    return textoUtf8(temporal);
}

void agregar(const std::string& ruta, const std::string& datos)
{
    // A device or a pipe is never read back: what is added is written to it.
    if (const Destino d = destinoDe(rutaUtf8(ruta), ruta); d.enSuLugar)
        return escribirEnSuLugar(rutaUtf8(ruta), d, datos, ruta);
    std::string todo;
    unsigned modo = 0666;
    {
        // A link at the name is no file of ours: it is replaced, as escribir() replaces one.
        const Fd fd(::open(rutaUtf8(ruta).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 && errno != ENOENT && errno != ELOOP)
            fallaSistema(errno, ruta);
        if (fd.get() >= 0) {
            struct stat st
            {};
            if (::fstat(fd.get(), &st) != 0)
                fallaSistema(errno, ruta);
            modo = st.st_mode & 07777;
            char buf[65536];
            for (;;) {
                const auto n = ::read(fd.get(), buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    fallaSistema(errno, ruta);
                if (n == 0)
                    break;
                todo.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    todo += datos;
    escribir(ruta, todo, {.modo = modo});
}

void colocar(const std::string& temporal, const std::string& ruta)
{
    const auto destino = rutaUtf8(ruta);
    const Destino d = destinoDe(destino, ruta);
    if (!d.enSuLugar) {
        if (::rename(rutaUtf8(temporal).c_str(), destino.c_str()) != 0)
            fallaSistema(errno, ruta);
        return;
    }
    Fd salida = abrirEnSuLugar(destino, d, ruta);
    const Fd entrada(::open(rutaUtf8(temporal).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (entrada.get() < 0)
        fallaSistema(errno, temporal);
    std::string bloque(65536, '\0');
    for (;;) {
        const auto n = ::read(entrada.get(), bloque.data(), bloque.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fallaSistema(errno, temporal);
        if (n == 0)
            break;
        escribirTodo(salida.get(), bloque.substr(0, static_cast<std::size_t>(n)), ruta);
    }
    if (salida.cerrar() != 0)
        fallaSistema(errno, ruta);
    ::unlink(rutaUtf8(temporal).c_str());
}

void asentar(const std::string& ruta)
{
    const Fd fd(::open(rutaUtf8(ruta).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        fallaSistema(errno, ruta);
}

Salida::Salida(const std::string& ruta, unsigned modo) : mRuta(ruta)
{
    const auto destino = rutaUtf8(ruta);
    if (const Destino d = destinoDe(destino, ruta); d.enSuLugar) {
        mFd = abrirEnSuLugar(destino, d, ruta);
        mEnSuLugar = true;
        return;
    }
    std::filesystem::path temporal;
    Fd fd(crearTemporal(destino, modo, temporal));
    if (fd.get() < 0)
        fallaSistema(errno, ruta);
    if (::fsync(fd.get()) != 0 || ::rename(temporal.c_str(), destino.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporal.c_str());
        fallaSistema(e, ruta);
    }
    asentarCarpeta(destino, ruta);
    mFd = std::move(fd);
}

void Salida::escribir(const std::string& datos)
{
    escribirTodo(mFd.get(), datos, mRuta);
    if (!mEnSuLugar && ::fsync(mFd.get()) != 0)
        fallaSistema(errno, mRuta);
}

} // namespace korvent::archivos

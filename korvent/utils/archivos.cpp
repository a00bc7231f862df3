#include "korvent/utils/archivos.h"

#include "korvent/utils/descriptor.h"
#include "korvent/utils/errores.h"

#include <cerrno>
#include <cstring>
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

void asentar(const std::string& ruta)
{
    const Fd fd(::open(rutaUtf8(ruta).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        fallaSistema(errno, ruta);
}

Salida::Salida(const std::string& ruta, unsigned modo) : mRuta(ruta)
{
    const auto destino = rutaUtf8(ruta);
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
    if (::fsync(mFd.get()) != 0)
        fallaSistema(errno, mRuta);
}

} // namespace korvent::archivos

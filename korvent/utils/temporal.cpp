/*
 * Keeps short-lived files in one folder per user. carpeta() runs at the start of each crear() and
 * escribir() call, so the folder is made if missing and its type, owner and mode are checked
 * before a path inside it is opened. Failed system calls end in falla(), which turns the error
 * number into an OSError. Callers get back only a path; nothing here deletes the files.
 */
#include "korvent/utils/temporal.h"

#include "korvent/utils/descriptor.h"
#include "korvent/utils/errores.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvent::temporal {

namespace {

[[noreturn]] void falla(int errnum, const std::string& que)
{
    throw OSError(errnum, que + ": " + std::strerror(errnum));
}

std::string base()
{
    // An unset, empty or relative TMPDIR falls back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

} // namespace

std::string carpeta()
{
    const std::string ruta = (std::filesystem::path(base()) / ("korvent-" + std::to_string(::getuid()))).string();
    // EEXIST is the normal case after the first call; the checks below decide whether what exists
    // can be used.
    if (::mkdir(ruta.c_str(), 0700) != 0 && errno != EEXIST)
        falla(errno, "No se pudo crear la carpeta temporal " + ruta);
    struct stat st
    {};
    // lstat() does not follow links, so a link at this path fails the S_ISDIR test even when it
    // points to a folder.
    if (::lstat(ruta.c_str(), &st) != 0)
        falla(errno, "No se pudo revisar la carpeta temporal " + ruta);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        falla(EPERM, "La carpeta temporal " + ruta + " no es una carpeta propia");
    // Mask 077 picks the group and other bits: 0750 leaves 050 and is closed, 0700 leaves 0 and is
    // kept.
    if ((st.st_mode & 077) != 0 && ::chmod(ruta.c_str(), 0700) != 0)
        falla(errno, "No se pudo cerrar la carpeta temporal " + ruta);
    return ruta;
}

std::string crear(std::string_view prefijo, std::string_view sufijo)
{
    const std::string dir = carpeta();
    std::string ruta = dir + "/" + std::string(prefijo) + "XXXXXX" + std::string(sufijo);
    // mkostemps() replaces the six X in place, so ruta must be writable, and it needs the suffix
    // length to find them.
    const Descriptor fd(::mkostemps(ruta.data(), static_cast<int>(sufijo.size()), O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        falla(errno, "No se pudo crear un archivo temporal en " + dir);
    return ruta;
}

std::string escribir(std::string_view nombre, std::string_view contenido)
{
    const std::string ruta = carpeta() + "/" + std::string(nombre);
    const Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        falla(errno, "No se pudo escribir " + ruta);
    std::size_t escrito = 0;
    while (escrito < contenido.size()) {
        // write() may take only part of the data, so each round resumes at escrito; an interrupted
        // call is repeated.
        const auto n = ::write(fd.get(), contenido.data() + escrito, contenido.size() - escrito);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            falla(errno, "No se pudo escribir " + ruta);
        escrito += static_cast<std::size_t>(n);
    }
    return ruta;
}

} // namespace korvent::temporal

#pragma once

#include "korvent/utils/descriptor.h"
#include "korvent/utils/errores.h"

#include <filesystem>
#include <string>

/// Files read by UTF-8 path and files written whole: a reader never sees a half-written ticket, key,
/// request or record file.
namespace korvent::archivos {

/// The error of a failed file operation, as the package words it: "[Errno 2] No such file or
/// directory: <que>".
OSError errorDeArchivo(int errnum, const std::string& que);

/// The path of a UTF-8 file name ("ñ" works on every platform).
std::filesystem::path rutaUtf8(const std::string& ruta);
/// The UTF-8 text of a path.
std::string textoUtf8(const std::filesystem::path& ruta);

/// The whole content of a file. @throw OSError (with errno) when it cannot be opened or read.
std::string leer(const std::string& ruta);

/// How escribir() treats the file it replaces.
struct Escritura
{
    /// Permission bits of the new file (the process's umask applies, as to any new file).
    unsigned modo = 0600;
    /// Keep an existing file of that name as "<name>.bak" (replacing an older copy).
    bool respaldo = false;
};

/// @brief Writes @p datos to @p ruta as a new file: a temporary file with a random name in the same
/// folder, created exclusively (never through a link) with the given mode and no other access,
/// filled and flushed to disk, then renamed over @p ruta, and the folder flushed. A power cut leaves
/// the old file or the new one, never a partial one. A link at @p ruta is replaced, not written
/// through. On any failure the temporary file is removed and @p ruta is left as it was.
///
/// What is no file to replace is written in place, as it is: a character device ("/dev/null"), a
/// named pipe, or a name of the process's open descriptors ("/dev/stdout", "/dev/fd/3"), there or
/// behind one of the system's own links in /dev and /proc (never behind any other link).
/// @throw OSError (with errno) when the folder cannot hold the file or a write fails, and for a
///        folder, a block device or a socket at @p ruta (with a message that says so).
void escribir(const std::string& ruta, const std::string& datos, Escritura como = {});

/// @brief Creates a new empty file beside @p ruta ("<ruta>.<random>.tmp", mode 0666 less the umask)
/// that no other call can have taken, and returns its name: the caller fills it and renames it
/// over @p ruta, or removes it.
/// @throw OSError (with errno) when the folder cannot hold it.
std::string reservarTemporal(const std::string& ruta);

/// @brief Appends @p datos to @p ruta: what the file holds and @p datos are written as a new file
/// the way escribir() writes one, with the old file's permission bits (0666 less the umask when it
/// is missing). A link at @p ruta is neither read nor written through: it is replaced by a file
/// holding @p datos. A failure leaves the file as it was. A device or a pipe (as escribir() finds
/// one) is not read: @p datos are written to it.
/// @throw OSError (with errno) when the file cannot be read or the new one cannot be written.
void agregar(const std::string& ruta, const std::string& datos);

/// @brief Puts the finished file @p temporal (made by reservarTemporal(), filled and flushed) at
/// @p ruta: renamed over it; or, where escribir() would write in place, its bytes written there and
/// @p temporal removed. On failure @p temporal is left to the caller.
/// @throw OSError (with errno) when it cannot be put there.
void colocar(const std::string& temporal, const std::string& ruta);

/// @brief Flushes the file at @p ruta to disk, without following a link: for a file written by a
/// library through its own calls, before it is renamed into place.
/// @throw OSError (with errno) when it cannot be opened or flushed.
void asentar(const std::string& ruta);

/// @brief A file that is written a piece at a time and shows what it holds so far, as a batch that
/// may be cut short must. It is made the way escribir() makes a file (a new temporary file in the
/// same folder, never through a link, flushed and renamed over @p ruta) and then filled in place;
/// every piece is flushed to disk as it is written. A device or a pipe (as escribir() finds one) is
/// written in place, a piece at a time.
class Salida
{
public:
    /// Creates the file empty at @p ruta (mode @p modo less the umask), replacing what was there.
    /// @throw OSError (with errno) when the folder cannot hold it.
    explicit Salida(const std::string& ruta, unsigned modo = 0666);

    /// Appends @p datos and flushes them to disk. @throw OSError (with errno) when that fails.
    void escribir(const std::string& datos);

private:
    Descriptor mFd;
    std::string mRuta;
    bool mEnSuLugar = false; ///< a device or a pipe: nothing to flush to a disk
};

} // namespace korvent::archivos

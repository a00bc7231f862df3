#pragma once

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
/// @throw OSError (with errno) when the folder cannot hold the file or a write fails.
void escribir(const std::string& ruta, const std::string& datos, Escritura como = {});

/// @brief Creates a new empty file beside @p ruta ("<ruta>.<random>.tmp", mode 0666 less the umask)
/// that no other call can have taken, and returns its name: the caller fills it and renames it
/// over @p ruta, or removes it.
/// @throw OSError (with errno) when the folder cannot hold it.
std::string reservarTemporal(const std::string& ruta);

/// @brief Appends @p datos to @p ruta in one write, creating the file (mode 0666 less the umask)
/// when it is missing. A write that fails half-way is cut off again, so the file keeps what it had.
/// @throw OSError (with errno) when the file cannot be opened or the write fails.
void agregar(const std::string& ruta, const std::string& datos);

} // namespace korvent::archivos

#pragma once

#include <functional>
#include <string>
#include <vector>

/// Opening or printing a file with the desktop's program for it, without Qt and without a shell:
/// "xdg-open <file>" or "lp -- <file>", each found by absolute path and given its arguments as a list.
namespace korvent::abridor {

/// What runs the opener: the program's absolute path and its arguments; gives the exit status and
/// the program's error output. Tests put a recorder in its place.
struct Salida
{
    int estado = 0;
    std::string errores;
};
using Ejecutor = std::function<Salida(const std::string& programa, const std::vector<std::string>& argumentos)>;

/// Replaces the runner for the rest of the process (an empty one brings back the real one, which
/// runs the program through korvent::proceso and waits for it).
void set_ejecutor(Ejecutor ejecutor);

/// @brief The absolute path of @p nombre in the absolute folders of PATH (then /usr/local/bin,
/// /usr/bin, /bin); "" when no executable file of that name is there.
std::string buscar_programa(const std::string& nombre);

/// @brief Opens @p archivo with the program the desktop associates with it, or prints it when
/// @p imprimir is true. The path is made absolute first, so the opener never reads it as an option.
/// @throw OSError (ENOENT) when the file does not exist or the opener cannot be started;
/// RuntimeError with the opener's own message when it ends with a non-zero status (no program
/// for that kind of file, no printer).
void abrir(const std::string& archivo, bool imprimir = false);

} // namespace korvent::abridor

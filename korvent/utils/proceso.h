#pragma once

#include <string>
#include <vector>

/// Child processes of the invoicing package: a program named by absolute path, its arguments as a
/// list (no shell ever reads them), bytes for its standard input, and its whole output back.
namespace korvent::proceso {

/// What a finished child left.
struct Resultado
{
    /// The exit status; 128 + the signal number when a signal ended it.
    int estado = 0;
    std::string salida;
    std::string errores;
};

/// @brief Runs @p programa with @p argumentos, writes @p entrada to its standard input (then closes
/// it), reads its standard output and standard error to their end and waits for it to finish.
/// The child inherits the environment; the three streams are pipes, so nothing reaches the console.
/// @throw ValueError when @p programa is not an absolute path.
/// @throw OSError (with errno) when the program cannot be started or a pipe fails.
Resultado ejecutar(const std::string& programa, const std::vector<std::string>& argumentos,
                   const std::string& entrada = {});

} // namespace korvent::proceso

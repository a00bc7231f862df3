/*
 * Runs a shell command through popen, gathers what it prints, and turns a failed start or an
 * unsuccessful end into an exception.
 */
#include "testkit/comando.h"

#include "testkit/workdir.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <sys/wait.h>

namespace testkit {

std::string salidaDe(const std::string& comando)
{
    FILE* tubo = popen(comando.c_str(), "r");
    if (!tubo)
        throw std::runtime_error("no se pudo ejecutar: " + comando);
    std::string salida;
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, tubo))
        salida.append(buf, n);
    // pclose waits for the shell to end, so the status is known after the output was read to its
    // end.
    const int estado = pclose(tubo);
    if (estado == -1 || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("terminó con error: " + comando + "\n" + salida);
    return salida;
}

std::filesystem::path lectorDbf()
{
    return sourceDir() / "tests" / "testkit" / "lector_dbf.py";
}

} // namespace testkit

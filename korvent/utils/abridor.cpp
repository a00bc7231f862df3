/*
 * Hands a file to the desktop's opener or to the print command and turns a failed run into an
 * exception. abrir() checks the file, makes its path absolute, looks for the program with
 * buscar_programa() and starts it through the current runner. That runner is process-wide state
 * behind one mutex, which set_ejecutor() replaces.
 */
#include "korvent/utils/abridor.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/proceso.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>

#include <unistd.h>

namespace fs = std::filesystem;

namespace korvent::abridor {

namespace {

Salida ejecutarDeVerdad(const std::string& programa, const std::vector<std::string>& argumentos)
{
    const proceso::Resultado r = proceso::ejecutar(programa, argumentos);
    return Salida{r.estado, r.errores};
}

std::mutex& cerrojo()
{
    static std::mutex m;
    return m;
}

Ejecutor& ejecutorActual()
{
    static Ejecutor e = ejecutarDeVerdad;
    return e;
}

Ejecutor ejecutor()
{
    // The runner is returned as a copy, so the lock is released before it is called: a slow
    // program does not hold up set_ejecutor(), and a runner may call set_ejecutor() itself without
    // deadlock.
    const std::lock_guard bloqueo(cerrojo());
    return ejecutorActual();
}

std::vector<fs::path> carpetasDeBusqueda()
{
    std::vector<fs::path> carpetas;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream partes(path);
        std::string carpeta;
        while (std::getline(partes, carpeta, ':'))
            if (fs::path(carpeta).is_absolute()) // a relative entry would depend on the working folder
                carpetas.emplace_back(carpeta);
    }
    for (const char* fija : {"/usr/local/bin", "/usr/bin", "/bin"})
        carpetas.emplace_back(fija);
    return carpetas;
}

} // namespace

void set_ejecutor(Ejecutor nuevo)
{
    const std::lock_guard bloqueo(cerrojo());
    ejecutorActual() = nuevo ? std::move(nuevo) : Ejecutor(ejecutarDeVerdad);
}

std::string buscar_programa(const std::string& nombre)
{
    for (const fs::path& carpeta : carpetasDeBusqueda()) {
        const fs::path candidato = carpeta / nombre;
        std::error_code ec;
        // With the error_code, a folder that is missing or can't be read counts as "not here"
        // instead of throwing. The regular-file test is needed because folders can pass X_OK too.
        if (fs::is_regular_file(candidato, ec) && ::access(candidato.c_str(), X_OK) == 0)
            return candidato.string();
    }
    return {};
}

void abrir(const std::string& archivo, bool imprimir)
{
    std::error_code ec;
    if (archivo.empty() || !fs::exists(archivo, ec))
        throw OSError(ENOENT, "No existe el archivo: '" + archivo + "'");
    const std::string ruta = fs::absolute(archivo).lexically_normal().string();
    const std::string nombre = imprimir ? "lp" : "xdg-open";
    // Where the desktop lacks the opener, its usual place is tried, and starting it fails there.
    std::string programa = buscar_programa(nombre);
    if (programa.empty())
        programa = "/usr/bin/" + nombre;
    const std::vector<std::string> argumentos =
        imprimir ? std::vector<std::string>{"--", ruta} : std::vector<std::string>{ruta};
    const Salida salida = ejecutor()(programa, argumentos);
    if (salida.estado != 0) {
        std::string mensaje = "No se pudo " + std::string(imprimir ? "imprimir" : "abrir") + " '" + ruta + "' ("
                              + nombre + " terminó con estado " + std::to_string(salida.estado) + ")";
        // Trailing line ends are cut: "no printer\n" keeps 9 + 1 = 10 characters. If there is
        // nothing but line ends, npos + 1 wraps to 0 and the detail is empty.
        if (!salida.errores.empty())
            mensaje += ": " + salida.errores.substr(0, salida.errores.find_last_not_of("\r\n") + 1);
        throw RuntimeError(mensaje);
    }
}

} // namespace korvent::abridor

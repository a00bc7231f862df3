#pragma once

#include "korvent/utils/com.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/valor.h"

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// @brief The frame of the package's command-line drivers (korvent/cli/<module>.cpp, one
/// executable each): their command line, their run and their ending, their printing, and the COM
/// automation modes of the drivers that have one.
///
/// A driver's main() is one line:
///
///     int main(int argc, char** argv) { return korvent::driver::ejecutar(argc, argv, principal); }
///
/// where `int principal(const Opciones& o)` does the driver's work in its own order of tests and
/// returns the exit status (0 for a run that reached its end). principal() catches nothing: an
/// error that leaves it ends the run through ejecutar() (one line on the standard error, status 1).
///
/// Conventions every driver follows:
/// - An option is on when an argument equals its word exactly (case and dashes count), wherever it
///   stands; unknown words are ignored and no usage text is printed (Opciones::tiene()).
/// - An option with values takes the arguments right after its first occurrence, whatever they
///   are; a missing one ends the run before anything of that option is done (Opciones::valor()).
/// - A printed line is its items in their text form (impreso()) separated by one blank (imprimir()).
/// - Service addresses are module settings whose defaults are the tax authority's; an environment
///   value replaces one when set (desdeEntorno()), so tests point them at 127.0.0.1.
/// - Caches go to the per-user folder carpetaCache(), never the shared installation folder.
/// - Secrets never reach the console or a shared file in the clear (soap::ocultarCredenciales()).
namespace korvent::driver {

/// @brief An ending with an exit status of its own: ejecutar() writes the message as it stands on
/// the standard error and ends the run with estado(). Usage errors end with 1, a COM mode that the
/// platform lacks with 3.
class Salida : public Error
{
public:
    Salida(int estado, std::string mensaje, std::source_location where = std::source_location::current());
    [[nodiscard]] int estado() const noexcept { return mEstado; }

private:
    int mEstado;
};

/// A command line the driver cannot use ("falta el valor de --proxy"): status 1.
Salida errorDeUso(std::string mensaje, std::source_location where = std::source_location::current());

/// @brief The process's argument list as a driver reads it (first entry: the program's path).
class Opciones
{
public:
    explicit Opciones(std::vector<std::string> argumentos);

    /// True when an argument equals @p palabra exactly.
    [[nodiscard]] bool tiene(std::string_view palabra) const noexcept;
    /// @brief The @p n-th argument (from 1) after the first occurrence of @p opcion, as it stands
    /// (even when it is empty or looks like another option).
    /// @throw Salida (status 1) "falta el valor de <opcion>" when @p opcion is absent or the list
    /// ends before that argument.
    [[nodiscard]] std::string valor(std::string_view opcion, std::size_t n = 1) const;
    /// The option words: the arguments that begin with "--", in their order.
    [[nodiscard]] std::vector<std::string> opciones() const;
    /// The positional words: every other argument, in its order; position 0 is the program's path,
    /// and a value that follows an option is a positional word too.
    [[nodiscard]] std::vector<std::string> posicionales() const;
    /// Positional word @p i when there is one and it is not empty; no value otherwise.
    [[nodiscard]] std::optional<std::string> posicional(std::size_t i) const;
    [[nodiscard]] const std::vector<std::string>& argumentos() const noexcept { return mArgumentos; }

private:
    std::vector<std::string> mArgumentos;
};

/// @brief Runs a driver: sets the package's argument list (sys_argv(), read by "--trace" and the
/// like) from @p argv, then runs @p principal and returns its status. A Salida that leaves it
/// writes its message and returns its status; any other error writes its one-line description
/// ("RuntimeError: Imposible abrir tomsel.key") to the standard error and returns 1. The standard
/// output is flushed first, so what was printed stays ahead of the message.
int ejecutar(int argc, char** argv, const std::function<int(const Opciones&)>& principal);

/// The value of the environment variable @p variable when it is set and not empty, else @p porDefecto.
std::string desdeEntorno(const char* variable, const std::string& porDefecto);

/// The local time now as strftime() writes it with @p formato ("%Y%m%d%H%M%S"; at most 63 characters).
std::string ahoraComo(const char* formato);

/// @brief The drivers' per-user cache folder (access tickets, service descriptions):
/// "$XDG_CACHE_HOME/korvent", or "$HOME/.cache/korvent" without it; created with mode 0700 when missing.
/// @throw OSError when it cannot be created, or exists and is not a folder of the current user's
/// that only that user can enter.
std::string carpetaCache();

/// @brief A value's printed text form: text unchanged, whole numbers and decimals in their digits,
/// reals in the shortest form that reads back the same with a fractional part (222.0), True and
/// False, None for no value, lists and records in bracketed form.
std::string impreso(const Valor& v);
inline std::string impreso(const std::string& v)
{
    return v;
}
inline std::string impreso(const char* v)
{
    return v;
}
inline std::string impreso(const std::optional<std::string>& v)
{
    return v ? *v : "None";
}

/// Writes one line to @p out: the items' text forms separated by one blank, then a line end.
template <class... Items>
void imprimirEn(std::ostream& out, const Items&... items)
{
    bool primero = true;
    ((out << (primero ? "" : " ") << impreso(items), primero = false), ...);
    out << '\n';
}

/// One line on the standard output (see imprimirEn()).
template <class... Items>
void imprimir(const Items&... items)
{
    imprimirEn(std::cout, items...);
}

// --- COM automation ---------------------------------------------------------------------------------

/// @brief The platform's COM automation support, as the drivers' COM modes use it.
///
/// ComHost::actual() is the one in force. This build runs on Linux, where there is no COM: the
/// default host fails at the first step it is asked for with a Salida of status 3, "COM no
/// disponible (sólo Windows): <ProgID> <CLSID>", so nothing else of the run happens. A Windows build
/// plugs in its own host with ComHost::instalar() before the drivers run: LoadTypeLib and
/// RegisterTypeLib behind registrarBibliotecaTipos(), UnRegisterTypeLib behind
/// desregistrarBibliotecaTipos(), the platform's command-line registration of a server class behind
/// registrarClase() and its local-server loop behind servir(). The drivers read only the classes'
/// registration attributes (IdentidadCom); they make no object of the class.
class ComHost
{
public:
    virtual ~ComHost() = default;
    /// Makes the platform's type-library functions available (first step of a registration, login and QR drivers).
    virtual void cargarBibliotecaTipos(const IdentidadCom& clase) = 0;
    /// Loads the type library at @p ruta and registers it.
    virtual void registrarBibliotecaTipos(const IdentidadCom& clase, const std::string& ruta) = 0;
    /// Removes the registration of the class's type library (its GUID and version, locale 0, Win32).
    virtual void desregistrarBibliotecaTipos(const IdentidadCom& clase) = 0;
    /// Registers the class, or removes its registration, as @p argumentos ask ("--register", "--unregister").
    virtual void registrarClase(const IdentidadCom& clase, const std::vector<std::string>& argumentos) = 0;
    /// Serves the class to COM clients until the platform ends the serving.
    virtual void servir(const IdentidadCom& clase) = 0;

    /// The host in force (the platform's own unless one was installed).
    static ComHost& actual();
    /// Puts @p host in force for the rest of the run (nullptr restores the platform's own).
    static void instalar(std::unique_ptr<ComHost> host);
};

/// What a driver's COM modes are made of.
struct ModosCom
{
    const IdentidadCom* clase = nullptr;
    /// The driver takes the type-library steps (the login and QR drivers).
    bool bibliotecaTipos = false;
    /// "/Automate" serves the class (every driver with a COM mode but the registry's).
    bool servidorLocal = true;
    /// The module's installation folder: its "typelib" folder holds the type library.
    std::string installDir;
};

/// @brief The COM modes, tested in the drivers' order: "--register" or "--unregister" (the
/// registration: type-library steps where the driver takes them and the class declares a type
/// library, printing "Registering <path>" or "Unregistered typelib", then the class), else
/// "/Automate" (the local server, where the driver has one).
/// @return true when a mode ran (the driver then ends with status 0); false when none was asked.
/// @throw what the host throws (on Linux: Salida, status 3, at the first step).
bool ejecutarModoCom(const Opciones& opciones, const ModosCom& modos, ComHost& host = ComHost::actual());

} // namespace korvent::driver

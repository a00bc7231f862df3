/*
 * Gives a command-line program its outer frame: ejecutar() stores the argument list, hands it to
 * the program's body as Opciones, and turns an exception that leaves the body into a message and
 * an exit status. ejecutarModoCom() passes COM work to a ComHost and reports whether a mode ran.
 * The installed host sits in one function-level static shared by ComHost::actual() and
 * ComHost::instalar(); while that is empty, SinCom answers and refuses each step.
 */
#include "korvent/utils/driver.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/numtext.h"
#include "korvent/utils/paquete.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvent::driver {

namespace {

// An error's description on one line: line ends inside become blanks, none at the end.
std::string unaLinea(const std::string& texto)
{
    std::string out;
    for (const char c : texto) {
        if (c == '\n' || c == '\r') {
            // A blank is added only after other text, so "a\r\nb" gives "a b" and leading line
            // ends vanish.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

/// Linux has no COM: every step fails, naming the class it was asked for.
class SinCom : public ComHost
{
public:
    void cargarBibliotecaTipos(const IdentidadCom& clase) override { fallar(clase); }
    void registrarBibliotecaTipos(const IdentidadCom& clase, const std::string&) override { fallar(clase); }
    void desregistrarBibliotecaTipos(const IdentidadCom& clase) override { fallar(clase); }
    void registrarClase(const IdentidadCom& clase, const std::vector<std::string>&) override { fallar(clase); }
    void servir(const IdentidadCom& clase) override { fallar(clase); }

private:
    [[noreturn]] static void fallar(const IdentidadCom& clase)
    {
        throw Salida(3,
                     "COM no disponible (sólo Windows): " + std::string(clase.progid) + " " + std::string(clase.clsid));
    }
};

// Null means that no host was installed. The static is built on first use, so the order in which
// files are initialised does not matter.
std::unique_ptr<ComHost>& hostInstalado()
{
    static std::unique_ptr<ComHost> host;
    return host;
}

} // namespace

Salida::Salida(int estado, std::string mensaje, std::source_location where)
    : Error("Salida", std::move(mensaje), where), mEstado(estado)
{}

Salida errorDeUso(std::string mensaje, std::source_location where)
{
    return Salida(1, std::move(mensaje), where);
}

Opciones::Opciones(std::vector<std::string> argumentos) : mArgumentos(std::move(argumentos)) {}

bool Opciones::tiene(std::string_view palabra) const noexcept
{
    for (const auto& a : mArgumentos) {
        if (a == palabra)
            return true;
    }
    return false;
}

std::string Opciones::valor(std::string_view opcion, std::size_t n) const
{
    for (std::size_t i = 0; i < mArgumentos.size(); ++i) {
        if (mArgumentos[i] != opcion)
            continue;
        // With "prog --proxy host 80" the option is at index 1: n = 2 reaches index 3, "80", while
        // n = 3 reaches 4, past the end, and throws.
        if (i + n < mArgumentos.size())
            return mArgumentos[i + n];
        break;
    }
    throw errorDeUso("falta el valor de " + std::string(opcion));
}

std::vector<std::string> Opciones::opciones() const
{
    std::vector<std::string> out;
    for (const auto& a : mArgumentos) {
        if (a.starts_with("--"))
            out.push_back(a);
    }
    return out;
}

std::vector<std::string> Opciones::posicionales() const
{
    std::vector<std::string> out;
    for (const auto& a : mArgumentos) {
        if (!a.starts_with("--"))
            out.push_back(a);
    }
    return out;
}

std::optional<std::string> Opciones::posicional(std::size_t i) const
{
    const auto todas = posicionales();
    // An empty word keeps its position, so those after it do not shift down.
    if (i >= todas.size() || todas[i].empty())
        return std::nullopt;
    return todas[i];
}

int ejecutar(int argc, char** argv, const std::function<int(const Opciones&)>& principal)
{
    set_sys_argv(argc, argv);
    try {
        return principal(Opciones(sys_argv()));
    } catch (const Salida& s) {
        // This handler stands before the std::exception one, which would otherwise catch a Salida
        // and lose its status.
        std::cout.flush();
        std::cerr << s.message() << std::endl;
        return s.estado();
    } catch (const std::exception& e) {
        std::cout.flush();
        // exception_info() looks at the exception being handled, so it must be called inside the
        // handler. Its placeholder text means that it could not describe the error, and what() is
        // used instead.
        const auto info = exception_info();
        std::cerr << unaLinea(info.msg == "<no disponible>" ? e.what() : info.msg) << std::endl;
        return 1;
    } catch (...) {
        std::cout.flush();
        std::cerr << "Error desconocido" << std::endl;
        return 1;
    }
}

std::string desdeEntorno(const char* variable, const std::string& porDefecto)
{
    const char* valor = std::getenv(variable);
    return valor != nullptr && *valor != '\0' ? std::string(valor) : porDefecto;
}

std::string ahoraComo(const char* formato)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[64];
    // strftime() returns 0 when the text does not fit, and that length then gives an empty string
    // instead of unset characters.
    return std::string(texto, std::strftime(texto, sizeof texto, formato, &local));
}

std::string carpetaCache()
{
    fs::path base;
    // A relative XDG_CACHE_HOME is passed over and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = fs::path(home) / ".cache";
    } else {
        throw RuntimeError("No se encuentra la carpeta del usuario para el cache (HOME no está definido)");
    }
    const fs::path carpeta = base / "korvent";
    std::error_code ec;
    // A failure here is not reported on its own: if the parent is still missing, mkdir() below
    // fails and gives the error.
    fs::create_directories(base, ec);
    if (::mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST)
        throw archivos::errorDeArchivo(errno, "'" + carpeta.string() + "'");
    struct stat st
    {};
    // mkdir() sets the mode only on a folder it makes, so one that was already there has to be
    // inspected. Mode 0750 leaves 050 under the 077 mask and is refused; 0700 leaves 0.
    if (::stat(carpeta.c_str(), &st) != 0)
        throw archivos::errorDeArchivo(errno, "'" + carpeta.string() + "'");
    // Tickets are kept there: a folder of another user, or one others can enter, is not used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw archivos::errorDeArchivo(EACCES, "'" + carpeta.string() + "' (debe ser del usuario y con permisos 0700)");
    return carpeta.string();
}

std::string impreso(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Real:
        return reprFloat(v.to_double());
    case Valor::Tipo::Decimal:
        return v.as_decimal().digits();
    default:
        return v.str();
    }
}

// The reference leads to the installed host itself, which instalar() destroys on replacing it, so
// it must not be kept across such a call.
ComHost& ComHost::actual()
{
    static SinCom sinCom;
    auto& instalado = hostInstalado();
    return instalado ? *instalado : static_cast<ComHost&>(sinCom);
}

void ComHost::instalar(std::unique_ptr<ComHost> host)
{
    hostInstalado() = std::move(host);
}

bool ejecutarModoCom(const Opciones& opciones, const ModosCom& modos, ComHost& host)
{
    // The caller must have set clase, which is null by default.
    const IdentidadCom& clase = *modos.clase;
    if (opciones.tiene("--register") || opciones.tiene("--unregister")) {
        if (modos.bibliotecaTipos) {
            host.cargarBibliotecaTipos(clase);
            if (clase.typelib) {
                // When both words are given, "--register" wins for the type library, as it is
                // tested first.
                if (opciones.tiene("--register")) {
                    const std::string ruta =
                        fs::absolute(fs::path(modos.installDir) / "typelib" / std::string(clase.typelib->archivo))
                            .string();
                    imprimir("Registering", ruta);
                    host.registrarBibliotecaTipos(clase, ruta);
                } else {
                    host.desregistrarBibliotecaTipos(clase);
                    imprimir("Unregistered typelib");
                }
            }
        }
        // The type-library steps come first, so if one of them throws, the class registration is
        // not touched.
        host.registrarClase(clase, opciones.argumentos());
        return true;
    }
    if (modos.servidorLocal && opciones.tiene("/Automate")) {
        host.servir(clase);
        return true;
    }
    return false;
}

} // namespace korvent::driver

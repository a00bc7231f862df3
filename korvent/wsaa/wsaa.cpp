#include "korvent/wsaa/wsaa.h"

#include "korvent/utils/capturar.h"
#include "korvent/utils/errores.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace korvent::wsaa {

namespace {

std::string opensslConfigurado()
{
    const char* env = std::getenv("KORVENT_OPENSSL_EXE");
    return env != nullptr ? env : "";
}

struct EstadoReloj
{
    std::mutex mutex;
    Reloj reloj;
};

EstadoReloj& estadoReloj()
{
    static EstadoReloj estado;
    return estado;
}

std::int64_t segundosEpoch(std::chrono::system_clock::time_point t)
{
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string textoUtc(std::int64_t segundos)
{
    return date("c", Valor(segundos)).as_text();
}

// Text content as XML writes it: the three markup characters escaped, the rest unchanged.
std::string escaparTexto(const std::string& texto)
{
    std::string out;
    out.reserve(texto.size());
    for (const char c : texto) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string elemento(const std::string& nombre, const std::string& texto)
{
    return "<" + nombre + ">" + escaparTexto(texto) + "</" + nombre + ">";
}

// --- Expiration times ---------------------------------------------------------------------------

[[noreturn]] void fechaInvalida(const std::string& fecha)
{
    throw ValueError("time data '" + fecha + "' does not match format '%Y-%m-%dT%H:%M:%S'");
}

bool digitos(const std::string& s, std::size_t desde, std::size_t n)
{
    if (desde + n > s.size())
        return false;
    for (std::size_t i = desde; i < desde + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

int numero(const std::string& s, std::size_t desde, std::size_t n)
{
    return std::stoi(s.substr(desde, n));
}

struct Instante
{
    std::chrono::year_month_day dia;
    std::chrono::seconds hora{};
    std::chrono::nanoseconds fraccion{};
    std::optional<std::chrono::minutes> offset;
};

// "YYYY-MM-DDTHH:MM:SS", all fields checked.
void leerFechaHora(const std::string& f, Instante& out)
{
    const bool forma = f.size() >= 19 && digitos(f, 0, 4) && f[4] == '-' && digitos(f, 5, 2) && f[7] == '-'
                       && digitos(f, 8, 2) && f[10] == 'T' && digitos(f, 11, 2) && f[13] == ':' && digitos(f, 14, 2)
                       && f[16] == ':' && digitos(f, 17, 2);
    if (!forma)
        fechaInvalida(f);
    using namespace std::chrono;
    out.dia = year_month_day{year{numero(f, 0, 4)}, month{static_cast<unsigned>(numero(f, 5, 2))},
                             day{static_cast<unsigned>(numero(f, 8, 2))}};
    const int h = numero(f, 11, 2);
    const int m = numero(f, 14, 2);
    const int s = numero(f, 17, 2);
    if (!out.dia.ok() || h > 23 || m > 59 || s > 59)
        fechaInvalida(f);
    out.hora = hours{h} + minutes{m} + seconds{s};
}

// What may follow the seconds: ".fff..." and then "Z", "+HH:MM", "+HHMM" or "+HH" (or "-").
void leerResto(const std::string& f, Instante& out)
{
    std::size_t i = 19;
    if (i < f.size() && f[i] == '.') {
        std::size_t n = 0;
        std::int64_t ns = 0;
        for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i, ++n) {
            if (n < 9)
                ns = ns * 10 + (f[i] - '0');
        }
        if (n == 0)
            fechaInvalida(f);
        for (; n < 9; ++n)
            ns *= 10;
        out.fraccion = std::chrono::nanoseconds{ns};
    }
    if (i == f.size())
        return;
    if (f[i] == 'Z' && i + 1 == f.size()) {
        out.offset = std::chrono::minutes{0};
        return;
    }
    if ((f[i] != '+' && f[i] != '-') || !digitos(f, i + 1, 2))
        fechaInvalida(f);
    const int signo = f[i] == '-' ? -1 : 1;
    const int horas = numero(f, i + 1, 2);
    std::size_t j = i + 3;
    int minutos = 0;
    if (j < f.size() && f[j] == ':')
        ++j;
    if (j < f.size()) {
        if (!digitos(f, j, 2) || j + 2 != f.size())
            fechaInvalida(f);
        minutos = numero(f, j, 2);
    }
    if (horas > 23 || minutos > 59)
        fechaInvalida(f);
    out.offset = std::chrono::minutes{signo * (horas * 60 + minutos)};
}

// Whole seconds since the epoch as a clock time point; times the clock cannot count (it counts
// nanoseconds, from 1677 to 2262, and a ticket may name any year) become its first or last moment.
std::chrono::system_clock::time_point enReloj(std::chrono::sys_seconds segundos, std::chrono::nanoseconds fraccion)
{
    using namespace std::chrono;
    if (segundos >= floor<seconds>(system_clock::time_point::max()))
        return system_clock::time_point::max();
    if (segundos <= ceil<seconds>(system_clock::time_point::min()))
        return system_clock::time_point::min();
    return time_point_cast<system_clock::duration>(segundos) + duration_cast<system_clock::duration>(fraccion);
}

} // namespace

std::chrono::system_clock::time_point momento(const std::string& fecha)
{
    Instante in;
    leerFechaHora(fecha, in);
    leerResto(fecha, in);
    using namespace std::chrono;
    if (in.offset)
        return enReloj(sys_days{in.dia} + in.hora - *in.offset, in.fraccion);
    std::tm local{};
    local.tm_year = static_cast<int>(in.dia.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(in.dia.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(in.dia.day()));
    const auto hms = hh_mm_ss<seconds>{in.hora};
    local.tm_hour = static_cast<int>(hms.hours().count());
    local.tm_min = static_cast<int>(hms.minutes().count());
    local.tm_sec = static_cast<int>(hms.seconds().count());
    local.tm_isdst = -1;
    return enReloj(sys_seconds{seconds{std::mktime(&local)}}, in.fraccion);
}

const std::string INSTALL_DIR = get_install_dir();
std::string OPENSSL_EXE = opensslConfigurado();

void direccionDesdeEntorno()
{
    const char* url = std::getenv("KORVENT_WSAA_URL");
    if (url == nullptr || *url == '\0')
        return;
    WSAAURL = url;
    WSDL = WSAAURL + "?wsdl";
}

void set_reloj(Reloj reloj)
{
    auto& estado = estadoReloj();
    const std::lock_guard lock(estado.mutex);
    estado.reloj = std::move(reloj);
}

std::chrono::system_clock::time_point ahora()
{
    auto& estado = estadoReloj();
    const std::lock_guard lock(estado.mutex);
    return estado.reloj ? estado.reloj() : std::chrono::system_clock::now();
}

std::string create_tra(const std::string& service, std::int64_t ttl)
{
    const std::int64_t unico = segundosEpoch(ahora());
    const std::int64_t desde = segundosEpoch(ahora()) - ttl;
    const std::int64_t hasta = segundosEpoch(ahora()) + ttl;
    return R"(<?xml version="1.0" encoding="UTF-8"?><loginTicketRequest version="1.0"><header>)"
           + elemento("uniqueId", std::to_string(unico)) + elemento("generationTime", textoUtc(desde))
           + elemento("expirationTime", textoUtc(hasta)) + "</header>" + elemento("service", service)
           + "</loginTicketRequest>";
}

const IdentidadCom WSAA::com = {
    .progid = "WSAA",
    .clsid = "{1C8ED532-CDBB-4762-BE06-B712C7C187BE}",
    .class_spec = "korvent.wsaa.WSAA",
    .public_methods = {"CreateTRA", "SignTRA", "CallWSAA", "LoginCMS", "Conectar", "AnalizarXml", "ObtenerTagXml",
                       "Expirado", "Autenticar", "DebugLog", "AnalizarCertificado", "CrearClavePrivada",
                       "CrearPedidoCertificado"},
    .public_attrs = {"Token", "Sign", "ExpirationTime", "Version", "XmlRequest", "XmlResponse", "InstallDir",
                     "Traceback", "Excepcion", "Identidad", "Caducidad", "Emisor", "CertX509", "SoapFault",
                     "LanzarExcepciones"},
    .readonly_attrs = {"Token", "Sign", "ExpirationTime", "Version", "XmlRequest", "XmlResponse", "InstallDir",
                       "Traceback", "Excepcion", "Identidad", "Caducidad", "Emisor", "CertX509", "SoapFault"},
    .typelib = TYPELIB
                   ? std::optional<BibliotecaTipos>(BibliotecaTipos{.archivo = "wsaa.tlb",
                                                                    .guid = "{E4732855-9AB7-4BF9-BBBF-5C92E121F9D6}",
                                                                    .version_mayor = 2,
                                                                    .version_menor = 12,
                                                                    .interfaces = {"IWSAA"}})
                   : std::nullopt,
};

WSAA::WSAA()
{
    HOMO = wsaa::HOMO;
    WSDL = wsaa::WSDL;
    Version = VERSION + " " + (wsaa::HOMO ? "Homologación" : "");
    InstallDir = INSTALL_DIR;
}

std::optional<std::string> WSAA::CreateTRA(const std::string& service, std::int64_t ttl)
{
    return inicializar_y_capturar_excepciones(*this, [&] { return create_tra(service, ttl); });
}

std::optional<bool> WSAA::Expirado(const std::string& fecha)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        std::string texto = fecha;
        if (texto.empty()) {
            const auto tag = ObtenerTagXml("expirationTime");
            if (!tag)
                throw ValueError("No hay fecha de vencimiento del ticket de acceso para analizar");
            texto = *tag;
        }
        return ahora() > momento(texto);
    });
}

} // namespace korvent::wsaa

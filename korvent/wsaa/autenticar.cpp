// The login call, and the cached authentication the rest of the system logs in with.
#include "korvent/soap/soapclient.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/descriptor.h"
#include "korvent/utils/errores.h"
#include "korvent/wsaa/cache.h"
#include "korvent/wsaa/wsaa.h"

#include <cerrno>
#include <filesystem>
#include <iostream>

#include <fcntl.h>

namespace korvent::wsaa {

namespace {

void progreso(const std::string& texto)
{
    if (DEBUG)
        std::cout << texto << std::endl;
}

// A certificate or key the login can use: a file this process can open for reading.
bool legible(const std::string& ruta)
{
    const auto p = archivos::rutaUtf8(ruta);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec))
        return false;
    const Descriptor fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0;
}

// The login service refuses a new login while it holds a valid ticket for the same certificate
// and service; the ticket is valid for 12 hours, whatever the request asked.
bool yaAutenticado(const SoapFault& fault)
{
    return soap::nombreLocal(fault.faultcode()) == "coe.alreadyAuthenticated";
}

std::string ticketDe(const Valor& respuesta)
{
    const Valor& ta = respuesta.at("loginCmsReturn");
    if (!ta.is_text())
        throw ValueError("loginCmsReturn no es un texto: " + ta.repr());
    return ta.as_text();
}

// The new-ticket path's login: the ticket the service issues, written to the cache file; or, when
// the service refuses because a ticket of this certificate and service is still valid and the
// cache file holds a valid one (another program, or another run, logged in meanwhile), that one.
std::string ingresar(WSAA& wsaa, const std::string& cms, const std::string& archivo)
{
    std::optional<std::string> nuevo;
    try {
        nuevo = wsaa.LoginCMS(cms);
    } catch (const SoapFault& fault) {
        auto vigente = yaAutenticado(fault) ? cache::vigente(archivo) : std::nullopt;
        if (!vigente)
            throw;
        wsaa.log(fault.faultcode() + ": " + fault.faultstring() + "; se usa el TA vigente de " + archivo);
        progreso("Leyendo TA de " + archivo + "...");
        // The refusal is no failure: the ticket it speaks of is the one returned.
        wsaa.Excepcion.clear();
        wsaa.Traceback.clear();
        wsaa.ErrCode.clear();
        wsaa.ErrMsg.clear();
        return std::move(*vigente);
    }
    if (!nuevo || nuevo->empty())
        throw RuntimeError("Ticket de acceso vacio: " + wsaa.Excepcion);
    progreso("Grabando TA en " + archivo + "...");
    try {
        cache::grabar(archivo, *nuevo);
    } catch (const OSError&) {
        // The ticket is good even where it cannot be kept: the next call logs in again.
        wsaa.Excepcion = "Imposible grabar ticket de accesso: " + archivo;
    }
    return std::move(*nuevo);
}

} // namespace

std::optional<std::string> WSAA::LoginCMS(const std::string& cms)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        if (!client)
            throw RuntimeError("No hay conexión con WSAA: falta llamar a Conectar");
        std::string ta = ticketDe(client->call("loginCms", Registro{{"in0", cms}}));
        xml = XmlDocumento::parse(ta);
        Token = xml->texto({"credentials", "token"});
        Sign = xml->texto({"credentials", "sign"});
        ExpirationTime = xml->texto({"header", "expirationTime"});
        return ta;
    });
}

bool olvidar_ticket(const std::string& service, const std::string& crt, const std::string& key,
                    const std::string& carpetaCache)
{
    try {
        std::error_code ec;
        return std::filesystem::remove(archivos::rutaUtf8(cache::archivo(service, crt, key, carpetaCache)), ec);
    } catch (const std::exception&) {
        return false; // no file can be named for these paths: none was kept either
    }
}

std::string WSAA::CallWSAA(const std::string& cms, const std::string& url, const Valor& proxy)
{
    Conectar("", url, proxy);
    const auto ta = LoginCMS(cms);
    if (!ta || ta->empty())
        throw RuntimeError(Excepcion);
    return *ta;
}

std::string call_wsaa(const std::string& cms, const std::optional<std::string>& location, const Valor& proxy,
                      bool /*trace*/, const Valor& cacert)
{
    WSAA wsaa;
    wsaa.Conectar("", location.value_or(WSAAURL), proxy, "", cacert);
    const auto ta = wsaa.LoginCMS(cms);
    if (!ta || ta->empty())
        throw RuntimeError(wsaa.Excepcion);
    return *ta;
}

std::string WSAA::Autenticar(const std::string& service, const std::string& crt, const std::string& key,
                             const std::string& direccionWsdl, const Valor& proxy, const std::string& wrapper,
                             const Valor& cacert, const std::string& carpetaCache, bool debug, long timeout)
{
    LanzarExcepciones = true;
    try {
        for (const std::string* ruta : {&crt, &key}) {
            if (!legible(*ruta))
                throw RuntimeError("Imposible abrir " + *ruta + "\n");
        }
        const std::string carpeta =
            carpetaCache.empty() ? archivos::textoUtf8(archivos::rutaUtf8(InstallDir) / "cache") : carpetaCache;
        const std::string archivo = cache::archivo(service, crt, key, carpeta);
        std::string ta;
        if (auto guardado = cache::vigente(archivo)) {
            progreso("Leyendo TA de " + archivo + "...");
            ta = std::move(*guardado);
        } else {
            progreso("Creando TRA...");
            const auto tra = CreateTRA(service, TTL);
            progreso("Firmando TRA...");
            const auto cms = SignTRA(tra.value(), crt, key);
            progreso("Conectando a WSAA...");
            const bool conectado = Conectar(carpetaCache, direccionWsdl, proxy, wrapper, cacert, timeout);
            if (!conectado || !Excepcion.empty())
                throw RuntimeError("Fallo la conexión: " + Excepcion);
            progreso("Llamando WSAA...");
            ta = ingresar(*this, cms.value(), archivo);
        }
        AnalizarXml(ta);
        Token = ObtenerTagXml("token").value_or("");
        Sign = ObtenerTagXml("sign").value_or("");
        return ta;
    } catch (const std::exception&) {
        // What a wrapped step or Conectar recorded stays; only a failure of this operation's own
        // checks, or of the file system, is described here.
        if (Excepcion.empty()) {
            Excepcion = exception_info().msg;
            Traceback.clear();
        }
        if (DEBUG || debug)
            throw;
        return "";
    }
}

} // namespace korvent::wsaa

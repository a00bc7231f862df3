// BaseWS's connection to its service: Conectar, LoadTestXML and the installation folder.
#include "korvent/soap/soapclient.h"
#include "korvent/soap/transporte.h"
#include "korvent/utils/basews.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/paquete.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace korvent {

namespace {

constexpr std::string_view kPemCertificado = "-----BEGIN CERTIFICATE-----";

/// The parts of an address that the endpoint rewrite looks at.
struct Direccion
{
    std::string scheme;
    std::string userinfo;
    std::string host;
    std::string port;
    std::string resto; ///< path, query and fragment

    // Splits an address without validating it. In an authority and path of u@host:8080/ws,
    // userinfo is u, port is 8080 and resto is /ws. A text without "://" gives a Direccion with
    // all parts empty.
    static Direccion leer(const std::string& url)
    {
        Direccion d;
        const auto sep = url.find("://");
        if (sep == std::string::npos)
            return d;
        d.scheme = url.substr(0, sep);
        const auto inicio = sep + 3;
        // With no path, query or fragment the search returns npos. Clamping it to the size makes
        // resto empty, where substr(npos) would throw.
        const auto fin = std::min(url.find_first_of("/?#", inicio), url.size());
        std::string autoridad = url.substr(inicio, fin - inicio);
        d.resto = url.substr(fin);
        // The last "@" separates the user part, so an earlier one stays inside userinfo.
        if (const auto arroba = autoridad.rfind('@'); arroba != std::string::npos) {
            d.userinfo = autoridad.substr(0, arroba);
            autoridad.erase(0, arroba + 1);
        }
        const auto cierre = autoridad.rfind(']'); // an IPv6 literal keeps its colons
        const auto dosPuntos = autoridad.rfind(':');
        // A colon counts as the port separator only after the closing bracket: "[::1]" has no
        // port, "[::1]:80" has port 80.
        if (dosPuntos != std::string::npos && (cierre == std::string::npos || dosPuntos > cierre)) {
            d.port = autoridad.substr(dosPuntos + 1);
            autoridad.resize(dosPuntos);
        }
        d.host = autoridad;
        return d;
    }

    [[nodiscard]] std::string texto() const
    {
        // Separators are written only for parts that are present, so an address without user or
        // port gains no stray "@" or ":".
        return scheme + "://" + (userinfo.empty() ? "" : userinfo + "@") + host + (port.empty() ? "" : ":" + port)
               + resto;
    }
};

std::string minusculas(std::string s)
{
    // The unsigned char parameter matters because tolower is undefined for negative values, which
    // a plain char above 0x7F can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool vacio(const Valor& v)
{
    // Null, false and "" count as not given. Other values do not, not even the number 0.
    return v.is_null() || (v.is_bool() && !v.as_bool()) || (v.is_text() && v.as_text().empty());
}

// The proxy settings as the log may show them: without the password.
std::string proxyVisible(const Registro& proxy)
{
    // Works on a copy, so the password stays in the settings used for the connection.
    Registro visible = proxy;
    visible.erase("proxy_pass");
    return Valor(std::move(visible)).repr();
}

std::optional<http::Proxy> proxyDe(const Registro& settings)
{
    const auto texto = [&](const char* clave) {
        const Valor* v = settings.find(clave);
        return v == nullptr || v->is_null() ? std::string() : v->str();
    };
    // The host decides whether there is a proxy at all. Other settings that are missing or null
    // become empty texts.
    if (texto("proxy_host").empty())
        return std::nullopt;
    return http::Proxy{texto("proxy_host"), texto("proxy_port"), texto("proxy_user"), texto("proxy_pass")};
}

void avisar(const std::string& texto)
{
    // Printed whether or not DEBUG is on, unlike the console output of log().
    std::cerr << "korvent: " << texto << std::endl;
}

std::string leerTexto(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw OSError(errno, "no se pudo leer " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

Registro parse_proxy(const std::string& proxy)
{
    Registro out;
    const auto arroba = proxy.find('@');
    const auto partir = [&out](const std::string& parte, const char* a, const char* b) {
        // Splits at the first colon, so "ana:x:y" gives the user "ana" and the password "x:y".
        const auto dosPuntos = parte.find(':');
        if (dosPuntos == std::string::npos)
            return;
        out.set(a, parte.substr(0, dosPuntos));
        out.set(b, parte.substr(dosPuntos + 1));
    };
    if (arroba != std::string::npos)
        partir(proxy.substr(0, arroba), "proxy_user", "proxy_pass");
    partir(arroba == std::string::npos ? proxy : proxy.substr(arroba + 1), "proxy_host", "proxy_port");
    return out;
}

std::string get_install_dir()
{
    std::error_code ec;
    // On Linux this link points to the running executable. The error_code overload reports a
    // failure in ec instead of throwing, and the current folder is used then.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path carpeta = ec ? fs::current_path() : exe.parent_path();
    // Normalizing is purely textual, so the folder need not exist.
    return (carpeta / "korvent").lexically_normal().string();
}

bool BaseWS::Conectar(const std::string& carpetaCache, const std::string& direccionWsdl, const Valor& proxy,
                      const std::string& wrapper, const Valor& cacert, long timeout, const std::string& soap_server)
{
    // All steps share one try block, so a failure in any of them reaches Traceback and Excepcion.
    // Nothing here clears those attributes when the connection succeeds.
    try {
        // 1. Transport.
        if (!wrapper.empty())
            Version = Version + " " + soap::seleccionar_transporte(wrapper);

        // 2. Proxy.
        const Registro proxyDict = proxy.is_record() ? proxy.as_record()
                                   : proxy.is_text() ? parse_proxy(proxy.as_text())
                                                     : Registro();
        // "None" is logged only for a null value. The default "" is a text and is logged as an
        // empty record.
        log("Proxy Dict: " + (proxy.is_null() ? std::string("None") : proxyVisible(proxyDict)));

        // 3. Description address.
        std::string direccion = HOMO || direccionWsdl.empty() ? WSDL : direccionWsdl;
        // The length test keeps size() - 5 from wrapping around; a shorter WSDL serves whole as
        // the suffix.
        const std::string sufijo = WSDL.size() >= 5 ? WSDL.substr(WSDL.size() - 5) : WSDL;
        // The rfind at position 0 is a prefix test that also accepts https. A local file path does
        // not match and stays as given.
        if (!direccion.ends_with(sufijo) && direccion.rfind("http", 0) == 0)
            direccion += sufijo;

        // 4. Cache folder.
        const std::string carpeta =
            carpetaCache.empty() || HOMO ? (fs::path(InstallDir) / "cache").string() : carpetaCache;

        // 5. CA: with none given the server is verified against the system's trust store.
        Valor ca;
        if (vacio(cacert)) {
            ca = Valor();
        } else if ((cacert.is_bool() && cacert.as_bool())
                   || (cacert.is_text() && minusculas(cacert.as_text()) == "default")) {
            ca = http::systemCaBundle();
            // Without a bundle file ca goes back to null, which has the same effect as giving no
            // CA.
            if (ca.as_text().empty())
                ca = Valor();
        } else if (cacert.is_text() && cacert.as_text().starts_with(kPemCertificado)) {
            // This test must come before the path branch, which would otherwise look for a file
            // named after the certificate text. The marker has to be at the very start of the
            // text.
            ca = cacert;
        } else {
            fs::path ruta = cacert.str();
            if (!fs::exists(ruta)) {
                log("Buscando CACERT en conf...");
                // Only the file name is kept, so "certs/ca.crt" is searched for as "ca.crt" in the
                // conf folder.
                ruta = fs::path(InstallDir) / "conf" / ruta.filename();
                if (!fs::exists(ruta)) {
                    log("No se encuentra CACERT: " + ruta.string());
                    avisar("No se encuentra CACERT: " + ruta.string());
                    throw RuntimeError("Error de configuracion CACERT ver DebugLog");
                }
            }
            // A relative path is fixed to its absolute form now, so a later change of working
            // directory cannot redirect it.
            if (!ruta.is_absolute()) {
                log("Fixing CACERT: " + ruta.string());
                ruta = fs::absolute(ruta).lexically_normal();
                log("Fixed CACERT: " + ruta.string());
            }
            ca = ruta.string();
        }

        // 6.
        log("Conectando a wsdl=" + direccion + " cache=" + carpeta + " proxy=" + proxyVisible(proxyDict)
            + " cacert=" + ca.str());

        // 7. Namespace prefix.
        const std::string ns = sufijo == "?wsdl" ? "ser" : "";

        // 8. The SOAP client.
        soap::OpcionesCliente opciones;
        opciones.wsdl = direccion;
        opciones.cache = carpeta;
        opciones.proxy = proxyDe(proxyDict);
        // Past step 5 ca is either null or a text, so as_text() is valid whenever ca is not null.
        opciones.cacert = ca.is_null() ? std::string() : ca.as_text();
        opciones.timeout = timeout;
        opciones.ns = ns;
        opciones.soap_server = soap_server;
        const auto& args = sys_argv();
        opciones.trace = std::find(args.begin(), args.end(), "--trace") != args.end();
        // Replaces the client only once the new one is built. If construction throws, the previous
        // client, cache and wsdl all remain. opciones is moved from and must not be read
        // afterwards.
        client = std::make_shared<soap::SoapClient>(std::move(opciones));
        cache = carpeta;
        wsdl = direccion;

        // 9. Plain-HTTP endpoints become HTTPS: only the scheme changes, and the port only when it is 80.
        const Direccion origen = Direccion::leer(direccion);
        // Both loops take references, so the new location is written into the client's own port
        // list.
        for (auto& servicio : client->services) {
            for (auto& port : servicio.ports) {
                if (port.location.rfind("http://", 0) != 0)
                    continue;
                avisar("Corrigiendo WSDL ... " + port.location);
                Direccion d = Direccion::leer(port.location);
                d.scheme = "https";
                // An empty port stays empty, which means the HTTPS default. Other explicit ports,
                // such as 8080, are kept.
                if (d.port == "80")
                    d.port = "443";
                // Only a localhost address with an explicit port takes the description's host.
                // Port 80 is already 443 by now, and 9051 also becomes 443; without a port only
                // the scheme changes.
                if (minusculas(d.host) == "localhost" && !d.port.empty()) {
                    // The host is empty when the description address has no "://", as with a local
                    // file path, so there is nothing to put in place of localhost.
                    if (origen.host.empty())
                        throw ValueError("no hay servidor para reemplazar localhost en " + port.location);
                    d.host = minusculas(origen.host);
                    if (d.port == "9051")
                        d.port = "443";
                }
                port.location = d.texto();
            }
        }
        return true;
    } catch (std::exception& e) {
        // The package's own errors carry a trace: this step is its outermost frame.
        if (auto* propio = dynamic_cast<Error*>(&e))
            propio->addOuterFrame(Marco{__FILE__, __LINE__, "Conectar"});
        // Read after the frame is added, so that Traceback can include it.
        const auto info = exception_info();
        Traceback = info.tb;
        Excepcion = info.msg;
        if (LanzarExcepciones)
            throw;
    }
    return false;
}

void BaseWS::LoadTestXML(const std::string& respuestaOArchivo)
{
    if (!client)
        throw RuntimeError("LoadTestXML necesita una conexión: llame antes a Conectar");
    std::error_code ec;
    // With an error_code, a text that is no valid path, such as a long XML answer, makes the test
    // false instead of throwing, and is then used as the answer itself.
    const std::string respuesta =
        fs::is_regular_file(respuestaOArchivo, ec) ? leerTexto(respuestaOArchivo) : respuestaOArchivo;
    // Swaps the transport of the current client only. A later Conectar builds a new client, so
    // this must be called again after it.
    client->http = std::make_shared<soap::DummyHTTP>(respuesta);
}

} // namespace korvent

// The login driver: an access ticket of the tax authority's login service for one web service,
// signed with a certificate and its private key, printed on the standard output.
//
//   wsaa [certificado] [clave] [servicio] [ttl] [url] [wrapper] [cacert] [--debug] [--proxy user:pass@host:port]
//        [--analizar] [--trace]
//   wsaa --register | --unregister | /Automate        (COM automation: Windows only)
//
// The login service's address is the module setting WSAAURL; the environment value
// KORVENT_WSAA_URL replaces it (and the description address WSDL, which is it + "?wsdl").
#include "korvent/wsaa/wsaa.h"
#include "korvent/soap/soapclient.h"
#include "korvent/utils/consola.h"
#include "korvent/utils/driver.h"

#include <cstdio>
#include <iostream>

namespace {

using namespace korvent;
using driver::imprimir;
using driver::Opciones;

constexpr std::int64_t kTtlPorDefecto = 36000;

// The login settings, from the positional words (an empty word takes the default).
struct Ajustes
{
    std::string crt;
    std::string key;
    std::string service;
    std::int64_t ttl = kTtlPorDefecto;
    std::string url;
    std::string wrapper;
    std::string cacert;
};

std::int64_t leerTtl(const std::string& palabra)
{
    std::size_t usados = 0;
    std::int64_t ttl = 0;
    try {
        ttl = std::stoll(palabra, &usados);
    } catch (const std::exception&) {
        usados = 0;
    }
    if (palabra.empty() || usados != palabra.size())
        throw driver::errorDeUso("TTL inválido: '" + palabra + "' (se esperan segundos, un número entero)");
    return ttl == 0 ? kTtlPorDefecto : ttl;
}

Ajustes ajustes(const Opciones& o)
{
    const auto posiciones = o.posicionales();
    Ajustes a;
    a.crt = o.posicional(1).value_or(wsaa::CERT);
    a.key = o.posicional(2).value_or(wsaa::PRIVATEKEY);
    a.service = o.posicional(3).value_or(wsaa::SERVICE);
    if (posiciones.size() > 4)
        a.ttl = leerTtl(posiciones[4]);
    a.url = o.posicional(5).value_or(wsaa::WSAAURL);
    a.wrapper = o.posicional(6).value_or("");
    a.cacert = o.posicional(7).value_or(wsaa::CACERT);
    return a;
}

// A proxy text with its password hidden ("user:***@host:port").
std::string proxyVisible(const std::string& proxy)
{
    const auto arroba = proxy.rfind('@');
    if (arroba == std::string::npos)
        return proxy;
    const auto dosPuntos = proxy.find(':');
    if (dosPuntos == std::string::npos || dosPuntos > arroba)
        return proxy;
    return proxy.substr(0, dosPuntos + 1) + "***" + proxy.substr(arroba);
}

std::string textoFecha(const std::optional<FechaHora>& f)
{
    if (!f)
        return "None";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f->year, f->month, f->day, f->hour, f->minute,
                  f->second);
    return buf;
}

void analizarCertificado(wsaa::WSAA& cliente, const std::string& crt)
{
    cliente.AnalizarCertificado(crt);
    imprimir(cliente.Identidad);
    imprimir(textoFecha(cliente.Caducidad));
    imprimir(cliente.Emisor);
    imprimir(cliente.CertX509 ? cliente.CertX509->str() : std::string("None"));
}

void lineasDeDepuracion(wsaa::WSAA& cliente)
{
    imprimir("Source:", cliente.ObtenerTagXml("source"));
    imprimir("UniqueID Time:", cliente.ObtenerTagXml("uniqueId"));
    imprimir("Generation Time:", cliente.ObtenerTagXml("generationTime"));
    imprimir("Expiration Time:", cliente.ObtenerTagXml("expirationTime"));
    imprimir("Expiro?", cliente.Expirado().value() ? "True" : "False");
}

// The login run: an access ticket for the service, printed with its credentials hidden (the
// whole ticket stays only in the per-user cache file, readable by its owner alone).
int login(const Opciones& o)
{
    const Ajustes a = ajustes(o);
    wsaa::DEBUG = o.tiene("--debug");
    std::cerr << "Usando CRT=" << a.crt << " KEY=" << a.key << " URL=" << a.url << " SERVICE=" << a.service
              << " TTL=" << a.ttl << std::endl;
    wsaa::WSAA cliente;
    cliente.LanzarExcepciones = true;
    cliente.TTL = a.ttl;
    std::cerr << "WSAA Version " << cliente.Version << " " << (wsaa::HOMO ? "True" : "False") << std::endl;
    Valor proxy;
    if (o.tiene("--proxy")) {
        const std::string texto = o.valor("--proxy");
        std::cerr << "Usando PROXY: " << proxyVisible(texto) << std::endl;
        proxy = texto;
    }
    if (o.tiene("--analizar"))
        analizarCertificado(cliente, a.crt);
    const std::string ta =
        cliente.Autenticar(a.service, a.crt, a.key, a.url, proxy, a.wrapper, a.cacert, driver::carpetaCache());
    if (ta.empty()) {
        if (wsaa::DEBUG)
            std::cerr << cliente.Traceback << std::endl;
        std::cerr << "Excepcion: " << cliente.Excepcion << std::endl;
        return 1;
    }
    std::cout << soap::ocultarCredenciales(ta) << std::endl;
    if (!cliente.Excepcion.empty())
        std::cerr << cliente.Excepcion << std::endl;
    if (wsaa::DEBUG)
        lineasDeDepuracion(cliente);
    return 0;
}

// The certificate signing request ("--crear_pedido_cert"): a private key and a request for a tax
// number. Its own branch of the driver, built separately; until then it says so.
int crearPedidoCertificado(const Opciones& /*o*/)
{
    throw driver::Salida(1, "--crear_pedido_cert todavía no está disponible en esta versión");
}

int principal(const Opciones& o)
{
    wsaa::direccionDesdeEntorno();
    // The login run writes its encoding line ahead of its first output, so a failed login leaves the
    // standard output empty (scripts read the ticket from it); the other branches write it at once.
    const bool otraRama =
        o.tiene("--register") || o.tiene("--unregister") || o.tiene("/Automate") || o.tiene("--crear_pedido_cert");
    safe_console(otraRama ? LineaDeCodificacion::Ahora : LineaDeCodificacion::AlPrimerTexto);
    const driver::ModosCom com{
        .clase = &wsaa::WSAA::com, .bibliotecaTipos = true, .servidorLocal = true, .installDir = wsaa::INSTALL_DIR};
    if (driver::ejecutarModoCom(o, com))
        return 0;
    if (o.tiene("--crear_pedido_cert"))
        return crearPedidoCertificado(o);
    return login(o);
}

} // namespace

int main(int argc, char** argv)
{
    return korvent::driver::ejecutar(argc, argv, principal);
}

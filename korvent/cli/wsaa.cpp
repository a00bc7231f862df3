// The login driver: an access ticket of the tax authority's login service for one web service,
// signed with a certificate and its private key, printed on the standard output.
//
//   wsaa [certificado] [clave] [servicio] [ttl] [url] [wrapper] [cacert] [--debug] [--proxy user:pass@host:port]
//        [--analizar] [--trace]
//   wsaa --crear_pedido_cert [cuit] [nombre] [empresa] [bits]
//   wsaa --register | --unregister | /Automate        (COM automation: Windows only)
//
// The login service's address is the module setting WSAAURL; the environment value
// KORVENT_WSAA_URL replaces it (and the description address WSDL, which is it + "?wsdl").
// "--crear_pedido_cert" writes "clave_privada_<cuit>_<fecha y hora>.key" (readable by its owner
// only), "pedido_cert_<cuit>_<fecha y hora>.csr" and a ".txt" copy of the request, which it opens;
// it asks for what the command line lacks, and looks the company's name up in the taxpayer
// registry (KORVENT_PADRON_URL_API and KORVENT_PADRON_DIR replace the registry's settings).
#include "korvent/wsaa/wsaa.h"
#include "korvent/padron/padron.h"
#include "korvent/soap/soapclient.h"
#include "korvent/utils/abridor.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/consola.h"
#include "korvent/utils/driver.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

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

// --- Certificate signing request ("--crear_pedido_cert") ----------------------------------------------

/// The answer to a console question: the question without a line end, then the next line typed.
/// @throw EOFError when the input ends first.
std::string preguntar(const std::string& pregunta)
{
    std::cout << pregunta << std::flush;
    std::string linea;
    if (!std::getline(std::cin, linea))
        throw Error("EOFError", "fin de la entrada mientras se esperaba la respuesta a \"" + pregunta + "\"");
    if (linea.ends_with('\r'))
        linea.pop_back();
    return linea;
}

std::string soloDigitos(const std::string& texto)
{
    std::string digitos;
    std::copy_if(texto.begin(), texto.end(), std::back_inserter(digitos),
                 [](unsigned char c) { return c >= '0' && c <= '9'; });
    return digitos;
}

/// The company's name as the taxpayer registry knows it, else as typed (it may stay empty).
std::string empresaDe(const std::string& cuit)
{
    padron::PadronAFIP registro;
    const bool hallado = registro.Consultar(cuit);
    const std::string denominacion = registro.denominacion.is_null() ? "" : registro.denominacion.str();
    if (hallado && !denominacion.empty()) {
        imprimir("Denominación según AFIP:", denominacion);
        return denominacion;
    }
    imprimir("CUIT " + cuit + " no encontrado: " + registro.Excepcion + "...");
    return preguntar("Empresa: ");
}

/// The key's length in bits: a whole number (blanks around it and a sign allowed), else 2048.
int longitudClave(const std::string& texto)
{
    const auto desde = texto.find_first_not_of(" \t\r\n\f\v");
    std::string_view numero;
    if (desde != std::string::npos)
        numero = std::string_view(texto).substr(desde, texto.find_last_not_of(" \t\r\n\f\v") - desde + 1);
    if (numero.starts_with('+'))
        numero.remove_prefix(1);
    int bits = 0;
    const auto [fin, error] = std::from_chars(numero.data(), numero.data() + numero.size(), bits);
    if (numero.empty() || fin != numero.data() + numero.size())
        return 2048;
    if (error == std::errc::result_out_of_range)
        throw ValueError("Longitud de clave fuera de rango: " + std::string(numero) + " bits");
    return error == std::errc() ? bits : 2048;
}

/// The request's text copy: the same lines, with this platform's line ends.
void copiaDeTexto(const std::string& origen, const std::string& copia)
{
    std::istringstream lineas(archivos::leer(origen));
    std::string texto;
    for (std::string linea; std::getline(lineas, linea);) {
        if (linea.ends_with('\r'))
            linea.pop_back();
        texto += linea + '\n';
    }
    archivos::escribir(copia, texto, {.modo = 0644});
}

// A new private key and a certificate signing request for a tax number, with the company's name
// from the command line, the taxpayer registry or the console; the request's text copy is opened.
int crearPedidoCertificado(const Opciones& o)
{
    wsaa::WSAA cliente;
    cliente.LanzarExcepciones = true;
    const auto primera = o.posicional(1);
    const std::string cuit = soloDigitos(primera ? *primera : preguntar("Ingrese un CUIT: "));
    const std::string nombre = o.posicional(2).value_or("Korvent");
    std::string empresa = o.posicional(3).value_or("");
    if (empresa.empty())
        empresa = empresaDe(cuit);
    const int bits = longitudClave(o.posicional(4).value_or(""));
    // With the hour: two runs of one day never share their files' names.
    const std::string ts = driver::ahoraComo("%Y%m%d%H%M%S");
    const std::string clavePrivada = "clave_privada_" + cuit + "_" + ts + ".key";
    const std::string pedidoCert = "pedido_cert_" + cuit + "_" + ts + ".csr";
    imprimir("Longitud clave " + std::to_string(bits) + " (bits)");
    cliente.CrearClavePrivada(clavePrivada, bits);
    cliente.CrearPedidoCertificado(cuit, empresa, nombre, pedidoCert);
    imprimir("Se crearon los archivos:");
    imprimir(clavePrivada);
    imprimir(pedidoCert);
    const std::string copia = pedidoCert + ".txt";
    copiaDeTexto(pedidoCert, copia);
    abridor::abrir(copia);
    return 0;
}

int principal(const Opciones& o)
{
    // The encoding line is the first line of every run, a failed one included.
    safe_console();
    wsaa::direccionDesdeEntorno();
    const driver::ModosCom com{
        .clase = &wsaa::WSAA::com, .bibliotecaTipos = true, .servidorLocal = true, .installDir = wsaa::INSTALL_DIR};
    if (driver::ejecutarModoCom(o, com))
        return 0;
    if (o.tiene("--crear_pedido_cert")) {
        padron::ajustesDesdeEntorno();
        return crearPedidoCertificado(o);
    }
    return login(o);
}

} // namespace

int main(int argc, char** argv)
{
    return korvent::driver::ejecutar(argc, argv, principal);
}

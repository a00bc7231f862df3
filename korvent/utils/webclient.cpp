/*
 * Turns form fields into an HTTP request, sends it and keeps what the answer brings. The helpers
 * escape text for URLs, forms and multipart headers, turn proxy settings into http::Options and
 * mask headers for the trace. The connection options are fixed when a WebClient is constructed;
 * operator() then builds URL, body and headers, sends them, and stores headers, body, status and
 * cookies. Building comes before sending, so a field that cannot be encoded throws while the
 * members still describe the previous answer.
 */
#include "korvent/utils/webclient.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/mime.h"
#include "korvent/utils/paquete.h"
#include "korvent/utils/texto.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>

namespace korvent {

namespace {

constexpr const char* kMultipart = "multipart/form-data";
constexpr const char* kUrlencoded = "application/x-www-form-urlencoded";

// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// may hold. In the default "C" locale bytes from 0x80 up are not alphanumeric, so UTF-8 letters
// get escaped byte by byte.
bool noReservado(unsigned char c)
{
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string porciento(unsigned char c)
{
    // Room for "%", two hex digits and the terminating null: byte 0x2F becomes "%2F".
    char out[4];
    std::snprintf(out, sizeof out, "%%%02X", c);
    return out;
}

// One path segment: everything but the unreserved characters escaped, and "." or ".." written
// escaped so no server takes them for a move up the path.
std::string segmento(const std::string& parte)
{
    // The dot is unreserved, so these two names need a test of their own: ".." becomes "%2E%2E",
    // while "a..b" stays as it is.
    const bool soloPuntos = parte == "." || parte == "..";
    std::string out;
    for (const char ch : parte) {
        const auto c = static_cast<unsigned char>(ch);
        out += noReservado(c) && !soloPuntos ? std::string(1, ch) : porciento(c);
    }
    return out;
}

// A text as an HTML form encodes it: UTF-8 bytes, blanks as "+".
std::string formulario(const std::string& texto)
{
    std::string out;
    for (const char ch : texto) {
        const auto c = static_cast<unsigned char>(ch);
        // Since "+" stands for a blank here, a literal "+" must go through porciento and becomes
        // "%2B".
        if (c == ' ')
            out += '+';
        else
            out += noReservado(c) ? std::string(1, ch) : porciento(c);
    }
    return out;
}

// The reference points into valor, so it holds only as long as the field does.
const std::string& textoDe(const std::string& nombre, const ValorCampo& valor)
{
    if (const auto* texto = std::get_if<std::string>(&valor))
        return *texto;
    throw TypeError("el campo " + nombre + " es un archivo: solo un cuerpo multipart/form-data lleva archivos");
}

std::string urlencode(const Campos& campos)
{
    std::string out;
    for (const auto& [nombre, valor] : campos) {
        // Even a field with empty name and value adds "=", so out is empty only before the first
        // field. The fields "a b" = "1&2" and "c" = "" give "a+b=1%262&c=".
        if (!out.empty())
            out += '&';
        out += formulario(nombre) + '=' + formulario(textoDe(nombre, valor));
    }
    return out;
}

// An empty result from the conversion becomes a ValueError whose message starts with que, which
// tells the caller which text was refused.
std::string latin1(const std::string& texto, const std::string& que)
{
    auto bytes = utf8ALatin1(texto);
    if (!bytes)
        throw ValueError(que + " tiene caracteres que no se pueden enviar en ISO-8859-1");
    return std::move(*bytes);
}

// A field name or file name inside the part's quotes: no line break may end the header early.
std::string entreComillas(const std::string& texto, const std::string& que)
{
    if (texto.find_first_of("\r\n") != std::string::npos)
        throw ValueError(que + " tiene un salto de línea: no se puede enviar");
    std::string out;
    // A bare quote would close the quoted name early, hence the escape.
    for (const char ch : latin1(texto, que))
        out += ch == '"' ? std::string("%22") : std::string(1, ch);
    return out;
}

std::string leerArchivo(const std::filesystem::path& ruta)
{
    // Binary mode keeps line endings unchanged on platforms that would translate them.
    std::ifstream in(ruta, std::ios::binary);
    if (!in)
        throw OSError(errno, "no se pudo abrir el archivo " + ruta.string());
    std::string datos((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw OSError(errno, "no se pudo leer el archivo " + ruta.string());
    return datos;
}

// One part of the body without its boundary line: the headers, the blank line and the content.
std::string parte(const std::string& nombre, const ValorCampo& valor)
{
    const std::string campo = entreComillas(nombre, "el nombre del campo " + nombre);
    if (const auto* texto = std::get_if<std::string>(&valor))
        return "Content-Disposition: form-data; name=\"" + campo + "\"\r\n\r\n"
               + latin1(*texto, "el valor del campo " + nombre) + "\r\n";
    const auto& ruta = std::get<ArchivoCampo>(valor).ruta;
    const std::string archivo = ruta.filename().string();
    // The type is looked up by name alone; the content is not examined.
    const std::string tipo = mime::tipoPorNombre(archivo).value_or("application/octet-stream");
    // File bytes go in unconverted, unlike text values. The final CRLF belongs to the boundary
    // line that follows, not to the file, so a receiver does not count it as content.
    return "Content-Disposition: form-data; name=\"" + campo + "\"; filename=\""
           + entreComillas(archivo, "el nombre del archivo " + archivo) + "\"\r\n" + "Content-Type: " + tipo
           + "\r\n\r\n" + leerArchivo(ruta) + "\r\n";
}

std::string nuevoLimite()
{
    // One generator per thread, seeded on first use, so concurrent calls share no state and need
    // no lock.
    static thread_local std::mt19937_64 azar{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> numero(0, std::numeric_limits<std::int64_t>::max() - 1);
    // Nineteen digits and the terminating null. The largest number drawn, 9223372036854775806, has
    // exactly 19 digits and smaller ones are padded with zeros, so the boundary is 15 + 19 + 2 =
    // 36 characters long, under the 70 that multipart allows.
    char digitos[20];
    std::snprintf(digitos, sizeof digitos, "%019lld", static_cast<long long>(numero(azar)));
    return std::string(15, '=') + digitos + "==";
}

std::string minusculas(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Header names are case-insensitive in HTTP, so the comparison is made in lower case. A header
// that must not show its value in the trace has to be added here.
bool esCabeceraSecreta(const std::string& nombre)
{
    const std::string n = minusculas(nombre);
    return n == "cookie" || n == "set-cookie" || n == "authorization" || n == "proxy-authorization";
}

void trazarCabeceras(std::ostream& out, const http::Headers& cabeceras)
{
    std::string lineas;
    for (const auto& [nombre, valor] : cabeceras) {
        if (!lineas.empty())
            lineas += '\n';
        lineas += nombre + ": " + (esCabeceraSecreta(nombre) ? std::string("***") : valor);
    }
    out << lineas << '\n';
}

// The answer's headers as the client reports them: names in lower case, repeats joined.
http::Headers cabecerasRecibidas(const http::Headers& recibidas)
{
    http::Headers out;
    for (const auto& [nombre, valor] : recibidas) {
        const std::string n = minusculas(nombre);
        // A linear search in a list, not a map, keeps the headers in order of first arrival: "X-A:
        // 1" followed by "x-a: 2" becomes one entry "x-a" with "1, 2".
        const auto it = std::find_if(out.begin(), out.end(), [&n](const auto& h) { return h.first == n; });
        if (it != out.end())
            it->second += ", " + valor;
        else
            out.emplace_back(n, valor);
    }
    return out;
}

std::optional<http::Proxy> proxyDeRegistro(const Registro& r)
{
    if (r.empty())
        return std::nullopt;
    // Host and port are required and at() throws when one is missing; a missing or null user or
    // password just leaves its default.
    http::Proxy p{r.at("proxy_host").str(), r.at("proxy_port").str(), {}, {}};
    if (const auto* user = r.find("proxy_user"); user != nullptr && !user->is_null())
        p.user = user->str();
    if (const auto* pass = r.find("proxy_pass"); pass != nullptr && !pass->is_null())
        p.password = pass->str();
    return p;
}

// Requires exactly one separator: "a:b" gives "a" and "b", while "ab" and "a:b:c" throw. A
// password containing ":" or "@" therefore has to come through the mapping form. The message does
// not quote the text, which may hold a password.
std::pair<std::string, std::string> partirEnUno(const std::string& texto, char sep)
{
    const auto pos = texto.find(sep);
    if (pos == std::string::npos || texto.find(sep, pos + 1) != std::string::npos)
        throw ValueError("proxy inválido: se espera [usuario:clave@]servidor:puerto");
    return {texto.substr(0, pos), texto.substr(pos + 1)};
}

// "[user:password@]host:port"; prints the settings without the password.
std::optional<http::Proxy> proxyDeTexto(const std::string& texto)
{
    if (texto.empty())
        return std::nullopt;
    http::Proxy p;
    Registro mostrado;
    std::string servidor = texto;
    std::optional<std::pair<std::string, std::string>> usuario;
    if (texto.find('@') != std::string::npos) {
        // For "u:c@srv:8080" this gives "u:c" and "srv:8080", each split again at its colon.
        const auto [antes, despues] = partirEnUno(texto, '@');
        usuario = partirEnUno(antes, ':');
        servidor = despues;
    }
    std::tie(p.host, p.port) = partirEnUno(servidor, ':');
    mostrado.set("proxy_host", p.host);
    mostrado.set("proxy_port", p.port);
    if (usuario) {
        std::tie(p.user, p.password) = *usuario;
        mostrado.set("proxy_user", p.user);
    }
    std::cout << "using proxy " << Valor(mostrado).repr() << std::endl;
    return p;
}

http::Options opcionesDe(long timeout, const std::optional<std::string>& cacert, const ProxyWeb& proxy)
{
    http::Options o;
    o.timeoutSeconds = timeout; // a whole exchange too: a trickling server cannot hold the caller
    o.connectTimeoutSeconds = timeout;
    o.stallSeconds = timeout;
    o.caFile = cacert.value_or("");
    o.cipherList = tls_cipher_list();
    // A 3xx answer thus comes back to the caller like any other, with its Location header in the
    // response.
    o.followRedirects = false;
    // With std::monostate neither branch runs and the options keep their default proxy.
    if (const auto* r = std::get_if<Registro>(&proxy))
        o.proxy = proxyDeRegistro(*r);
    else if (const auto* t = std::get_if<std::string>(&proxy))
        o.proxy = proxyDeTexto(*t);
    return o;
}

} // namespace

http::Response ClienteHttp::request(const std::string& url, const std::string& method, const std::string& body,
                                    const http::Headers& headers) const
{
    // Request takes method before url and headers before body, unlike the parameters of this
    // method.
    return http::perform(http::Request{method, url, headers, body}, mOpciones);
}

// The options are built first, so a bad proxy setting throws before the other members are made.
WebClient::WebClient(std::string location_, std::optional<std::string> enctype_, bool trace_,
                     std::optional<std::string> cacert, long timeout, const ProxyWeb& proxy)
    : http(opcionesDe(timeout, cacert, proxy)), location(std::move(location_)), enctype(std::move(enctype_)),
      trace(trace_)
{}

std::pair<std::string, std::string> WebClient::multipart_encode(const Campos& campos)
{
    // The parts are made before the boundary because it must not occur in any of them; drawing
    // again then costs no second read of the files.
    std::vector<std::string> partes;
    partes.reserve(campos.size());
    for (const auto& [nombre, valor] : campos)
        partes.push_back(parte(nombre, valor));
    std::string limite = nuevoLimite();
    while (std::any_of(partes.begin(), partes.end(),
                       [&limite](const auto& p) { return p.find(limite) != std::string::npos; }))
        limite = nuevoLimite();
    std::string cuerpo;
    for (const auto& p : partes)
        cuerpo += "--" + limite + "\r\n" + p;
    // The closing line carries two more dashes; with no fields it is the whole body.
    cuerpo += "--" + limite + "--\r\n\r\n";
    return {limite, cuerpo};
}

std::string WebClient::operator()(const std::vector<std::string>& partes, const Campos& campos)
{
    std::string url = location;
    // No slash is put between location and the first part: "srv/" with "a" and "b" gives
    // "srv/a/b".
    for (std::size_t i = 0; i < partes.size(); ++i)
        url += (i == 0 ? "" : "/") + segmento(partes[i]);
    // The query is made whatever enctype says, so a file field makes a GET throw TypeError.
    if (method == "GET")
        url += "?" + urlencode(campos);

    // Both stay empty unless enctype matches one of the two encodings; they are set together, so a
    // present tipo guarantees a present cuerpo below.
    std::optional<std::string> cuerpo;
    std::optional<std::string> tipo;
    if (enctype == kMultipart) {
        auto [limite, multipart] = multipart_encode(campos);
        cuerpo = std::move(multipart);
        tipo = *enctype + "; boundary=" + limite;
    } else if (enctype == kUrlencoded) {
        cuerpo = urlencode(campos);
        tipo = *enctype;
    }

    http::Headers cabeceras;
    if (method == "POST") {
        if (!tipo)
            throw ValueError("un POST necesita la codificación " + std::string(kMultipart) + " o " + kUrlencoded);
        cabeceras.emplace_back("Content-type", *tipo);
        // Counts bytes after encoding, as the header requires, not characters of the original
        // texts.
        cabeceras.emplace_back("Content-length", std::to_string(cuerpo->size()));
    }
    if (cookies && !cookies->empty())
        cabeceras.emplace_back("Cookie", cookies->header());
    if (referer && !referer->empty())
        cabeceras.emplace_back("Referer", *referer);

    if (trace) {
        std::cout << std::string(80, '-') << '\n' << method << ' ' << url << '\n';
        trazarCabeceras(std::cout, cabeceras);
        std::cout << '\n' << (cuerpo ? latin1AUtf8(*cuerpo) : std::string("None")) << std::endl;
    }

    const auto respuesta = http.request(url, method, cuerpo.value_or(""), cabeceras);
    response = cabecerasRecibidas(respuesta.headers);
    content = respuesta.body;
    status = respuesta.status;

    if (trace) {
        std::cout << '\n';
        trazarCabeceras(std::cout, *response);
        std::cout << utf8Reemplazando(*content) << '\n' << std::string(80, '=') << std::endl;
    }
    // Walks the raw headers, because repeats are already joined in response.
    for (const auto& [nombre, valor] : respuesta.headers) {
        // Each Set-Cookie header on its own: a joined value is ambiguous (Expires holds a comma).
        if (minusculas(nombre) == "set-cookie") {
            if (!cookies)
                cookies.emplace();
            cookies->load(valor);
        }
    }
    return *content;
}

} // namespace korvent

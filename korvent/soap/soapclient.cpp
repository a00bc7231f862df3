#include "korvent/soap/soapclient.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"
#include "korvent/utils/paquete.h"
#include "korvent/utils/xmlpugi.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace korvent::soap {

namespace {

constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

bool esDireccion(const std::string& wsdl)
{
    return wsdl.rfind("http://", 0) == 0 || wsdl.rfind("https://", 0) == 0;
}

std::string sha256Hex(const std::string& texto)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(texto.data(), texto.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw RuntimeError("no se pudo calcular SHA-256");
    std::string out;
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        out += buf;
    }
    return out;
}

std::string leerArchivo(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw OSError(errno, "[Errno " + std::to_string(errno) + "] " + std::strerror(errno) + ": '" + path + "'");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written whole beside the final name and renamed, so a half-written copy is never read and a
// link at either name is never written through.
void guardarCache(const std::string& path, const std::string& texto)
{
    fs::create_directories(fs::path(path).parent_path());
    archivos::escribir(path, texto, {.modo = 0666});
}

bool esXmlValido(const std::string& texto)
{
    pugi::xml_document doc;
    return static_cast<bool>(doc.load_buffer(texto.data(), texto.size()));
}

// --- Simple values --------------------------------------------------------------------------

bool esEntero(std::string_view t)
{
    return t == "int" || t == "long" || t == "short" || t == "byte" || t == "integer" || t == "unsignedInt"
           || t == "unsignedLong" || t == "unsignedShort" || t == "unsignedByte" || t == "nonNegativeInteger"
           || t == "positiveInteger";
}

std::string textoDe(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Logico:
        return v.as_bool() ? "true" : "false";
    case Valor::Tipo::Real:
        return reprFloat(v.to_double());
    case Valor::Tipo::Decimal:
        return v.as_decimal().digits();
    case Valor::Tipo::Texto:
        return v.as_text();
    default:
        return v.str();
    }
}

Valor valorSimple(const std::string& texto, const std::string& tipo)
{
    if (tipo == "string" || tipo.empty())
        return Valor(texto);
    if (texto.empty())
        return Valor();
    try {
        if (esEntero(tipo))
            return Valor(std::stoll(texto));
        if (tipo == "double" || tipo == "float")
            return Valor(std::stod(texto));
        if (tipo == "decimal")
            return Valor(Decimal(texto));
        if (tipo == "boolean")
            return Valor(texto == "true" || texto == "1");
    } catch (const std::exception&) { // NOLINT: a value that does not fit its type stays text
    }
    return Valor(texto);
}

std::string textoPropio(const pugi::xml_node& n)
{
    std::string out;
    for (const auto c : n.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    }
    return out;
}

bool tieneElementos(const pugi::xml_node& n)
{
    for (const auto c : n.children()) {
        if (c.type() == pugi::node_element)
            return true;
    }
    return false;
}

// --- Writing requests -----------------------------------------------------------------------

// Writes request elements, each in the namespace its schema declares for it. With a prefix
// ("ser"), the body element's namespace is bound to that prefix on the envelope, and any other
// namespace gets a prefix of its own there ("ns1", ...); an unqualified element carries no prefix.
// Without one, each element whose namespace differs from the default in scope declares it
// (xmlns="..."; xmlns="" for an unqualified element under a qualified one).
class Escritor
{
public:
    Escritor(const Wsdl& w, pugi::xml_node envelope, std::string prefijo, std::string espacioRaiz)
        : mW(w), mEnvelope(envelope), mPrefijo(std::move(prefijo)), mEspacioRaiz(std::move(espacioRaiz))
    {
        if (!mPrefijo.empty())
            mPrefijos[mEspacioRaiz] = mPrefijo;
    }

    /// The body element of an operation.
    pugi::xml_node raiz(pugi::xml_node body, const std::string& nombre)
    {
        return abrir(body, nombre, mEspacioRaiz, {});
    }

    /// The members of @p tipo with their values from @p valores, in the schema's order. Members of
    /// an unknown type (nullptr) are written as given, in the namespace of a qualified member.
    /// @p espacioActual: the default namespace in scope at @p padre (no-prefix mode).
    void miembros(pugi::xml_node padre, const TipoComplejo* tipo, const Registro& valores,
                  const std::string& espacioActual)
    {
        if (tipo == nullptr) {
            for (const auto& [nombre, valor] : valores)
                elemento(padre, nombre, nullptr, valor, espacioActual);
            return;
        }
        for (const auto& [nombre, valor] : valores) {
            const bool conocido =
                std::any_of(tipo->elementos.begin(), tipo->elementos.end(),
                            [&clave = nombre](const ElementoEsquema& e) { return e.nombre == clave; });
            if (!conocido)
                throw ValueError("argumento desconocido " + reprTexto(nombre) + " para " + tipo->nombre);
        }
        for (const auto& e : tipo->elementos) {
            if (const auto* v = valores.find(e.nombre))
                elemento(padre, e.nombre, &e, *v, espacioActual);
        }
    }

private:
    // Appends element @p n of namespace @p espacioUri under @p padre; returns it.
    pugi::xml_node abrir(pugi::xml_node padre, const std::string& n, const std::string& espacioUri,
                         const std::string& espacioActual)
    {
        if (!mPrefijo.empty()) {
            if (espacioUri.empty())
                return padre.append_child(n.c_str());
            return padre.append_child((prefijoDe(espacioUri) + ":" + n).c_str());
        }
        auto nodo = padre.append_child(n.c_str());
        if (espacioUri != espacioActual)
            nodo.append_attribute("xmlns") = espacioUri.c_str();
        return nodo;
    }

    const std::string& prefijoDe(const std::string& espacioUri)
    {
        auto it = mPrefijos.find(espacioUri);
        if (it == mPrefijos.end()) {
            const std::string nuevo = "ns" + std::to_string(mPrefijos.size());
            mEnvelope.append_attribute(("xmlns:" + nuevo).c_str()) = espacioUri.c_str();
            it = mPrefijos.emplace(espacioUri, nuevo).first;
        }
        return it->second;
    }

    // An element not in the schema is written like a qualified member of the body element's schema.
    std::string espacioDe(const ElementoEsquema* e) const
    {
        if (e != nullptr)
            return e->espacio;
        return mW.calificado ? mEspacioRaiz : std::string();
    }

    void elemento(pugi::xml_node padre, const std::string& n, const ElementoEsquema* e, const Valor& v,
                  const std::string& espacioActual)
    {
        if (v.is_null())
            return;
        const TipoComplejo* tipo = e ? mW.tipo(e->tipo) : nullptr;
        if (v.is_list() && (e == nullptr || e->repetido)) {
            for (const auto& item : v.as_list())
                elemento(padre, n, e, item, espacioActual);
            return;
        }
        const std::string espacioUri = espacioDe(e);
        auto nodo = abrir(padre, n, espacioUri, espacioActual);
        if (v.is_list()) {
            const ElementoEsquema* item = tipo ? tipo->itemDeLista() : nullptr;
            if (item == nullptr)
                throw ValueError("el elemento " + n + " no admite una lista");
            for (const auto& entrada : v.as_list()) {
                const Valor* contenido = entrada.find(item->nombre);
                const bool envuelto = entrada.is_record() && entrada.size() == 1 && contenido != nullptr;
                elemento(nodo, item->nombre, item, envuelto ? *contenido : entrada, espacioUri);
            }
        } else if (v.is_record()) {
            miembros(nodo, tipo, v.as_record(), espacioUri);
        } else if (const std::string texto = textoDe(v); !texto.empty()) {
            nodo.text().set(texto.c_str());
        }
    }

    const Wsdl& mW;
    pugi::xml_node mEnvelope;
    std::string mPrefijo;
    std::string mEspacioRaiz;
    std::map<std::string, std::string> mPrefijos;
};

// --- Reading answers ------------------------------------------------------------------------

class Lector
{
public:
    explicit Lector(const Wsdl& w) : mW(w) {}

    Valor registro(const pugi::xml_node& nodo, const TipoComplejo* tipo) const
    {
        Registro out;
        for (const auto c : nodo.children()) {
            if (c.type() != pugi::node_element)
                continue;
            const std::string n(nombreLocal(c.name()));
            const ElementoEsquema* e = miembro(tipo, n);
            Valor v = valor(c, e);
            if (e != nullptr && e->repetido) {
                out[n].push_back(std::move(v));
            } else if (e == nullptr && out.contains(n)) {
                // Undescribed repeated elements gather into a list.
                Valor& previo = out[n];
                if (!previo.is_list())
                    previo = Valor::lista({previo});
                previo.push_back(std::move(v));
            } else {
                out.set(n, std::move(v));
            }
        }
        return Valor(std::move(out));
    }

    Valor valor(const pugi::xml_node& nodo, const ElementoEsquema* e) const
    {
        const std::string nil = nodo.attribute("xsi:nil").value();
        if (nil == "true" || nil == "1")
            return Valor();
        const TipoComplejo* tipo = e ? mW.tipo(e->tipo) : nullptr;
        if (tipo != nullptr) {
            if (const auto* item = tipo->itemDeLista())
                return lista(nodo, *item);
            return registro(nodo, tipo);
        }
        if (e == nullptr && tieneElementos(nodo))
            return registro(nodo, nullptr);
        return valorSimple(textoPropio(nodo), e ? e->tipo : "string");
    }

private:
    Valor lista(const pugi::xml_node& nodo, const ElementoEsquema& item) const
    {
        Valor out = Valor::lista();
        for (const auto c : nodo.children()) {
            if (c.type() == pugi::node_element)
                out.push_back(Valor::registro({{std::string(nombreLocal(c.name())), valor(c, &item)}}));
        }
        return out;
    }

    static const ElementoEsquema* miembro(const TipoComplejo* tipo, const std::string& n)
    {
        if (tipo == nullptr)
            return nullptr;
        for (const auto& e : tipo->elementos) {
            if (e.nombre == n)
                return &e;
        }
        return nullptr;
    }

    const Wsdl& mW;
};

pugi::xml_node hijoLocal(const pugi::xml_node& n, std::string_view nombre)
{
    for (const auto c : n.children()) {
        if (c.type() == pugi::node_element && nombreLocal(c.name()) == nombre)
            return c;
    }
    return {};
}

// The message element of an operation: by its namespace and name, else by its name alone.
const ElementoEsquema* elementoDe(const Wsdl& w, const std::string& espacioUri, const std::string& nombre)
{
    const ElementoEsquema* e = w.elemento(espacioUri, nombre);
    return e != nullptr ? e : w.elemento(nombre);
}

// --- Help -----------------------------------------------------------------------------------

void describir(const Wsdl& w, const ElementoEsquema& e, int nivel, std::string& out)
{
    out += e.nombre + ": ";
    const TipoComplejo* tipo = w.tipo(e.tipo);
    if (tipo == nullptr || nivel > 6) {
        out += e.tipo;
    } else if (const auto* item = tipo->itemDeLista()) {
        out += "[";
        describir(w, *item, nivel + 1, out);
        out += ", ...]";
    } else {
        out += "{";
        for (std::size_t i = 0; i < tipo->elementos.size(); ++i) {
            if (i)
                out += ", ";
            describir(w, tipo->elementos[i], nivel + 1, out);
        }
        out += "}";
    }
    if (e.minOccurs == 0 && !e.repetido)
        out += "?";
}

} // namespace

std::string archivoCache(const std::string& cache, const std::string& wsdl)
{
    return (fs::path(cache) / (sha256Hex(wsdl) + ".wsdl.xml")).string();
}

std::string obtenerDescripcion(const OpcionesCliente& opciones, const http::Options& conexion)
{
    if (!esDireccion(opciones.wsdl))
        return leerArchivo(opciones.wsdl);
    const std::string copia = opciones.cache.empty() ? std::string() : archivoCache(opciones.cache, opciones.wsdl);
    std::error_code ec;
    if (!copia.empty() && fs::is_regular_file(copia, ec)) {
        std::string texto = leerArchivo(copia);
        if (esXmlValido(texto))
            return texto;
    }
    const auto respuesta = http::get(opciones.wsdl, {}, conexion);
    if (respuesta.status != 200)
        throw RuntimeError("no se pudo obtener la descripción del servicio " + opciones.wsdl + ": HTTP "
                           + std::to_string(respuesta.status));
    if (!copia.empty() && esXmlValido(respuesta.body))
        guardarCache(copia, respuesta.body);
    return respuesta.body;
}

namespace {

/// The names of the secret elements: the access ticket's token and sign and the signed login request.
constexpr std::string_view kSecretos[] = {"token", "sign", "in0"};

bool caracterDeNombre(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_' || c == '.' || c == '-';
}

bool mismoNombre(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

/// A tag of a secret element as the text writes it: as markup ("<ns:token attr>", "</ns:token >"),
/// escaped once inside a text ("&lt;token&gt;", as the login service's ticket travels, or with
/// character references: "&#60;token&#62;", "&#x3c;ns1:token&#x3e;") or escaped again as often as
/// the text was ("&amp;lt;token&amp;gt;", "&#38;#60;token&#38;#62;"). Escaped tags may carry a
/// prefix, not attributes.
struct Etiqueta
{
    std::size_t nombre = 0; ///< index in kSecretos
    std::size_t nivel = 0;  ///< 0 markup, 1 "&lt;", 2 "&amp;lt;", …
    bool cierre = false;
    std::size_t fin = 0; ///< just after the tag's name; for an escaped tag, just after the whole tag
};

bool empiezaCon(std::string_view t, std::size_t pos, std::string_view s)
{
    return t.substr(pos, s.size()) == s;
}

/// After an "&", a reference to the character @p caracter: by its name @p nombre ("lt;"), by its
/// decimal code ("#60;") or by its hexadecimal one ("#x3C;"), leading zeros allowed. Its end, or npos.
std::size_t referencia(std::string_view t, std::size_t pos, char caracter, std::string_view nombre)
{
    constexpr auto npos = std::string_view::npos;
    if (empiezaCon(t, pos, nombre))
        return pos + nombre.size();
    if (!empiezaCon(t, pos, "#"))
        return npos;
    ++pos;
    const bool hex = pos < t.size() && (t[pos] == 'x' || t[pos] == 'X');
    if (hex)
        ++pos;
    const std::size_t inicio = pos;
    unsigned long valor = 0;
    for (; pos < t.size(); ++pos) {
        const auto c = static_cast<unsigned char>(t[pos]);
        if (hex ? std::isxdigit(c) == 0 : std::isdigit(c) == 0)
            break;
        const unsigned long cifra = std::isdigit(c) != 0 ? c - '0' : (std::tolower(c) - 'a' + 10);
        valor = std::min(valor * (hex ? 16 : 10) + cifra, 0x110000UL); // past every character: no overflow
    }
    if (pos == inicio || !empiezaCon(t, pos, ";") || valor != static_cast<unsigned char>(caracter))
        return npos;
    return pos + 1;
}

/// After an "&" at @p pos - 1: the escaping level of the "<" (@p nombre "lt;") or ">" ("gt;") that
/// starts there, each "&" written again as "&amp;" (or a reference to "&") once per level beyond the
/// first. The level and the end of the escaped character, or no value.
std::optional<std::pair<std::size_t, std::size_t>> escapado(std::string_view t, std::size_t pos, char caracter,
                                                            std::string_view nombre)
{
    std::size_t nivel = 1;
    for (;;) {
        if (const std::size_t fin = referencia(t, pos, caracter, nombre); fin != std::string_view::npos)
            return std::pair{nivel, fin};
        const std::size_t amp = referencia(t, pos, '&', "amp;");
        if (amp == std::string_view::npos)
            return std::nullopt;
        pos = amp;
        ++nivel;
    }
}

/// After the name of an escaped tag of level @p nivel at @p pos, an escaped ">" of the same level:
/// its end, or npos.
std::size_t mayorEscapado(std::string_view t, std::size_t pos, std::size_t nivel)
{
    if (!empiezaCon(t, pos, "&"))
        return std::string_view::npos;
    const auto mayor = escapado(t, pos + 1, '>', "gt;");
    return mayor && mayor->first == nivel ? mayor->second : std::string_view::npos;
}

/// The secret tag that starts at @p pos (a "<" or an "&"), if one does. Reads only as far as the
/// tag's name (and, escaped, its ">"), so every tag is read once.
std::optional<Etiqueta> etiquetaEn(std::string_view t, std::size_t pos)
{
    Etiqueta e;
    if (t[pos] == '&') {
        const auto menor = escapado(t, pos + 1, '<', "lt;");
        if (!menor)
            return std::nullopt;
        e.nivel = menor->first;
        pos = menor->second;
    } else {
        ++pos;
    }
    if (pos < t.size() && t[pos] == '/') {
        e.cierre = true;
        ++pos;
    }
    const auto leerNombre = [&] {
        const std::size_t inicio = pos;
        while (pos < t.size() && caracterDeNombre(t[pos]))
            ++pos;
        return t.substr(inicio, pos - inicio);
    };
    std::string_view nombre = leerNombre();
    if (pos < t.size() && t[pos] == ':') {
        ++pos;
        nombre = leerNombre();
    }
    const auto* it = std::find_if(std::begin(kSecretos), std::end(kSecretos),
                                  [&](std::string_view s) { return mismoNombre(nombre, s); });
    if (it == std::end(kSecretos))
        return std::nullopt;
    e.nombre = static_cast<std::size_t>(it - std::begin(kSecretos));
    if (e.nivel > 0) {
        e.fin = mayorEscapado(t, pos, e.nivel);
        if (e.fin == std::string_view::npos)
            return std::nullopt;
    } else if (e.cierre) {
        while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos])) != 0)
            ++pos;
        if (pos >= t.size() || t[pos] != '>')
            return std::nullopt;
        e.fin = pos + 1;
    } else {
        // An opening tag: blanks and attributes, or its end, follow the name.
        if (pos >= t.size()
            || (std::isspace(static_cast<unsigned char>(t[pos])) == 0 && t[pos] != '>' && t[pos] != '/'))
            return std::nullopt;
        e.fin = pos;
    }
    return e;
}

/// Where a closing tag stands: [inicio, fin).
struct Cierre
{
    std::size_t inicio;
    std::size_t fin;
};

/// Every closing tag of each secret name and level, in order: one pass over the text.
std::map<std::pair<std::size_t, std::size_t>, std::vector<Cierre>> cierres(std::string_view t)
{
    std::map<std::pair<std::size_t, std::size_t>, std::vector<Cierre>> out;
    for (std::size_t pos = t.find_first_of("<&"); pos != std::string_view::npos; pos = t.find_first_of("<&", pos + 1))
        if (const auto e = etiquetaEn(t, pos); e && e->cierre)
            out[{e->nombre, e->nivel}].push_back({pos, e->fin});
    return out;
}

/// @p texto with the content of each secret element replaced by "***": from the end of its opening
/// tag to the first closing tag of the same name and escaping level, or to the end of the text when
/// none follows (an answer cut short). Linear in the text's length (every tag is read once, every
/// search moves forward).
std::string ocultar(const std::string& texto)
{
    const std::string_view t(texto);
    auto todosLosCierres = cierres(t);
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> siguiente;
    std::size_t finDeEtiqueta = 0; // the first ">" at or after the last markup tag's name
    std::string out;
    std::size_t copiado = 0;
    std::size_t pos = t.find_first_of("<&");
    while (pos != std::string_view::npos) {
        const auto e = etiquetaEn(t, pos);
        if (!e || e->cierre) {
            pos = t.find_first_of("<&", pos + 1);
            continue;
        }
        std::size_t contenido = e->fin;
        if (e->nivel == 0) {
            if (finDeEtiqueta < e->fin) {
                finDeEtiqueta = t.find('>', e->fin);
                if (finDeEtiqueta == std::string_view::npos)
                    break; // no tag ends after here: nothing follows that could be secret
            }
            contenido = finDeEtiqueta + 1;
            if (t[finDeEtiqueta - 1] == '/') { // <token/>: nothing to hide
                pos = t.find_first_of("<&", contenido);
                continue;
            }
        }
        out.append(t.substr(copiado, contenido - copiado));
        out += "***";
        const auto& lista = todosLosCierres[{e->nombre, e->nivel}];
        auto& k = siguiente[{e->nombre, e->nivel}];
        while (k < lista.size() && lista[k].inicio < contenido)
            ++k;
        if (k == lista.size()) {
            copiado = t.size(); // never closed: everything after the tag is hidden
            break;
        }
        copiado = lista[k].inicio;
        pos = t.find_first_of("<&", lista[k].fin);
    }
    if (out.empty())
        return texto;
    out.append(t.substr(copiado));
    return out;
}

} // namespace

std::string ocultarCredenciales(const std::string& texto)
{
    return ocultar(texto);
}

SoapClient::SoapClient(OpcionesCliente opciones) : mOpciones(std::move(opciones))
{
    http::Options conexion;
    conexion.timeoutSeconds = mOpciones.timeout;
    conexion.proxy = mOpciones.proxy;
    if (mOpciones.cacert.rfind("-----BEGIN", 0) == 0)
        conexion.caPem = mOpciones.cacert;
    else
        conexion.caFile = mOpciones.cacert;
    conexion.cipherList = tls_cipher_list();
    mWsdl = Wsdl::parse(obtenerDescripcion(mOpciones, conexion));
    services = mWsdl.services;
    http = std::make_shared<CurlTransporte>(conexion);
}

std::string SoapClient::version()
{
    return "korvent.soap 1.0";
}

std::string SoapClient::location() const
{
    for (const auto& s : services) {
        for (const auto& p : s.ports) {
            if (p.soap11 && !p.location.empty())
                return p.location;
        }
    }
    throw ValueError("la descripción del servicio no tiene una dirección SOAP 1.1");
}

std::string SoapClient::sobre(const Operacion& op, const Registro& args) const
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = kEnvelopeNs;
    const std::string& prefijo = mOpciones.ns;
    const std::string espacioRaiz = op.espacioEntrada.empty() ? mWsdl.targetNamespace : op.espacioEntrada;
    if (!prefijo.empty() && !espacioRaiz.empty())
        envelope.append_attribute(("xmlns:" + prefijo).c_str()) = espacioRaiz.c_str();
    envelope.append_child("soap:Header");
    auto body = envelope.append_child("soap:Body");
    Escritor escritor(mWsdl, envelope, prefijo, espacioRaiz);
    auto raiz = escritor.raiz(body, op.entrada);
    const ElementoEsquema* e = elementoDe(mWsdl, op.espacioEntrada, op.entrada);
    escritor.miembros(raiz, e ? mWsdl.tipo(e->tipo) : nullptr, args, espacioRaiz);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

Valor SoapClient::leerRespuesta(const Operacion& op, const RespuestaHttp& respuesta) const
{
    pugi::xml_document doc;
    const auto r = doc.load_buffer(respuesta.body.data(), respuesta.body.size());
    const auto envelope = doc.document_element();
    if (!r || nombreLocal(envelope.name()) != "Envelope")
        throw ValueError("respuesta que no es SOAP (HTTP " + std::to_string(respuesta.status) + ")"
                         + (r ? std::string() : std::string(": ") + r.description()));
    if (excedeProfundidad(doc))
        throw ValueError("respuesta que anida elementos a más de " + std::to_string(kProfundidadMaximaXml)
                         + " niveles");
    const auto body = hijoLocal(envelope, "Body");
    if (const auto fault = hijoLocal(body, "Fault"))
        throw SoapFault(textoPropio(hijoLocal(fault, "faultcode")), textoPropio(hijoLocal(fault, "faultstring")));
    if (respuesta.status >= 400)
        throw RuntimeError("error HTTP " + std::to_string(respuesta.status) + " del servicio");
    const auto salida = hijoLocal(body, op.salida);
    if (!salida)
        throw ValueError("la respuesta no tiene el elemento " + op.salida);
    const ElementoEsquema* e = elementoDe(mWsdl, op.espacioSalida, op.salida);
    const Lector lector(mWsdl);
    return lector.registro(salida, e ? mWsdl.tipo(e->tipo) : nullptr);
}

void SoapClient::trazar(const std::string& titulo, const std::string& texto) const
{
    if (mOpciones.trace)
        std::cout << "--- " << titulo << " ---\n" << ocultarCredenciales(texto) << std::endl;
}

Valor SoapClient::call(const std::string& operacion, const Registro& args)
{
    const Operacion* op = mWsdl.operacion(operacion);
    if (op == nullptr)
        throw KeyError("operación desconocida del servicio: " + operacion);
    const std::string destino = location();
    xml_request = sobre(*op, args);
    xml_response.clear();
    const http::Headers headers = {{"Content-Type", "text/xml; charset=utf-8"},
                                   {"SOAPAction", "\"" + op->soapAction + "\""}};
    trazar("POST " + destino + " SOAPAction: \"" + op->soapAction + "\"", xml_request);
    const auto respuesta = http->request(destino, "POST", xml_request, headers);
    xml_response = respuesta.body;
    trazar("respuesta HTTP " + std::to_string(respuesta.status), xml_response);
    return leerRespuesta(*op, respuesta);
}

std::string SoapClient::help(const std::string& operacion) const
{
    const Operacion* op = mWsdl.operacion(operacion);
    if (op == nullptr)
        throw KeyError("operación desconocida del servicio: " + operacion);
    std::string out = op->nombre + "(";
    if (const auto* e = elementoDe(mWsdl, op->espacioEntrada, op->entrada); e != nullptr) {
        if (const auto* tipo = mWsdl.tipo(e->tipo)) {
            for (std::size_t i = 0; i < tipo->elementos.size(); ++i) {
                if (i)
                    out += ", ";
                describir(mWsdl, tipo->elementos[i], 1, out);
            }
        }
    }
    out += ") -> ";
    if (const auto* e = elementoDe(mWsdl, op->espacioSalida, op->salida); e != nullptr)
        describir(mWsdl, *e, 0, out);
    out += "\n";
    if (!op->documentacion.empty())
        out += op->documentacion + "\n";
    return out;
}

} // namespace korvent::soap

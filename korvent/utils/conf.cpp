/*
 * Parses INI text into ordered lists of entries and gives values back with their references
 * replaced. read() decodes a file and passes it to read_string(), which fills mDefaults for
 * DEFAULT and mSecciones for other sections. Values are stored raw; get() and items() expand them
 * on each call through expandir(), which looks names up with crudo(). Keys are stored in lower
 * case, so lookups must lower theirs first. abrir_conf() picks the path and returns a filled
 * parser.
 */
#include "korvent/utils/conf.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/paquete.h"
#include "korvent/utils/texto.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace korvent {

namespace {

constexpr std::size_t kLargoMaximoValor = 64 * 1024;

std::string recortado(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string minusculas(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Exact match, so callers pass the key already in lower case. The result points into s and is
// invalid once s grows; nullptr means not found.
const std::string* buscar(const std::vector<std::pair<std::string, std::string>>& s, const std::string& clave)
{
    for (const auto& [k, v] : s) {
        if (k == clave)
            return &v;
    }
    return nullptr;
}

// The extension of the last path component, leading dots not starting one (".ini" has none).
std::string extension(const std::string& path)
{
    const std::string nombre = std::filesystem::path(path).filename().string();
    const auto inicio = nombre.find_first_not_of('.');
    if (inicio == std::string::npos)
        return {};
    const auto punto = nombre.rfind('.');
    // For "a.ini" inicio is 0 and punto 1, giving ".ini"; for ".ini" inicio is 1 and punto 0, so
    // the result is empty.
    return punto == std::string::npos || punto < inicio ? std::string() : nombre.substr(punto);
}

} // namespace

void SafeConfigParser::read(const std::string& filename)
{
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        throw OSError(errno, "[Errno " + std::to_string(errno) + "] " + std::strerror(errno) + ": '" + filename + "'");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    read_string(latin1AUtf8(bytes), filename);
}

void SafeConfigParser::read_string(const std::string& texto, const std::string& origen)
{
    std::istringstream in(texto);
    std::string linea;
    int numero = 0;
    // Points into mDefaults or an element of mSecciones. Growing mSecciones can invalidate it, so
    // each accepted header line sets it anew.
    Seccion* actual = nullptr;
    std::string ultimaClave;
    std::set<std::string> vistas; // sections opened by this text
    // Always throws; the code after a call relies on that, for instance when it dereferences
    // actual. Entries stored before the bad line stay in the parser.
    const auto error = [&](const std::string& que) {
        throw ValueError(que + " [línea " + std::to_string(numero) + "] en " + origen + ": " + reprTexto(linea));
    };
    while (std::getline(in, linea)) {
        ++numero;
        if (!linea.empty() && linea.back() == '\r')
            linea.pop_back();
        const std::string limpia = recortado(linea);
        // Tested before continuation, so blank and comment lines inside a multi-line value are
        // skipped without ending it.
        if (limpia.empty() || limpia[0] == '#' || limpia[0] == ';') {
            continue;
        }
        const bool sangrada = linea[0] == ' ' || linea[0] == '\t';
        // An indented line with no entry above it in the section falls through and is parsed as a
        // header or entry.
        if (sangrada && actual != nullptr && !ultimaClave.empty()) {
            for (auto& [k, v] : *actual) {
                if (k == ultimaClave)
                    v += "\n" + limpia;
            }
            continue;
        }
        if (limpia.front() == '[' && limpia.back() == ']') {
            const std::string nombre = limpia.substr(1, limpia.size() - 2);
            // Only names from this text count as repeated, so a second read can reopen a section
            // and add to it; entries it already holds are still refused below.
            if (!vistas.insert(nombre).second)
                error("Sección repetida " + reprTexto(nombre));
            if (nombre == "DEFAULT") {
                actual = &mDefaults;
            } else {
                auto it = std::find_if(mSecciones.begin(), mSecciones.end(),
                                       [&](const auto& s) { return s.first == nombre; });
                if (it == mSecciones.end()) {
                    mSecciones.emplace_back(nombre, Seccion{});
                    it = std::prev(mSecciones.end());
                }
                actual = &it->second;
            }
            // Without this, an indented first entry would be taken as a continuation of the
            // previous section's last key.
            ultimaClave.clear();
            continue;
        }
        if (actual == nullptr)
            error("Falta el encabezado de sección");
        const auto sep = limpia.find_first_of("=:");
        if (sep == std::string::npos || sep == 0)
            error("Línea inválida");
        const std::string clave = minusculas(recortado(limpia.substr(0, sep)));
        if (buscar(*actual, clave) != nullptr)
            error("Entrada repetida " + reprTexto(clave));
        actual->emplace_back(clave, recortado(limpia.substr(sep + 1)));
        ultimaClave = clave;
    }
}

std::vector<std::string> SafeConfigParser::sections() const
{
    std::vector<std::string> out;
    for (const auto& s : mSecciones)
        out.push_back(s.first);
    return out;
}

const SafeConfigParser::Seccion* SafeConfigParser::seccion(const std::string& name) const
{
    for (const auto& s : mSecciones) {
        if (s.first == name)
            return &s.second;
    }
    return nullptr;
}

bool SafeConfigParser::has_section(const std::string& section) const
{
    return seccion(section) != nullptr;
}

bool SafeConfigParser::has_option(const std::string& section, const std::string& option) const
{
    const auto* s = seccion(section);
    const std::string clave = minusculas(option);
    return s != nullptr && (buscar(*s, clave) != nullptr || buscar(mDefaults, clave) != nullptr);
}

// Returns the stored text unexpanded, the section's own entry before DEFAULT's. option must
// already be in lower case. An unknown section throws even if DEFAULT holds the entry.
std::string SafeConfigParser::crudo(const std::string& section, const std::string& option) const
{
    const auto* s = seccion(section);
    if (s == nullptr)
        throw KeyError("No section: " + reprTexto(section));
    if (const auto* v = buscar(*s, option))
        return *v;
    if (const auto* v = buscar(mDefaults, option))
        return *v;
    throw KeyError("No option " + reprTexto(option) + " in section: " + reprTexto(section));
}

// Copies value, replacing references recursively. Nested names are looked up in the same section,
// even when the text came from DEFAULT. Callers start at depth 0.
std::string SafeConfigParser::expandir(const std::string& section, const std::string& value, int depth) const
{
    // Stops cycles: "a = %(a)s" recurses until depth 11 and throws here.
    if (depth > 10)
        throw ValueError("Demasiadas referencias anidadas en la sección " + reprTexto(section));
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // The pair gives one literal "%" that is not scanned again, so "%%(a)s" yields "%(a)s".
        if (i + 1 < value.size() && value[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const auto cierre = value.find(")s", i);
        if (i + 1 >= value.size() || value[i + 1] != '(' || cierre == std::string::npos)
            throw ValueError("'%' debe ir seguido de '%' o '(' en " + reprTexto(value));
        // For "%(dir)s/x", i is 0 and cierre 5, so 3 characters from position 2 give "dir"; i then
        // becomes 6 and the loop goes on at "/".
        const std::string ref = minusculas(value.substr(i + 2, cierre - i - 2));
        std::string sustituto;
        try {
            sustituto = crudo(section, ref);
        } catch (const KeyError&) {
            throw KeyError("Referencia inexistente " + reprTexto(ref) + " en la sección " + reprTexto(section));
        }
        out += expandir(section, sustituto, depth + 1);
        // References that repeat references would otherwise multiply a few lines into gigabytes.
        if (out.size() > kLargoMaximoValor)
            throw ValueError("El valor expandido supera los " + std::to_string(kLargoMaximoValor)
                             + " caracteres en la sección " + reprTexto(section));
        i = cierre + 1;
    }
    return out;
}

SafeConfigParser::Items SafeConfigParser::items(const std::string& section) const
{
    const auto* s = seccion(section);
    if (s == nullptr)
        throw KeyError("No section: " + reprTexto(section));
    Items out;
    // DEFAULT's entries come first (with the section's value where it overrides one), then the rest.
    for (const auto& [k, v] : mDefaults) {
        const auto* propio = buscar(*s, k);
        // A DEFAULT value is expanded in this section: with dir=/a and log=%(dir)s/l in DEFAULT
        // and dir=/b here, log becomes "/b/l".
        out.emplace_back(k, expandir(section, propio ? *propio : v, 0));
    }
    for (const auto& [k, v] : *s) {
        if (buscar(mDefaults, k) == nullptr)
            out.emplace_back(k, expandir(section, v, 0));
    }
    return out;
}

std::string SafeConfigParser::get(const std::string& section, const std::string& option) const
{
    return expandir(section, crudo(section, minusculas(option)), 0);
}

SafeConfigParser abrir_conf(const std::string& config_file, bool debug)
{
    // A reference, so the erase below changes the shared list; a later call then sees the next
    // argument at index 1.
    auto& argv = sys_argv();
    std::string path = config_file;
    if (argv.size() > 1 && minusculas(extension(argv[1])) == ".ini") {
        path = argv[1];
        argv.erase(argv.begin() + 1);
    }
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the path cannot be examined.
    if (!std::filesystem::is_regular_file(path, ec)) {
        static std::set<std::string> avisados;
        const std::string aviso = "Archivo de configuracion " + path + " invalido";
        if (avisados.insert(aviso).second)
            std::cerr << aviso << std::endl;
    }
    if (debug)
        std::cout << "CONFIG_FILE: " << path << std::endl;
    SafeConfigParser config;
    config.read(path);
    return config;
}

} // namespace korvent

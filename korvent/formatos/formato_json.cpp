/*
 * Turns Valor trees into JSON text and back, both for strings in memory and for files of records.
 * On the way out, texto() starts the recursive writer escribirEn(), which appends to a single
 * string, and escribir() saves the result. On the way in, leer() tells the encoding from the raw
 * bytes, converts them to UTF-8, checks the nesting, parses, and builds values with valorDe();
 * desde_texto() joins that path at the nesting check. That check must stay ahead of the parse,
 * because it bounds the recursion that follows.
 */
#include "korvent/formatos/formato_json.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"
#include "korvent/utils/paquete.h"

#include <nlohmann/json.hpp>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace korvent::formatos::formato_json {

namespace {

constexpr int SANGRIA = 4;
constexpr int PROFUNDIDAD_MAXIMA = 512;

void escaparEn(std::string& out, std::string_view texto)
{
    // Called with one UTF-16 unit at a time; the buffer holds any value the optimiser cannot rule out.
    const auto unicode = [&](char32_t c) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out += buf;
    };
    out += '"';
    for (const char32_t c : aCodigos(texto)) {
        switch (c) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        default:
            // 0x7F passes through unescaped: it is still ASCII, and JSON only demands escapes
            // below 0x20.
            if (c < 0x20 || (c > 0x7E && c != 0x7F)) {
                if (c > 0xFFFF) {
                    const char32_t v = c - 0x10000;
                    unicode(0xD800 + (v >> 10));
                    unicode(0xDC00 + (v & 0x3FF));
                } else {
                    unicode(c);
                }
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// A decimal as a JSON number: "+5" → "5", ".5" → "0.5", "5." → "5.0".
std::string numeroDecimal(std::string digitos)
{
    if (digitos.starts_with('+'))
        digitos.erase(0, 1);
    // Offset of the first character after a minus sign, so that "-.5" gets its zero after the sign
    // and becomes "-0.5".
    const std::size_t signo = digitos.starts_with('-') ? 1 : 0;
    if (digitos.compare(signo, 1, ".") == 0)
        digitos.insert(signo, "0");
    if (digitos.ends_with('.'))
        digitos += '0';
    return digitos;
}

// Recursive: nivel is the depth of the line on which v starts, so members go one level deeper and
// the closing bracket returns to nivel. The caller has already placed the indentation, hence plain
// values write none.
void escribirEn(std::string& out, const Valor& v, int nivel)
{
    const auto nuevaLinea = [&](int n) {
        out += FIN_DE_LINEA;
        out.append(static_cast<std::size_t>(n * SANGRIA), ' ');
    };
    switch (v.tipo()) {
    case Valor::Tipo::Nulo:
        out += "null";
        return;
    case Valor::Tipo::Logico:
        out += v.as_bool() ? "true" : "false";
        return;
    case Valor::Tipo::Entero:
        out += std::to_string(v.as_int());
        return;
    case Valor::Tipo::Real:
        // Checked before anything is appended for this value; texto() drops its partial string
        // when this throws.
        if (!std::isfinite(v.to_double()))
            throw ValueError("Un número real fuera de rango no tiene forma JSON: " + v.repr());
        out += reprFloat(v.to_double());
        return;
    case Valor::Tipo::Decimal:
        out += numeroDecimal(v.as_decimal().digits());
        return;
    case Valor::Tipo::Texto:
        escaparEn(out, v.as_text());
        return;
    case Valor::Tipo::Lista: {
        const auto& lista = v.as_list();
        // Without this early return an empty list would be spread over two lines.
        if (lista.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < lista.size(); ++i) {
            nuevaLinea(nivel + 1);
            escribirEn(out, lista[i], nivel + 1);
            // The comma closes the current line, since the next pass starts with the line break;
            // the last element gets none, as JSON forbids a trailing comma.
            if (i + 1 < lista.size())
                out += ',';
        }
        nuevaLinea(nivel);
        out += ']';
        return;
    }
    case Valor::Tipo::Registro: {
        const Registro& registro = v.as_record();
        if (registro.empty()) {
            out += "{}";
            return;
        }
        // Sorts pointers instead of entries, so the record keeps its own order and no value is
        // copied. They stay valid because the record is not changed here.
        std::vector<const Registro::Entrada*> miembros;
        for (const auto& entrada : registro)
            miembros.push_back(&entrada);
        // UTF-8 byte order is code-point order.
        std::sort(miembros.begin(), miembros.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        out += '{';
        for (std::size_t i = 0; i < miembros.size(); ++i) {
            nuevaLinea(nivel + 1);
            escaparEn(out, miembros[i]->first);
            out += ": ";
            escribirEn(out, miembros[i]->second, nivel + 1);
            if (i + 1 < miembros.size())
                out += ',';
        }
        nuevaLinea(nivel);
        out += '}';
        return;
    }
    }
}

// The encoding of JSON bytes, told by a byte-order mark or by where the first bytes are zero.
std::string codificacion(std::string_view b)
{
    const auto empieza = [&](std::string_view p) { return b.starts_with(p); };
    using namespace std::string_view_literals;
    // UTF-32 must be tried first: its little-endian mark FF FE 00 00 begins with the UTF-16 mark
    // FF FE. The sv suffix keeps the zero bytes, which would otherwise end the literal early.
    if (empieza("\x00\x00\xFE\xFF"sv) || empieza("\xFF\xFE\x00\x00"sv))
        return "UTF-32";
    if (empieza("\xFE\xFF"sv) || empieza("\xFF\xFE"sv))
        return "UTF-16";
    if (empieza("\xEF\xBB\xBF"sv))
        return "UTF-8-BOM";
    // Without a mark, this relies on JSON text starting with an ASCII character, whose other bytes
    // are zero in the wide encodings. "[{" as 5B 00 7B 00 gives UTF-16LE, while "[" as 5B 00 00 00
    // gives UTF-32LE.
    if (b.size() >= 4) {
        if (b[0] == 0)
            return b[1] ? "UTF-16BE" : "UTF-32BE";
        if (b[1] == 0)
            return b[2] || b[3] ? "UTF-16LE" : "UTF-32LE";
    } else if (b.size() == 2) {
        if (b[0] == 0)
            return "UTF-16BE";
        if (b[1] == 0)
            return "UTF-16LE";
    }
    return "UTF-8";
}

// Lets unique_ptr close the ICU converter on every way out, including the throw.
struct CerrarConversor
{
    void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};

std::string aUtf8Desde(std::string_view bytes, const std::string& nombre, const std::string& fn)
{
    if (nombre == "UTF-8")
        return std::string(bytes);
    // This name comes from codificacion() and is handled here, before ICU sees it; the mark is
    // known to be present, so exactly three bytes are cut.
    if (nombre == "UTF-8-BOM")
        return std::string(bytes.substr(3));
    // ICU calls do nothing once status holds a failure, so the single test after the conversion
    // also covers a failed open.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, CerrarConversor> conversor(ucnv_open(nombre.c_str(), &status));
    // By default ICU replaces malformed input with a substitute character; stopping turns it into
    // an error instead.
    ucnv_setToUCallBack(conversor.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString unicode(bytes.data(), static_cast<int32_t>(bytes.size()), conversor.get(), status);
    if (U_FAILURE(status))
        throw ValueError("El archivo " + fn + " no es texto " + nombre);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Counts open brackets only and leaves mismatched ones to the parser. Scanning bytes is enough,
// since no byte of a multi-byte UTF-8 character equals an ASCII quote, backslash or bracket.
void revisarProfundidad(std::string_view texto, const std::string& fn)
{
    int profundidad = 0;
    bool enCadena = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (enCadena) {
            // Skips the escaped character, so \" does not end the string and brackets after it are
            // still taken as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                enCadena = false;
        } else if (c == '"') {
            enCadena = true;
        } else if (c == '[' || c == '{') {
            // Level 512 passes and level 513 throws. Siblings do not add up: "[[],[]]" never goes
            // beyond 2.
            if (++profundidad > PROFUNDIDAD_MAXIMA)
                throw ValueError("El archivo " + fn + " anida demasiados niveles de JSON");
        } else if (c == ']' || c == '}') {
            --profundidad;
        }
    }
}

Valor valorDe(const nlohmann::ordered_json& j)
{
    switch (j.type()) {
    case nlohmann::ordered_json::value_t::null:
        return {};
    case nlohmann::ordered_json::value_t::boolean:
        return j.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
        return j.get<std::int64_t>();
    // The parser stores whole numbers without a minus sign as unsigned, so ordinary positive
    // integers arrive here. Up to 9223372036854775807 they become int64; 9223372036854775808
    // becomes a Decimal, which keeps every digit.
    case nlohmann::ordered_json::value_t::number_unsigned: {
        const auto n = j.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(INT64_MAX))
            return Decimal(std::to_string(n));
        return static_cast<std::int64_t>(n);
    }
    case nlohmann::ordered_json::value_t::number_float:
        return j.get<double>();
    case nlohmann::ordered_json::value_t::string:
        return j.get<std::string>();
    case nlohmann::ordered_json::value_t::array: {
        Valor lista = Valor::lista();
        for (const auto& e : j)
            lista.push_back(valorDe(e));
        return lista;
    }
    case nlohmann::ordered_json::value_t::object: {
        Registro registro;
        for (const auto& [clave, valor] : j.items())
            registro.set(clave, valorDe(valor));
        return registro;
    }
    default:
        throw ValueError("valor JSON sin equivalente");
    }
}

} // namespace

std::string texto(const Valor& valor)
{
    std::string out;
    escribirEn(out, valor, 0);
    return out;
}

void escribir(const std::vector<Registro>& filas, const std::string& fn)
{
    // Wrapping the rows in one list lets the file share the writer of texto(); no rows give "[]".
    // The whole text is formed before the file function is entered.
    Valor lista = Valor::lista();
    for (const Registro& fila : filas)
        lista.push_back(fila);
    archivos::escribir(fn, texto(lista), {.modo = 0666});
}

Valor desde_texto(const std::string& json)
{
    revisarProfundidad(json, "<texto>");
    // json and ordered_json share one exception type, so this handler also catches errors from the
    // ordered parser.
    try {
        return valorDe(nlohmann::ordered_json::parse(json));
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(std::string("El texto no es JSON válido: ") + e.what());
    }
}

std::vector<Registro> leer(const std::string& fn)
{
    const std::string bytes = archivos::leer(fn);
    const std::string json = aUtf8Desde(bytes, codificacion(bytes), fn);
    revisarProfundidad(json, fn);
    // Declared outside the try block so that only parse errors are reported as invalid JSON; a
    // wrong shape gets its own message below.
    nlohmann::ordered_json documento;
    try {
        documento = nlohmann::ordered_json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw ValueError("El archivo " + fn + " no es JSON válido: " + e.what());
    }
    const auto noEsLista = [&] { return ValueError("El archivo " + fn + " no contiene una lista de registros"); };
    if (!documento.is_array())
        throw noEsLista();
    // All or nothing: one element that is not an object discards the records gathered so far.
    std::vector<Registro> registros;
    for (const auto& elemento : documento) {
        if (!elemento.is_object())
            throw noEsLista();
        registros.push_back(valorDe(elemento).as_record());
    }
    return registros;
}

} // namespace korvent::formatos::formato_json

// The layout template file: reading it (CargarFormato) and the elements it describes (AgregarCampo).
#include "korvent/quillmar/formato.h"

#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace korvent::quillmar {

namespace {

// An empty text is not a number, hence false. The casts matter because isdigit and isxdigit are
// undefined for negative char values, which accented bytes can be.
bool todosDigitos(std::string_view s, bool hexadecimal = false)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if ((hexadecimal ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))
            == 0)
            return false;
    return true;
}

// Takes off one sign at most: "--5" leaves "-5", which the digit checks then refuse.
std::string_view sinSigno(std::string_view s, bool& negativo)
{
    negativo = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    return s;
}

// A text literal between @p comilla quotes, with its four escapes.
std::optional<std::string> texto(std::string_view s)
{
    // The caller must pass a non-empty text; leerCelda() does so only after seeing an opening
    // quote.
    const char comilla = s.front();
    if (s.size() < 2 || s.back() != comilla)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        const char c = s[i];
        // A bare quote inside the text ends it too early, so 'a'b' is refused and the inner quote
        // needs a backslash.
        if (c == comilla)
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 2 >= s.size())
            return std::nullopt; // a backslash before the closing quote leaves it open
        switch (s[++i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
        case '\'':
        case '"':
            out += s[i];
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// No value means "not an integer", and leerCelda() goes on to try real(); digits that exceed 64
// bits throw instead.
std::optional<Valor> entero(std::string_view s)
{
    bool negativo = false;
    const std::string_view cuerpo = sinSigno(s, negativo);
    // Asks for something after the prefix, so "0x" alone is treated as decimal and fails on the x.
    const bool hexa = cuerpo.size() > 2 && cuerpo[0] == '0' && (cuerpo[1] == 'x' || cuerpo[1] == 'X');
    const std::string_view digitos = hexa ? cuerpo.substr(2) : cuerpo;
    if (!todosDigitos(digitos, hexa))
        return std::nullopt;
    std::int64_t n = 0;
    // The digits are read without their sign, so n is never negative here and the negation below
    // cannot overflow.
    const auto [fin, ec] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), n, hexa ? 16 : 10);
    if (ec != std::errc() || fin != digitos.data() + digitos.size())
        throw ValueError("número entero fuera de rango: " + std::string(s));
    return Valor(negativo ? -n : n);
}

// Accepts "3.5", ".5", "5." and "1e3"; a plain "5" is left to entero(). The shape is checked by
// hand because from_chars would also take words such as "inf" and "nan".
std::optional<Valor> real(std::string_view s)
{
    bool negativo = false;
    const std::string_view cuerpo = sinSigno(s, negativo);
    const auto e = cuerpo.find_first_of("eE");
    const std::string_view mantisa = cuerpo.substr(0, e);
    const auto punto = mantisa.find('.');
    const std::string_view entera = mantisa.substr(0, punto);
    // Without a point, punto + 1 would wrap round to 0 and the whole mantissa would be taken for
    // the fraction.
    const std::string_view fraccion = punto == std::string_view::npos ? std::string_view() : mantisa.substr(punto + 1);
    const bool mantisaValida = (entera.empty() || todosDigitos(entera)) && (fraccion.empty() || todosDigitos(fraccion))
                               && !(entera.empty() && fraccion.empty());
    bool exponenteValido = true;
    if (e != std::string_view::npos) {
        bool menos = false;
        exponenteValido = todosDigitos(sinSigno(cuerpo.substr(e + 1), menos));
    }
    if (!mantisaValida || !exponenteValido || (punto == std::string_view::npos && e == std::string_view::npos))
        return std::nullopt;
    double d = 0;
    const auto [fin, ec] = std::from_chars(cuerpo.data(), cuerpo.data() + cuerpo.size(), d);
    // A value outside the range of double, such as 1e999, also ends here, as no value.
    if (ec != std::errc() || fin != cuerpo.data() + cuerpo.size())
        return std::nullopt;
    return Valor(negativo ? -d : d);
}

// One line of the file as cells: split at every ";".
std::vector<std::string> celdas(const std::string& linea)
{
    // Empty cells are kept, since position decides the parameter: "a;;b" gives three cells and
    // "a;" two. Quotes are not looked at, so a text in the layout file cannot contain ";".
    std::vector<std::string> out;
    std::size_t inicio = 0;
    for (;;) {
        const auto fin = linea.find(';', inicio);
        out.push_back(linea.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio));
        if (fin == std::string::npos)
            return out;
        inicio = fin + 1;
    }
}

std::string leerArchivo(const std::string& ruta)
{
    // Binary mode hands over the line ends untouched, for lineasDe() to split.
    std::ifstream in(ruta, std::ios::binary);
    if (!in) {
        // A stream that fails to open need not set errno; "no such file" then stands in, so the
        // error still carries a code.
        const int errnum = errno != 0 ? errno : ENOENT;
        throw OSError(errnum, "[Errno " + std::to_string(errnum) + "] " + std::strerror(errnum) + ": '" + ruta + "'");
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw OSError(EIO, "No se pudo leer '" + ruta + "'");
    return bytes;
}

// The file's path: as given when it exists, else the same base name under InstallDir/plantillas.
std::string rutaDelFormato(const std::string& archivo, const std::string& installDir)
{
    // With the error code, a failed check counts as "does not exist" instead of throwing. The
    // fallback keeps only the base name: "x/f.csv" becomes "f.csv" under plantillas. Whether that
    // one exists shows when leerArchivo() opens it.
    std::error_code ec;
    if (fs::exists(archivo, ec))
        return archivo;
    return (fs::path(installDir) / "plantillas" / fs::path(archivo).filename()).string();
}

/// The parameters of AgregarCampo, in order, and the defaults of the optional ones.
struct ParametroCampo
{
    const char* nombre;
    // The key under which the value is stored in the element record, as Plantilla reads it; nombre
    // is what callers write.
    const char* clave;
    // No value marks a required parameter, which differs from a default that is itself empty.
    std::optional<Valor> defecto;
};

// The order is that of the columns in a layout line. The first six have no default, which is where
// the "from 6 to 16" in the error text of AgregarCampo() comes from.
const std::array<ParametroCampo, 16>& parametrosCampo()
{
    static const std::array<ParametroCampo, 16> p = {{
        {"nombre", "name", std::nullopt},
        {"tipo", "type", std::nullopt},
        {"x1", "x1", std::nullopt},
        {"y1", "y1", std::nullopt},
        {"x2", "x2", std::nullopt},
        {"y2", "y2", std::nullopt},
        {"font", "font", Valor("Arial")},
        {"size", "size", Valor(12)},
        {"bold", "bold", Valor(false)},
        {"italic", "italic", Valor(false)},
        {"underline", "underline", Valor(false)},
        {"foreground", "foreground", Valor(0)},
        {"background", "background", Valor(0xFFFFFF)},
        {"align", "align", Valor("L")},
        {"text", "text", Valor("")},
        {"priority", "priority", Valor(0)},
    }};
    return p;
}

// A colour given as text is a hexadecimal number ("FF0000", "0x00FF00"); anything else stays.
Valor colorDe(const Valor& v)
{
    // Numbers pass through as they are, so a cell 0xFF0000 that entero() has already read and a
    // quoted 'FF0000' both end as 16711680.
    if (!v.is_text())
        return v;
    bool negativo = false;
    std::string_view t = sinSigno(recortado(v.as_text()), negativo);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    std::int64_t n = 0;
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n, 16);
    // The digit test is needed besides from_chars, which accepts a minus sign of its own and would
    // let "--5" through.
    if (!todosDigitos(t, true) || ec != std::errc() || fin != t.data() + t.size())
        throw ValueError("invalid literal for int() with base 16: " + v.repr());
    return Valor(negativo ? -n : n);
}

} // namespace

std::string decodificarWindows1252(std::string_view bytes)
{
    // ICU maps the five bytes the code page leaves undefined to control characters; the layout
    // file is a text of the code page, so they are refused here.
    const auto indefinido = bytes.find_first_of("\x81\x8D\x8F\x90\x9D");
    if (indefinido != std::string_view::npos) {
        std::array<char, 8> hex{};
        std::snprintf(hex.data(), hex.size(), "0x%02x", static_cast<unsigned char>(bytes[indefinido]));
        throw Error("UnicodeDecodeError", "'charmap' codec can't decode byte " + std::string(hex.data())
                                              + " in position " + std::to_string(indefinido)
                                              + ": character maps to <undefined>");
    }
    UErrorCode estado = U_ZERO_ERROR;
    struct Cerrar
    {
        void operator()(UConverter* c) const noexcept { ucnv_close(c); }
    };
    const std::unique_ptr<UConverter, Cerrar> conv(ucnv_open("windows-1252", &estado));
    if (U_FAILURE(estado))
        throw LookupError(std::string("unknown encoding: windows-1252 (") + u_errorName(estado) + ")");
    // One UTF-16 unit per byte is exact for this code page. No room is left for a terminator, and
    // ICU reports that as a warning, not a failure.
    std::u16string utf16(bytes.size(), u'\0');
    const int32_t n = ucnv_toUChars(conv.get(), utf16.data(), static_cast<int32_t>(utf16.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &estado);
    if (U_FAILURE(estado) && estado != U_STRING_NOT_TERMINATED_WARNING)
        throw ValueError(std::string("No se pudo leer el texto en Windows-1252: ") + u_errorName(estado));
    // A UTF-16 unit takes at most three bytes in UTF-8, as the euro sign does (one byte in, three
    // out), so this buffer is always large enough; it is cut to the real length below.
    std::string utf8(static_cast<std::size_t>(n) * 3, '\0');
    int32_t largo = 0;
    // Drops the warning left by the first conversion: ICU functions return at once when handed a
    // failed status, so each step starts from a fresh one.
    estado = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &largo, utf16.data(), n, &estado);
    if (U_FAILURE(estado) && estado != U_STRING_NOT_TERMINATED_WARNING)
        throw ValueError(std::string("No se pudo convertir el texto a UTF-8: ") + u_errorName(estado));
    utf8.resize(static_cast<std::size_t>(largo));
    return utf8;
}

// Splits at CR LF, LF or a lone CR. Blank lines inside the text are kept, and a closing line end
// adds none: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> lineasDe(const std::string& texto)
{
    std::vector<std::string> lineas;
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        const auto fin = texto.find_first_of("\r\n", inicio);
        if (fin == std::string::npos) {
            lineas.push_back(texto.substr(inicio));
            break;
        }
        lineas.push_back(texto.substr(inicio, fin - inicio));
        // Skips both characters of a CR LF, or it would count as two line ends. At the very end of
        // the text compare simply sees fewer characters.
        inicio = fin + (texto.compare(fin, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lineas;
}

// Tries text, then True or False (exact case), then integer, then real, so "12" stays an integer
// and "3,5" becomes 3.5. The cell is taken by value because its commas are rewritten in place.
Valor leerCelda(std::string celda)
{
    // Only a cell whose first character is a single quote keeps its commas; in a double-quoted
    // text they become points.
    if (celda.empty() || celda.front() != '\'')
        for (char& c : celda)
            if (c == ',')
                c = '.';
    const std::string_view t = recortado(celda);
    // An empty cell yields an empty value, not an absent one: AgregarCampo() counts it as given
    // and does not apply the default.
    if (t.empty())
        return {};
    if (t.front() == '\'' || t.front() == '"') {
        if (auto s = texto(t))
            return Valor(std::move(*s));
    } else if (t == "True" || t == "False") {
        return Valor(t == "True");
    } else if (auto n = entero(t)) {
        return std::move(*n);
    } else if (auto d = real(t)) {
        return std::move(*d);
    }
    throw ValueError("celda inválida: " + std::string(t));
}

// Elements are appended line by line to those already loaded, so the lines before a bad one stay
// in the list.
bool FEPDF::CargarFormato(const std::string& archivo)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        const std::string ruta = rutaDelFormato(archivo, InstallDir);
        if (DEBUG)
            std::cout << "abriendo archivo " << ruta << std::endl;
        const std::vector<std::string> lineas = lineasDe(decodificarWindows1252(leerArchivo(ruta)));
        for (std::size_t n = 0; n < lineas.size(); ++n) {
            if (DEBUG)
                std::cout << "procesando linea " << n << " " << lineas[n] << std::endl;
            std::vector<Valor> valores;
            for (const std::string& celda : celdas(lineas[n])) {
                try {
                    valores.push_back(leerCelda(celda));
                } catch (const ValueError& e) {
                    // Adds the place to the message, counting lines from 1, whereas the debug
                    // output above counts from 0.
                    throw ValueError("línea " + std::to_string(n + 1) + " de " + ruta + ": " + e.message());
                }
            }
            AgregarCampo(valores);
        }
        return true;
    });
}

// Positional values fill the parameters from the left, named ones by name, and defaults fill the
// rest. The element joins the list only after each check has passed, so a refused call leaves the
// list as it was.
bool FEPDF::AgregarCampo(const std::vector<Valor>& posicionales, const Registro& nombrados)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        const auto& params = parametrosCampo();
        if (posicionales.size() > params.size())
            throw TypeError("AgregarCampo() takes from 6 to 16 positional arguments but "
                            + std::to_string(posicionales.size()) + " were given");
        // Optional entries tell an argument not given from one given empty.
        std::array<std::optional<Valor>, 16> valores;
        for (std::size_t i = 0; i < posicionales.size(); ++i)
            valores[i] = posicionales[i];
        Registro extras;
        for (const auto& [nombre, valor] : nombrados) {
            std::size_t i = 0;
            while (i < params.size() && nombre != params[i].nombre)
                ++i;
            if (i == params.size()) {
                // Unknown names are not an error: they become extra keys of the element, which is
                // how "rotate" reaches Plantilla.
                extras.set(nombre, valor);
                continue;
            }
            // Catches a parameter given both by position and by name, such as a first positional
            // value together with "nombre".
            if (valores[i])
                throw TypeError("AgregarCampo() got multiple values for argument '" + nombre + "'");
            valores[i] = valor;
        }
        Registro elemento;
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (!valores[i] && !params[i].defecto)
                throw TypeError(std::string("AgregarCampo() missing required argument: '") + params[i].nombre + "'");
            Valor v = valores[i] ? *valores[i] : *params[i].defecto;
            const std::string_view clave = params[i].clave;
            elemento.set(clave, clave == "foreground" || clave == "background" ? colorDe(v) : std::move(v));
        }
        // Extras are stored under their own names, with no colour conversion.
        for (auto& [nombre, valor] : extras)
            elemento.set(nombre, valor);
        elements().push_back(std::move(elemento));
        return true;
    });
}

} // namespace korvent::quillmar

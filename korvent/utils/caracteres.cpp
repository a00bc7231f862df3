/*
 * Converts between UTF-8 and code points so that trimming, case changes and padding work on whole
 * characters. The case functions decode with aCodigos, change each code point and encode again
 * with aUtf8, while rellenarDerecha decodes only to count. Malformed input is replaced, not
 * rejected.
 */
#include "korvent/utils/caracteres.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace korvent {

std::u32string aCodigos(std::string_view utf8)
{
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto largo = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < largo) {
        UChar32 c = 0;
        // The macro advances i past the sequence it reads, which is what moves the loop forward.
        U8_NEXT_OR_FFFD(s, i, largo, c);
        out += static_cast<char32_t>(c);
    }
    return out;
}

std::string aUtf8(std::u32string_view codigos)
{
    std::string out;
    out.reserve(codigos.size());
    for (char32_t c : codigos) {
        // U8_APPEND_UNSAFE below checks nothing, so values that UTF-8 cannot encode must be
        // replaced first.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        uint8_t buf[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

bool esEspacio(char32_t c)
{
    const auto u = static_cast<UChar32>(c);
    if (u_isUWhiteSpace(u) || u_charType(u) == U_SPACE_SEPARATOR)
        return true;
    const UCharDirection dir = u_charDirection(u);
    // The direction classes add control characters such as 0x1C, which lack the White_Space
    // property.
    return dir == U_WHITE_SPACE_NEUTRAL || dir == U_BLOCK_SEPARATOR || dir == U_SEGMENT_SEPARATOR;
}

// The result is a view into the caller's text, which must outlive it. A text of only white space
// gives an empty view.
std::u32string_view recortar(std::u32string_view texto)
{
    while (!texto.empty() && esEspacio(texto.front()))
        texto.remove_prefix(1);
    while (!texto.empty() && esEspacio(texto.back()))
        texto.remove_suffix(1);
    return texto;
}

std::string minusculas(std::string_view texto)
{
    std::u32string codigos = aCodigos(texto);
    for (char32_t& c : codigos)
        c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    return aUtf8(codigos);
}

std::string capitalizar(std::string_view texto)
{
    std::u32string codigos = aCodigos(texto);
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        const auto c = static_cast<UChar32>(codigos[i]);
        codigos[i] = static_cast<char32_t>(i == 0 ? u_totitle(c) : u_tolower(c));
    }
    return aUtf8(codigos);
}

std::string rellenarDerecha(std::string_view texto, std::size_t ancho)
{
    std::string out(texto);
    // "año" has 4 bytes but 3 characters, so a width of 5 adds 2 blanks.
    const std::size_t largo = aCodigos(texto).size();
    if (largo < ancho)
        out.append(ancho - largo, ' ');
    return out;
}

std::string textoDeValor(const Valor& v)
{
    return v.is_decimal() ? v.as_decimal().digits() : v.str();
}

} // namespace korvent

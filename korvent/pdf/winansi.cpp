/*
 * Converts text between UTF-8 and the one-byte code of the PDF core fonts, and measures it.
 * aWinAnsi() takes code points from siguiente() and turns each into one byte with codificar();
 * desdeWinAnsi() goes back through the same kAlto table. The width functions expect bytes already
 * encoded and read a table filled from libharu on first use.
 */
#include "korvent/pdf/winansi.h"

#include "korvent/pdf/haru.h"

#include <hpdf.h>

#include <array>
#include <mutex>

namespace korvent::pdf {

namespace {

/// The code points of bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr std::array<char32_t, 32> kAlto = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

/// The byte of @p c in the code page, or '?' when it has none.
char codificar(char32_t c, bool conservarSaltos)
{
    if (conservarSaltos && (c == U'\r' || c == U'\n'))
        return static_cast<char>(c);
    if (c == U'\t' || c == U'\r' || c == U'\n')
        return ' ';
    if (c < 0x20 || c == 0x7F)
        return '?';
    // Code points 0x80 to 0x9F are left out: as Unicode they are control characters, and they end
    // as '?' below.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // A zero code point has already returned '?', so it cannot match the zeros that mark undefined
    // bytes in kAlto.
    for (std::size_t i = 0; i < kAlto.size(); ++i)
        if (kAlto[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

/// Decodes one UTF-8 sequence at @p i (advancing it); 0xFFFFFFFF for an invalid one.
char32_t siguiente(std::string_view s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    constexpr char32_t kInvalido = 0xFFFFFFFF;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t c = 0;
    // The lowest value that needs this length; a smaller result is an overlong form, such as C0 AF
    // for "/".
    char32_t minimo = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, c = b0 & 0x1F, minimo = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, c = b0 & 0x0F, minimo = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, c = b0 & 0x07, minimo = 0x10000;
    } else {
        ++i;
        return kInvalido;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < extra; ++n, ++k) {
        if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
            // Stops on the offending byte without consuming it, so the bytes E2 41 give "?A" and
            // the letter survives.
            i = k;
            return kInvalido;
        }
        c = (c << 6) | (byte(k) & 0x3F);
    }
    i = k;
    if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kInvalido;
    return c;
}

// Three bytes are enough: the largest code point desdeWinAnsi() passes is 0x2122.
void anadirUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

using Tabla = std::array<int, 256>;

/// The widths of the twelve core fonts, read once from libharu's built-in metrics.
const std::array<Tabla, 12>& tablas()
{
    static std::array<Tabla, 12> anchos{};
    static std::once_flag hecho;
    // Concurrent first callers wait here until the table is full; afterwards it is only read.
    std::call_once(hecho, [] {
        DocumentoHaru doc;
        // The index packs the style as family * 4 + bold * 2 + italic, so 7 is family 1, bold and
        // italic. anchoCaracter() must use the same formula.
        for (int f = 0; f < 12; ++f) {
            const Fuente fuente{
                .familia = static_cast<Familia>(f / 4), .negrita = (f & 2) != 0, .cursiva = (f & 1) != 0};
            HPDF_Font font = doc.fuente(fuente);
            for (int c = 0; c < 256; ++c) {
                const auto byte = static_cast<HPDF_BYTE>(c);
                anchos[f][c] = static_cast<int>(HPDF_Font_TextWidth(font, &byte, 1).width);
            }
        }
    });
    return anchos;
}

} // namespace

std::string aWinAnsi(std::string_view utf8, bool conservarSaltos)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        out += codificar(siguiente(utf8, i), conservarSaltos);
    return out;
}

std::string desdeWinAnsi(std::string_view winansi)
{
    std::string out;
    out.reserve(winansi.size() + winansi.size() / 4);
    for (const char ch : winansi) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = (b >= 0x80 && b < 0xA0) ? kAlto[b - 0x80] : b;
        anadirUtf8(out, c == 0 ? U'?' : c);
    }
    return out;
}

int anchoCaracter(const Fuente& fuente, unsigned char caracter)
{
    const int indice = static_cast<int>(fuente.familia) * 4 + (fuente.negrita ? 2 : 0) + (fuente.cursiva ? 1 : 0);
    return tablas()[indice][caracter];
}

double anchoTexto(const Fuente& fuente, std::string_view winansi)
{
    // Adds whole thousandths and converts once: 5000 at size 12 is 60 points, about 21.17 mm.
    long total = 0;
    for (const char c : winansi)
        total += anchoCaracter(fuente, static_cast<unsigned char>(c));
    return static_cast<double>(total) * fuente.tamano / 1000.0 / kPuntosPorMm;
}

} // namespace korvent::pdf

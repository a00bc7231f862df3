/*
 * Repairs and converts byte strings, and folds text to ASCII. The two UTF-8 cleaners share
 * utf8Filtrado(), which steps through the input by the signed lengths secuencia() returns. The
 * Latin-1 pair works on the bits directly, without ICU. Both norm() overloads bring their input to
 * UTF-16 in their own way and then meet in asciiNfkd().
 */
#include "korvent/utils/texto.h"

#include "korvent/utils/errores.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <memory>

namespace korvent {

namespace {

bool continuacion(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at @p i (> 0), or minus the length of the maximal invalid
// piece there (the lead byte and the continuation bytes that could still have fitted).
int secuencia(std::string_view s, std::size_t i)
{
    // The caller must pass an index inside the text.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    int len = 0;
    // These limits apply to the second byte only; later bytes may be anything in 80..BF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        hi = c == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 and F5..FF cannot start a character, so each is an
        // invalid piece of one byte.
        return -1;
    }
    // An encoded surrogate (ED A0..BF xx) is one character UTF-8 cannot hold: one invalid piece.
    if (c == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0
        && continuacion(static_cast<unsigned char>(s[i + 1])) && continuacion(static_cast<unsigned char>(s[i + 2])))
        return -3;
    // E2 82 at the end of the input gives -2. E2 followed by 41 gives -1, so the letter 41 is read
    // again as a character of its own.
    for (int k = 1; k < len; ++k) {
        if (i + k >= s.size())
            return -k;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : continuacion(b);
        if (!ok)
            return -k;
    }
    return len;
}

std::string utf8Filtrado(std::string_view bytes, std::string_view reemplazo)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    // secuencia() never returns 0, so i grows in each round and the loop ends.
    while (i < bytes.size()) {
        const int n = secuencia(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(reemplazo);
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

// NFKD splits an accented letter into its base letter and a combining mark. "ñ" becomes "n" plus
// U+0303, and the filter below keeps just the "n".
std::string asciiNfkd(const icu::UnicodeString& texto)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        throw RuntimeError(std::string("ICU NFKD: ") + u_errorName(status));
    const icu::UnicodeString normal = nfkd->normalize(texto, status);
    if (U_FAILURE(status))
        throw RuntimeError(std::string("ICU NFKD: ") + u_errorName(status));
    std::string out;
    for (int32_t i = 0; i < normal.length(); ++i) {
        // The loop goes by UTF-16 units. Both halves of a surrogate pair are above 127, so a
        // character outside the basic plane is dropped whole.
        const char16_t c = normal.charAt(i);
        if (c < 128)
            out += static_cast<char>(c);
    }
    return out;
}

// Lets unique_ptr close the converter on every way out of norm(), exceptions included.
struct ConverterDeleter
{
    void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};

} // namespace

std::string utf8SinInvalidos(std::string_view bytes)
{
    return utf8Filtrado(bytes, "");
}

std::string utf8Reemplazando(std::string_view bytes, std::string_view reemplazo)
{
    return utf8Filtrado(bytes, reemplazo);
}

std::string latin1AUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // The top two bits go into the lead byte and the low six into the second: E9 gives C3
            // A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> utf8ALatin1(std::string_view texto)
{
    std::string out;
    out.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only the two-byte forms C2 80 .. C3 BF stand for characters 128..255.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= texto.size())
            return std::nullopt;
        // The index moves on here, so the loop's own step then passes the whole pair.
        const auto next = static_cast<unsigned char>(texto[++i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Reverses latin1AUtf8(): C3 A9 gives C0 | 29 = E9.
        out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
    }
    return out;
}

std::string norm(const Valor& x)
{
    const std::string texto = x.str();
    return asciiNfkd(icu::UnicodeString::fromUTF8(utf8SinInvalidos(texto)));
}

std::string norm(const Bytes& x, std::string_view encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    // ucnv_open() needs a null-terminated name, which a string_view does not promise.
    const std::string name(encoding);
    std::unique_ptr<UConverter, ConverterDeleter> conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !conv)
        throw LookupError("unknown encoding: " + name);
    // Bytes that form no character under the encoding are dropped.
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    // The skip callback must be set before this decoding. ICU calls do nothing once status holds a
    // failure, so the check below covers both steps.
    const icu::UnicodeString texto(x.datos.data(), static_cast<int32_t>(x.datos.size()), conv.get(), status);
    if (U_FAILURE(status))
        throw ValueError(std::string("no se pudo decodificar: ") + u_errorName(status));
    return asciiNfkd(texto);
}

} // namespace korvent

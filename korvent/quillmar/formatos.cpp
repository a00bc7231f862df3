// The value formats of the invoice renderer: numbers, amounts, VAT rates, dates, tax numbers,
// voucher numbers and the barcode's check digit. None of them reads or sets the process locale.
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include <clocale>
#include <locale.h>

namespace korvent::quillmar {

namespace {

/// The conventions a locale gives numbers: decimal point, thousands separator and grouping
/// (sizes of the digit groups from the right, the last repeated; empty for none).
struct Convenciones
{
    std::string punto = ".";
    std::string miles;
    // Each char is a size by its byte value, not a digit character: "\3" means groups of three.
    std::string agrupacion;
};

/// The error the platform gives for a locale it does not have ("locale.Error").
class LocaleError : public Error
{
public:
    explicit LocaleError(std::string mensaje) : Error("Error", std::move(mensaje)) {}
    [[nodiscard]] std::string module() const override { return "locale"; }
};

// A platform locale's conventions, read in this thread only (uselocale), so the process-wide
// locale is never touched.
Convenciones deLaPlataforma(const std::string& nombre, bool monetary)
{
    struct Liberar
    {
        void operator()(locale_t l) const noexcept { freelocale(l); }
    };
    // The handle is released when the function returns, after uselocale(anterior) has switched the
    // thread back; a locale must not be freed while it is current.
    const std::unique_ptr<std::remove_pointer_t<locale_t>, Liberar> local(newlocale(LC_ALL_MASK, nombre.c_str(), {}));
    if (!local)
        throw LocaleError("unsupported locale setting");
    const locale_t anterior = uselocale(local.get());
    const lconv* lc = localeconv();
    // localeconv() points into storage tied to the current locale, so the three texts are copied
    // into strings before the thread is switched back.
    Convenciones c{monetary ? lc->mon_decimal_point : lc->decimal_point,
                   monetary ? lc->mon_thousands_sep : lc->thousands_sep, monetary ? lc->mon_grouping : lc->grouping};
    uselocale(anterior);
    // Some locales, "C" among them, give no monetary decimal point; without this default 12.50
    // would come out as 1250.
    if (c.punto.empty())
        c.punto = ".";
    return c;
}

// The shop's locale has the same conventions for both values of monetary; any other name goes to
// the platform and ends in LocaleError when it is not installed.
Convenciones convenciones(const std::string& nombre, bool monetary)
{
    // The shop's own locale, written out here: the platform may not have it under any name.
    if (nombre == "Spanish_Argentina.1252")
        return Convenciones{",", ".", "\3"};
    return deLaPlataforma(nombre, monetary);
}

/// A printf conversion "%[flags][width][.precision](f|F|d|i)".
struct Conversion
{
    std::string banderas;
    int ancho = 0;
    int precision = 6;
    char tipo = 'f';
};

// Takes the pieces in their fixed order. In "%0.2f" the first 0 is read as a flag, which leaves
// width 0 and precision 2.
Conversion leerConversion(const std::string& fmt)
{
    const auto falla = [&] { return ValueError("formato numérico no admitido: " + reprTexto(fmt)); };
    const auto digitos = [&](std::size_t& p) {
        int n = 0;
        while (p < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[p])) != 0) {
            n = n * 10 + (fmt[p++] - '0');
            // Tested after each digit, so n cannot overflow and padding stays bounded; 1000 itself
            // is accepted.
            if (n > 1000)
                throw falla();
        }
        return n;
    };
    if (fmt.empty() || fmt.front() != '%')
        throw falla();
    Conversion c;
    std::size_t p = 1;
    while (p < fmt.size() && std::string_view("-+ 0#").find(fmt[p]) != std::string_view::npos)
        c.banderas += fmt[p++];
    c.ancho = digitos(p);
    // A point with no digits after it means precision 0, as in C.
    if (p < fmt.size() && fmt[p] == '.')
        c.precision = digitos(++p);
    // Exactly one character must be left. The length test comes first, so "%5" is refused without
    // reading past its end; text after the letter, as in "%d%", is refused too.
    if (p + 1 != fmt.size() || std::string_view("fFdi").find(fmt[p]) == std::string_view::npos)
        throw falla();
    c.tipo = fmt[p];
    return c;
}

// The number of a value's text form, a decimal comma read as a point: "1234,5" is 1234.5.
double numeroDe(const Valor& i)
{
    const std::string original = textoDe(i);
    std::string t = original;
    // With the comma read as a point, "1,234" is 1.234 and not a thousand. "1.234,50" becomes
    // "1.234.50", where parsing stops at the second point, so it is refused below.
    std::replace(t.begin(), t.end(), ',', '.');
    const auto inicio = t.find_first_not_of(" \t\r\n\f\v");
    const auto fin = t.find_last_not_of(" \t\r\n\f\v");
    std::string_view n =
        inicio == std::string::npos ? std::string_view() : std::string_view(t).substr(inicio, fin - inicio + 1);
    // from_chars takes no leading plus sign, so one is dropped here; a second one still fails the
    // check below.
    if (!n.empty() && n.front() == '+')
        n.remove_prefix(1);
    // Plain decimal digits with an optional point and exponent (no "inf", "nan" or hexadecimal).
    const bool escrito = !n.empty() && n.find_first_not_of("0123456789.eE-+") == std::string_view::npos
                         && n.find_first_of("0123456789") < n.find_first_of("eE");
    double d = 0;
    const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), d, std::chars_format::general);
    // An empty text has escrito false, so n.front() is not reached for it. ec catches values
    // beyond a double, such as 1e999, and ptr short of the end means leftover characters.
    if (!escrito || ec != std::errc() || ptr != n.data() + n.size() || n.front() == '+')
        throw ValueError("número inválido: " + reprTexto(original));
    return d;
}

// printf of @p d with @p c, the decimal point always ".".
std::string printf(double d, const Conversion& c)
{
    std::string cuerpo;
    if (c.tipo == 'd' || c.tipo == 'i') {
        // Casting a double outside the int64 range is undefined behaviour, so magnitudes from 2^63
        // up, infinities and NaN are refused first. The cast then cuts toward zero: 10.9 gives 10
        // and -10.9 gives -10.
        if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0)
            throw ValueError("número fuera de rango para %d: " + reprFloat(d));
        cuerpo = std::to_string(static_cast<std::int64_t>(std::trunc(d)));
    } else {
        cuerpo = fixed(d, c.precision);
        if (c.precision == 0 && c.banderas.find('#') != std::string::npos)
            cuerpo += '.';
    }
    // The sign is split off so that zero padding can go between it and the digits: -5 with "%05d"
    // gives "-0005".
    std::string signo;
    if (!cuerpo.empty() && cuerpo.front() == '-') {
        signo = "-";
        cuerpo.erase(0, 1);
    } else if (c.banderas.find('+') != std::string::npos) {
        signo = "+";
    } else if (c.banderas.find(' ') != std::string::npos) {
        signo = " ";
    }
    const auto largo = static_cast<int>(signo.size() + cuerpo.size());
    if (largo >= c.ancho)
        return signo + cuerpo;
    const auto relleno = static_cast<std::size_t>(c.ancho - largo);
    // Tested before "0" because, as in C, left alignment overrides zero padding.
    if (c.banderas.find('-') != std::string::npos)
        return signo + cuerpo + std::string(relleno, ' ');
    if (c.banderas.find('0') != std::string::npos)
        return signo + std::string(relleno, '0') + cuerpo;
    return std::string(relleno, ' ') + signo + cuerpo;
}

// Groups the digits of @p entero (which may carry padding blanks and a sign) from the right;
// returns how many separators were put in.
int agrupar(std::string& entero, const Convenciones& c)
{
    if (c.agrupacion.empty() || c.miles.empty())
        return 0;
    const auto primero = entero.find_first_of("0123456789");
    if (primero == std::string::npos)
        return 0;
    const auto fin = entero.find_last_of("0123456789") + 1;
    const std::string digitos = entero.substr(primero, fin - primero);
    std::string agrupado;
    std::size_t resto = digitos.size();
    std::size_t g = 0;
    int separadores = 0;
    int tamano = 0;
    // Works from the right: with size 3, "1234567" first yields ".567", then ".234", then the
    // remaining "1", giving 1.234.567 and two separators.
    while (resto > 0) {
        // Once the sizes are used up, tamano keeps the last one, which is how it repeats.
        if (g < c.agrupacion.size())
            tamano = static_cast<unsigned char>(c.agrupacion[g++]);
        // CHAR_MAX means no further grouping, and a size of zero would never shrink resto. The >=
        // keeps a separator from leading the number: "123" stays as it is.
        if (tamano <= 0 || tamano == CHAR_MAX || static_cast<std::size_t>(tamano) >= resto) {
            agrupado.insert(0, digitos.substr(0, resto));
            break;
        }
        agrupado.insert(
            0, c.miles + digitos.substr(resto - static_cast<std::size_t>(tamano), static_cast<std::size_t>(tamano)));
        resto -= static_cast<std::size_t>(tamano);
        ++separadores;
    }
    entero = entero.substr(0, primero) + agrupado + entero.substr(fin);
    return separadores;
}

// Padding blanks the grouping displaced: as many are removed as separators were added.
std::string sinRelleno(std::string s, int separadores)
{
    // Keeps the requested width where blanks allow. "%12.2f" of 1234567.5 has two leading blanks
    // and gains two separators, so both blanks go and the text is 12 characters again. The second
    // loop does the same for left-aligned text.
    while (separadores > 0 && !s.empty() && s.front() == ' ') {
        s.erase(0, 1);
        --separadores;
    }
    while (separadores > 0 && !s.empty() && s.back() == ' ') {
        s.pop_back();
        --separadores;
    }
    return s;
}

// The code's group in @p tabla, or nullptr.
const std::string* enGrupo(const std::vector<GrupoComprobantes>& tabla, std::int64_t codigo)
{
    // The first group that holds the code wins. The pointer leads into the table itself, so it is
    // good only as long as the table.
    for (const auto& grupo : tabla)
        if (std::find(grupo.codigos.begin(), grupo.codigos.end(), codigo) != grupo.codigos.end())
            return &grupo.valor;
    return nullptr;
}

// Pads to ancho characters, sign included: -5 in width 5 is "-0005". A number longer than ancho is
// kept whole, not cut.
std::string conCeros(std::int64_t n, std::size_t ancho)
{
    std::string digitos = std::to_string(n < 0 ? -n : n);
    const std::size_t largo = digitos.size() + (n < 0 ? 1 : 0);
    if (largo < ancho)
        digitos.insert(0, ancho - largo, '0');
    return (n < 0 ? "-" : "") + digitos;
}

// Characters (code points) of a UTF-8 text.
std::size_t caracteres(const std::string& s)
{
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so each character counts
    // once, at its first byte.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string FEPDF::fmt_num(const Valor& i, const std::string& fmt, bool monetary) const
{
    // Has to come before numeroDe(), which throws for an empty text.
    if (i.is_null() || i.is_bool() || textoDe(i).empty())
        return {};
    const double d = numeroDe(i);
    const Conversion c = leerConversion(fmt);
    std::string escrito = printf(d, c);
    if (Locale.empty()) {
        std::replace(escrito.begin(), escrito.end(), '.', ',');
        return escrito;
    }
    const Convenciones conv = convenciones(Locale, monetary);
    // printf() writes the point as "." whatever the locale, so the split is made here, before the
    // locale's own mark goes in; only the whole part is grouped.
    const auto punto = escrito.find('.');
    std::string entero = escrito.substr(0, punto);
    const int separadores = agrupar(entero, conv);
    if (punto != std::string::npos)
        entero += conv.punto + escrito.substr(punto + 1);
    return sinRelleno(entero, separadores);
}

std::string FEPDF::fmt_imp(const Valor& i) const
{
    return fmt_num(i, "%0.2f");
}

std::string FEPDF::fmt_pre(const Valor& i) const
{
    // With FmtPrecio "0.2" this is "%0.2f". A malformed setting shows as a ValueError from
    // leerConversion(), but only once there is a value to write.
    return fmt_num(i, "%" + FmtPrecio + "f");
}

std::string FEPDF::fmt_qty(const Valor& i) const
{
    const std::string fmt = "%" + FmtCantidad + "f";
    if (!CantidadSinCeros || i.is_null() || i.is_bool() || textoDe(i).empty())
        return fmt_num(i, fmt, false);
    // As many decimals as the quantity has within FmtCantidad's: 2.500 is written 2.5, and 1.000 is 1.
    Conversion c = leerConversion(fmt);
    // Rounded to the full precision before zeros are counted, so 2.4996 with three decimals is
    // seen as 2.500 and ends as 2.5.
    const std::string escrito = fixed(numeroDe(i), c.precision);
    const auto punto = escrito.find('.');
    // Without a point the trailing zeros belong to the whole part, as in 100, and must stay. With
    // one, the search stops at the point at the latest, giving precision 0.
    if (punto != std::string::npos) {
        const auto ultimo = escrito.find_last_not_of('0');
        c.precision = static_cast<int>(ultimo - punto);
    }
    return fmt_num(i,
                   "%" + c.banderas + (c.ancho > 0 ? std::to_string(c.ancho) : std::string()) + "."
                       + std::to_string(c.precision) + "f",
                   false);
}

std::string FEPDF::fmt_iva(const Valor& i) const
{
    const std::int64_t codigo = enteroDe(i);
    // The range test precedes the cast, which could otherwise turn a huge number into a listed
    // code.
    const auto it = codigo < INT_MIN || codigo > INT_MAX ? ivas_ds.end() : ivas_ds.find(static_cast<int>(codigo));
    if (it == ivas_ds.end())
        return {};
    const double tasa = it->second;
    // The sign is added afterwards because leerConversion() refuses anything behind the conversion
    // letter.
    return fmt_num(tasa, std::trunc(tasa) == tasa ? "%d" : "%.1f") + "%";
}

std::string FEPDF::fmt_date(const Valor& d) const
{
    if (d.is_null())
        return {};
    if (!d.is_text())
        throw TypeError("object of type " + d.repr() + " has no len()");
    const std::string& t = d.as_text();
    // The cuts below count bytes, so eight bytes must also be eight characters, or a multibyte one
    // could be split. Digits are not checked.
    if (t.size() != 8 || caracteres(t) != 8)
        return t;
    return t.substr(6, 2) + "/" + t.substr(4, 2) + "/" + t.substr(0, 4);
}

std::string FEPDF::fmt_cuit(const Valor& c) const
{
    if (c.is_null())
        return {};
    const std::string t = textoDe(c);
    if (t.size() != 11 || caracteres(t) != 11)
        return t;
    return t.substr(0, 2) + "-" + t.substr(2, 8) + "-" + t.substr(10);
}

Comprobante FEPDF::fmt_fact(const Valor& tipo_cbte, const Valor& punto_vta, const Valor& cbte_nro) const
{
    // tipo starts as the code itself and letra empty; each is replaced only when its table lists
    // the code. Point of sale 3 and number 124 give "00003-00000124".
    Comprobante c{tipo_cbte, "", conCeros(enteroDe(punto_vta), 5) + "-" + conCeros(enteroDe(cbte_nro), 8)};
    const std::int64_t tipo = enteroDe(tipo_cbte);
    if (const std::string* nombre = enGrupo(tipos_fact, tipo))
        c.tipo = *nombre;
    if (const std::string* letra = enGrupo(letras_fact, tipo))
        c.letra = *letra;
    return c;
}

std::string FEPDF::digito_verificador_modulo10(const std::string& codigo) const
{
    const auto inicio = codigo.find_first_not_of(" \t\r\n\f\v");
    if (inicio == std::string::npos)
        return {};
    const std::string d = codigo.substr(inicio, codigo.find_last_not_of(" \t\r\n\f\v") - inicio + 1);
    if (!std::all_of(d.begin(), d.end(), [](unsigned char ch) { return std::isdigit(ch) != 0; }))
        return {};
    int impares = 0;
    int pares = 0;
    // The first, third and further odd places weigh 3, the others 1. For "12345": 9 * 3 + 6 = 33,
    // remainder 3, digit 7.
    for (std::size_t i = 0; i < d.size(); ++i)
        (i % 2 == 0 ? impares : pares) += d[i] - '0';
    // A sum that is a multiple of ten gives 10 here, which is written as 0.
    const int digito = 10 - (impares * 3 + pares) % 10;
    return std::to_string(digito == 10 ? 0 : digito);
}

} // namespace korvent::quillmar

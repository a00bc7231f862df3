/*
 * Parses whole numbers, reals and amounts with an implied point. enteroNormalizado() is the common
 * gate for digit strings: leerEntero64() converts its result, and leerImporteImplicito() passes
 * both halves of an amount through it before joining them with a point for leerReal(). Malformed
 * text gives no value, except in leerEntero64(), which throws.
 */
#include "korvent/utils/numeros.h"

#include "korvent/utils/errores.h"

#include <charconv>
#include <limits>

namespace korvent {

std::optional<std::string> enteroNormalizado(std::string_view texto)
{
    bool negativo = false;
    if (!texto.empty() && (texto.front() == '-' || texto.front() == '+')) {
        negativo = texto.front() == '-';
        texto.remove_prefix(1);
    }
    // Blanks and a second sign fail this digit test; a sign with nothing after it fails as empty.
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // "-007" is now "007", whose first non-zero digit is at index 2, giving "-7". All zeros drop
    // the sign, so "-0" gives "0".
    const auto primero = texto.find_first_not_of('0');
    if (primero == std::string_view::npos)
        return "0";
    return (negativo ? "-" : "") + std::string(texto.substr(primero));
}

std::int64_t leerEntero64(std::string_view texto)
{
    const auto normal = enteroNormalizado(texto);
    if (!normal)
        throw ValueError("no es un número entero: '" + std::string(texto) + "'");
    std::int64_t valor = 0;
    // from_chars refuses a leading "+", which normalising has removed. 9223372036854775808 is one
    // past the top of the range and throws.
    const auto [fin, ec] = std::from_chars(normal->data(), normal->data() + normal->size(), valor);
    if (ec != std::errc() || fin != normal->data() + normal->size())
        throw ValueError("número fuera de rango: '" + std::string(texto) + "'");
    return valor;
}

std::optional<double> leerReal(std::string_view texto)
{
    bool negativo = false;
    if (!texto.empty() && (texto.front() == '-' || texto.front() == '+')) {
        negativo = texto.front() == '-';
        texto.remove_prefix(1);
    }
    // from_chars takes no sign of its own here: a second sign is no number.
    if (texto.empty() || texto.front() == '-' || texto.front() == '+')
        return std::nullopt;
    double valor = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // Trailing text makes the whole input invalid. An out-of-range number passes this test because
    // fin still marks where its text ends.
    if (fin != texto.data() + texto.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as a conversion of the written value rounds.
        const auto e = texto.find_first_of("eE");
        const bool diminuto = e != std::string_view::npos && texto.substr(e + 1).starts_with('-');
        valor = diminuto ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negativo ? -valor : valor;
}

std::optional<double> leerImporteImplicito(std::string_view texto, int decimales)
{
    if (decimales < 0)
        return std::nullopt;
    const bool negativo = texto.starts_with('-');
    if (negativo)
        texto.remove_prefix(1);
    const auto d = static_cast<std::size_t>(decimales);
    // With 2 decimals "12345" splits into "123" and "45". Text no longer than the decimals is all
    // fraction, and "" reads as 0.
    const std::string_view entera = texto.size() > d ? texto.substr(0, texto.size() - d) : std::string_view();
    const std::string_view fraccion = texto.size() > d ? texto.substr(texto.size() - d) : texto;
    const auto parteEntera = entera.empty() ? std::optional<std::string>("0") : enteroNormalizado(entera);
    const auto parteFraccion = fraccion.empty() ? std::optional<std::string>("0") : enteroNormalizado(fraccion);
    if (!parteEntera || !parteFraccion || parteFraccion->starts_with('-'))
        return std::nullopt;
    // Normalising strips the fraction's leading zeros, so they are put back: "1205" with 2
    // decimals gives "5", then "05", hence 12.05 and not 12.5.
    std::string digitos = *parteFraccion;
    if (digitos.size() < d)
        digitos.insert(0, d - digitos.size(), '0');
    const auto valor = leerReal(*parteEntera + "." + digitos);
    if (!valor)
        return std::nullopt;
    return negativo ? -*valor : *valor;
}

} // namespace korvent

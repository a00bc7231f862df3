/*
 * Reads dynamic values as whole numbers, reals, truth or text by switching on the kind they hold.
 * Both number readers trim text, drop one leading plus sign and require std::from_chars to use up
 * what is left; a text that does not convert throws. The truth and text conversions have no throw
 * of their own.
 */
#include "korvent/utils/conversion.h"

#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace korvent {

namespace {

constexpr std::string_view kBlancos = " \t\r\n\f\v";

// v serves only the error message. The range test must come before the cast, because casting a
// real that does not fit is undefined. The fraction is cut toward zero: -2.7 gives -2.
std::int64_t truncado(double d, const Valor& v)
{
    // 2^63 is the first real outside the 64-bit range.
    if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0)
        throw ValueError("cannot convert float " + v.repr() + " to integer");
    return static_cast<std::int64_t>(std::trunc(d));
}

} // namespace

// The result views the caller's characters and is valid only as long as they are.
std::string_view recortado(std::string_view s)
{
    const auto inicio = s.find_first_not_of(kBlancos);
    if (inicio == std::string_view::npos)
        return {};
    return s.substr(inicio, s.find_last_not_of(kBlancos) - inicio + 1);
}

std::int64_t enteroDe(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Logico:
        return v.as_bool() ? 1 : 0;
    case Valor::Tipo::Entero:
        return v.as_int();
    case Valor::Tipo::Real:
    case Valor::Tipo::Decimal:
        return truncado(v.to_double(), v);
    case Valor::Tipo::Texto: {
        std::string_view t = recortado(v.as_text());
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        std::int64_t n = 0;
        // "12a" and "3.5" parse as far as 12 and 3, so fin stops short of the end and the text is
        // refused; a number beyond 64 bits sets ec.
        const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        // from_chars takes a lone leading "-" only before digits, so "-" and "+-1" fail here.
        if (t.empty() || ec != std::errc() || fin != t.data() + t.size() || t.front() == '+')
            throw ValueError("invalid literal for int() with base 10: " + v.repr());
        return n;
    }
    default:
        break;
    }
    throw TypeError("int() argument must be a string or a number, not " + v.repr());
}

double realDe(const Valor& v)
{
    if (v.is_number())
        return v.to_double();
    if (!v.is_text())
        throw TypeError("float() argument must be a string or a number, not " + v.repr());
    std::string_view t = recortado(v.as_text());
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    double d = 0;
    // "1e3" gives 1000, while "1,5" stops at the comma and "1e999" sets ec as out of range; both
    // are refused.
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (t.empty() || t.front() == '+' || fin != t.data() + t.size() || ec != std::errc())
        throw ValueError("could not convert string to float: " + v.repr());
    return d;
}

bool verdad(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Nulo:
        return false;
    case Valor::Tipo::Texto:
    case Valor::Tipo::Lista:
    case Valor::Tipo::Registro:
        return v.size() != 0;
    default:
        // NaN differs from 0.0 and so counts as true.
        return v.to_double() != 0.0;
    }
}

std::string textoDe(const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Texto:
        return v.as_text();
    case Valor::Tipo::Decimal:
        return v.as_decimal().digits();
    default:
        return v.repr();
    }
}

std::string textoPlano(const Valor& v)
{
    // Only v itself is tested; a list goes to repr() whole.
    return v.is_null() ? std::string() : textoDe(v);
}

} // namespace korvent

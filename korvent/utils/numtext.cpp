/*
 * Formats doubles as text with std::to_chars. reprFloat() takes the shortest digits and the
 * exponent from the scientific form and lays them out itself, while fixed() leaves the layout to
 * the library. Both send infinities and NaN to nonFinite() first, so the later steps see finite
 * values only.
 */
#include "korvent/utils/numtext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace korvent {

namespace {

std::string nonFinite(double value)
{
    // NaN must be tested first: it compares false with 0 and would come out as "inf".
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string reprFloat(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);

    // The shortest round-trip digits, in scientific form: "d[.ddd]e±XX".
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    if (res.ec != std::errc())
        throw std::runtime_error("reprFloat: no se pudo convertir el número");
    const std::string sci(buf.data(), res.ptr);

    const auto ePos = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = sci[0] == '-';
    // The digits without their point: 12.5 arrives as "1.25e+01" and leaves "125" with exponent 1.
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const int absExp = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        if (absExp < 10)
            out += "0";
        out += std::to_string(absExp);
        return out;
    }

    if (exponent < 0) {
        // 0.00012 has exponent -4 and digits "12", so three zeros go after the point.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    const auto intDigits = static_cast<std::size_t>(exponent) + 1;
    // 100000 has the single digit "1" and exponent 5, so five zeros fill its six integer places.
    if (digits.size() <= intDigits) {
        out += digits + std::string(intDigits - digits.size(), '0') + ".0";
        return out;
    }
    out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    return out;
}

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // The largest double has 309 integer digits, which leaves room for about 200 decimals; a
    // result that does not fit throws.
    std::array<char, 512> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                                   decimals < 0 ? 0 : decimals);
    if (res.ec != std::errc())
        throw std::runtime_error("fixed: no se pudo convertir el número");
    return std::string(buf.data(), res.ptr);
}

} // namespace korvent

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Numbers read from record text: plain ASCII digits, never the process locale.
namespace korvent {

/// @brief The whole number written in @p texto (an optional sign, then decimal digits) in its
/// plain form: no "+", no leading zeros, "0" for any zero ("-007" gives "-7", "+0" gives "0").
/// Any number of digits; no value when the text is not of that form.
std::optional<std::string> enteroNormalizado(std::string_view texto);

/// @brief The whole number written in @p texto, as enteroNormalizado() reads it.
/// @throw ValueError "no es un número entero: '…'" or "número fuera de rango: '…'".
std::int64_t leerEntero64(std::string_view texto);

/// @brief The real number written in @p texto: an optional sign, then digits with an optional
/// point and exponent ("12.5", "-.5", "1e3"), or "inf"/"nan". No value when the whole text is not
/// of that form.
std::optional<double> leerReal(std::string_view texto);

/// @brief An amount written without a point: the last @p decimales characters of @p texto are the
/// fraction, the ones before them the whole part (each an optional sign and digits, an empty part
/// counting as 0); a leading "-" makes it negative ("-025" with 2 decimals is -0.25, "5" is 0.05).
/// No value when a part is not of that form.
std::optional<double> leerImporteImplicito(std::string_view texto, int decimales);

} // namespace korvent

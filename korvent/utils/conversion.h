#pragma once

#include "korvent/utils/valor.h"

#include <cstdint>
#include <string>
#include <string_view>

/// Conversions of the package's dynamic values, with the rules its records follow wherever a
/// value stored "as given" must be read as a number or written as text.
namespace korvent {

/// @brief The whole number of @p v: a truth value is 0 or 1, a real or decimal loses its fraction,
/// a text must hold decimal digits with an optional sign and blanks around them.
/// @throw ValueError for a text that is no whole number or a real that is not finite or too large;
/// TypeError for no value, a list or a record.
std::int64_t enteroDe(const Valor& v);

/// @brief The real number of @p v: any number kind, or a text holding a number written with a
/// decimal point (blanks around it allowed; a decimal comma is not a number).
/// @throw ValueError for a text that is no number; TypeError for no value, a list or a record.
double realDe(const Valor& v);

/// @p s without blanks, tabs and line ends at either end.
std::string_view recortado(std::string_view s);

/// @brief Whether @p v says something: false for no value, false, zero, an empty text, an empty
/// list and an empty record; true for anything else (the text "0" included).
bool verdad(const Valor& v);

/// @brief The text form of @p v: a text unchanged, no value as "None", truth values as "True" and
/// "False", whole numbers in decimal, reals in their shortest form that reads back the same
/// ("121.0"), decimals as written, lists and records in their printed form.
std::string textoDe(const Valor& v);

/// The same, except that no value gives an empty text (what a printed field shows for it).
std::string textoPlano(const Valor& v);

} // namespace korvent

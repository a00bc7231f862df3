#pragma once

#include "korvent/utils/valor.h"

#include <string>
#include <vector>

/// Invoice interchange records as a JSON file: one array of records, written whole and read whole.
namespace korvent::formatos::formato_json {

/// @brief The JSON text of @p valor as the interchange file holds it: members in ascending order
/// of key (by code point) at every level, indented by 4 blanks, ASCII only (other characters as
/// lower-case \u escapes, surrogate pairs above U+FFFF), reals in their shortest form that reads
/// back the same ("127.0", "1e+16", "1e-05"), decimals as written, "[]" and "{}" when empty. Line
/// breaks are line feeds; the text does not end with one.
/// @throw ValueError for a real that is not finite (JSON has no form for it).
std::string texto(const Valor& valor);

/// @brief Writes @p filas to @p fn as texto() gives it, through a temporary file renamed over
/// @p fn, so a failure keeps the old file.
/// @throw ValueError (texto()); OSError when the file cannot be written.
void escribir(const std::vector<Registro>& filas, const std::string& fn = "salida.json");

/// @brief The value of a JSON text (UTF-8): objects as records that keep the order of their
/// members, numbers written with a point or exponent as reals, others as whole numbers.
/// @throw ValueError when it is not JSON text or nests deeper than the reader allows.
Valor desde_texto(const std::string& json);

/// @brief The records of a JSON file: UTF-8 (a byte-order mark allowed), UTF-16 or UTF-32, told
/// apart by their first bytes. Objects keep the order of their members; numbers written with a
/// point or exponent are reals, others whole numbers.
/// @throw OSError when the file cannot be read; ValueError when it is not JSON text, or not an
/// array of objects (an empty array gives no records).
std::vector<Registro> leer(const std::string& fn = "entrada.json");

} // namespace korvent::formatos::formato_json

#pragma once

#include <string>
#include <string_view>
#include <vector>

/// CSV text as RFC 4180 and the "excel" dialect write it.
namespace korvent::csv {

/// @brief One row: the fields joined by @p separador, each enclosed in double quotes only when it
/// holds the separator, a double quote, a carriage return or a line feed (a double quote inside
/// is doubled), ended by CR LF. A row of one empty field is written as "" so that it is no blank
/// line.
std::string fila(const std::vector<std::string>& campos, char separador = ',');

} // namespace korvent::csv

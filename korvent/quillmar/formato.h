#pragma once

#include "korvent/utils/valor.h"

#include <string>
#include <string_view>
#include <vector>

/// The pieces of the layout template file reader, exposed for the renderer and its tests.
namespace korvent::quillmar {

/// @brief Windows-1252 bytes as UTF-8.
/// @throw Error of kind "UnicodeDecodeError" for a byte the code page leaves undefined (0x81,
/// 0x8D, 0x8F, 0x90, 0x9D), naming the byte and its position.
std::string decodificarWindows1252(std::string_view bytes);

/// The lines of @p texto, ended by CR LF, LF or CR; an end after the last line adds no line.
std::vector<std::string> lineasDe(const std::string& texto);

/// @brief One cell of a layout line as a literal; nothing is evaluated. A cell that does not
/// start with a single quote has its commas read as decimal points first; it is then trimmed.
/// Forms: empty (no value); a text in single or double quotes with the escapes \n, \t, \\ and a
/// backslashed quote; a whole number (sign, digits, or 0x and hexadecimal digits); a real (a point,
/// an exponent or both); True, False.
/// @throw ValueError for any other form.
Valor leerCelda(std::string celda);

} // namespace korvent::quillmar

#pragma once

#include "korvent/utils/valor.h"

#include <string>
#include <string_view>

/// Text handled character by character: fixed-width records count positions in characters
/// (code points), never in UTF-8 bytes.
namespace korvent {

/// The code points of UTF-8 text; each invalid piece becomes U+FFFD, so positions stay in place.
std::u32string aCodigos(std::string_view utf8);
/// UTF-8 text of code points (a lone surrogate or a value above U+10FFFF becomes U+FFFD).
std::string aUtf8(std::u32string_view codigos);

/// @brief Unicode white space: the characters of the White_Space property, the space separators
/// and the separators of the bidirectional classes B, S and WS (so also 0x1C to 0x1F).
bool esEspacio(char32_t c);
/// @p texto without white space (esEspacio) at either end.
std::u32string_view recortar(std::u32string_view texto);

/// @p texto in lower case, character by character (the simple case mapping of Unicode).
std::string minusculas(std::string_view texto);
/// @p texto with its first character in title case and the others in lower case ("nombre" and
/// "NOMBRE" give "Nombre").
std::string capitalizar(std::string_view texto);

/// @p texto followed by blanks up to @p ancho characters (nothing is cut).
std::string rellenarDerecha(std::string_view texto, std::size_t ancho);

/// @brief The plain text form of a value, as the record files write it: a text unchanged, a whole
/// number in decimal, a real in its shortest form that reads back the same ("12.0"), a decimal as
/// written ("12.50"), truth values "True" and "False", no value "None", lists and records printed.
std::string textoDeValor(const Valor& v);

} // namespace korvent

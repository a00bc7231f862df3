#pragma once

#include "korvent/utils/valor.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvent {

/// Encoded bytes, as opposed to text (std::string holding UTF-8), where a function treats the two apart.
struct Bytes
{
    std::string datos;
};

/// @p bytes as UTF-8 with every invalid sequence left out.
std::string utf8SinInvalidos(std::string_view bytes);
/// @p bytes as UTF-8 with every invalid sequence (each maximal invalid piece) replaced by @p reemplazo.
std::string utf8Reemplazando(std::string_view bytes, std::string_view reemplazo = "?");
/// Latin-1 (ISO 8859-1) bytes as UTF-8: every byte is the character of the same code.
std::string latin1AUtf8(std::string_view bytes);
/// UTF-8 text as Latin-1 bytes, one byte per character; no value when the text is not valid UTF-8
/// or holds a character above code 255.
std::optional<std::string> utf8ALatin1(std::string_view texto);

/// @brief @p x folded to plain ASCII: Unicode NFKD, then every character above code 127 dropped
/// ("Año Nº ½" gives "Ano No 12"). Text is taken as it is; other values by their text form
/// (a whole number in decimal, no value as "None").
std::string norm(const Valor& x);
/// @brief The same for encoded bytes, decoded with @p encoding first (undecodable bytes dropped).
/// @throw LookupError when the encoding is unknown.
std::string norm(const Bytes& x, std::string_view encoding = "latin1");

} // namespace korvent

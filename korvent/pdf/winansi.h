#pragma once

#include "korvent/pdf/lienzo.h"

#include <string>
#include <string_view>

/// Text of the core fonts: they print the Windows code page 1252 repertoire (WinAnsiEncoding), which
/// holds the Spanish letters and marks, "°", "º", "ª" and the euro sign.
namespace korvent::pdf {

/// @brief @p utf8 in WinAnsiEncoding. A character outside the repertoire, an invalid UTF-8 sequence
/// and a control character print as "?", so nothing is lost silently; a tab becomes a blank, and so
/// do carriage returns and line feeds unless @p conservarSaltos keeps them. Never throws.
std::string aWinAnsi(std::string_view utf8, bool conservarSaltos = false);

/// @brief WinAnsiEncoding bytes back to UTF-8 (a byte the code page leaves undefined gives "?").
std::string desdeWinAnsi(std::string_view winansi);

/// @brief Advance width of one WinAnsi byte in thousandths of the font size (the core fonts' metrics).
int anchoCaracter(const Fuente& fuente, unsigned char caracter);

/// @brief Width of @p winansi in millimetres, in @p fuente at its size.
double anchoTexto(const Fuente& fuente, std::string_view winansi);

/// Points per millimetre.
inline constexpr double kPuntosPorMm = 72.0 / 25.4;

} // namespace korvent::pdf

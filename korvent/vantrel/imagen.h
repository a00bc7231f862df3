#pragma once

#include <string>

struct zint_symbol;

namespace korvent::vantrel {

/// @brief Writes the encoded symbol @p s (its scale, quiet zone and colours already set) to
/// @p archivo as an image of the format @p formato: PNG, JPEG, GIF, BMP, PCX or TIFF, in any case,
/// whatever the file's own suffix. The file is written in place: one that exists keeps its mode,
/// a new one gets 0666 less the umask.
/// @throw ValueError for a format not in that list; RuntimeError when the image cannot be drawn;
/// OSError when the file cannot be written.
void escribirImagen(zint_symbol& s, const std::string& archivo, const std::string& formato);

} // namespace korvent::vantrel

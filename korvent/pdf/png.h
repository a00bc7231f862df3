#pragma once
// Internal to korvent_pdf.

#include <string>

namespace korvent::pdf {

/// @brief Decodes the whole PNG @p datos (every row, every pass), so that a damaged file is refused
/// here with a clear error instead of reaching libharu, whose PNG reader cannot recover from one.
/// @return the empty text when the image reads whole, else libpng's description of the fault.
std::string problemaPng(const std::string& datos);

} // namespace korvent::pdf

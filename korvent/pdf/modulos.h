#pragma once

#include <cstddef>
#include <vector>

namespace korvent::pdf {

/// @brief A square two-dimensional symbol (a QR code) as its modules: lado × lado cells, row by row
/// from the top-left corner, true for a dark module. No quiet zone is included.
struct Modulos
{
    int lado = 0;
    std::vector<bool> oscuros;

    [[nodiscard]] bool oscuro(int fila, int columna) const
    {
        return oscuros[static_cast<std::size_t>(fila) * static_cast<std::size_t>(lado)
                       + static_cast<std::size_t>(columna)];
    }
};

} // namespace korvent::pdf

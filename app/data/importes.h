#pragma once

#include <cmath>

/// Money amounts of the current accounts, kept to the cent.
namespace importes {

/// @p valor rounded to the nearest cent, halves away from zero (0.125 → 0.13, -0.125 → -0.13).
/// Sums of amounts in binary (0.1 + 0.2 = 0.30000000000000004) come back as the cents they mean.
inline double centavos(double valor)
{
    return std::round(valor * 100.0) / 100.0;
}

} // namespace importes

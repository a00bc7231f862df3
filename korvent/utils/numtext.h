#pragma once

#include <string>

namespace korvent {

/// @brief Shortest text that reads back to the same real, always showing it is a real:
/// "222.0", "100000.0", "99.89999999999999", "1e-05", "1e+16", "-0.0", "inf", "nan".
/// Fixed notation is used while the decimal exponent lies in [-4, 16), scientific otherwise
/// (two exponent digits at least), as the program's printed values require.
/// Never depends on the process locale.
std::string reprFloat(double value);

/// @brief The value with exactly @p decimals digits after the point, rounded to the nearest
/// (ties to even on the exact binary value, as printf("%.*f") does): fixed(2.25, 1) == "2.2".
/// Never depends on the process locale; the separator is always ".".
std::string fixed(double value, int decimals);

} // namespace korvent

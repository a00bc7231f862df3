#pragma once

#include "korvent/utils/numtext.h"

#include <QString>

#include <cmath>

/// The number rules of the point of sale, shared by the cart, the charge and the receipt.
namespace cifras {

/// Money is kept to the cent: half a cent goes away from zero.
inline double centavos(double importe)
{
    return std::round(importe * 100.0) / 100.0;
}

/// Quantities and stock are real numbers: a sum of decimal quantities may exceed a stock it equals
/// by a rounding error, which must not refuse the sale.
inline bool excede(double cantidad, double stock)
{
    return cantidad > stock + 1e-9;
}

/// The change of @p entregado handed over for @p total: nothing until an amount that covers the
/// total is handed over (a change is never negative).
inline double cambio(double entregado, double total)
{
    const double resto = centavos(entregado - total);
    return entregado > 0 && resto >= 0 ? resto : 0.0;
}

/// The shortest text that reads back as the same value, always with a decimal point (150.0).
inline QString repr(double value)
{
    return QString::fromStdString(korvent::reprFloat(value));
}

} // namespace cifras

#pragma once

#include <cstdint>
#include <vector>

/// Amounts of an electronic invoice in whole cents. Every figure the invoice sends is worked out
/// here in integers, so the totals the tax authority adds up are exactly the sum of their parts.
namespace montos {

/// @p monto rounded to cents, halves away from zero. The amount is first taken to six decimals, as
/// the figure a shopkeeper typed (0.285 is read as 0.285000, not as the binary 0.28499999…).
std::int64_t centavos(double monto);

/// @p cents as a real number of pesos (242.5 for 24250); exact for every amount an invoice holds.
double pesos(std::int64_t cents);

/// @brief The net amount within @p bruto (a gross amount that includes VAT at @p tasa percent):
/// bruto / (1 + tasa / 100) rounded to cents, halves away from zero. The rate is read to one decimal
/// (10.5). The VAT of that amount is bruto minus the result.
std::int64_t netoDeBruto(std::int64_t bruto, double tasa);

/// @brief Shares out @p monto over items in proportion to @p pesos (their amounts): each share is
/// rounded down and the cents left over go, one each, to the items with the largest remainders (the
/// first of equals first), so the shares always add up to @p monto exactly. A negative @p monto
/// gives negative shares. When every weight is zero the whole amount goes to the first item.
/// @return one share per weight; an empty list for no weights.
std::vector<std::int64_t> prorratear(std::int64_t monto, const std::vector<std::int64_t>& pesos);

} // namespace montos

#pragma once

#include <cstdint>
#include <optional>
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

/// @brief The amount in cents of each line of @p cantidades[i] units at @p precios[i] each (both read
/// to six decimals, as typed, and multiplied exactly).
///
/// Without @p suma each line is its product rounded to the cent, halves away from zero. A sale rounds
/// the sum of its lines once, which may differ from its lines rounded one by one by a cent or more:
/// with @p suma (what the sale charged for its lines) between the products all rounded down and all
/// rounded up, the lines add up to it instead. Each line is then its product rounded down or up, the
/// cents going one each to the lines with the largest fractions of a cent (the first of equals
/// first), so no line is a whole cent away from its product. A @p suma outside that range is no
/// rounding of these lines, and is left aside.
/// @return one amount per line (@p precios and @p cantidades have the same size).
std::vector<std::int64_t> importesDeLineas(const std::vector<double>& precios, const std::vector<double>& cantidades,
                                           std::optional<std::int64_t> suma = std::nullopt);

} // namespace montos

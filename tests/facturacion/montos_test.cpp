// Amounts in cents: rounding at the half cent, the net within a gross amount, and the sharing out
// of a discount that must add up to the cent.
#include "invoice/montos.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

namespace {

TEST(Montos, CentsRoundHalvesAwayFromZeroAsTyped)
{
    struct Caso
    {
        double monto;
        std::int64_t cents;
    };
    // 0.285 and 1.005 are 0.28499… and 1.00499… in binary: they still round up, as typed.
    for (const Caso& c : {Caso{0.285, 29}, Caso{-0.285, -29}, Caso{1.005, 101}, Caso{242.0, 24200}, Caso{0.004, 0},
                          Caso{0.1 + 0.2, 30}, Caso{-0.005, -1}, Caso{12345678.9, 1234567890}}) {
        SCOPED_TRACE(c.monto);
        EXPECT_EQ(montos::centavos(c.monto), c.cents);
    }
    EXPECT_EQ(montos::pesos(24250), 242.5);
}

TEST(Montos, NetWithinAGrossAmount)
{
    struct Caso
    {
        std::int64_t bruto;
        double tasa;
        std::int64_t neto;
    };
    for (const Caso& c : {Caso{24200, 21, 20000}, Caso{12100, 21.0, 10000}, Caso{100, 21, 83}, Caso{11050, 10.5, 10000},
                          Caso{100, 10.5, 90}, Caso{1, 21, 1}, Caso{500, 0, 500}, Caso{-24200, 21, -20000},
                          Caso{10250, 2.5, 10000}, Caso{12700, 27, 10000}}) {
        SCOPED_TRACE(std::to_string(c.bruto) + " at " + std::to_string(c.tasa));
        EXPECT_EQ(montos::netoDeBruto(c.bruto, c.tasa), c.neto);
    }
}

TEST(Montos, SharesAddUpToTheAmountExactly)
{
    struct Caso
    {
        std::int64_t monto;
        std::vector<std::int64_t> pesos;
        std::vector<std::int64_t> partes;
    };
    for (const Caso& c : {
             Caso{1000, {10000, 30000}, {250, 750}},
             Caso{100, {1, 1, 1}, {34, 33, 33}},     // the leftover cent to the first of equals
             Caso{-100, {1, 1, 1}, {-34, -33, -33}}, // a surcharge
             Caso{200, {0, 0}, {200, 0}},            // nothing to weigh by
             Caso{1, {333, 667}, {0, 1}},            // the cent to the largest remainder
             Caso{0, {500, 700}, {0, 0}},
             Caso{7, {100, -100}, {4, 3}}, // sizes, whatever their sign
             Caso{999999999999, {999999999999, 1}, {999999999998, 1}},
         }) {
        const std::vector<std::int64_t> partes = montos::prorratear(c.monto, c.pesos);
        EXPECT_EQ(partes, c.partes) << c.monto;
        EXPECT_EQ(std::accumulate(partes.begin(), partes.end(), std::int64_t{0}), c.monto);
    }
    EXPECT_TRUE(montos::prorratear(100, {}).empty());
}

TEST(Montos, LineAmountsAreTheirProductsAndAddUpToWhatTheSaleCharged)
{
    struct Caso
    {
        const char* nombre;
        std::vector<double> precios;
        std::vector<double> cantidades;
        std::optional<std::int64_t> suma;
        std::vector<std::int64_t> importes;
    };
    const Caso casos[] = {
        {"sold by weight and length", {12345.67, 1234.5}, {0.735, 2.5}, std::nullopt, {907407, 308625}},
        {"half a cent, as typed", {2.01, 2.01, -2.01}, {0.5, 0.5, 0.5}, std::nullopt, {101, 101, -101}},
        // 1,005 + 1,505 is charged as 2,51: one line gives its half cent back.
        {"the sale rounded down", {2.01, 3.01}, {0.5, 0.5}, 251, {101, 150}},
        {"the sale rounded its lines alike", {2.01, 3.01}, {0.5, 0.5}, 252, {101, 151}},
        // 4,004 + 8,004 + 12,004 is charged as 24,01: the cent goes to the first of equal fractions.
        {"the sale rounded up", {10.01, 20.01, 30.01}, {0.4, 0.4, 0.4}, 2401, {401, 800, 1200}},
        {"the largest fraction first", {1.004, 1.003, 1.0045}, {1, 1, 1}, 301, {100, 100, 101}},
        {"every line up", {1.003, 1.007}, {1, 1}, 202, {101, 101}},
        // A line of whole cents never moves; a sum the lines cannot reach is left aside.
        {"whole cents", {1.0, 2.01}, {1, 0.5}, 200, {100, 100}},
        {"beyond the lines", {1.0, 2.01}, {1, 0.5}, 210, {100, 101}},
        {"below the lines", {1.0, 2.01}, {1, 0.5}, 199, {100, 101}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::vector<std::int64_t> importes = montos::importesDeLineas(c.precios, c.cantidades, c.suma);
        EXPECT_EQ(importes, c.importes);
    }
    EXPECT_TRUE(montos::importesDeLineas({}, {}, 0).empty());
}

} // namespace

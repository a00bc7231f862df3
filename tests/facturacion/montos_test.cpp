// Amounts in cents: rounding at the half cent, the net within a gross amount, and the sharing out
// of a discount that must add up to the cent.
#include "invoice/montos.h"

#include <gtest/gtest.h>

#include <numeric>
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

} // namespace

// Expirado: the ticket's expiration time against the module's clock, its zone offset honoured.
#include "apoyo.h"

#include "korvent/utils/errores.h"
#include "korvent/wsaa/wsaa.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using korvent::wsaa::WSAA;

struct Caso
{
    const char* fecha;
    system_clock::duration desdeEjemplo; ///< the clock, relative to 2025-12-16 01:20:00 UTC
    bool expirado;
};

void PrintTo(const Caso& c, std::ostream* os)
{
    *os << c.fecha << " @" << duration_cast<nanoseconds>(c.desdeEjemplo).count() << "ns";
}

class ExpiradoTest : public testing::TestWithParam<Caso>
{};

// The machine runs three hours ahead of UTC, so reading the offset matters.
TEST_P(ExpiradoTest, ComparaEnUtc)
{
    const Caso& c = GetParam();
    const apoyo::ZonaHoraria zona("<+03>-3");
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo() + c.desdeEjemplo);
    WSAA wsaa;
    EXPECT_EQ(wsaa.Expirado(c.fecha), c.expirado) << wsaa.Excepcion;
}

INSTANTIATE_TEST_SUITE_P(Fechas, ExpiradoTest,
                         testing::Values(
                             // 2025-12-15T22:20:00-03:00 is the example moment itself: not yet expired, then expired.
                             Caso{"2025-12-15T22:20:00-03:00", 0s, false}, Caso{"2025-12-15T22:20:00-03:00", 1ns, true},
                             Caso{"2025-12-15T22:20:00.123-03:00", 122ms, false},
                             Caso{"2025-12-15T22:20:00.123-03:00", 124ms, true},
                             Caso{"2025-12-16T01:20:00Z", 0s, false}, Caso{"2025-12-16T01:20:00+00:00", 1s, true},
                             Caso{"2025-12-16T04:20:00+0300", -1s, false}, Caso{"2025-12-16T04:20:00+03", 1s, true},
                             // Without an offset the time is the machine's local time (UTC+3 here).
                             Caso{"2025-12-16T04:20:00", 0s, false}, Caso{"2025-12-16T04:20:00", 1us, true},
                             Caso{"2025-12-16T04:20:00", -5h, false},
                             // Beyond what a nanosecond clock holds (1677 to 2262), in UTC and in local time.
                             Caso{"2602-12-17T22:00:00Z", 0s, false}, Caso{"9999-12-31T23:59:59.999999999", 0s, false},
                             Caso{"1500-01-01T00:00:00-03:00", 0s, true}, Caso{"0000-01-01T00:00:00", 0s, true}));

TEST(Expirado, FechasMalFormadasYTicketFaltante)
{
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo());
    WSAA wsaa;
    wsaa.LanzarExcepciones = false;
    for (const char* mala : {"2025-12-16T04:20", "2025-12-16 04:20:00", "2025-13-16T04:20:00", "2025-12-16T04:20:00 x",
                             "2025-12-16T04:20:00+3:00", "2025-12-16T04:20:00."}) {
        EXPECT_FALSE(wsaa.Expirado(mala).has_value()) << mala;
        EXPECT_NE(wsaa.Excepcion.find("ValueError: time data"), std::string::npos) << wsaa.Excepcion;
    }
    // No ticket parsed yet.
    EXPECT_FALSE(wsaa.Expirado().has_value());
    EXPECT_NE(wsaa.Excepcion.find("ValueError"), std::string::npos) << wsaa.Excepcion;
    wsaa.LanzarExcepciones = true;
    EXPECT_THROW(wsaa.Expirado(), korvent::ValueError);
}

TEST(Expirado, LeeElTicketAnalizado)
{
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo());
    WSAA wsaa;
    ASSERT_TRUE(wsaa.AnalizarXml("<loginTicketResponse><header><expirationTime>2025-12-16T10:20:00.5-03:00"
                                 "</expirationTime></header></loginTicketResponse>"));
    EXPECT_EQ(wsaa.Expirado(), false);
    // An explicit date takes the place of the ticket's.
    EXPECT_EQ(wsaa.Expirado("2025-12-15T10:20:00-03:00"), true);
}

} // namespace

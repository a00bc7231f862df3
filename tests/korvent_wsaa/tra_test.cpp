// The login ticket request: its exact text for a fixed clock, whatever the machine's time zone.
#include "apoyo.h"

#include "korvent/wsaa/wsaa.h"

#include <gtest/gtest.h>

namespace {

using korvent::wsaa::create_tra;
using korvent::wsaa::WSAA;

struct Caso
{
    std::int64_t ttl;
    const char* tz;
    const char* generacion;
    const char* expiracion;
};

void PrintTo(const Caso& c, std::ostream* os)
{
    *os << "ttl " << c.ttl << " TZ=" << c.tz;
}

class TraTest : public testing::TestWithParam<Caso>
{};

TEST_P(TraTest, TextoExactoEnUtc)
{
    const Caso& c = GetParam();
    const apoyo::ZonaHoraria zona(c.tz);
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo());
    // 2025-12-16 01:20:00 UTC is 1765848000 seconds after the epoch.
    const std::string esperado = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)")
                                 + R"(<loginTicketRequest version="1.0"><header><uniqueId>1765848000</uniqueId>)"
                                 + "<generationTime>" + c.generacion + "</generationTime><expirationTime>"
                                 + c.expiracion + "</expirationTime></header><service>wsfe</service>"
                                 + "</loginTicketRequest>";
    EXPECT_EQ(create_tra("wsfe", c.ttl), esperado);
    WSAA wsaa;
    EXPECT_EQ(wsaa.CreateTRA("wsfe", c.ttl), esperado);
    EXPECT_EQ(wsaa.Excepcion, "");
}

INSTANTIATE_TEST_SUITE_P(
    Zonas, TraTest,
    testing::Values(Caso{2400, "UTC0", "2025-12-16T00:40:00+00:00", "2025-12-16T02:00:00+00:00"},
                    Caso{2400, "ART3", "2025-12-16T00:40:00+00:00", "2025-12-16T02:00:00+00:00"},
                    // The cached login's time-to-live: the generation time falls on the day before.
                    Caso{18000, "ART3", "2025-12-15T20:20:00+00:00", "2025-12-16T06:20:00+00:00"},
                    Caso{18000, "<+14>-14", "2025-12-15T20:20:00+00:00", "2025-12-16T06:20:00+00:00"}));

TEST(Tra, ServicioEscapadoYPorDefecto)
{
    const apoyo::RelojFijo reloj(apoyo::instanteEjemplo());
    EXPECT_NE(create_tra("a<b&c").find("<service>a&lt;b&amp;c</service></loginTicketRequest>"), std::string::npos);
    EXPECT_NE(create_tra().find("<service>wsfe</service>"), std::string::npos);
    EXPECT_EQ(create_tra().find('\n'), std::string::npos);
}

} // namespace

// The drivers against services that never finish their answer: one that sends without end and
// one that trickles. Each run is stopped by a limit, says which, and stays small in memory.
#include "corridas.h"

#include "korvent/utils/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace corridas;
using testkit::Reply;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

/// The most a driver may take while it reads an answer cut at @p limite: the program itself under
/// the address sanitizer, and some times the answer (its buffer grows by doubling, the old one
/// is copied, and the sanitizer keeps freed blocks a while). An answer without end takes gigabytes.
std::uint64_t memoriaPermitida(std::uint64_t limite)
{
    return 128 * kMiB + 6 * limite;
}

Reply sinFin()
{
    Reply r{200, "", "text/xml; charset=utf-8"};
    r.endless = true;
    return r;
}

Reply goteo()
{
    Reply r{200, "", "application/json"};
    r.trickle = std::chrono::milliseconds(100);
    return r;
}

/// An environment value for the drivers run while it lives.
class Variable
{
public:
    Variable(const char* nombre, const std::string& valor) : mNombre(nombre) { ::setenv(nombre, valor.c_str(), 1); }
    ~Variable() { ::unsetenv(mNombre); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* mNombre;
};

TEST(DriversLimites, LoginYFacturaCortanUnaRespuestaSinFin)
{
    // The login service's answer, at the default limit of 64 MiB.
    {
        Entorno e;
        e.afip.server().reply("POST", "/ws/services/LoginCms", sinFin());
        const auto r = correrMidiendo("wsaa");
        EXPECT_EQ(r.estado, 1) << r.salida;
        EXPECT_TRUE(contiene(r.errores, "supera el límite de 64 MiB (67108864 bytes)")) << r.errores;
        EXPECT_LT(e.afip.server().streamedBytes(), 64 * kMiB + 16 * kMiB);
        EXPECT_GT(r.memoriaMaxima, 0U);
        EXPECT_LT(r.memoriaMaxima, memoriaPermitida(64 * kMiB));
    }
    // The invoice service's description, at a limit set by the environment.
    {
        Entorno e;
        const Variable limite("KORVENT_LIMITE_RESPUESTA", std::to_string(2 * kMiB));
        testkit::FakeServer descripcion(testkit::FakeServer::Scheme::Https);
        descripcion.reply("GET", "/wsfev1/service.asmx", sinFin());
        const Variable wsdl("KORVENT_WSFEV1_WSDL", descripcion.baseUrl() + "/wsfev1/service.asmx?WSDL");
        const auto r = correrMidiendo("wsfev1", {"--dummy"});
        EXPECT_EQ(r.estado, 1) << r.salida;
        EXPECT_TRUE(contiene(r.errores, "supera el límite de 2 MiB (2097152 bytes)")) << r.errores;
        EXPECT_LT(descripcion.streamedBytes(), 2 * kMiB + 16 * kMiB);
        EXPECT_LT(r.memoriaMaxima, memoriaPermitida(2 * kMiB));
    }
}

TEST(DriversLimites, ConsultaOnlineCortadaPorTamanoOPorTiempoSinReconectar)
{
    const Variable limite("KORVENT_LIMITE_RESPUESTA", std::to_string(kMiB));
    const Variable plazo("KORVENT_PADRON_TIMEOUT", "2");
    const struct
    {
        const char* que;
        Reply respuesta;
        const char* error;
    } casos[] = {
        {"endless", sinFin(), "supera el limite de 1 MiB (1048576 bytes)"},
        {"trickling", goteo(), "Operation timed out after"},
    };
    for (const auto& c : casos) {
        EntornoPadron e;
        e.padron.persona("20111111112", c.respuesta);
        const auto r = correrMidiendo("padron", {"20111111112", "--online"});
        EXPECT_EQ(r.estado, 1) << c.que << ": " << r.salida;
        const auto l = lineas(r.salida);
        ASSERT_GE(l.size(), 2U) << c.que << ": " << r.salida;
        EXPECT_TRUE(l[1].starts_with("Consultando AFIP online... error ")) << c.que << ": " << l[1];
        EXPECT_TRUE(contiene(l[1], c.error)) << c.que << ": " << l[1];
        EXPECT_TRUE(contiene(r.errores, "La consulta a AFIP falló: ")) << c.que << ": " << r.errores;
        EXPECT_FALSE(contiene(r.errores, "reconectando intento [2]")) << c.que << ": " << r.errores;
        EXPECT_EQ(e.padron.server().count("/sr-padron/v2/persona/20111111112"), 1U) << c.que;
        EXPECT_GT(r.memoriaMaxima, 0U) << c.que;
        EXPECT_LT(r.memoriaMaxima, memoriaPermitida(kMiB)) << c.que;
    }
}

} // namespace

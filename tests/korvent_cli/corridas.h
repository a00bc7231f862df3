#pragma once

// Runs the built command-line drivers in the test's working folder, against a loopback tax
// authority, with the business's certificate and key as "tomsel.crt" and "tomsel.key" and the
// fake's CA as "conf/afip_ca_info.crt".

#include "fakes/fakeafip.h"
#include "fakes/fakepadron.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corridas {

/// What a finished run left.
struct Corrida
{
    int estado = -1;
    std::string salida;
    std::string errores;
    /// The driver's own peak resident size, in bytes (correrMidiendo only).
    std::uint64_t memoriaMaxima = 0;
};

/// The drivers' world for one test: the fake services, the environment values that point the
/// drivers at them, and the files a driver reads from the working folder.
class Entorno
{
public:
    /// @param credenciales write "tomsel.crt" and "tomsel.key".
    explicit Entorno(bool credenciales = true);
    ~Entorno();
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;

    fakes::FakeAfip afip;
};

/// @brief The taxpayer registry's world for the drivers run while it lives: the loopback registry
/// (plain HTTP, since the drivers trust only the system's authorities) and the environment values
/// that point the registry module at it and keep "padron.db" in the test's working folder.
class EntornoPadron
{
public:
    EntornoPadron();
    ~EntornoPadron();
    EntornoPadron(const EntornoPadron&) = delete;
    EntornoPadron& operator=(const EntornoPadron&) = delete;

    fakes::FakePadron padron{testkit::FakeServer::Scheme::Http};
};

/// Runs the driver @p programa ("wsaa", "padron") of the program folder with @p argumentos
/// (and @p entrada on its standard input, then closed).
Corrida correr(const std::string& programa, const std::vector<std::string>& argumentos = {},
               const std::string& entrada = {});

/// As correr, with the driver's own peak resident size. The driver is started by /usr/bin/time, a
/// small parent: a child started straight from this test process would count the test's own peak
/// as its own (Linux carries it over to a child through the exec).
Corrida correrMidiendo(const std::string& programa, const std::vector<std::string>& argumentos = {});

/// @brief The desktop's opener and printer for the drivers run while it lives: scripts named
/// "xdg-open" and "lp" first on PATH, which record each call as one line ("xdg-open /abs/file",
/// "lp -- /abs/file") and succeed.
class Abridor
{
public:
    Abridor();
    ~Abridor();
    Abridor(const Abridor&) = delete;
    Abridor& operator=(const Abridor&) = delete;

    /// The calls so far, in order.
    [[nodiscard]] std::vector<std::string> llamadas() const;

private:
    std::string mPathAnterior;
    std::string mRegistro;
};

/// The fixture file @p nombre of this area (tests/korvent_cli/<nombre>).
std::string fixture(const std::string& nombre);

/// The lines of a text.
std::vector<std::string> lineas(const std::string& texto);
bool contiene(const std::string& texto, const std::string& parte);
/// The text between the first @p desde and the next @p hasta after it ("" when missing).
std::string entre(const std::string& texto, const std::string& desde, const std::string& hasta);
/// The texts of every <@p elemento> in @p texto, in order.
std::vector<std::string> todos(const std::string& texto, const std::string& elemento);
/// The local date (or time) now, as strftime writes it.
std::string hoy(const char* formato = "%Y%m%d");

} // namespace corridas

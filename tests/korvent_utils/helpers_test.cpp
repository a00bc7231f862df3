// The package's small helpers: dates, ASCII folding, JSON text of dates, the configuration
// reader, the console writer and the package set-up.
#include "korvent/utils/conf.h"
#include "korvent/utils/consola.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/fechas.h"
#include "korvent/utils/paquete.h"
#include "korvent/utils/texto.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvent::Valor;

// Runs a test under another local time zone and puts the old one back.
class ZonaHoraria
{
public:
    explicit ZonaHoraria(const char* tz)
    {
        // getenv gives null when TZ is unset; mAnterior then stays empty and the destructor
        // removes the variable again.
        if (const char* old = std::getenv("TZ"))
            mAnterior = old;
        setenv("TZ", tz, 1);
        // The C library takes up the changed variable here; setenv alone does not make localtime
        // reread it.
        tzset();
    }
    // Runs also when an assertion leaves the test early, so the zone does not leak into the next
    // test.
    ~ZonaHoraria()
    {
        if (mAnterior.empty())
            unsetenv("TZ");
        else
            setenv("TZ", mAnterior.c_str(), 1);
        tzset();
    }

private:
    std::string mAnterior;
};

TEST(Date, IsoTextIsUtcWhateverTheLocalZone)
{
    // In POSIX notation "+3" means three hours behind UTC. Second 0 is 21:00 of 31 December 1969
    // there, so a result in local time would show at once.
    const ZonaHoraria zona("ART+3");
    EXPECT_EQ(korvent::date("c", 0), Valor("1970-01-01T00:00:00+00:00"));
    EXPECT_EQ(korvent::date("c", 86399), Valor("1970-01-01T23:59:59+00:00"));
    // The fraction appears only when it is not zero, and then with six digits.
    EXPECT_EQ(korvent::date("c", 86400.5), Valor("1970-01-02T00:00:00.500000+00:00"));
    EXPECT_EQ(korvent::date("c", 1765848000.0), Valor("2025-12-16T01:20:00+00:00"));
    // Rounded to the microsecond, ties to the even one.
    EXPECT_EQ(korvent::date("c", 0.0000005), Valor("1970-01-01T00:00:00+00:00"));
    // 1.5 microseconds goes up to 2, the even neighbour, while 0.5 above goes down to 0.
    EXPECT_EQ(korvent::date("c", 0.0000015), Valor("1970-01-01T00:00:00.000002+00:00"));
    // The "c" form needs a number of seconds: leaving it out is a TypeError, and so is passing it
    // as text.
    EXPECT_THROW(korvent::date("c"), korvent::TypeError);
    EXPECT_THROW(korvent::date("c", "0"), korvent::TypeError);
}

TEST(Date, EpochSecondsAreTheRealClockAcrossDaylightSaving)
{
    // A zone with daylight saving: the epoch time must not depend on it.
    const ZonaHoraria zona("CET-1CEST,M3.5.0,M10.5.0/3");
    // The clock is read before and after the call, so the result is bracketed and a second that
    // turns in between does no harm.
    const auto antes = static_cast<std::int64_t>(std::time(nullptr));
    const Valor u = korvent::date("U");
    const auto despues = static_cast<std::int64_t>(std::time(nullptr));
    ASSERT_TRUE(u.is_int());
    EXPECT_GE(u.as_int(), antes);
    EXPECT_LE(u.as_int(), despues);
}

TEST(Date, OtherCodesGiveNoValue)
{
    EXPECT_TRUE(korvent::date("u").is_null());
    EXPECT_TRUE(korvent::date("").is_null());
    EXPECT_TRUE(korvent::date().is_null());
    // This code ignores the seconds it is given and writes today's date. That is why 0 must not
    // give 19700101.
    const Valor hoy = korvent::date("Ymd", 0);
    ASSERT_TRUE(hoy.is_text());
    EXPECT_EQ(hoy.as_text().size(), 8u);
    EXPECT_NE(hoy.as_text(), "19700101");
    EXPECT_EQ(korvent::UTC{}.tzname(0), "UTC");
    EXPECT_EQ(korvent::UTC{}.dst(0).count(), 0);
}

TEST(Norm, FoldsToPlainAscii)
{
    // Characters are decomposed and what is not ASCII is then dropped. "½" becomes 1, a fraction
    // slash and 2, and loses the slash; "ß" has no decomposition and vanishes. Values that are not
    // text go through their printed form, so null gives "None".
    const std::vector<std::pair<Valor, std::string>> casos = {
        {"Año Número", "Ano Numero"}, {"Nº", "No"},   {"½", "12"},      {"ß", ""},  {"ﬁn", "fin"},
        {"a\u00a0b", "a b"},          {"€ 5°", " 5"}, {12345, "12345"}, {-7, "-7"}, {nullptr, "None"},
        {"línea\n", "linea\n"},
    };
    for (const auto& [entrada, esperado] : casos)
        EXPECT_EQ(korvent::norm(entrada), esperado) << entrada.repr();
    // Bytes are read as Latin-1 unless an encoding is named. The literal is split because "a" is a
    // hexadecimal digit and would be taken into the escape before it.
    EXPECT_EQ(korvent::norm(korvent::Bytes{"Pe\xf1"
                                           "a"}),
              "Pena");
    // With UTF-8 named, C3 B1 is one letter and folds to "n", while the invalid byte FF is dropped
    // instead of raising an error.
    EXPECT_EQ(korvent::norm(korvent::Bytes{"Pe\xc3\xb1"
                                           "a\xff!"},
                            "utf-8"),
              "Pena!");
    EXPECT_THROW(korvent::norm(korvent::Bytes{"x"}, "no-existe-9"), korvent::LookupError);
}

TEST(JsonSerializer, WritesDatesAsIsoText)
{
    EXPECT_EQ(korvent::json_serializer(korvent::Fecha{2024, 1, 2}), "2024-01-02");
    EXPECT_EQ(korvent::json_serializer(korvent::FechaHora{2024, 1, 2, 3, 4, 5}), "2024-01-02T03:04:05");
    // Microseconds are padded to six digits, and left out when they are zero as in the case
    // before.
    EXPECT_EQ(korvent::json_serializer(korvent::FechaHora{2024, 1, 2, 3, 4, 5, 600}), "2024-01-02T03:04:05.000600");
    // The offset is held in minutes: -180 is written as -03:00. A time without an offset gets no
    // suffix.
    EXPECT_EQ(korvent::json_serializer(korvent::FechaHora{2024, 1, 2, 3, 4, 5, 0, std::chrono::minutes(-180)}),
              "2024-01-02T03:04:05-03:00");
    EXPECT_EQ(korvent::json_serializer(Valor(korvent::Decimal("12.50"))), "12.50");
    EXPECT_EQ(korvent::json_serializer(Valor("texto")), "texto");
}

// Sets the process's argument list for one test and puts it back.
class Argumentos
{
public:
    // The old list is copied in the initializer, before the body replaces it.
    explicit Argumentos(std::vector<std::string> args) : mAnterior(korvent::sys_argv())
    {
        // sys_argv() gives a reference to the process-wide list, so this assignment is seen by the
        // code under test.
        korvent::sys_argv() = std::move(args);
    }
    ~Argumentos() { korvent::sys_argv() = mAnterior; }

private:
    std::vector<std::string> mAnterior;
};

TEST(Conf, ReadsLatin1Files)
{
    // The byte F1 is "ñ" in Latin-1. The URL line also shows that the first separator splits: the
    // colon after "https" stays in the value.
    testkit::writeFile("rece.ini", "[WSAA]\nCERT = due\xf1o.crt\nURL=https://x/y?wsdl\n");
    testkit::writeFile("utf8.ini", "[WSAA]\nCERT = due\xc3\xb1o.crt\n");
    korvent::SafeConfigParser latin1;
    latin1.read("rece.ini");
    EXPECT_EQ(latin1.get("WSAA", "cert"), "dueño.crt");
    EXPECT_EQ(latin1.get("WSAA", "URL"), "https://x/y?wsdl");
    korvent::SafeConfigParser utf8;
    utf8.read("utf8.ini");
    // The reader does not detect UTF-8: each of the two bytes of "ñ" becomes a character of its
    // own.
    EXPECT_EQ(utf8.get("WSAA", "CERT"), "dueÃ±o.crt");
    korvent::SafeConfigParser ausente;
    EXPECT_THROW(ausente.read("no-existe.ini"), korvent::OSError);
}

TEST(Conf, FollowsTheIniRules)
{
    korvent::SafeConfigParser c;
    // Both ":" and "=" separate a name from its value, an indented line continues the value before
    // it, and "%%" stands for one percent sign. A semicolon starts a comment at the head of a line
    // but not inside a value.
    c.read_string("# comentario\n[DEFAULT]\nbase = /opt\nEntrada = x\n"
                  "[WSFEv1]\nCUIT: 20267565393\nCACHE = %(base)s/cache\nentrada=propia\n"
                  "pct = 50%%\nTexto = uno ; dos\nLargo = primera\n  segunda\n; otro comentario\n");
    // DEFAULT is not listed as a section, yet its options can be read through WSFEv1.
    EXPECT_EQ(c.sections(), std::vector<std::string>{"WSFEv1"});
    EXPECT_TRUE(c.has_option("WSFEv1", "base"));
    EXPECT_TRUE(c.has_option("WSFEv1", "cuit"));
    // Section names are compared with their case, option names without it.
    EXPECT_FALSE(c.has_option("wsfev1", "cuit"));
    EXPECT_EQ(c.get("WSFEv1", "cache"), "/opt/cache");
    EXPECT_EQ(c.get("WSFEv1", "pct"), "50%");
    EXPECT_EQ(c.get("WSFEv1", "texto"), "uno ; dos");
    EXPECT_EQ(c.get("WSFEv1", "largo"), "primera\nsegunda");
    // The defaults come first, then the section's own options in file order. "entrada" keeps its
    // place among the defaults but carries the section's value.
    const korvent::SafeConfigParser::Items esperado = {
        {"base", "/opt"}, {"entrada", "propia"},  {"cuit", "20267565393"},      {"cache", "/opt/cache"},
        {"pct", "50%"},   {"texto", "uno ; dos"}, {"largo", "primera\nsegunda"}};
    EXPECT_EQ(c.items("WSFEv1"), esperado);
    EXPECT_THROW(static_cast<void>(c.items("Nada")), korvent::KeyError);

    // In order: an option before any section, a section given twice, an option given twice (names
    // ignore case, so x and X are one), and a line without a separator.
    const std::vector<std::string> malos = {"clave = sin seccion\n", "[A]\n[A]\n", "[A]\nx=1\nX=2\n",
                                            "[A]\nlinea sin separador\n"};
    for (const auto& texto : malos) {
        korvent::SafeConfigParser m;
        EXPECT_THROW(m.read_string(texto), korvent::ValueError) << texto;
    }
    korvent::SafeConfigParser ref;
    // Reading accepts both values, since references are resolved when a value is asked for. A
    // missing name is then a KeyError and a lone percent sign a ValueError.
    ref.read_string("[A]\nx = %(falta)s\ny = 5% off\n");
    EXPECT_THROW(static_cast<void>(ref.get("A", "x")), korvent::KeyError);
    EXPECT_THROW(static_cast<void>(ref.get("A", "y")), korvent::ValueError);
}

TEST(Conf, ReferencesThatMultiplyStopAtTheValueLimit)
{
    // Ten levels of ten references each would expand to 10^10 characters.
    std::string texto = "[A]\nk0 = x\n";
    // Each level holds ten references to the one below, so kN expands to 10^N characters while the
    // file itself stays small.
    for (int nivel = 1; nivel <= 10; ++nivel) {
        texto += "k" + std::to_string(nivel) + " = ";
        for (int i = 0; i < 10; ++i)
            texto += "%(k" + std::to_string(nivel - 1) + ")s";
        texto += "\n";
    }
    korvent::SafeConfigParser c;
    c.read_string(texto);
    // 10^4 characters are still within the limit.
    EXPECT_EQ(c.get("A", "k4"), std::string(10000, 'x'));
    EXPECT_THROW(static_cast<void>(c.get("A", "k10")), korvent::ValueError);
    // items() expands the values of the whole section, so one that goes over the limit fails the
    // call.
    EXPECT_THROW(static_cast<void>(c.items("A")), korvent::ValueError);
}

TEST(Conf, AbrirConfTakesAnIniArgumentOutOfTheArgumentList)
{
    // The upper-case ending checks that the extension is recognised whatever its case.
    testkit::writeFile("rece.INI", "[A]\nx=argumento\n");
    testkit::writeFile("defecto.ini", "[A]\nx=defecto\n");
    struct Caso
    {
        std::vector<std::string> argv;
        std::string valor;
        std::vector<std::string> despues;
    };
    // Only a word with a name before the extension counts as a file: a bare ".ini" is left in the
    // list and the default is read.
    const std::vector<Caso> casos = {
        {{"prog", "rece.INI", "--prueba"}, "argumento", {"prog", "--prueba"}},
        {{"prog", "--prueba"}, "defecto", {"prog", "--prueba"}},
        {{"prog", ".ini"}, "defecto", {"prog", ".ini"}},
        {{"prog"}, "defecto", {"prog"}},
    };
    for (const auto& caso : casos) {
        // Must be set before abrir_conf reads the list and stay alive until the list is compared,
        // since its destructor puts the old one back.
        const Argumentos args(caso.argv);
        const auto conf = korvent::abrir_conf("defecto.ini");
        EXPECT_EQ(conf.get("A", "x"), caso.valor);
        EXPECT_EQ(korvent::sys_argv(), caso.despues);
    }
    const Argumentos args({"prog"});
    testing::internal::CaptureStderr();
    // The notice goes to standard error and the OSError still reaches the caller.
    EXPECT_THROW(korvent::abrir_conf("falta.ini"), korvent::OSError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Archivo de configuracion falta.ini invalido\n");
}

TEST(SafeWriter, NeverFailsOnWhatItIsGiven)
{
    std::ostringstream destino;
    korvent::SafeWriter w(destino);
    // A byte that is not valid UTF-8 on its own is taken as Latin-1 here and comes out as the same
    // "ñ" that the text below gives.
    w.write(korvent::Bytes{"\xf1"});
    // ED A0 80 is an encoded surrogate, which UTF-8 does not allow; the three bytes together
    // become one question mark.
    w.write(std::string("a\xed\xa0\x80z"));
    w.write("ñ");
    w.flush();
    EXPECT_EQ(destino.str(), "ña?zñ");
    EXPECT_EQ(w.encoding, "utf-8");
    EXPECT_EQ(w.errors, "replace");
    EXPECT_EQ(w.encode_to, "latin-1");
}

TEST(Setup, PackageValues)
{
    EXPECT_FALSE(korvent::DEBUG);
    EXPECT_EQ(korvent::utils::C, korvent::utils::A);
    EXPECT_EQ(korvent::utils::B, "Alfanumerico");
    EXPECT_EQ(korvent::utils::N, "Numerico");
    EXPECT_EQ(korvent::utils::I, "Importe");
    // Removed first, so a value in the caller's environment cannot hide the default.
    unsetenv("KORVENT_TLS_CIPHERS");
    EXPECT_EQ(korvent::tls_cipher_list(), "AES128-SHA");
    setenv("KORVENT_TLS_CIPHERS", "ECDHE-RSA-AES128-GCM-SHA256", 1);
    // The new value is seen at once, so the variable is read on each call and not kept from the
    // first.
    EXPECT_EQ(korvent::tls_cipher_list(), "ECDHE-RSA-AES128-GCM-SHA256");
    unsetenv("KORVENT_TLS_CIPHERS");
}

} // namespace

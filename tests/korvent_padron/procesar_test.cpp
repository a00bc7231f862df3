// Loading the registry file into the database, and what a failed or killed load leaves.
#include "apoyo.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using fakes::Contribuyente;
using korvent::padron::PadronAFIP;

class Procesar : public apoyo::Padron
{};

TEST_F(Procesar, LoadsEveryLineAsItsLayoutSays)
{
    // Enough rows for three progress lines, one for every 10000 starting at 0.
    auto filas = apoyo::generados(25000);
    // Document type 96 and category 4 are set here on purpose: the load must store type 80 and no
    // category for every row, as the count below requires.
    filas[0] = {.nro_doc = "20111111112",
                .denominacion = "PEÑA JOSÉ",
                .imp_iva = "AC",
                .tipo_doc = "96",
                .cat_iva = "4",
                .email = "pena@example.com"};
    filas[1] = {.nro_doc = "20222222223", .denominacion = "CORTA"};
    apoyo::escribirPadron("padron.txt", filas);
    // A line that ends after the eighth field (51 characters), and one with NULs around it.
    std::string texto = testkit::readFile(testkit::workDir() / "padron.txt");
    texto += "20333333334SOLO OCHO CAMPOS              NIACNIN N00\r\n";
    // The explicit lengths keep the NULs, which a plain literal would lose. The load has to strip
    // them, or the number would not parse.
    texto += std::string("\0\0", 2) + "20444444445CON NULOS" + std::string("\0", 1) + "\n";
    testkit::writeFile(testkit::workDir() / "padron.txt", texto);

    PadronAFIP padron;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(padron.Procesar()) << padron.Traceback;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n10000\n20000\n");
    EXPECT_EQ(padron.Excepcion, "");

    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron"), "25002");
    // 25000 generated rows plus the two appended lines.
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron WHERE tipo_doc = 80 AND cat_iva IS NULL"), "25002");
    EXPECT_EQ(apoyo::consultar("SELECT denominacion || '|' || email FROM padron WHERE nro_doc = 20111111112"),
              "PEÑA JOSÉ|pena@example.com");
    // quote tells an empty text, shown as two quotes, from NULL: fields missing at the end of a
    // short line are stored as empty.
    EXPECT_EQ(apoyo::consultar("SELECT quote(email) || monotributo FROM padron WHERE nro_doc = 20333333334"), "''NI");
    EXPECT_EQ(apoyo::consultar("SELECT denominacion FROM padron WHERE nro_doc = 20444444445"), "CON NULOS");
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron_fts"), "25002");
    EXPECT_TRUE(padron.Buscar("20111111112")) << "the object's own connection sees the load";
}

TEST_F(Procesar, AFailedLoadKeepsTheOldRegistry)
{
    apoyo::escribirPadron("padron.txt", apoyo::generados(3));
    PadronAFIP padron;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(padron.Procesar());

    // Without borrar the tables are there already; with it, a bad line stops the new load.
    apoyo::escribirPadron("nuevo.txt", {{.nro_doc = "27999999990", .denominacion = "NUEVO"}});
    EXPECT_FALSE(padron.Procesar("nuevo.txt"));
    EXPECT_EQ(padron.Excepcion, "OperationalError");
    auto malo = apoyo::generados(5);
    // The fourth row is the bad one, so the load fails after the old tables were to be replaced
    // and good rows read; all of that has to be undone.
    malo[3].nro_doc = "2000000000X";
    apoyo::escribirPadron("malo.txt", malo);
    EXPECT_FALSE(padron.Procesar("malo.txt", true));
    EXPECT_EQ(padron.Excepcion, "ValueError");
    EXPECT_FALSE(padron.Procesar("no-existe.txt", true));
    EXPECT_EQ(padron.Excepcion, "OSError");
    padron.LanzarExcepciones = true;
    EXPECT_THROW(padron.Procesar("malo.txt", true), korvent::ValueError);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron"), "3");
    // The last of the three original rows, still found after four failed loads.
    EXPECT_TRUE(padron.Buscar("20000000002"));
    EXPECT_FALSE(padron.Buscar("27999999990"));

    testing::internal::CaptureStdout();
    // With borrar set the new file replaces the registry instead of adding to it, so the old
    // number is gone afterwards.
    EXPECT_TRUE(padron.Procesar("nuevo.txt", true));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(padron.Buscar("27999999990")) << "the same object sees the new registry";
    EXPECT_FALSE(padron.Buscar("20000000002"));
}

TEST_F(Procesar, AKilledLoadLeavesTheOldRegistry)
{
    apoyo::escribirPadron("padron.txt", {{.nro_doc = "20123456786", .denominacion = "ANTERIOR"}});
    {
        // The block closes this connection before the fork, as an SQLite connection must not be
        // carried into a child process.
        PadronAFIP padron;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(padron.Procesar());
        testing::internal::GetCapturedStdout();
    }
    // Well above the 60000 rows awaited below, so the child is still loading when it is killed.
    apoyo::escribirPadron("grande.txt", apoyo::generados(100000));

    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        ::dup2(tubo[1], STDOUT_FILENO);
        ::close(tubo[0]);
        // The child builds its own object, and its progress output goes into the pipe.
        PadronAFIP padron;
        padron.Procesar("grande.txt", true);
        ::_exit(0);
    }
    ::close(tubo[1]);
    std::string leido;
    char buf[256];
    ssize_t n = 0;
    // Blocks until the child reports row 60000. If the child ends early, read returns 0 and the
    // loop stops; that works only because the parent has closed its own write end.
    while (leido.find("\n60000\n") == std::string::npos && (n = ::read(tubo[0], buf, sizeof buf)) > 0)
        leido.append(buf, static_cast<std::size_t>(n));
    ::kill(hijo, SIGKILL);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    ::close(tubo[0]);
    // A child that finished by itself would have committed the new registry, and the checks below
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the load ended before it could be stopped: " << leido;
    // SQLite keeps the rollback journal while a transaction is open, so a leftover one shows that
    // the kill came before the commit.
    EXPECT_TRUE(std::filesystem::exists(testkit::workDir() / "padron.db-journal")) << "stopped inside its transaction";

    // Using the database again makes SQLite roll the leftover journal back. This object goes first
    // because consultar opens the file read-only and could not do that itself.
    PadronAFIP padron;
    EXPECT_TRUE(padron.Buscar("20123456786"));
    EXPECT_EQ(padron.denominacion, korvent::Valor("ANTERIOR"));
    EXPECT_EQ(apoyo::consultar("SELECT count(*) FROM padron"), "1");
}

} // namespace

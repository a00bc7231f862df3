// The layout template file: its cells, its lines and where it is found.
#include "korvent/quillmar/formato.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/errores.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;
using korvent::quillmar::leerCelda;

// A cell can be a quoted text, a number, True or False, or nothing. Anything else must be refused,
// so a template cannot carry expressions.
TEST(Celdas, AreLiteralsAndNothingIsEvaluated)
{
    // The backslashes are doubled for C++: the third cell reads 'it\'s' in a file. The expected
    // types count too, so 10 is an integer and 10,5 a floating-point number.
    const std::pair<std::string, Valor> buenas[] = {
        {"'Fecha'", "Fecha"},
        {"\"Fecha\"", "Fecha"},
        {"'it\\'s'", "it's"},
        {"\"a \\\"b\\\"\"", "a \"b\""},
        {"'a\\nb\\tc\\\\d'", "a\nb\tc\\d"},
        {"'Hola, mundo'", "Hola, mundo"},  // a cell that opens with its quote keeps its commas
        {" 'Hola, mundo'", "Hola. mundo"}, // a blank first: commas are decimal points
        {"'Año Nº'", "Año Nº"},
        {"10", 10},
        {"-3", -3},
        {"+7", 7},
        {"0xFF0000", 0xFF0000},
        {"10,5", 10.5},
        {"10.5", 10.5},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"-2.5E-1", -0.25},
        {"True", true},
        {"False", false},
        {"", Valor()},
        {" \t ", Valor()},
        {"  12  \r", 12},
    };
    for (const auto& [celda, valor] : buenas)
        EXPECT_EQ(leerCelda(celda), valor) << celda;

    // Near misses of the good cells: a quote left open or not escaped, an unknown escape, a
    // hexadecimal prefix without digits, True in lower case, two signs, an exponent without
    // digits, and anything that would have to be computed.
    for (const char* mala : {"Fecha", "'abierta", "'a'b'", "'a\\qb'", "1.2.3", "0x", "0xZZ", "true", "None",
                             "__import__('os')", "1+1", "'a' 'b'", "1e", "--1"})
        EXPECT_THROW(leerCelda(mala), korvent::ValueError) << mala;
}

TEST(Lineas, EndWithCrLfLfOrCr)
{
    // The pair CR LF counts as one break. Taken as two, it would put an empty line between "a" and
    // "b".
    EXPECT_EQ(korvent::quillmar::lineasDe("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A break at the very end closes the last line and starts no new one, so an ordinary file does
    // not end in a blank line, which the loader would refuse.
    EXPECT_EQ(korvent::quillmar::lineasDe("a\r\n"), (std::vector<std::string>{"a"}));
    // An empty line in the middle is kept, because the loader has to see it and report it.
    EXPECT_EQ(korvent::quillmar::lineasDe("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(korvent::quillmar::lineasDe("").empty());
}

// GoogleTest builds a new fixture for each test, so f starts without elements and with its default
// settings every time. Within one test the elements of successive loads add up.
class Formato : public ::testing::Test
{
protected:
    // Writes @p contenido (Windows-1252 bytes) as @p nombre in the working folder.
    static std::string archivo(const std::string& contenido, const std::string& nombre = "plantilla.csv")
    {
        // The default name is reused, so a later call replaces the file of an earlier one; load
        // each file before writing the next.
        testkit::writeFile(testkit::workDir() / nombre, contenido);
        return nombre;
    }
    FEPDF f;
};

TEST_F(Formato, LinesBecomeElementsWithTheDefaultsOfMissingCells)
{
    // The four lines have six, sixteen, sixteen and sixteen cells: the fewest allowed, a full
    // line, one whose last cell is empty, and one with a negative priority.
    ASSERT_TRUE(f.CargarFormato(archivo("'Numero';'T';150;20;200;28\r\n"
                                        "'Titulo';'T';10,5;20;100;30;'Times';14;1;0;True;'FF0000';'0x00FF00';'C';"
                                        "'Factura, original';5\r\n"
                                        "'Sin fuente';'T';1;2;3;4;;8;0;0;0;0;16777215;'L';'x';\r\n"
                                        "'Linea';'L';10;50;200;50;'Arial';0,3;0;0;0;0x808080;16777215;'';'';-1\r\n")));
    const auto& e = f.elements();
    ASSERT_EQ(e.size(), 4U);
    // Six cells are enough. The other ten fields take their defaults, such as Arial, 12, and white
    // (16777215) for the background.
    EXPECT_EQ(e[0], (Registro{{"name", "Numero"},
                              {"type", "T"},
                              {"x1", 150},
                              {"y1", 20},
                              {"x2", 200},
                              {"y2", 28},
                              {"font", "Arial"},
                              {"size", 12},
                              {"bold", false},
                              {"italic", false},
                              {"underline", false},
                              {"foreground", 0},
                              {"background", 16777215},
                              {"align", "L"},
                              {"text", ""},
                              {"priority", 0}}));
    EXPECT_EQ(e[1].at("x1"), Valor(10.5));
    // Flags keep the type they were written with: the cell 1 stays the number 1 and True stays a
    // boolean.
    EXPECT_EQ(e[1].at("bold"), Valor(1));
    EXPECT_EQ(e[1].at("underline"), Valor(true));
    // A quoted colour is read as hexadecimal with or without the 0x prefix, so 'FF0000' becomes
    // 16711680. An unquoted number is taken as it is.
    EXPECT_EQ(e[1].at("foreground"), Valor(0xFF0000));
    EXPECT_EQ(e[1].at("background"), Valor(0x00FF00));
    EXPECT_EQ(e[1].at("text"), Valor("Factura, original"));
    EXPECT_EQ(e[1].at("priority"), Valor(5));
    EXPECT_TRUE(e[2].at("font").is_null());     // an empty cell is no value, not the default
    EXPECT_TRUE(e[2].at("priority").is_null()); // the ";" closing fifteen cells is a sixteenth, empty
    EXPECT_EQ(e[3].at("size"), Valor(0.3));
    EXPECT_EQ(e[3].at("priority"), Valor(-1));
}

TEST_F(Formato, ABadLineEndsTheLoadKeepingTheLinesBeforeIt)
{
    // The first line of each case is good and the fault comes after it. A wrong number of cells
    // gives TypeError, since a line needs six to sixteen; a cell or colour that cannot be read
    // gives ValueError. 'GG' is a valid text cell but not a hexadecimal colour.
    const std::pair<std::string, std::string> casos[] = {
        {"'a';'T';1;2;3;4\r\n\r\n'b';'T';1;2;3;4\r\n", "TypeError"}, // a blank line is one empty cell
        {"'a';'T';1;2;3;4\r\n'b';'T';1;2;3\r\n", "TypeError"},       // five cells
        {"'a';'T';1;2;3;4\r\n'b';'T';1;2;3;4;'Arial';8;0;0;0;0;0;'L';'';0;\r\n", "TypeError"}, // seventeen
        {"'a';'T';1;2;3;4\r\n'b';'T';1;2;3;4;'Arial';8;0;0;0;'GG'\r\n", "ValueError"},         // colour
        {"'a';'T';1;2;3;4\r\nb;'T';1;2;3;4\r\n", "ValueError"},                                // bare word
    };
    for (const auto& [contenido, tipo] : casos) {
        // A new renderer for each case, because elements left from the previous one would spoil
        // the count.
        FEPDF g;
        // Catches the common base class; which kind of error it was is checked through Excepcion
        // on the next line.
        EXPECT_THROW(g.CargarFormato(archivo(contenido)), korvent::Error) << contenido;
        EXPECT_EQ(g.Excepcion, tipo) << contenido;
        EXPECT_NE(g.Traceback, "") << contenido;
        // The load is not undone: lines are added as they are read, so the one before the fault
        // remains.
        ASSERT_EQ(g.elements().size(), 1U) << contenido;
        EXPECT_EQ(g.elements()[0].at("name"), Valor("a"));
    }
}

TEST_F(Formato, WithoutRaisingARefusedLineIsSkippedButABadCellStops)
{
    f.LanzarExcepciones = false;
    // The middle line has only four cells and is passed over, leaving "a" and "c", and the load
    // still counts as a success.
    EXPECT_TRUE(f.CargarFormato(archivo("'a';'T';1;2;3;4\n'b';'T';1;2\n'c';'T';1;2;3;4\n")));
    EXPECT_EQ(f.elements().size(), 2U);
    // The bare word stops the reading here, so "d" is added to the two earlier elements and "e" is
    // never reached.
    EXPECT_FALSE(f.CargarFormato(archivo("'d';'T';1;2;3;4\nmal;'T';1;2;3;4\n'e';'T';1;2;3;4\n")));
    EXPECT_EQ(f.Excepcion, "ValueError");
    EXPECT_EQ(f.elements().size(), 3U);
}

TEST_F(Formato, IsReadAsWindows1252AndAnUndefinedByteRefusesTheWholeFile)
{
    // In Windows-1252, F3 is ó, BA is º and 80 is the euro sign; the values are expected back as
    // UTF-8.
    ASSERT_TRUE(f.CargarFormato(archivo("'Direcci\xF3n';'T';1;2;3;4;'Arial';8;0;0;0;0;0;'L';'N\xBA \x80'\n")));
    EXPECT_EQ(f.elements()[0].at("name"), Valor("Dirección"));
    EXPECT_EQ(f.elements()[0].at("text"), Valor("Nº €"));
    // Byte 81 has no character in Windows-1252. The whole text is decoded before any line is used,
    // so even the good first line adds nothing and the count below stays at one.
    EXPECT_THROW(f.CargarFormato(archivo("'a';'T';1;2;3;4\n'b\x81';'T';1;2;3;4\n")), korvent::Error);
    EXPECT_EQ(f.Excepcion, "UnicodeDecodeError");
    EXPECT_EQ(f.elements().size(), 1U);
}

TEST_F(Formato, AMissingFileIsLookedForUnderTheInstallFolder)
{
    // Points the fallback at a folder made for this test, so a template installed on the machine
    // cannot be picked up.
    f.InstallDir = (testkit::testRoot() / "instalacion").string();
    fs::create_directories(fs::path(f.InstallDir) / "plantillas");
    testkit::writeFile(fs::path(f.InstallDir) / "plantillas" / "factura.csv", "'x';'T';1;2;3;4\n");
    // The file exists only as plantillas/factura.csv under InstallDir, without the leading
    // facturacion folder of the requested path.
    ASSERT_TRUE(f.CargarFormato("facturacion/plantillas/factura.csv"));
    ASSERT_TRUE(f.CargarFormato()); // the same file again: every element twice
    EXPECT_EQ(f.elements().size(), 2U);
    // Found in neither place. A failed load leaves the elements of the earlier ones alone.
    EXPECT_THROW(f.CargarFormato("otra.csv"), korvent::OSError);
    EXPECT_EQ(f.Excepcion, "OSError");
    EXPECT_EQ(f.elements().size(), 2U);
}

TEST_F(Formato, AgregarCampoTakesNamedValuesAndKeepsExtrasLast)
{
    // The first six values go by position and the rest by name. The colour text passes through the
    // same hexadecimal reading as a template cell, so "808080" becomes 0x808080.
    ASSERT_TRUE(f.AgregarCampo({"homo", "T", 100, 250, 0, 0},
                               Registro{{"size", 70}, {"rotate", 45}, {"foreground", "808080"}, {"priority", -1}}));
    const Registro& e = f.elements().back();
    EXPECT_EQ(e.at("size"), Valor(70));
    EXPECT_EQ(e.at("foreground"), Valor(0x808080));
    EXPECT_EQ(e.at("font"), Valor("Arial"));
    EXPECT_EQ(e.at("priority"), Valor(-1));
    // rotate is not one of the sixteen standard fields. It is kept, but after them, so the order
    // of the standard ones does not change.
    EXPECT_EQ((e.end() - 1)->first, "rotate");
    // The seventh value by position is already the font, so naming it again gives it twice and is
    // refused.
    EXPECT_THROW(f.AgregarCampo({"a", "T", 1, 2, 3, 4, "Arial"}, Registro{{"font", "Times"}}), korvent::TypeError);
}

} // namespace

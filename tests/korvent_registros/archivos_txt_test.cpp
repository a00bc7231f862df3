// Record text files, CSV files and plain-text tables.
#include "korvent/utils/errores.h"
#include "korvent/utils/registros_txt.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;
using korvent::utils::A;
using korvent::utils::I;
using korvent::utils::N;

// Each entry gives a field's name, width and type, and a line is its fields joined with no
// separator: 1+10+8 = 19 characters for a header, 1+4+5 = 10 for a detail, 1+6 = 7 for a note. The
// note's record type is A where the others are N, because its code is a letter.
const korvent::utils::Formatos FORMATOS{
    {"encabezado", {{"tipo_reg", 1, N}, {"nombre", 10, A}, {"total", 8, I}}},
    {"detalle", {{"tipo_reg", 1, N}, {"codigo", 4, A}, {"qty", 5, I}}},
    {"nota", {{"tipo_reg", 1, A}, {"texto", 6, A}}},
};
// The format name doubles as the key under which a header holds its children, so "1" ties detail
// lines to the "detalle" list. Children are written in the order of these codes, whatever their
// order in the record.
const korvent::utils::TiposRegistro TIPOS{{"0", "encabezado"}, {"1", "detalle"}, {"A", "nota"}};

Valor hijo(std::initializer_list<Registro::Entrada> campos)
{
    return Valor(Registro(campos));
}

// A header whose lists stand in the opposite order of their codes; one detail element is a list.
std::vector<Registro> encabezados()
{
    // The 7 is no code in TIPOS; writing must replace it with "0". P2 and P3 sit one list deeper
    // than P1, so the writer has to flatten the nested list.
    return {Registro{{"nombre", "Peña"},
                     {"total", 12.5},
                     {"tipo_reg", 7},
                     {"nota", Valor::lista({hijo({{"texto", "hola"}})})},
                     {"detalle", Valor::lista({hijo({{"codigo", "P1"}, {"qty", 1}}),
                                               Valor::lista({hijo({{"codigo", "P2"}, {"qty", 2.5}}),
                                                             hijo({{"codigo", "P3"}, {"qty", 0}})})})}}};
}

std::string archivoEsperado()
{
    std::string s;
    // Text is padded by characters, not bytes: "Peña" takes 4 of the 10 places and gets 6 spaces,
    // though ñ is two bytes in UTF-8. Amounts drop the decimal point and keep two decimals, so
    // 12.5 becomes 1250, zero-filled to 8 digits.
    s += std::string("0") + "Peña      " + "00001250" + "\n";
    s += std::string("1") + "P1  " + "00100" + "\n";
    s += std::string("1") + "P2  " + "00250" + "\n";
    s += std::string("1") + "P3  " + "00000" + "\n";
    s += std::string("A") + "hola  " + "\n";
    return s;
}

TEST(GrabarTxt, WritesHeaderThenChildrenByCodeAndReadsBack)
{
    // The list is a named, non-const variable because the call changes the records in it, as the
    // checks on tipo_reg show.
    auto dicts = encabezados();
    korvent::utils::grabar_txt(FORMATOS, TIPOS, "registros.txt", dicts);
    EXPECT_EQ(testkit::readFile("registros.txt"), archivoEsperado());

    // The caller's records carry the record-type codes that were written.
    EXPECT_EQ(dicts[0].at("tipo_reg"), Valor("0"));
    EXPECT_EQ(dicts[0].at("detalle").at(1).at(0).at("tipo_reg"), Valor("1"));
    EXPECT_EQ(dicts[0].at("nota").at(0).at("tipo_reg"), Valor("A"));

    // What comes back differs in form from what was written: numeric type codes are numbers, the
    // note's code stays text, and the nested detail list is now flat, with P1, P2 and P3 side by
    // side.
    const std::vector<Registro> leidos = korvent::utils::leer_txt(FORMATOS, TIPOS, "registros.txt");
    const Registro esperado{{"tipo_reg", 0},
                            {"nombre", "Peña"},
                            {"total", 12.5},
                            {"detalle", Valor::lista({hijo({{"tipo_reg", 1}, {"codigo", "P1"}, {"qty", 1.0}}),
                                                      hijo({{"tipo_reg", 1}, {"codigo", "P2"}, {"qty", 2.5}}),
                                                      hijo({{"tipo_reg", 1}, {"codigo", "P3"}, {"qty", 0.0}})})},
                            {"nota", Valor::lista({hijo({{"tipo_reg", "A"}, {"texto", "hola"}})})}};
    ASSERT_EQ(leidos.size(), 1u);
    EXPECT_EQ(leidos[0], esperado) << Valor(leidos[0]).repr();
}

TEST(GrabarTxt, AppendsAndKeepsTheOldFileWhenItFails)
{
    auto dicts = encabezados();
    korvent::utils::grabar_txt(FORMATOS, TIPOS, "registros.txt", dicts);
    // The final true appends; without it the file is replaced.
    korvent::utils::grabar_txt(FORMATOS, TIPOS, "registros.txt", dicts, true);
    EXPECT_EQ(testkit::readFile("registros.txt"), archivoEsperado() + archivoEsperado());
    EXPECT_EQ(korvent::utils::leer_txt(FORMATOS, TIPOS, "registros.txt").size(), 2u);

    // The second header's child list holds a text: no line of either header is written.
    auto malos = encabezados();
    // The first header here is valid, so writing record by record would already have put its lines
    // in the file before the second one failed.
    malos.push_back(Registro{{"nombre", "x"}, {"detalle", Valor::lista({"no es un registro"})}});
    // Replacing must not empty the file before the records are checked, and appending must not
    // leave a partial tail.
    for (const bool agrega : {false, true}) {
        EXPECT_THROW(korvent::utils::grabar_txt(FORMATOS, TIPOS, "registros.txt", malos, agrega), korvent::TypeError);
        EXPECT_EQ(testkit::readFile("registros.txt"), archivoEsperado() + archivoEsperado());
    }
    auto sinEncabezado = encabezados();
    // TIPOS names "encabezado" but the formats passed lack it, hence a KeyError. The comparison
    // after the empty append below also shows that this call left the file alone.
    EXPECT_THROW(korvent::utils::grabar_txt({{"detalle", {}}}, TIPOS, "registros.txt", sinEncabezado),
                 korvent::KeyError);

    std::vector<Registro> ninguno;
    // With no records, appending changes nothing, while replacing leaves an empty file. The append
    // goes first, while there is still content to preserve.
    korvent::utils::grabar_txt(FORMATOS, TIPOS, "registros.txt", ninguno, true);
    EXPECT_EQ(testkit::readFile("registros.txt"), archivoEsperado() + archivoEsperado());
    korvent::utils::grabar_txt(FORMATOS, TIPOS, "registros.txt", ninguno);
    EXPECT_EQ(testkit::readFile("registros.txt"), "");
}

TEST(LeerTxt, LineEndsEmptyFilesAndBadLines)
{
    // The three lines end in CR LF, in a lone CR and in nothing at all. Each must count as a line,
    // giving one header with two details; the last quantity, 00200, reads as 2.0.
    testkit::writeFile("crlf.txt", "0Ana       00000100\r\n1P1  00100\r1P2  00200");
    const auto leidos = korvent::utils::leer_txt(FORMATOS, TIPOS, "crlf.txt");
    ASSERT_EQ(leidos.size(), 1u);
    EXPECT_EQ(leidos[0].at("detalle").size(), 2u);
    EXPECT_EQ(leidos[0].at("detalle").at(1).at("qty"), Valor(2.0));

    testkit::writeFile("vacio.txt", "");
    EXPECT_TRUE(korvent::utils::leer_txt(FORMATOS, TIPOS, "vacio.txt").empty());
    testkit::writeFile("solo.txt", "0Ana       00000100\n");
    // A header without children holds just its own three fields, with no empty "detalle" or "nota"
    // lists added.
    EXPECT_EQ(korvent::utils::leer_txt(FORMATOS, TIPOS, "solo.txt").at(0).size(), 3u);

    // In turn: a blank line, a detail before any header, a code that TIPOS lacks, and a byte that
    // is not valid UTF-8 there. The last literal is split because the "a" would otherwise be read
    // as a further hex digit of the escape.
    for (const char* contenido : {"0Ana       00000100\n\n", "1P1  00100\n0Ana\n", "7xx\n",
                                  "0A\xf1"
                                  "a\n"}) {
        testkit::writeFile("malo.txt", contenido);
        EXPECT_THROW(korvent::utils::leer_txt(FORMATOS, TIPOS, "malo.txt"), korvent::ValueError) << contenido;
    }
    EXPECT_THROW(korvent::utils::leer_txt(FORMATOS, TIPOS, "falta.txt"), korvent::OSError);
}

const korvent::utils::Formato PLANILLA{{"tipo_reg", 1, N}, {"nombre", 20, A}, {"importe", 8, I}};

TEST(GenerarCsv, QuotesWhatNeedsItAndEndsRowsWithCrLf)
{
    // The first name holds both the separator and quotes, the second a line break. The second row
    // also lacks tipo_reg and has a null amount; both come out as empty cells.
    const std::vector<Registro> filas{{{"tipo_reg", 0}, {"nombre", "Peña; \"la\""}, {"importe", 12.5}},
                                      {{"nombre", "a\nb"}, {"importe", nullptr}}};
    korvent::utils::generar_csv(filas, PLANILLA, "PLANILLA.CSV");
    // Inner quotes are doubled inside a quoted cell. The line break within a cell stays a bare LF,
    // while rows end in CR LF.
    EXPECT_EQ(testkit::readFile("PLANILLA.CSV"), "tipo_reg;nombre;importe\r\n"
                                                 "0;\"Peña; \"\"la\"\"\";12.5\r\n"
                                                 ";\"a\nb\";\r\n");
    korvent::utils::generar_csv({}, PLANILLA, "vacia.csv", ',');
    EXPECT_EQ(testkit::readFile("vacia.csv"), "tipo_reg,nombre,importe\r\n");
}

TEST(GenerarCsv, RefusesOtherExtensionsAndUnknownKeysWithoutWriting)
{
    const std::vector<Registro> filas{{{"nombre", "x"}}};
    // The second name is all extension and no stem, and in the third only the folder ends in .csv,
    // so looking for ".csv" anywhere in the path would not be enough.
    for (const char* nombre : {"planilla.txt", ".csv", "carpeta.csv/planilla"}) {
        EXPECT_THROW(korvent::utils::generar_csv(filas, PLANILLA, nombre), korvent::ValueError) << nombre;
        EXPECT_FALSE(fs::exists(nombre)) << nombre;
    }
    testkit::writeFile("planilla.csv", "anterior");
    // The first row is good and the second has a key outside the layout, so keys must be checked
    // before the existing file is opened for writing.
    EXPECT_THROW(korvent::utils::generar_csv({{{"nombre", "x"}}, {{"otro", 1}}}, PLANILLA), korvent::ValueError);
    EXPECT_EQ(testkit::readFile("planilla.csv"), "anterior");
}

TEST(Tabular, ShowsFieldsButTipoRegWithTwoDecimals)
{
    const std::vector<Registro> filas{{{"tipo_reg", 0}, {"nombre", "Peña"}, {"importe", 12.5}},
                                      {{"nombre", "Ana"}, {"importe", 3.0}},
                                      {{"importe", 1000}}};
    // Column widths come from the content, not the layout: "nombre" gets 6 characters rather than
    // 20. Text goes left and numbers right, two spaces apart. The integer 1000 keeps no decimals,
    // a missing name is blank, and no line break follows the last row.
    EXPECT_EQ(korvent::utils::tabular(filas, PLANILLA), "nombre  importe\n"
                                                        "------  -------\n"
                                                        "Peña      12.50\n"
                                                        "Ana        3.00\n"
                                                        "           1000");
}

} // namespace

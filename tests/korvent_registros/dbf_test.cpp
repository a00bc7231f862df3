// dBase record tables: field names and types, what lands on disk (read by shapelib and by a
// standard-library Python reader), round trips and the update walk.
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/paquete.h"
#include "korvent/utils/registros_dbf.h"

#include "testkit/comando.h"
#include "testkit/workdir.h"

#include <shapefil.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;
using korvent::utils::A;
using korvent::utils::Formato;
using korvent::utils::I;
using korvent::utils::N;
using korvent::utils::TablaDbf;

TEST(DarNombreCampoDbf, DropsUnderscoresCutsLowersAndNumbersCollisions)
{
    using korvent::utils::dar_nombre_campo_dbf;
    EXPECT_EQ(dar_nombre_campo_dbf("nro_doc", {}), "nrodoc");
    EXPECT_EQ(dar_nombre_campo_dbf("denominacion", {}), "denominaci");
    // Without underscores the name is cut to "denominaci", which is taken, so the last character
    // gives way to the number and the result stays at ten.
    EXPECT_EQ(dar_nombre_campo_dbf("denominacion_social", {"denominaci"}), "denominac1");
    EXPECT_EQ(dar_nombre_campo_dbf("actividad_monotributo", {}), "actividadm");
    // Lower-casing comes before the collision check, so names that differ only in case or
    // underscores do collide.
    EXPECT_EQ(dar_nombre_campo_dbf("Nro_Doc", {"nrodoc"}), "nrodoc1");
    EXPECT_EQ(dar_nombre_campo_dbf("mi campo", {}), "mi campo");

    // Each result joins the taken names, so every further call meets one more collision.
    std::vector<std::string> tomados;
    for (int i = 0; i < 12; ++i)
        tomados.push_back(dar_nombre_campo_dbf("nro_doc", tomados));
    // The number is added to the previous candidate, not to the base name: nrodoc1 becomes
    // nrodoc12, then nrodoc123. At ten characters the tail is cut to make room, so 5 turns
    // nrodoc1234 into nrodoc1235, and 10 cuts nrodoc1239 to nrodoc12 and gives nrodoc1210.
    EXPECT_EQ(tomados, (std::vector<std::string>{"nrodoc", "nrodoc1", "nrodoc12", "nrodoc123", "nrodoc1234",
                                                 "nrodoc1235", "nrodoc1236", "nrodoc1237", "nrodoc1238", "nrodoc1239",
                                                 "nrodoc1210", "nrodoc1211"}));
}

TEST(GuardarDbf, ColumnTypesFollowTheLayout)
{
    // The optional fourth value is the number of decimals; absent or 0, it counts as 2. Narrow
    // amounts are widened to fit a digit, the point and the decimals (3 becomes 5, and 4 with
    // three decimals becomes 6), and numbers wider than 17 are cut to 17. Text over 250 becomes a
    // memo. The twelve entries give eleven columns, since the repeated nro_doc is one column, 11
    // wide, while NroDoc is a separate key whose name collides and becomes nrodoc1.
    const Formato formato{{"imp15", 15, I},  {"imp3", 3, I},    {"imp4", 4, I, 3},  {"imp20", 20, I, 4},
                          {"cero", 5, I, 0}, {"n20", 20, N},    {"c250", 250, A},   {"m251", 251, A},
                          {"n5", 5, N},      {"nro_doc", 8, N}, {"nro_doc", 11, N}, {"NroDoc", 4, A}};
    // An empty list still creates the table, which is enough to read the columns back.
    korvent::utils::guardar_dbf({TablaDbf{"Tipos", formato, Valor::lista()}}, true);
    std::vector<std::string> especificaciones;
    const auto tabla = korvent::dbase::Tabla::abrir("Tipos.dbf");
    for (const auto& campo : tabla.campos())
        especificaciones.push_back(campo.especificacion());
    EXPECT_EQ(especificaciones, (std::vector<std::string>{"imp15 N(15,2)", "imp3 N(5,2)", "imp4 N(6,3)",
                                                          "imp20 N(17,4)", "cero N(5,2)", "n20 N(17,0)", "c250 C(250)",
                                                          "m251 M", "n5 N(5,0)", "nrodoc N(11,0)", "nrodoc1 C(4)"}));
}

// At 300 wide, observaciones is stored as a memo, so this layout also produces a .dbt file. Both
// denominacion and observaciones exceed ten characters and are shortened on disk.
const Formato CLIENTES{
    {"nro_doc", 11, N}, {"denominacion", 30, A}, {"importe", 15, I}, {"observaciones", 300, A}, {"corto", 3, A}};

Valor clientes()
{
    // The data covers the odd cases at once: a memo with a line break, a text one character too
    // long for "corto", a list element that is no record, and a record with a null and three
    // absent fields.
    return Valor::lista({Valor::registro({{"nro_doc", 20123456789LL},
                                          {"denominacion", "Peña"},
                                          {"importe", 12.5},
                                          {"observaciones", "Línea 1\nLínea 2 ñ"},
                                          {"corto", "Peña"}}),
                         "un texto se salta", Valor::registro({{"nro_doc", 7}, {"denominacion", nullptr}})});
}

TEST(GuardarDbf, ShapelibReadsWhatWasWritten)
{
    korvent::utils::guardar_dbf({TablaDbf{"Clientes", CLIENTES, clientes()}}, true);
    // The smart pointer closes the handle on every way out, including the early return of a failed
    // ASSERT.
    const std::unique_ptr<DBFInfo, decltype(&DBFClose)> dbf(DBFOpen("Clientes.dbf", "rb"), DBFClose);
    ASSERT_TRUE(dbf);
    EXPECT_EQ(DBFGetRecordCount(dbf.get()), 2);
    EXPECT_EQ(DBFGetFieldCount(dbf.get()), 5);
    // Language driver 2 stands for code page 850, which decides the bytes expected for ñ below.
    EXPECT_STREQ(DBFGetCodePage(dbf.get()), "LDID/2");
    EXPECT_EQ(DBFGetNativeFieldType(dbf.get(), 3), 'M');
    EXPECT_STREQ(DBFReadStringAttribute(dbf.get(), 0, 0), "20123456789");
    // In this single-byte page ñ takes one place. The literal is split so that the following "a"
    // is not taken into the hex escape.
    EXPECT_STREQ(DBFReadStringAttribute(dbf.get(), 0, 1), "Pe\xa4"
                                                          "a"); // ñ in code page 850
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf.get(), 0, 2), 12.5);
    // The column of a memo holds a block number, not the text. Block 0 of the .dbt is its header,
    // so the first text lands in block 1.
    EXPECT_STREQ(DBFReadStringAttribute(dbf.get(), 0, 3), "1");
    // Text too long for its column is cut without an error: "Peña" keeps three characters. Numbers
    // that do not fit are refused instead.
    EXPECT_STREQ(DBFReadStringAttribute(dbf.get(), 0, 4), "Pe\xa4");
    EXPECT_STREQ(DBFReadStringAttribute(dbf.get(), 1, 1), "");
    // An absent amount is stored as zero in a newly created table, while a null text is left
    // blank.
    EXPECT_STREQ(DBFReadStringAttribute(dbf.get(), 1, 2), "0.00");
}

TEST(GuardarDbf, PlainPythonReadsWhatWasWritten)
{
    korvent::utils::guardar_dbf({TablaDbf{"Clientes", CLIENTES, clientes()}}, true);
    // Version 0x83 marks a dBase III table with a memo file, and 0x1a is the end-of-file mark. The
    // next free block is 2 because the second record's empty memo uses none.
    EXPECT_EQ(testkit::salidaDe(std::string(PYTHON3) + " " + testkit::lectorDbf().string() + " Clientes.dbf"),
              "version 0x83 ldid 2 records 2\n"
              "field nrodoc N 11 0\n"
              "field denominaci C 30 0\n"
              "field importe N 15 2\n"
              "field observacio M 10 0\n"
              "field corto C 3 0\n"
              "next block 2\n"
              "record 0 nrodoc='20123456789' | denominaci='Peña' | importe='12.50' | "
              "observacio='Línea 1\\nLínea 2 ñ' | corto='Peñ'\n"
              "record 1 nrodoc='7' | denominaci='' | importe='0.00' | observacio='' | corto=''\n"
              "end 0x1a\n");
}

TEST(GuardarDbf, WriteReadWriteGivesTheSameBytes)
{
    korvent::utils::guardar_dbf({TablaDbf{"Clientes", CLIENTES, clientes()}}, true);
    // The layout has to be given again for reading: it maps the shortened column names back to the
    // full keys, so nrodoc returns as nro_doc. The empty list receives the records.
    std::vector<TablaDbf> leidas{TablaDbf{"Clientes", CLIENTES, Valor::lista()}};
    korvent::utils::leer_dbf(leidas);
    // The round trip is not exact the first time: "Peña" in corto was cut, the null and absent
    // texts are now empty, the absent amount is 0.0 and the stray text is gone. From here on the
    // values are stable, so a second write can match byte for byte.
    const Valor esperado = Valor::lista(
        {Valor::registro({{"nro_doc", 20123456789LL},
                          {"denominacion", "Peña"},
                          {"importe", 12.5},
                          {"observaciones", "Línea 1\nLínea 2 ñ"},
                          {"corto", "Peñ"}}),
         Valor::registro(
             {{"nro_doc", 7}, {"denominacion", ""}, {"importe", 0.0}, {"observaciones", ""}, {"corto", ""}})});
    EXPECT_EQ(leidas[0].registros, esperado) << leidas[0].registros.repr();

    // Both files are copied to memory first, because the next call recreates them under the same
    // names.
    const std::string dbf = testkit::readFile("Clientes.dbf");
    const std::string dbt = testkit::readFile("Clientes.dbt");
    korvent::utils::guardar_dbf(leidas, true);
    EXPECT_EQ(testkit::readFile("Clientes.dbf"), dbf);
    EXPECT_EQ(testkit::readFile("Clientes.dbt"), dbt);
}

TEST(GuardarDbf, RefusesWhatDoesNotFitNamingTheFieldAndKeepsTheOldTable)
{
    korvent::utils::guardar_dbf({TablaDbf{"Clientes", CLIENTES, clientes()}}, true);
    const std::string antes = testkit::readFile("Clientes.dbf");
    // Code page 850 has neither the euro sign nor the capital omega, one tried in a plain text
    // column and one in a memo. The number has twelve digits for eleven places, and the amount is
    // a word. The names are those of the columns on disk, as the message shows them.
    const struct
    {
        Registro registro;
        const char* campo;
    } casos[] = {{{{"denominacion", "5 €"}}, "denominaci"},
                 {{{"nro_doc", 123456789012LL}}, "nrodoc"},
                 {{{"importe", "doce"}}, "importe"},
                 {{{"observaciones", "Ω"}}, "observacio"}};
    for (const auto& caso : casos) {
        try {
            // The call asks for a new table, so the old one survives only if the values are
            // checked before it is replaced.
            korvent::utils::guardar_dbf({TablaDbf{"Clientes", CLIENTES, Valor::lista({Valor(caso.registro)})}}, true);
            // Reached only when nothing was thrown; it reports the case and lets the loop go on.
            ADD_FAILURE() << caso.campo;
        } catch (const korvent::ValueError& e) {
            EXPECT_NE(e.message().find("Campo " + std::string(caso.campo) + ":"), std::string::npos) << e.message();
        }
        EXPECT_EQ(testkit::readFile("Clientes.dbf"), antes);
    }
}

TEST(GuardarDbf, UpdateWalkWritesOverStoredRecordsThenAppends)
{
    const Formato formato{{"id", 4, N}, {"nombre", 10, A}, {"total", 8, I}};
    korvent::utils::guardar_dbf({TablaDbf{"Facturas", formato,
                                          Valor::lista({Valor::registro({{"id", 1}, {"nombre", "uno"}}),
                                                        Valor::registro({{"id", 2}, {"nombre", "dos"}})})}},
                                true);
    // Without the final true the stored table is updated. Records are matched by position, not by
    // id: the first sets the total of row 1, the second renames row 2, and the third, past the
    // end, is appended. Fields a record leaves out keep their stored values.
    korvent::utils::guardar_dbf(
        {TablaDbf{"Facturas", formato,
                  Valor::lista({Valor::registro({{"total", 10.0}}), Valor::registro({{"nombre", "DOS"}}),
                                Valor::registro({{"id", 3}, {"nombre", "tres"}, {"total", 3.5}})})}});
    std::vector<TablaDbf> leidas{TablaDbf{"Facturas", formato, Valor::lista()}};
    korvent::utils::leer_dbf(leidas);
    EXPECT_EQ(leidas[0].registros, Valor::lista({Valor::registro({{"id", 1}, {"nombre", "uno"}, {"total", 10.0}}),
                                                 Valor::registro({{"id", 2}, {"nombre", "DOS"}, {"total", 0.0}}),
                                                 Valor::registro({{"id", 3}, {"nombre", "tres"}, {"total", 3.5}})}))
        << leidas[0].registros.repr();

    // One record and no move: the first record is written again; an empty table gets it appended.
    korvent::utils::guardar_dbf({TablaDbf{"Facturas", formato, Valor::lista({Valor::registro({{"id", 9}})})}});
    korvent::utils::guardar_dbf({TablaDbf{"Vacia", formato, Valor::lista()}}, true);
    // The table has no first record to write over, so this one is appended.
    korvent::utils::guardar_dbf({TablaDbf{"Vacia", formato, Valor::lista({Valor::registro({{"id", 5}})})}});
    std::vector<TablaDbf> otra{TablaDbf{"Facturas", formato, Valor::lista()},
                               TablaDbf{"Vacia", formato, Valor::lista()}};
    korvent::utils::leer_dbf(otra);
    // The single record with id 9 replaced the id of row 1, and the count stays at three.
    EXPECT_EQ(otra[0].registros.at(0).at("id"), Valor(9));
    EXPECT_EQ(otra[0].registros.size(), 3u);
    // A record appended by an update leaves its absent amount blank, which reads as null; one
    // written while creating the table reads as 0.0, as the second invoice above does.
    EXPECT_EQ(otra[1].registros, Valor::lista({Valor::registro({{"id", 5}, {"nombre", ""}, {"total", nullptr}})}));

    // An update does not create a missing table, even with no records to write.
    EXPECT_THROW(korvent::utils::guardar_dbf({TablaDbf{"Falta", formato, Valor::lista()}}), korvent::OSError);
}

TEST(LeerDbf, MissingTablesUpdatesOfAMappingAndConfiguredNames)
{
    // This layout has more than the stored table: nombre appears twice, and extra has no column on
    // disk.
    const Formato formato{{"id", 4, N}, {"nombre", 10, A}, {"nombre", 12, A}, {"extra", 3, A}};
    // The last argument maps a table to its file name. Its key is in lower case although the table
    // is called "Personas".
    korvent::utils::guardar_dbf({TablaDbf{"Personas",
                                          {{"id", 4, N}, {"nombre", 10, A}},
                                          Valor::lista({Valor::registro({{"id", 1}, {"nombre", "Ana"}}),
                                                        Valor::registro({{"id", 2}, {"nombre", "Luis"}})})}},
                                true, {{"personas", "gente.dbf"}});
    EXPECT_TRUE(fs::exists("gente.dbf"));
    EXPECT_FALSE(fs::exists("Personas.dbf"));

    const Valor previo = Valor::lista({"ya estaba"});
    // The same table is asked for twice, once into a list and once into a single record, because
    // the two are filled differently.
    std::vector<TablaDbf> tablas{TablaDbf{"Personas", formato, previo},
                                 TablaDbf{"Personas", formato, Valor::registro({{"otra", true}})}};
    // Without the name map the reader looks for a file that is not there; it leaves both targets
    // as they were and does not throw.
    korvent::utils::leer_dbf(tablas);
    EXPECT_EQ(tablas[0].registros, previo);
    EXPECT_EQ(tablas[1].registros, Valor::registro({{"otra", true}}));

    korvent::utils::leer_dbf(tablas, {{"personas", "gente.dbf"}});
    // Records are added after what the list already held: 1 + 2 = 3.
    EXPECT_EQ(tablas[0].registros.size(), 3u);
    EXPECT_EQ(tablas[0].registros.at(2), Valor::registro({{"id", 2}, {"nombre", "Luis"}, {"extra", nullptr}}));
    // A mapping is updated by each record in turn, so the last one wins: id 1 and "Ana" are
    // overwritten by 2 and "Luis". The key "otra" is in no record and stays.
    EXPECT_EQ(tablas[1].registros,
              Valor::registro({{"otra", true}, {"id", 2}, {"nombre", "Luis"}, {"extra", nullptr}}));
}

TEST(GuardarDbf, DebugLinesFollowTheSwitch)
{
    const Formato formato{{"id", 4, N}};
    testing::internal::CaptureStdout();
    korvent::utils::guardar_dbf({TablaDbf{"Uno", formato, Valor::lista({Valor::registro({{"id", 1}})})}}, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    korvent::DEBUG = true;
    testing::internal::CaptureStdout();
    korvent::utils::guardar_dbf({TablaDbf{"Uno", formato, Valor::lista({Valor::registro({{"id", 1}})})}}, true);
    // The switch is global, so it is turned off again before the check to keep later tests quiet.
    korvent::DEBUG = false;
    // The order follows the work: create the table, list each column with its source field, reopen
    // it, then append the record.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creando DBF...\n"
                                                      "=== tabla Uno (Uno.dbf) ===\n"
                                                      " * id N(4,0) : id\n"
                                                      "leyendo tabla Uno Uno.dbf\n"
                                                      "id 1 Numerico\n"
                                                      "Agregando !!! {'id': 1}\n");
}

TEST(Tabla, ReadsTheCodePageOfItsLanguageDriverByte)
{
    // A table declared as code page 437 (byte 0x01) and one declaring none: both read as 437.
    for (const char* pagina : {"LDID/1", "LDID/0"}) {
        {
            // The inner block makes the handle close here, so the file is complete on disk before
            // Tabla opens it.
            const std::unique_ptr<DBFInfo, decltype(&DBFClose)> dbf(DBFCreateEx("cp437.dbf", pagina), DBFClose);
            ASSERT_GE(DBFAddField(dbf.get(), "nombre", FTString, 10, 0), 0);
            // Shapelib stores these bytes as given, without converting them, so the test decides
            // exactly what the reader has to decode: 0xA4 for ñ and 0x9A for Ü.
            ASSERT_TRUE(DBFWriteStringAttribute(dbf.get(), 0, 0,
                                                "Pe\xa4"
                                                "a \x9a"));
        }
        const auto tabla = korvent::dbase::Tabla::abrir("cp437.dbf");
        // The page name needs its own check, since code page 850 has the same letters at these two
        // bytes and the text alone could not tell the pages apart.
        EXPECT_EQ(tabla.paginaDeCodigos(), "ibm-437");
        EXPECT_EQ(tabla.leer(0).at("nombre"), Valor("Peña Ü")) << pagina;
    }
}

} // namespace

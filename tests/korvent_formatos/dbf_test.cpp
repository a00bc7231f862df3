// The dBase interchange tables: columns, debug lines, what lands on disk and how it comes back.
#include "korvent/formatos/formato_dbf.h"
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"

#include "testkit/comando.h"
#include "testkit/workdir.h"

#include <shapefil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace dbf = korvent::formatos::formato_dbf;
namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;

// Every test writes quietly unless it looks at the debug lines.
class FormatoDbf : public testing::Test
{
protected:
    void SetUp() override { dbf::DEBUG = false; }
    // DEBUG is a global of the library and outlives a test, so it is put back to true here, also
    // after a failed assertion. A test that turns it on needs no cleanup of its own.
    void TearDown() override { dbf::DEBUG = true; }
};

// The separator is left out while the result is still empty, so {"a", "b"} gives "a, b" and an
// empty list gives an empty string.
std::string unidos(const std::vector<std::string>& partes)
{
    std::string out;
    for (const auto& p : partes)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

TEST_F(FormatoDbf, ColumnsOfEveryTable)
{
    std::istringstream esperado(testkit::readFile(testkit::sourceDir() / "tests/korvent_formatos/tablas_dbf.txt"));
    // The order must be that of the lines in tablas_dbf.txt, since each turn of the loop pairs one
    // table with the next line.
    const dbf::Formato formatos[] = {dbf::ENCABEZADO, dbf::DETALLE,  dbf::IVA, dbf::TRIBUTO,
                                     dbf::PERMISO,    dbf::CMP_ASOC, dbf::DATO};
    for (const auto& formato : formatos) {
        std::string linea;
        std::getline(esperado, linea);
        const auto [nombres, especificaciones] = dbf::definir_campos(formato);
        // The label up to the first ": " is cut off. If the file runs out of lines, linea is
        // empty, npos + 2 wraps to 1 and substr(1) throws, so a missing line cannot pass.
        EXPECT_EQ(unidos(especificaciones), linea.substr(linea.find(": ") + 2));
        EXPECT_EQ(nombres.size(), especificaciones.size());
    }
    EXPECT_EQ(dbf::definir_campos(dbf::ENCABEZADO).first.size(), 66u);
    EXPECT_EQ(dbf::definir_campos(dbf::DETALLE).first.size(), 21u);
    // Names are put in lower case, lose their underscores and are cut to ten characters. A
    // trailing digit survives the cut as two digits after the first eight letters.
    EXPECT_EQ(dbf::dar_nombre_campo("permiso_existente"), "permisoexi");
    EXPECT_EQ(dbf::dar_nombre_campo("Dato_adicional3"), "datoadic03");
    // The final 2 in the message below is not given here: it is the number of decimals a field has
    // by default.
    const std::vector<dbf::CampoTxt> raro{{"x", 3, "Fecha"}};
    try {
        (void)dbf::definir_campos(raro);
        FAIL();
    } catch (const korvent::RuntimeError& e) {
        EXPECT_EQ(e.message(), "Tipo desconocido: Fecha x 3 2");
    }
}

TEST_F(FormatoDbf, OneRecordWithoutChildrenGivesSevenTablesAnd76DebugLines)
{
    dbf::DEBUG = true;
    testing::internal::CaptureStdout();
    dbf::escribir({Registro{{"id", 3}, {"tipo_cbte", 6}}});
    const std::string salida = testing::internal::GetCapturedStdout();
    std::vector<std::string> lineas;
    std::istringstream in(salida);
    for (std::string l; std::getline(in, l);)
        lineas.push_back(l);
    ASSERT_EQ(lineas.size(), 76u);
    EXPECT_EQ(lineas[0], "Creando DBF...");
    EXPECT_EQ(lineas[1], "leyendo tabla Encabezado Encabeza.dbf");
    EXPECT_EQ(lineas[2], "tipo_reg None Numerico");
    EXPECT_EQ(lineas[5], "tipo_cbte 6 Numerico");
    EXPECT_EQ(lineas[45], "id 3 Numerico");
    // The header layout repeats tipo_cbte at its end, so the key is printed a second time.
    EXPECT_EQ(lineas[67], "tipo_cbte 6 Numerico");
    EXPECT_EQ(lineas[70], "leyendo tabla Detalle Detalle.dbf");
    EXPECT_EQ(lineas[75], "leyendo tabla Dato Dato.dbf");

    for (const char* archivo :
         {"Encabeza.dbf", "Detalle.dbf", "Iva.dbf", "Tributo.dbf", "Permiso.dbf", "Comproba.dbf", "Dato.dbf"})
        EXPECT_TRUE(fs::exists(archivo)) << archivo;
    const auto encabezado = korvent::dbase::Tabla::abrir("Encabeza.dbf");
    ASSERT_EQ(encabezado.registros(), 1u);
    EXPECT_EQ(encabezado.campos().size(), 66u);
    const Registro fila = encabezado.leer(0);
    // Keys the record lacked do not come back as null: a blank text column reads as an empty
    // string, an amount as 0.0 and a whole number as 0.
    EXPECT_EQ(fila.at("nombreclie"), Valor(""));
    EXPECT_EQ(fila.at("imptotal"), Valor(0.0));
    EXPECT_EQ(fila.at("tiporeg"), Valor(0));
    EXPECT_EQ(korvent::dbase::Tabla::abrir("Detalle.dbf").registros(), 0u);
}

// Builds an invoice with one row each in detalles, ivas and datos. The item's id of 99 matches no
// invoice used here, which lets a test see that the writer replaces it. tributos, permisos and
// cbtes_asoc are absent.
Registro factura(int id, const std::string& nombre)
{
    return Registro{
        {"id", id},
        {"tipo_reg", 0},
        {"nombre_cliente", nombre},
        {"domicilio_cliente", "Calle ñ 1\nPiso 2"},
        {"imp_total", 121.5},
        {"moneda_ctz", 1},
        {"detalles", Valor::lista({Registro{{"id", 99},
                                            {"codigo", "P1"},
                                            {"qty", 2},
                                            {"precio", 60.75},
                                            {"ds", "Café"},
                                            {"cod_mtx", 7790001001234LL}}})},
        {"ivas", Valor::lista({Registro{{"iva_id", 5}, {"base_imp", 100}, {"importe", 21}}})},
        {"datos", Valor::lista({Registro{
                      {"tipo_reg", 9}, {"campo", "leyenda"}, {"valor", "Gracias ñ\nvuelva"}, {"pagina", "1"}}})},
    };
}

TEST_F(FormatoDbf, TwoInvoicesInOneCallComeBackWithTheirChildren)
{
    dbf::escribir({factura(1, "Peña"), factura(2, "Ana")});
    const dbf::Facturas leidas = dbf::leer();
    ASSERT_EQ(leidas.size(), 2u);
    EXPECT_EQ(leidas[0].first, Valor(1));
    EXPECT_EQ(leidas[1].first, Valor(2));
    const Registro& f = leidas[0].second;
    EXPECT_EQ(f.at("nombre_cliente"), Valor("Peña"));
    EXPECT_EQ(f.at("domicilio_cliente"), Valor("Calle ñ 1\nPiso 2"));
    EXPECT_EQ(f.at("imp_total"), Valor(121.5));
    EXPECT_EQ(f.at("tipo_cbte"), Valor(0));
    EXPECT_FALSE(f.contains("opcionales"));
    EXPECT_FALSE(f.contains("cbt_numero"));
    ASSERT_EQ(f.at("detalles").size(), 1u);
    const Valor& item = f.at("detalles").at(0);
    EXPECT_EQ(item.at("id"), Valor(1)) << "the row's id is its invoice's";
    EXPECT_EQ(item.at("ds"), Valor("Café"));
    EXPECT_EQ(item.at("precio"), Valor(60.75));
    // This code needs more than 32 bits, so it must not pass through an int on its way to the
    // column or back.
    EXPECT_EQ(item.at("cod_mtx"), Valor(7790001001234LL));
    EXPECT_EQ(leidas[1].second.at("datos").at(0).at("valor"), Valor("Gracias ñ\nvuelva"));
    // The reader makes these lists for an invoice even when no row belongs to it: of the four,
    // factura fills only ivas.
    for (const char* lista : {"ivas", "tributos", "permisos", "cbtes_asoc"})
        EXPECT_TRUE(leidas[1].second.contains(lista)) << lista;
}

TEST_F(FormatoDbf, WriteReadWriteGivesTheSameBytes)
{
    dbf::escribir({factura(1, "Peña"), factura(2, "Ana")});
    const char* archivos[] = {"Encabeza.dbf", "Encabeza.dbt", "Detalle.dbf", "Detalle.dbt",
                              "Iva.dbf",      "Dato.dbf",     "Dato.dbt"};
    std::vector<std::string> antes;
    for (const char* archivo : archivos)
        antes.push_back(testkit::readFile(archivo));
    std::vector<Registro> registros;
    // The pair's id can be dropped because escribir takes it from the record's own "id" key. The
    // items now carry their invoice's id instead of 99, which writes the same bytes.
    for (const auto& [id, registro] : dbf::leer())
        registros.push_back(registro);
    dbf::escribir(registros);
    for (std::size_t i = 0; i < antes.size(); ++i)
        EXPECT_EQ(testkit::readFile(archivos[i]), antes[i]) << archivos[i];
}

TEST_F(FormatoDbf, ShapelibAndPlainPythonReadTheTables)
{
    auto otra = factura(2, "Ana");
    // This row has no tipo_reg, valor or pagina; record 1 below shows them as 0 and empty texts.
    otra.set("datos", Valor::lista({Registro{{"campo", "otro"}}}));
    dbf::escribir({factura(1, "Peña"), otra});
    // In the memo file block 0 is the header, the one text takes block 1 and the empty valor takes
    // none, hence next block 2.
    EXPECT_EQ(testkit::salidaDe(std::string(PYTHON3) + " " + testkit::lectorDbf().string() + " Dato.dbf"),
              "version 0x83 ldid 2 records 2\n"
              "field id N 15 0\n"
              "field tiporeg N 1 0\n"
              "field campo C 30 0\n"
              "field valor M 10 0\n"
              "field pagina C 3 0\n"
              "next block 2\n"
              "record 0 id='1' | tiporeg='9' | campo='leyenda' | valor='Gracias ñ\\nvuelva' | pagina='1'\n"
              "record 1 id='2' | tiporeg='0' | campo='otro' | valor='' | pagina=''\n"
              "end 0x1a\n");

    const std::unique_ptr<DBFInfo, decltype(&DBFClose)> tabla(DBFOpen("Encabeza.dbf", "rb"), DBFClose);
    ASSERT_TRUE(tabla);
    EXPECT_EQ(DBFGetFieldCount(tabla.get()), 66);
    EXPECT_EQ(DBFGetRecordCount(tabla.get()), 2);
    EXPECT_STREQ(DBFGetCodePage(tabla.get()), "LDID/2");
    const int nombre = DBFGetFieldIndex(tabla.get(), "nombreclie");
    // The ñ is the single byte 0xA4 in the table's DOS code page. The literal is split because a
    // hex escape takes in all hex digits that follow, and would swallow the "a".
    EXPECT_STREQ(DBFReadStringAttribute(tabla.get(), 0, nombre), "Pe\xa4"
                                                                 "a");
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(tabla.get(), 0, DBFGetFieldIndex(tabla.get(), "imptotal")), 121.5);
    EXPECT_EQ(DBFGetNativeFieldType(tabla.get(), DBFGetFieldIndex(tabla.get(), "domicilioc")), 'M');
}

TEST_F(FormatoDbf, ConfiguredNamesFolderAndBlankNames)
{
    fs::create_directory("sub");
    // A kind missing from the map keeps its default file name. A name made of blanks switches its
    // table off, for writing and for reading, where the list then comes back empty.
    const dbf::Archivos archivos{{"detalle", "items.dbf"}, {"dato", "  "}};
    dbf::escribir({factura(1, "Peña")}, archivos, "sub");
    EXPECT_TRUE(fs::exists("sub/items.dbf"));
    EXPECT_TRUE(fs::exists("sub/Encabeza.dbf"));
    EXPECT_FALSE(fs::exists("sub/Detalle.dbf"));
    EXPECT_FALSE(fs::exists("sub/Dato.dbf"));
    EXPECT_FALSE(fs::exists("Encabeza.dbf"));
    const auto leidas = dbf::leer(archivos, "sub");
    ASSERT_EQ(leidas.size(), 1u);
    EXPECT_EQ(leidas[0].second.at("detalles").size(), 1u);
    EXPECT_EQ(leidas[0].second.at("datos"), Valor::lista());
    EXPECT_THROW(dbf::leer({}, "sub"), korvent::OSError) << "Detalle.dbf is missing";
}

TEST_F(FormatoDbf, DuplicateHeadersAndOrphanChildren)
{
    dbf::escribir({factura(5, "primero"), factura(6, "otro"), factura(5, "último")});
    const auto leidas = dbf::leer();
    // A repeated id gives no second entry. Invoice 5 keeps the place of its first header, takes
    // the fields of its last one and collects the items of both.
    ASSERT_EQ(leidas.size(), 2u);
    EXPECT_EQ(leidas[0].first, Valor(5));
    EXPECT_EQ(leidas[0].second.at("nombre_cliente"), Valor("último"));
    EXPECT_EQ(leidas[0].second.at("detalles").size(), 2u);

    // A header table that lacks invoice 6 leaves its children without a header.
    dbf::escribir({factura(5, "solo")}, {{"detalle", "otro_detalle.dbf"},
                                         {"iva", "otra_iva.dbf"},
                                         {"dato", "otro_dato.dbf"},
                                         {"tributo", "t2.dbf"},
                                         {"permiso", "p2.dbf"},
                                         {"comprobante asociado", "c2.dbf"}});
    // The child tables with default names still hold rows for 5, 6 and 5 from the first call,
    // while Encabeza.dbf now has only invoice 5. The rows of 6 find no header, and the reader
    // throws instead of dropping them.
    EXPECT_THROW(dbf::leer(), korvent::KeyError);
}

TEST_F(FormatoDbf, RefusesWhatDoesNotFitAndKeepsTheOldTables)
{
    dbf::escribir({factura(1, "Peña")});
    const std::string encabezado = testkit::readFile("Encabeza.dbf");
    const std::string detalle = testkit::readFile("Detalle.dbf");
    auto ancho = factura(2, "x");
    // The calls return references, so the item inside ancho is changed in place. It has to be a
    // Decimal because 31 nines exceed a 64-bit integer.
    ancho.at("detalles").as_list().at(0).as_record().set("cod_mtx", korvent::Decimal(std::string(31, '9')));
    auto euro = factura(2, "5 €");
    const struct
    {
        Registro registro;
        const char* campo;
    } casos[] = {{ancho, "codmtx"}, {euro, "nombreclie"}};
    for (const auto& caso : casos) {
        try {
            // The good invoice comes first to show that nothing of a failed call reaches the disk.
            // escribir must therefore find the bad value before it replaces a table.
            dbf::escribir({factura(1, "Peña"), caso.registro});
            ADD_FAILURE() << caso.campo;
        } catch (const korvent::ValueError& e) {
            EXPECT_NE(e.message().find("Campo " + std::string(caso.campo) + ":"), std::string::npos) << e.message();
        }
        EXPECT_EQ(testkit::readFile("Encabeza.dbf"), encabezado);
        EXPECT_EQ(testkit::readFile("Detalle.dbf"), detalle);
    }
    // The id links the header to its child rows, so a record without one is refused even when it
    // has no children.
    EXPECT_THROW(dbf::escribir({Registro{{"nombre_cliente", "sin id"}}}), korvent::KeyError);
    EXPECT_EQ(testkit::readFile("Encabeza.dbf"), encabezado);
}

TEST_F(FormatoDbf, HelpPrintsEveryTable)
{
    testing::internal::CaptureStdout();
    dbf::ayuda();
    const std::string salida = testing::internal::GetCapturedStdout();
    // Each column takes a line of the help, so a column added to a layout changes this number.
    EXPECT_EQ(std::count(salida.begin(), salida.end(), '\n'), 123);
    EXPECT_TRUE(
        salida.starts_with("=== Formato DBF: ===\n==== Encabezado (encabeza.dbf) ====\n * Campo: tiporeg N(1,0)\n"));
    EXPECT_NE(salida.find("==== Detalle Item (detalle .dbf) ====\n * Campo: id N(15,0)\n"), std::string::npos);
    EXPECT_NE(salida.find("==== Datos (datos.dbf) ====\n"), std::string::npos);
}

} // namespace

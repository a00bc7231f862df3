// The CSV product import against the real database file, with the user's answers scripted.
#include "iotest.h"

#include "data/search.h"
#include "tools/module.h"

#include <QDir>

using namespace Qt::StringLiterals;
using namespace std::string_literals;
using datatest::value;
using iotest::importar;
using iotest::importarFallida;
using iotest::mensajes;
using iotest::productos;

namespace {

// Adds nothing to the base fixture; it gives the import tests a suite name of their own.
class Importar : public iotest::ConBase
{};

// In the "title|text" form in which mensajes returns the boxes.
const QString kCompleta = u"Importar desde CSV|Se completó la importación de los productos"_s;

/// The completion box with its summary line.
QString completa(const QString& resumen)
{
    return kCompleta + u"\n"_s + resumen;
}

TEST_F(Importar, InsertsNewCodesAndUpdatesStoredOnes)
{
    // One code is stored in upper case and one in lower case, to be matched by "b2" and "c3" from
    // the file.
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO productos (codigo, producto, entradas, stock) VALUES ('B2', 'VIEJO', 10, 4), ('c3', 'minus', 1, 1)"_s));
    // The literal is split after \xBF because the C of CODIGO is a hex digit and would be read as
    // part of the escape.
    const std::string csv = "\xEF\xBB\xBF"
                            "CODIGO,PRODUCTO,PRECIO COMPRA,ENTRADAS\r\n"
                            "a1,agua mineral,150.5,10\r\n"
                            "\r\n"
                            "b2,pan,20,5\r\n"
                            "c3,\"queso, \"\"tybo\"\"\",1,2\r\n"
                            "a1,agua,151,3\r\n";
    // The options answer yes to the two questions about stored products: take the file's name, and
    // add its entries to the stock.
    EXPECT_TRUE(importar(tools, csv, {.nombres = true, .sumar = true}));

    // The first seven fields are code, name, three prices, entries and stock. For B2 the 5 entries
    // of the file are added to both amounts: 10 + 5 = 15 and 4 + 5 = 9.
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 3);
    // Codes go upper case; a stored code matches in any letter case (and keeps its own); a code
    // repeated in the file is inserted by its first row and updated by the second.
    EXPECT_EQ(rows[0].mid(0, 7), (Row{u"B2"_s, u"PAN"_s, 20.0, 0.0, 0.0, 15.0, 9.0}));
    EXPECT_EQ(rows[1].mid(0, 7), (Row{u"c3"_s, u"QUESO, \"TYBO\""_s, 1.0, 0.0, 0.0, 3.0, 3.0}));
    // The first a1 row sets 10 and the second adds 3, which gives 13 in both amounts; the price is
    // that of the later row.
    EXPECT_EQ(rows[2].mid(0, 7), (Row{u"A1"_s, u"AGUA"_s, 151.0, 0.0, 0.0, 13.0, 13.0}));

    // Rows are counted, not products: a1 counts once as new and once as updated, next to b2 and
    // c3.
    EXPECT_EQ(mensajes(), QStringList{completa(u"Nuevos: 1. Actualizados: 3. Rechazados: 0. Con error: 0."_s)});
    const auto& shown = testkit::prompter().shown();
    // Guards the indexes up to 4 used below.
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown[0].title, u"Crear respaldo"_s);
    EXPECT_EQ(shown[0].text, u"¿Querés crear un respaldo?"_s);
    EXPECT_EQ(shown[1].op, u"open"_s);
    EXPECT_EQ(shown[1].title, u"Importar desde CSV"_s);
    EXPECT_EQ(shown[1].text, ruta_predeterminada()); // where the exports are offered
    EXPECT_EQ(shown[1].buttons, QStringList{u"Archivos CSV (*.csv)"_s});
    EXPECT_EQ(shown[2].text, u"¿Actualizar el nombre de los productos que ya existen con el del archivo?"_s);
    // -1 stands for no default button.
    EXPECT_EQ(shown[2].defaultButton, -1);
    EXPECT_EQ(shown[3].text, u"¿Sumar entradas al stock existente para los productos ya existentes?"_s);
    // value() gives an empty string for an index out of range, so a missing default fails the
    // check instead of reading outside the list.
    EXPECT_EQ(shown[3].buttons.value(shown[3].defaultButton), u"No"_s) << "Enter must not add the entries again";
    EXPECT_EQ(shown[4].op, u"progress"_s);
    EXPECT_EQ(shown[4].title, u"Importación en progreso"_s);
    EXPECT_EQ(shown[4].text, u"Importando productos..."_s);
    EXPECT_EQ(shown[4].buttons, QStringList{u"Cancelar"_s});
    // Blank lines do not count: four rows.
    EXPECT_EQ(testkit::prompter().progressValues(), (QList<int>{0, 4}));
}

TEST_F(Importar, ProgressShowsTheRowsDoneOfTheTotal)
{
    std::string csv = "CODIGO,PRODUCTO\n";
    for (int i = 0; i < 600; ++i)
        csv += "P" + std::to_string(i) + ",x\n";
    EXPECT_TRUE(importar(tools, csv));
    // Progress moves every 256 rows and once more at the end, so the last step from 512 to 600 is
    // shorter.
    EXPECT_EQ(testkit::prompter().progressValues(), (QList<int>{0, 256, 512, 600}));
    // The first label is the one the dialog opens with, before any count is shown.
    EXPECT_EQ(testkit::prompter().progressLabels(),
              (QStringList{u"Importando productos..."_s, u"Importando productos... 0 de 600"_s,
                           u"Importando productos... 256 de 600"_s, u"Importando productos... 512 de 600"_s,
                           u"Importando productos... 600 de 600"_s}));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM productos"_s), QVariant(600LL));
}

TEST_F(Importar, TheSearchIndexAndQuantitiesSoldAreBroughtUpToDateOnce)
{
    // Sales of codes that the import adds, renames or leaves alone; a name that two products share.
    ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO productos (codigo, producto) VALUES ('A1', 'AGUA'), "
                                          u"('B2', 'BIZCOCHO'), ('C3', 'AGUA')"_s));
    Database db;
    // The last field of each sold line is the quantity: 2 of A1, 3 of B2 and 5 of N9. N9 is not a
    // product yet, so its sale has to count once the import adds it.
    const VentaRegistrada venta = db.new_sell(
        {{u"tipo"_s, u"Precio Minorista"_s},
         {u"metodo_pago"_s, u"Efectivo"_s},
         {u"subtotal"_s, 10},
         {u"descuento"_s, 0},
         {u"recargo"_s, 0},
         {u"total"_s, 10}},
        {{u"A1"_s, u"x"_s, u"1"_s, u"2"_s}, {u"B2"_s, u"x"_s, u"1"_s, u"3"_s}, {u"N9"_s, u"x"_s, u"1"_s, u"5"_s}});
    ASSERT_FALSE(venta.error);
    // Searches through the connection opened before the import, so that one has to see the new
    // index too.
    const auto codigos = [&db](const QString& texto) { return datatest::codigosEnVenta(db, texto); };

    // A1 gets a new name, B2 keeps its own, and N9 is added by one row and renamed by a later one
    // in the same import.
    EXPECT_TRUE(importar(tools, "CODIGO,PRODUCTO\nA1,agua mineral\nN9,nuez moscada\nB2,bizcocho\nN9,nuez pecan\n",
                         {.nombres = true}));
    EXPECT_EQ(codigos(u"mineral"_s), QStringList{u"A1"_s});
    // C3 is not in the file but shares the word, so bringing the index up to date must not lose
    // it.
    EXPECT_EQ(codigos(u"agua"_s), (QStringList{u"A1"_s, u"C3"_s}));
    EXPECT_EQ(codigos(u"pecan"_s), QStringList{u"N9"_s}) << "a row updated after the import added it";
    // The name N9 had for just one row must not stay in the index.
    EXPECT_TRUE(codigos(u"moscada"_s).isEmpty());
    EXPECT_TRUE(datatest::indiceSano(db, u"productos_fts"_s));
    const auto [guardados, lineas] = datatest::vendidosYLineas();
    EXPECT_EQ(guardados, lineas);
    // Highest quantity first, under the names the import left: 5, 3 and 2. C3 has no sales and
    // does not appear.
    EXPECT_EQ(Search::get_most_sold_products(db),
              (Rows{{u"NUEZ PECAN"_s, 5.0}, {u"BIZCOCHO"_s, 3.0}, {u"AGUA MINERAL"_s, 2.0}}));

    // The upkeep is back in place for every later write, also after a cancelled import.
    testkit::prompter().cancelProgressAt(0);
    // A cancelled import leaves by another path, and the writes below show that the upkeep is
    // restored on that one as well.
    EXPECT_FALSE(importar(tools, "CODIGO,PRODUCTO\nZ1,zanahoria\n"));
    ASSERT_FALSE(db.add_new(u"productos"_s, {{u"CODIGO"_s, u"Z2"_s}, {u"PRODUCTO"_s, u"ZAPALLO"_s}}));
    EXPECT_EQ(codigos(u"zapallo"_s), QStringList{u"Z2"_s});
    EXPECT_TRUE(codigos(u"zanahoria"_s).isEmpty());
    // A plain UPDATE, not add_new, has to reach the search index too.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE productos SET producto = 'BIZCOCHUELO' WHERE codigo = 'B2'"_s));
    EXPECT_EQ(codigos(u"bizcochuelo"_s), QStringList{u"B2"_s});
    // Second place, behind the 5 units of N9. value() gives an empty row if the list is short, so
    // the check fails without an invalid access.
    EXPECT_EQ(Search::get_most_sold_products(db).value(1), (Row{u"BIZCOCHUELO"_s, 3.0}));
}

TEST_F(Importar, AnEmptyFileOrOnlyTheHeaderCompletesAtOnce)
{
    for (const char* csv : {"", "CODIGO,PRODUCTO\r\n"}) {
        // Clears the boxes of the previous pass; the check below expects exactly one.
        testkit::prompter().reset();
        EXPECT_TRUE(importar(tools, csv));
        // A file of zero bytes is not an error: it completes with all counts at zero.
        EXPECT_EQ(mensajes(), QStringList{completa(u"Nuevos: 0. Actualizados: 0. Rechazados: 0. Con error: 0."_s)});
    }
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, NoFileChosenAsksNothingMore)
{
    // Answers the backup question alone; with no path scripted, the chooser returns no file.
    testkit::prompter().answerChoice(1);
    EXPECT_FALSE(tools.importar(u"productos"_s));
    EXPECT_EQ(mensajes(), QStringList{u"Importar desde CSV|No se seleccionó ningún archivo CSV."_s});
    EXPECT_EQ(testkit::prompter().shown().size(), 3); // backup question, file chooser, box

    testkit::prompter().reset();
    // Products can be imported and "clientes" cannot: the call returns false before any dialog.
    EXPECT_FALSE(tools.importar(u"clientes"_s));
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

TEST_F(Importar, ABackupIsMadeOnYes)
{
    EXPECT_TRUE(importar(tools, "CODIGO,PRODUCTO\nA,B\n", {.backup = true}));
    // The path is relative to the working folder, and exactly one file has to be there.
    EXPECT_TRUE(QDir(u"data/backup"_s).entryList(QDir::Files).size() == 1);
    // section keeps the part before the bar, the title. The backup box comes before those of the
    // import.
    EXPECT_EQ(mensajes().first().section(u'|', 0, 0), u"Realizar respaldo"_s);
}

TEST_F(Importar, ARowWithoutCodeFailsAndNothingOfTheFileStays)
{
    const std::string csv = "CODIGO,PRODUCTO,UNIDAD\n"
                            "A1,agua,Litro\n"
                            "\n"
                            ",sin código,Kg\n"
                            "B2,pan,Kg\n";
    // The capture is closed right after the import, before any check, so a failing one cannot
    // leave stderr redirected.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(importar(tools, csv));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(productos().isEmpty());
    const QString esperado = u"Error al importar productos: Código y nombre son obligatorios. Falta información "
                             u"para el producto: {'CODIGO': '', 'PRODUCTO': 'sin código', 'UNIDAD': 'Kg'}\n"
                             u"Línea 4 del archivo."_s;
    EXPECT_EQ(mensajes(), QStringList{u"Error|"_s + esperado + u"\nNo se guardó ningún producto del archivo."_s});
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Critical);
    // The error goes to stderr as well as to the box.
    EXPECT_NE(err.find(esperado.toStdString()), std::string::npos) << err;
}

TEST_F(Importar, HeadersMustMatchExactly)
{
    // A header that does not match leaves the code or name column unknown, so the first row fails
    // for lack of it. A blank first line is taken as the header instead of being skipped, and a
    // row with just a comma is not blank: it has two empty values.
    const struct
    {
        const char* nombre;
        std::string csv;
    } casos[] = {
        {"other case", "Codigo,PRODUCTO\nA1,agua\n"},
        {"trailing blank", "CODIGO ,PRODUCTO\nA1,agua\n"},
        {"blank first line", "\nCODIGO,PRODUCTO\nA1,agua\n"},
        {"separators only", "CODIGO,PRODUCTO\n,\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        testkit::prompter().reset();
        EXPECT_FALSE(importarFallida(tools, c.csv));
        ASSERT_EQ(mensajes().size(), 1);
        EXPECT_TRUE(mensajes()[0].contains(u"Código y nombre son obligatorios"_s)) << mensajes()[0].toStdString();
    }
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, ARefusedRowIsReportedWithItsLineAndTheRestIsImported)
{
    // The quotes keep 12,50 together as one value, so the number check refuses it instead of the
    // comma shifting the columns.
    const std::string csv = "CODIGO,PRODUCTO,PRECIO MINORISTA\n"
                            "A1,agua,\"12,50\"\n"
                            "B2,pan,300\n";
    // A refused row does not make the import fail: the result is true and the other rows are
    // stored.
    EXPECT_TRUE(importar(tools, csv));
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(0, 4), (Row{u"B2"_s, u"PAN"_s, 0.0, 300.0}));
    // The refused row has its own box first, with its line; the summary then names that line
    // again.
    EXPECT_EQ(mensajes(),
              (QStringList{u"Error|Error: El valor para PRECIO MINORISTA debe ser un número. Valor "
                           u"recibido: 12,50. Los decimales van con punto: 12.50\nLínea 2 del archivo."_s,
                           completa(u"Nuevos: 1. Actualizados: 0. Rechazados: 1 (línea 2). Con error: 0."_s)}));
}

TEST_F(Importar, AFileSeparatedBySemicolonsIsRefusedSayingHowToSaveIt)
{
    // As a spreadsheet set for Argentina saves it, with decimal commas.
    const std::string csv = "CODIGO;PRODUCTO;PRECIO MINORISTA\n"
                            "A1;agua;12,50\n";
    // Without a comma in the header its names form a single column, so the row could have failed
    // for a missing code. A message about the separator has to come instead.
    EXPECT_FALSE(importarFallida(tools, csv));
    EXPECT_TRUE(productos().isEmpty());
    ASSERT_EQ(mensajes().size(), 1);
    const QString mensaje = mensajes()[0];
    EXPECT_TRUE(mensaje.startsWith(u"Error|Error al importar productos: El archivo está separado por punto y coma (;) "
                                   u"y Brantel lee archivos CSV separados por comas (,)."_s))
        << mensaje.toStdString();
    EXPECT_TRUE(mensaje.contains(u"Guardalo de nuevo con la coma como separador"_s));
    EXPECT_FALSE(mensaje.contains(u"{'"_s)) << "no technical text";
}

TEST_F(Importar, AShortRowFailsNamingTheMissingColumn)
{
    // The last row has three values for four columns. Unlike a value that is not a number, this
    // ends the import, and the A1 row is not kept either.
    const std::string csv = "CODIGO,PRODUCTO,UNIDAD,PRECIO COMPRA\n"
                            "A1,agua,Litro,10\n"
                            "B2,pan,Kg\n";
    EXPECT_FALSE(importarFallida(tools, csv));
    EXPECT_TRUE(productos().isEmpty());
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].contains(u"falta el valor de \"PRECIO COMPRA\".\nLínea 3 del archivo."_s))
        << mensajes()[0].toStdString();
}

TEST_F(Importar, AFileThatIsNotUtf8OrEndsInsideQuotesWritesNothing)
{
    for (const std::string& csv : {std::string("CODIGO,PRODUCTO\nA1,pi\xF1"
                                               "a\n"),
                                   std::string("CODIGO,PRODUCTO\nA1,\"abierto\n")}) {
        testkit::prompter().reset();
        EXPECT_FALSE(importarFallida(tools, csv));
        ASSERT_EQ(mensajes().size(), 1);
        EXPECT_TRUE(mensajes()[0].startsWith(u"Error|Error al importar productos: "_s)) << mensajes()[0].toStdString();
        EXPECT_TRUE(mensajes()[0].contains(u"línea 2"_s)) << mensajes()[0].toStdString();
    }
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, CancellingRollsBackTheRowsAlreadyWritten)
{
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO productos (codigo, producto, entradas, stock) VALUES ('A1', 'AGUA', 10, 10)"_s));
    testkit::prompter().cancelProgressAt(0); // the cancel button is pressed during the first row
    // Without the rollback A1 would be left with 10 + 5 = 15 entries.
    EXPECT_FALSE(importar(tools, "CODIGO,PRODUCTO,ENTRADAS\nA1,agua,5\nB2,pan,1\nC3,queso,1\n", {.sumar = true}));

    // A completed import would have reported 3 at the end.
    EXPECT_EQ(testkit::prompter().progressValues(), QList<int>{0}); // stopped by the second row's check
    EXPECT_EQ(mensajes(), QStringList{u"Importar desde CSV|Importación cancelada por el usuario.\n"
                                      u"No se guardó ningún producto del archivo."_s});
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(5, 2), (Row{10.0, 10.0})); // a second run cannot add the entries twice
}

TEST_F(Importar, NulCharactersOrTooManyColumnsStopItBeforeAnythingIsStored)
{
    // With "B2" in front this makes 1002 columns, over the limit of 1000.
    std::string columnas;
    for (int i = 0; i < 1001; ++i)
        columnas += ",x";
    const struct
    {
        const char* nombre;
        // The s suffix builds the string with its full length; from a plain literal the text would
        // end at the NUL and the case would test nothing.
        std::string csv;
        QString error;
    } casos[] = {
        {"NUL", "CODIGO,PRODUCTO\nA1,agua\nB2,pa\0n\nC3,queso\n"s,
         u"El archivo tiene caracteres nulos en la línea 3"_s},
        {"too many columns", "CODIGO,PRODUCTO\nA1,agua\nB2" + columnas + "\nC3,queso\n",
         u"La línea 3 tiene más de 1.000 columnas."_s},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        testkit::prompter().reset();
        EXPECT_FALSE(importarFallida(tools, c.csv));
        EXPECT_EQ(mensajes(), QStringList{u"Error|Error al importar productos: "_s + c.error
                                          + u"\nNo se guardó ningún producto del archivo."_s});
        // The A1 row before the bad line was valid, yet no progress was reported: the whole file
        // is read and checked before the first row is handled.
        EXPECT_TRUE(testkit::prompter().progressValues().isEmpty()); // no row was reached
    }
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, CancelWorksWhileALongLineIsRead)
{
    // A line of 900 values of 1000 characters, then a quote that never closes: a reading that
    // could only be stopped between rows would end on that quote instead.
    std::string csv = "CODIGO,PRODUCTO\nA1,agua\nB2";
    for (int i = 0; i < 900; ++i)
        csv += "," + std::string(1000, 'x');
    csv += "\nC3,\"abierto\n";
    // Cancels at the first check for the button rather than at a progress value, since none is
    // reported while the file is being read.
    testkit::prompter().cancelProgressAtCheck(0);
    EXPECT_FALSE(importar(tools, csv));
    EXPECT_EQ(mensajes(), QStringList{u"Importar desde CSV|Importación cancelada por el usuario.\n"
                                      u"No se guardó ningún producto del archivo."_s});
    EXPECT_TRUE(testkit::prompter().progressValues().isEmpty());
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, ABusyDatabaseFailsTheImportCleanly)
{
    SQLite::Database otra = datatest::rawConnection();
    // Takes the write lock on a second connection, so the import cannot write while it is held.
    otra.exec("BEGIN IMMEDIATE");
    EXPECT_FALSE(importarFallida(tools, "CODIGO,PRODUCTO\nA1,agua\n"));
    // Frees the lock before the table is looked at.
    otra.exec("ROLLBACK");
    ASSERT_EQ(mensajes().size(), 1);
    // Just the start is compared; the cause that follows comes from the database.
    EXPECT_TRUE(mensajes()[0].startsWith(u"Error|Error al importar productos: "_s)) << mensajes()[0].toStdString();
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, CancellingMidwayOrAtTheLastRowStoresNothing)
{
    std::string csv = "CODIGO,PRODUCTO,ENTRADAS\n";
    for (int i = 1; i <= 1000; ++i)
        csv += "P" + std::to_string(i) + ",producto " + std::to_string(i) + ",1\n";
    // 500 falls between two progress steps and 1000 is the last one, where all the rows have been
    // written but must still be undone.
    for (const int en : {500, 1000}) {
        SCOPED_TRACE(en);
        // Removes the values and the cancel setting of the previous pass.
        testkit::prompter().reset();
        testkit::prompter().cancelProgressAt(en);
        EXPECT_FALSE(importar(tools, csv));
        // Progress goes in steps of 256, so a cancel set for 500 takes effect at the first value
        // past it, 512.
        EXPECT_EQ(testkit::prompter().progressValues().last(), en == 500 ? 512 : 1000);
        EXPECT_TRUE(productos().isEmpty());
    }
}

TEST_F(Importar, ReimportingAddsEntriesOnceEachTime)
{
    const std::string csv = "CODIGO,PRODUCTO,ENTRADAS\na1,agua,5\n";
    EXPECT_TRUE(importar(tools, csv, {.sumar = true}));
    EXPECT_TRUE(importar(tools, csv, {.sumar = true}));
    // The import turns the file's code into A1, so finding the stored a1 depends on a match in any
    // letter case; otherwise a second product would appear.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET codigo = 'a1'"_s)); // stored in lower case
    EXPECT_TRUE(importar(tools, csv, {.sumar = true}));
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 1);
    // Three imports of 5 entries each: 5, 10, 15.
    EXPECT_EQ(rows[0].mid(5, 2), (Row{15.0, 15.0}));
    EXPECT_EQ(mensajes().last(), completa(u"Nuevos: 0. Actualizados: 1. Rechazados: 0. Con error: 0."_s));
}

TEST_F(Importar, TheSummaryCountsEveryKindOfRow)
{
    ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO productos (codigo, producto) VALUES ('X1', 'EQUIS')"_s));
    // The database refuses one code: its row fails, the others stay.
    ASSERT_FALSE(Database().ejecutar_cons(u"CREATE TRIGGER malo BEFORE INSERT ON productos WHEN NEW.codigo = 'MALO' "
                                          u"BEGIN SELECT RAISE(ABORT, 'no'); END"_s));
    const std::string csv = "CODIGO,PRODUCTO,IVA,ENTRADAS\n"
                            "\n"
                            "N1,nuevo,21,1\n"
                            "x1,equis,21,cinco\n"
                            "malo,malo,21,1\n"
                            "N2,nuevo,\"10,5\",1\n"
                            "x1,equis,10.5,2\n";
    // Keeps what the import prints for the failed row out of the test output; the captured text is
    // not checked.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(importar(tools, csv, {.sumar = true}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mensajes().last(),
              completa(u"Nuevos: 1. Actualizados: 1. Rechazados: 2 (líneas 4, 6). Con error: 1 (línea 5)."_s));
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].mid(5, 2), (Row{2.0, 2.0}));
    EXPECT_EQ(rows[0][8], QVariant(10.5));
    // With two rows in all, X1 and N1, neither N2 nor MALO was stored.
    EXPECT_EQ(rows[1][0], QVariant(u"N1"_s));
}

} // namespace

// Stands after the unnamed namespace, whose fixture is still visible in the rest of the file.
TEST_F(Importar, KeptBestSellerTotalsFollowTheImportedProducts)
{
    ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO productos (codigo, producto) VALUES ('B2', 'VIEJO')"_s));
    // A1 has sale lines before it exists as a product, in two sales: 2 + 0.5 = 2.5.
    ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO registros_ventas (venta_num, codigo_producto, cantidad) "
                                          u"VALUES (1, 'B2', 3), (1, 'A1', 2), (2, 'A1', 0.5)"_s));
    // B2 is renamed, A1 is new: the lines sold before the import now count for them.
    EXPECT_TRUE(importar(tools, "CODIGO,PRODUCTO\nA1,agua\nB2,pan\n", {.nombres = true}));
    const auto [guardados, lineas] = datatest::vendidosYLineas();
    EXPECT_EQ(guardados, lineas);
    Database db;
    // The totals appear under the imported names, so B2 shows as PAN and no longer as VIEJO.
    EXPECT_EQ(Search::get_most_sold_products(db), (Rows{{u"PAN"_s, 3.0}, {u"AGUA"_s, 2.5}}));
}

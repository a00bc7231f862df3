// The CSV export of products, sales and one current account, read back from the written files.
#include "iotest.h"

#include "io/csv.h"
#include "tools/module.h"

#include <QFile>
#include <QLocale>
#include <QTableWidget>

#include <clocale>

using namespace Qt::StringLiterals;
using iotest::mensajes;

namespace {

// Fixture that compares the export with the exact bytes on disk. Rows are put in with plain SQL,
// so a test decides each stored value itself, and exportar then scripts the dialog, runs the
// export and reads the file back.
class Exportar : public iotest::ConBase
{
protected:
    /// Runs the export with the save dialog answered by @p nombre in the working folder; returns
    /// the written bytes.
    std::string exportar(const QString& Flag, const QString& nombre = {}, const QVariant& id = {})
    {
        // Each call uses the same file name, so a second export in one test replaces the first
        // file.
        const auto path = testkit::workDir() / "salida.csv";
        testkit::prompter().answerPath(QString::fromStdString(path.string()));
        tools.exportar(Flag, nombre, id);
        // The file is read whatever the outcome of the export: a failed one gives the bytes of an
        // earlier file, or an empty string when there is none.
        return std::filesystem::exists(path) ? testkit::readFile(path) : std::string();
    }

    // ejecutar_cons gives something true on failure. The ASSERT ends just this helper; the calling
    // test is marked as failed but goes on.
    static void escribir(const QString& sql) { ASSERT_FALSE(Database().ejecutar_cons(sql)) << sql.toStdString(); }
};

TEST_F(Exportar, ProductsWithSupplierAndCategoryNames)
{
    escribir(u"INSERT INTO proveedores (nombre, razon_social) VALUES ('ACME', '')"_s);
    escribir(u"INSERT INTO categorias (nombre) VALUES ('Bebidas')"_s);
    // The values probe rounding and missing links: 9.999 has to come out as 10.00 and 0.125 as
    // 0.12, while supplier 0 and category 7 match no row and leave their columns empty.
    escribir(u"INSERT INTO productos (codigo, producto, precio_compra, precio_venta, entradas, stock, "
             u"proveedor_id, categoria_id) VALUES ('A1', 'Agua, \"sin gas\"', 1234.5, 2000, 10, 9.999, 1, 1), "
             u"('B2', 'Piña', 0.125, 0, 0, 0, 0, 7)"_s);
    // The locale of a Spanish desktop must not turn the decimal point into a comma.
    for (const char* local : {"es_AR.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"})
        if (std::setlocale(LC_NUMERIC, local) != nullptr)
            break;
    // Both the C locale and Qt's default are changed, since number formatting may go through
    // either. The loop above takes the first locale installed, as setlocale returns null for the
    // others.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    const std::string escrito = exportar(u"productos"_s);
    // Both are put back before the checks, so a failing expectation cannot leave the Spanish
    // format to later tests.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");

    EXPECT_EQ(escrito, "CODIGO,PRODUCTO,UNIDAD,IVA,PRECIO COMPRA,PRECIO MINORISTA,PRECIO MAYORISTA,ENTRADAS,SALIDAS,"
                       "STOCK,PROVEEDOR,VENCIMIENTO,CATEGORIA\r\n"
                       "A1,\"Agua, \"\"sin gas\"\"\",Unidad,0.00,1234.50,2000.00,0.00,10.00,0.00,10.00,ACME,No aplica,"
                       "Bebidas\r\n"
                       "B2,Pi\xC3\xB1"
                       "a,Unidad,0.00,0.12,0.00,0.00,0.00,0.00,0.00,,No aplica,\r\n");
    // Each box comes as "title|text".
    EXPECT_EQ(mensajes(), QStringList{u"Exportar|Los productos se exportaron con éxito"_s});
    const testkit::Shown dialogo = testkit::prompter().shown().first();
    EXPECT_EQ(dialogo.op, u"save"_s);
    EXPECT_EQ(dialogo.title, u"Guardar archivo CSV"_s);
    // The proposed file is named after the kind of export, inside the default folder.
    EXPECT_EQ(dialogo.text, ruta_predeterminada() + u"/productos.csv"_s);
    EXPECT_EQ(dialogo.buttons, QStringList{u"Archivos CSV (*.csv)"_s});
}

TEST_F(Exportar, ANameTypedWithoutTheExtensionGetsIt)
{
    // The extension is matched in any letter case, so "otra.CSV" stays, and another extension is
    // kept with .csv added after it: "precios.txt" becomes "precios.txt.csv".
    for (const auto& [escrito, archivo] : {std::pair{"lista", "lista.csv"}, std::pair{"otra.CSV", "otra.CSV"},
                                           std::pair{"precios.txt", "precios.txt.csv"}}) {
        testkit::prompter().answerPath(QString::fromStdString((testkit::workDir() / escrito).string()));
        tools.exportar(u"productos"_s);
        EXPECT_TRUE(std::filesystem::exists(testkit::workDir() / archivo)) << archivo;
    }
    // The bare name must not be left behind next to "lista.csv".
    EXPECT_FALSE(std::filesystem::exists(testkit::workDir() / "lista"));
}

TEST_F(Exportar, WhatIsExportedImportsBack)
{
    escribir(u"INSERT INTO proveedores (nombre, razon_social) VALUES ('ACME', '')"_s);
    escribir(u"INSERT INTO productos (codigo, producto, precio_venta, entradas, stock, proveedor_id, vencimiento) "
             u"VALUES ('A1', 'AGUA, \"SIN GAS\"', 1234.5, 10, 10, 1, '2030-01-31')"_s);
    exportar(u"productos"_s);
    // With the table empty, what is found after the import can come from the file alone.
    escribir(u"DELETE FROM productos"_s);
    // Forgets the save dialog and its answers, so the script below starts with the first question
    // of the import.
    testkit::prompter().reset();

    // Answers the backup question, which comes before the file chooser.
    testkit::prompter().answerChoice(1);
    testkit::prompter().answerPath(QString::fromStdString((testkit::workDir() / "salida.csv").string()));
    EXPECT_TRUE(tools.importar(u"productos"_s));
    const Rows rows = iotest::productos();
    ASSERT_EQ(rows.size(), 1);
    // The file holds the supplier's name, and the import has to turn ACME back into id 1. The
    // product had no category, which comes back as 0.
    EXPECT_EQ(rows[0], (Row{u"A1"_s, u"AGUA, \"SIN GAS\""_s, 0.0, 1234.5, 0.0, 10.0, 10.0, u"Unidad"_s, 0.0,
                            u"2030-01-31"_s, 1LL, 0LL}));
}

TEST_F(Exportar, EveryTextComesBackExactlyThroughTheFiles)
{
    // Line breaks of every kind inside a value, at its start before a formula sign, behind the
    // spreadsheet mark, and byte-order marks where a reader could take them for the file's own.
    const QStringList textos{u"\r=X"_s,     u"\r\n=X"_s, u"\n=X"_s,      u"'\r=X"_s,        u"A\rB"_s,     u"A\r\nB"_s,
                             u"X\r"_s,      u"\r"_s,     u"\uFEFFABC"_s, u"\uFEFF"_s,       u"\uFEFF=1"_s, u"Ñ\uFEFF"_s,
                             u"\uFEFF\r"_s, u"'"_s,      u"'',X"_s,      u" \"A\",\r\n "_s, u"\t-1"_s,     u"=1+1"_s};
    // The texts have no lower-case letters, because the import stores product names in upper case
    // and such a text could not come back equal.
    for (int i = 0; i < textos.size(); ++i) {
        SCOPED_TRACE(i);
        // Bound values rather than SQL text, so line breaks, quotes and byte-order marks reach the
        // table unaltered. Each text goes into two columns, the name and the unit.
        ASSERT_FALSE(Database().ejecutar_cons(u"INSERT INTO productos (codigo, producto, unidad) VALUES (?, ?, ?)"_s,
                                              {u"C"_s + QString::number(i), textos[i], textos[i]}));
    }
    // Taken from the database, so the comparison covers whole rows with their defaults and not
    // just the texts.
    const Rows antes = iotest::productos();
    exportar(u"productos"_s);
    escribir(u"DELETE FROM productos"_s);
    testkit::prompter().reset();
    testkit::prompter().answerChoice(1);
    testkit::prompter().answerPath(QString::fromStdString((testkit::workDir() / "salida.csv").string()));
    EXPECT_TRUE(tools.importar(u"productos"_s)) << mensajes().join(u"\n"_s).toStdString();
    const Rows despues = iotest::productos();
    ASSERT_EQ(despues.size(), antes.size());
    // Rows are paired by position, so the import has to store them in the order of the file. A
    // failure prints the text as hex bytes, since a CR or a byte-order mark would not be visible.
    for (qsizetype i = 0; i < antes.size(); ++i)
        EXPECT_EQ(despues[i], antes[i]) << textos[i].toUtf8().toHex(' ').toStdString();
}

TEST_F(Exportar, FormulaTextsAreMarkedAndImportBackUnchanged)
{
    escribir(u"INSERT INTO proveedores (nombre, razon_social) VALUES ('@PROV', '')"_s);
    // In SQL a doubled apostrophe stands for one, so the second name is stored as '=YA MARCADO,
    // and char(9) puts a tab before TAB.
    escribir(u"INSERT INTO productos (codigo, producto, unidad, precio_compra, precio_venta, entradas, stock, "
             u"proveedor_id) VALUES "
             u"('=1+1', '=HYPERLINK(\"HTTP://X\",\"VER\")', '-U', -5, 10, 1, 1, 1), "
             u"('+54', '''=YA MARCADO', '@U', 0, -0.5, 2, 2, 0), "
             u"('-7', char(9) || 'TAB', 'Unidad', 1, 1, 3, 3, 0)"_s);
    const std::string escrito = exportar(u"productos"_s);
    // Texts get the mark, numbers (negative ones too) stay numbers.
    EXPECT_NE(escrito.find("'=1+1,\"'=HYPERLINK(\"\"HTTP://X\"\",\"\"VER\"\")\",'-U,0.00,-5.00,10.00,"),
              std::string::npos)
        << escrito;
    // The stored name already starts with an apostrophe and gets a second one; the import then
    // removes one and the original is left.
    EXPECT_NE(escrito.find("'+54,''=YA MARCADO,'@U,0.00,0.00,-0.50,"), std::string::npos) << escrito;
    EXPECT_NE(escrito.find(",'@PROV,"), std::string::npos) << escrito;
    EXPECT_NE(escrito.find("'-7,'\tTAB,Unidad,"), std::string::npos) << escrito;
    const Rows antes = iotest::productos();

    escribir(u"DELETE FROM productos"_s);
    testkit::prompter().reset();
    testkit::prompter().answerChoice(1);
    testkit::prompter().answerPath(QString::fromStdString((testkit::workDir() / "salida.csv").string()));
    EXPECT_TRUE(tools.importar(u"productos"_s));
    // Equal rows also mean that '@PROV was matched to its supplier without the mark, since the
    // supplier id is part of the row.
    EXPECT_EQ(iotest::productos(), antes);

    // A current account's remarks and payment method are free text as well.
    escribir(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, metodo_pago, observaciones) "
             u"VALUES (7, '2024-03-05 10:00:00', 0, 100, -100, '@pago', '=cmd|'' /C calc''!A0')"_s);
    testkit::prompter().reset();
    // The mark goes at the start of the remark and its inner apostrophes stay single. There is no
    // comma in it, so it is not quoted.
    EXPECT_EQ(exportar(u"cuenta corriente"_s, u"ana"_s, 7),
              "FECHA,HABER,PAGO,SALDO,M\xC3\x89TODO DE PAGO,OBSERVACIONES\r\n"
              "2024-03-05 10:00:00,0.00,100.00,-100.00,'@pago,'=cmd|' /C calc'!A0\r\n");
}

TEST_F(Exportar, SalesWithTheirNumbers)
{
    escribir(u"INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago) VALUES "
             u"('2024-03-05 10:00:00', 12, 'Minorista', 100, 0, 0.5, 100.5, 'Efectivo'), "
             u"('2024-03-05 11:00:00', 13, NULL, 1, 0, 0, 1, 'Débito')"_s);
    // The sale number is written as an integer and the amounts with two decimals; a sale without a
    // type shows None.
    EXPECT_EQ(exportar(u"ventas"_s),
              "FECHA,N\xC2\xB0 VENTAS,TIPO,SUBTOTAL,DESCUENTO,RECARGO,TOTAL,M\xC3\x89TODO DE PAGO\r\n"
              "2024-03-05 10:00:00,12,Minorista,100.00,0.00,0.50,100.50,Efectivo\r\n"
              "2024-03-05 11:00:00,13,None,1.00,0.00,0.00,1.00,D\xC3\xA9"
              "bito\r\n");
    EXPECT_EQ(mensajes(), QStringList{u"Exportar|Los registros de ventas se exportaron con éxito"_s});
    EXPECT_EQ(testkit::prompter().shown().first().text, ruta_predeterminada() + u"/ventas.csv"_s);
}

TEST_F(Exportar, OneCustomersCurrentAccountOnly)
{
    // The stored saldo is each movement's own haber minus pago, not a running balance: 100, then
    // -100. The row of customer 8 has to stay out of both the lines and the sums.
    escribir(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, metodo_pago, observaciones) "
             u"VALUES (7, '2024-03-05 10:00:00', 150, 50, 100, 'Cta. Corriente', NULL), "
             u"(8, '2024-03-05 10:00:00', 1, 1, 0, 'Efectivo', 'otro cliente'), "
             u"(7, '2024-03-06 10:00:00', 0, 100, -100, 'Efectivo', 'pago total'), "
             u"(7, '2024-03-07 10:00:00', 0.1, 0, 0.1, 'Cta. Corriente', NULL), "
             u"(7, '2024-03-08 10:00:00', 0.2, 0, 0.2, 'Cta. Corriente', NULL), "
             u"(7, '2024-03-09 10:00:00', 0, 0.3, -0.3, 'Efectivo', NULL)"_s);
    // SALDO is what the account owes after each movement, oldest to newest, exact to the cent.
    EXPECT_EQ(exportar(u"cuenta corriente"_s, u"KIOSCO EL SOL"_s, 7),
              "FECHA,HABER,PAGO,SALDO,M\xC3\x89TODO DE PAGO,OBSERVACIONES\r\n"
              "2024-03-05 10:00:00,150.00,50.00,100.00,Cta. Corriente,None\r\n"
              "2024-03-06 10:00:00,0.00,100.00,0.00,Efectivo,pago total\r\n"
              "2024-03-07 10:00:00,0.10,0.00,0.10,Cta. Corriente,None\r\n"
              "2024-03-08 10:00:00,0.20,0.00,0.30,Cta. Corriente,None\r\n"
              "2024-03-09 10:00:00,0.00,0.30,0.00,Efectivo,None\r\n");
    // The file name keeps the customer's name as given, while the message below shows it with just
    // its first letter in upper case.
    EXPECT_EQ(testkit::prompter().shown().first().text,
              ruta_predeterminada() + u"/cuenta corriente_KIOSCO EL SOL.csv"_s);
    EXPECT_EQ(mensajes(), QStringList{u"Exportar|Los registros de la cuenta corriente de 'Kiosco el sol' se "
                                      u"exportaron con éxito"_s});
}

TEST_F(Exportar, ACustomerNameEndingInADotGivesAFileNameWithOneDot)
{
    testkit::prompter().reset();
    // "PÉREZ S.A." followed by ".csv" would give two dots in a row, so the final dot of the name
    // has to go. The customer has no movements, which does not matter here as the name offered is
    // what counts.
    exportar(u"cuenta corriente"_s, u"PÉREZ S.A."_s, 7);
    EXPECT_EQ(testkit::prompter().shown().first().text, ruta_predeterminada() + u"/cuenta corriente_PÉREZ S.A.csv"_s);
}

TEST_F(Exportar, CancelWritesNothingAndAnEmptyTableGivesTheHeader)
{
    // Called directly, because the fixture's exportar would script a path; without one the dialog
    // counts as cancelled.
    tools.exportar(u"ventas"_s);
    EXPECT_EQ(testkit::prompter().shown().size(), 1); // the save dialog alone
    EXPECT_TRUE(mensajes().isEmpty());

    // Customer 1 has no movements: the file is still written, with the header alone.
    EXPECT_EQ(exportar(u"cuenta corriente"_s, u"ana"_s, 1),
              "FECHA,HABER,PAGO,SALDO,M\xC3\x89TODO DE PAGO,OBSERVACIONES\r\n");
}

TEST_F(Exportar, FailuresShowTheErrorBoxAndKeepAnEarlierFile)
{
    // Without a customer there is nothing to export.
    tools.exportar(u"cuenta corriente"_s);
    EXPECT_EQ(mensajes(), QStringList{u"Error|Error al exportar: no se indicó el cliente de la cuenta corriente"_s});

    testkit::prompter().reset();
    // The folder does not exist, so the file cannot be written. Just the start of the message is
    // checked below, as the rest depends on the cause.
    const auto carpeta = testkit::workDir() / "no existe";
    testkit::prompter().answerPath(QString::fromStdString((carpeta / "x.csv").string()));
    tools.exportar(u"productos"_s);
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].startsWith(u"Error|Error al exportar: "_s)) << mensajes()[0].toStdString();

    // A query that fails is an error too, and an earlier file stays as it was.
    testkit::prompter().reset();
    const auto anterior = testkit::workDir() / "salida.csv";
    // The same path that the fixture's exportar answers, so the next export is aimed at this file.
    testkit::writeFile(anterior, "anterior");
    escribir(u"DROP TABLE ventas"_s);
    // Getting "anterior" back shows that the old file is neither emptied nor replaced when the
    // query fails.
    EXPECT_EQ(exportar(u"ventas"_s), "anterior");
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].startsWith(u"Error|Error al exportar: no such table: ventas"_s))
        << mensajes()[0].toStdString();
}

} // namespace

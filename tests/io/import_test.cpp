// The CSV product import against the real database file, with the user's answers scripted.
#include "iotest.h"

#include <QDir>

using namespace Qt::StringLiterals;
using datatest::value;
using iotest::importar;
using iotest::mensajes;
using iotest::productos;

namespace {

class Importar : public iotest::ConBase
{};

const QString kCompleta = u"Importar desde CSV|Se completó la importación de los productos"_s;

TEST_F(Importar, InsertsNewCodesAndUpdatesStoredOnes)
{
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO productos (codigo, producto, entradas, stock) VALUES ('B2', 'VIEJO', 10, 4), ('c3', 'minus', 1, 1)"_s));
    const std::string csv = "\xEF\xBB\xBF"
                            "CODIGO,PRODUCTO,PRECIO COMPRA,ENTRADAS\r\n"
                            "a1,agua mineral,150.5,10\r\n"
                            "\r\n"
                            "b2,pan,20,5\r\n"
                            "c3,\"queso, \"\"tybo\"\"\",1,2\r\n"
                            "a1,agua,151,3\r\n";
    EXPECT_TRUE(importar(tools, csv, {.nombres = true, .sumar = true}));

    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 4);
    // Codes go upper case; a stored lower-case code is another product; a code repeated in the file
    // is inserted by its first row and updated by the second.
    EXPECT_EQ(rows[0].mid(0, 7), (Row{u"B2"_s, u"PAN"_s, 20.0, 0.0, 0.0, 15.0, 9.0}));
    EXPECT_EQ(rows[1].mid(0, 7), (Row{u"c3"_s, u"minus"_s, 0.0, 0.0, 0.0, 1.0, 1.0}));
    EXPECT_EQ(rows[2].mid(0, 7), (Row{u"A1"_s, u"AGUA"_s, 151.0, 0.0, 0.0, 13.0, 13.0}));
    EXPECT_EQ(rows[3].mid(0, 7), (Row{u"C3"_s, u"QUESO, \"TYBO\""_s, 1.0, 0.0, 0.0, 2.0, 2.0}));

    EXPECT_EQ(mensajes(), QStringList{kCompleta});
    const auto& shown = testkit::prompter().shown();
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown[0].title, u"Crear Backup"_s);
    EXPECT_EQ(shown[0].text, u"¿Desea crear un respaldo?"_s);
    EXPECT_EQ(shown[1].op, u"open"_s);
    EXPECT_EQ(shown[1].title, u"Importar desde CSV"_s);
    EXPECT_EQ(shown[1].buttons, QStringList{u"Archivos CSV (*.csv)"_s});
    EXPECT_EQ(shown[2].text, u"¿Actualizar nombres?"_s);
    EXPECT_EQ(shown[3].text, u"¿Sumar entradas al stock existente para los productos ya existentes?"_s);
    EXPECT_EQ(shown[4].op, u"progress"_s);
    EXPECT_EQ(shown[4].title, u"Importación en progreso"_s);
    EXPECT_EQ(shown[4].text, u"Importando productos..."_s);
    EXPECT_EQ(shown[4].buttons, QStringList{u"Cancelar"_s});
    // Blank lines do not count: four rows show 0, 25, 50 and 75.
    EXPECT_EQ(testkit::prompter().progressValues(), (QList<int>{0, 25, 50, 75}));
}

TEST_F(Importar, ProgressValuesAreTruncatedShares)
{
    std::string csv = "CODIGO,PRODUCTO\n";
    for (int i = 0; i < 100; ++i)
        csv += "P" + std::to_string(i) + ",x\n";
    EXPECT_TRUE(importar(tools, csv));
    const QList<int> valores = testkit::prompter().progressValues();
    ASSERT_EQ(valores.size(), 100);
    EXPECT_EQ(valores[29], 28); // 29 / 100 * 100 lies just below 29
    EXPECT_EQ(valores[99], 99);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM productos"_s), QVariant(100LL));
}

TEST_F(Importar, AnEmptyFileOrOnlyTheHeaderCompletesAtOnce)
{
    for (const char* csv : {"", "CODIGO,PRODUCTO\r\n"}) {
        testkit::prompter().reset();
        EXPECT_TRUE(importar(tools, csv));
        EXPECT_EQ(mensajes(), QStringList{kCompleta});
    }
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, NoFileChosenAsksNothingMore)
{
    testkit::prompter().answerChoice(1);
    EXPECT_FALSE(tools.importar(u"productos"_s));
    EXPECT_EQ(mensajes(), QStringList{u"Importar desde CSV|No se seleccionó ningún archivo CSV."_s});
    EXPECT_EQ(testkit::prompter().shown().size(), 3); // backup question, file chooser, box

    testkit::prompter().reset();
    EXPECT_FALSE(tools.importar(u"clientes"_s));
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

TEST_F(Importar, ABackupIsMadeOnYes)
{
    EXPECT_TRUE(importar(tools, "CODIGO,PRODUCTO\nA,B\n", {.backup = true}));
    EXPECT_TRUE(QDir(u"data/backup"_s).entryList(QDir::Files).size() == 1);
    EXPECT_EQ(mensajes().first().section(u'|', 0, 0), u"Realizar Backup"_s);
}

TEST_F(Importar, ARowWithoutCodeFailsAndNothingOfTheFileStays)
{
    const std::string csv = "CODIGO,PRODUCTO,UNIDAD\n"
                            "A1,agua,Litro\n"
                            "\n"
                            ",sin código,Kg\n"
                            "B2,pan,Kg\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(importar(tools, csv));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(productos().isEmpty());
    const QString esperado = u"Error al importar productos: Código y nombre son obligatorios. Falta información "
                             u"para el producto: {'CODIGO': '', 'PRODUCTO': 'sin código', 'UNIDAD': 'Kg'}\n"
                             u"Línea 4 del archivo."_s;
    EXPECT_EQ(mensajes(), QStringList{u"Error|"_s + esperado + u"\nNo se guardó ningún producto del archivo."_s});
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Critical);
    EXPECT_NE(err.find(esperado.toStdString()), std::string::npos) << err;
}

TEST_F(Importar, HeadersMustMatchExactly)
{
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
        testing::internal::CaptureStderr();
        EXPECT_FALSE(importar(tools, c.csv));
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(mensajes().size(), 1);
        EXPECT_TRUE(mensajes()[0].contains(u"Código y nombre son obligatorios"_s)) << mensajes()[0].toStdString();
    }
    EXPECT_TRUE(productos().isEmpty());
}

TEST_F(Importar, ARefusedRowIsReportedWithItsLineAndTheRestIsImported)
{
    const std::string csv = "CODIGO,PRODUCTO,PRECIO MINORISTA\n"
                            "A1,agua,\"12,50\"\n"
                            "B2,pan,300\n";
    EXPECT_TRUE(importar(tools, csv));
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(0, 4), (Row{u"B2"_s, u"PAN"_s, 0.0, 300.0}));
    EXPECT_EQ(mensajes(), (QStringList{u"Error|Error: El valor para PRECIO_VENTA debe ser un número. Valor "
                                       u"recibido: 12,50\nLínea 2 del archivo."_s,
                                       kCompleta}));
}

TEST_F(Importar, AShortRowFailsNamingTheMissingColumn)
{
    const std::string csv = "CODIGO,PRODUCTO,UNIDAD,PRECIO COMPRA\n"
                            "A1,agua,Litro,10\n"
                            "B2,pan,Kg\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(importar(tools, csv));
    testing::internal::GetCapturedStderr();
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
        testing::internal::CaptureStderr();
        EXPECT_FALSE(importar(tools, csv));
        testing::internal::GetCapturedStderr();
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
    EXPECT_FALSE(importar(tools, "CODIGO,PRODUCTO,ENTRADAS\nA1,agua,5\nB2,pan,1\nC3,queso,1\n", {.sumar = true}));

    EXPECT_EQ(testkit::prompter().progressValues(), QList<int>{0}); // stopped by the second row's check
    EXPECT_EQ(mensajes(), QStringList{u"Importar desde CSV|Importación cancelada por el usuario.\n"
                                      u"No se guardó ningún producto del archivo."_s});
    const Rows rows = productos();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(5, 2), (Row{10.0, 10.0})); // a second run cannot add the entries twice
}

TEST_F(Importar, ABusyDatabaseFailsTheImportCleanly)
{
    SQLite::Database otra = datatest::rawConnection();
    otra.exec("BEGIN IMMEDIATE");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(importar(tools, "CODIGO,PRODUCTO\nA1,agua\n"));
    testing::internal::GetCapturedStderr();
    otra.exec("ROLLBACK");
    ASSERT_EQ(mensajes().size(), 1);
    EXPECT_TRUE(mensajes()[0].startsWith(u"Error|Error al importar productos: "_s)) << mensajes()[0].toStdString();
    EXPECT_TRUE(productos().isEmpty());
}

} // namespace

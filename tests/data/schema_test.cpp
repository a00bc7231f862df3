// The schema, the default settings row and the statement runners, on the real database file.
#include "datatest.h"

#include "data/version.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

// The list of tables is exact, so adding a table to the schema means adding it here too, in
// alphabetical order.
TEST(Schema, FreshFileGetsEveryTableAndTheDefaultRow)
{
    Database db;
    db.verificar();

    EXPECT_TRUE(QFileInfo(u"data/db/data.db"_s).isFile());
    // Leaves out SQLite's own tables and the search indexes, which bring several helper tables
    // each. GLOB is used for the latter because in LIKE the underscore would match any character.
    const Rows tables = db.search_all(u"SELECT name FROM sqlite_master WHERE type = 'table' "
                                      u"AND name NOT LIKE 'sqlite_%' AND name NOT GLOB '*_fts*' ORDER BY name"_s);
    QStringList names;
    for (const Row& row : tables)
        names << row.first().toString();
    EXPECT_EQ(names,
              (QStringList{u"categorias"_s, u"clientes"_s, u"configuracion"_s, u"cuenta_corriente"_s,
                           u"facturas_electronicas"_s, u"productos"_s, u"proveedores"_s, u"registros_ventas"_s,
                           u"saldos_clientes"_s, u"total_de_ventas"_s, u"vendidos_por_producto"_s, u"ventas"_s}));

    const Rows config = db.search_all(u"SELECT id, moneda, idioma, act_facturacion, act_mp, version_actual, "
                                      u"nombre_negocio, access_token FROM configuracion"_s);
    ASSERT_EQ(config.size(), 1);
    // Fields without a default come back as null values, not as empty texts. The version in the
    // row has to agree with version::actual(), so both expectations change together.
    EXPECT_EQ(config[0], (Row{1LL, u"$"_s, u"Español"_s, 0LL, 0LL, u"1.1.10"_s, QVariant(), QVariant()}));
    EXPECT_EQ(version::actual(), u"1.1.10"_s);
}

TEST(Schema, VerificarTwiceKeepsTheEditedRowAndChangesNothing)
{
    Database db;
    db.verificar();
    // Edits the default row so that a second verificar would be caught either adding another row
    // or writing the defaults again.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET moneda = ?, nombre_negocio = ?"_s,
                                  {u"US$"_s, u"Almacén Don José"_s}));
    db.verificar();

    const Rows config = db.search_all(u"SELECT id, moneda, nombre_negocio FROM configuracion"_s);
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config[0], (Row{1LL, u"US$"_s, u"Almacén Don José"_s}));
}

// verificar creates what is missing but adds no columns to a table it finds, even one with far
// fewer than its own.
TEST(Schema, AnExistingTableIsNeverChanged)
{
    {
        auto raw = datatest::rawConnection();
        raw.exec("CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT NOT NULL)");
    }
    Database db;
    db.verificar();
    // table_info gives one row per column, so 2 means the table still has just id and codigo.
    EXPECT_EQ(db.search_all(u"PRAGMA table_info(productos)"_s).size(), 2);
}

TEST(Schema, DefaultsAndConstraintsOnInsert)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO productos (codigo) VALUES (?)"_s, {u"A1"_s}));
    EXPECT_EQ(db.search_all(u"SELECT unidad, vencimiento, proveedor_id, categoria_id, stock FROM productos"_s),
              (Rows{{u"Unidad"_s, u"No aplica"_s, 0LL, 0LL, 0.0}}));

    // No client 1 exists and the insert still succeeds, so the table itself does not enforce that
    // link.
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO cuenta_corriente (cliente_id) VALUES (?)"_s, {1}));
    EXPECT_EQ(value(u"SELECT metodo_pago FROM cuenta_corriente"_s), QVariant(u"Efectivo"_s));

    QString out;
    bool failed = false;
    out = datatest::stdoutOf([&] {
        // The estado is outside the values its CHECK allows. The same insert with NULL passes
        // further down, because SQLite treats a CHECK whose result is NULL as met.
        failed = db.ejecutar_cons(u"INSERT INTO proveedores (razon_social, estado) VALUES (?, ?)"_s,
                                  {u"ACME SA"_s, u"suspendido"_s});
    });
    EXPECT_TRUE(failed);
    EXPECT_TRUE(out.startsWith(u"Error al ejecutar la consulta: CHECK constraint failed"_s)) << out.toStdString();
    EXPECT_FALSE(db.ejecutar_cons(u"INSERT INTO proveedores (razon_social, estado) VALUES (?, ?)"_s,
                                  {u"ACME SA"_s, QVariant()}));
}

TEST(Runners, FailuresAreReportedAndLeaveTheFileAsItWas)
{
    Database db = datatest::freshDatabase();
    // The one row that must be left at the end, after all the failing statements.
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES (?)"_s, {u"Bebidas"_s}));

    bool failed = false;
    const QString insertOut = datatest::stdoutOf(
        [&] { failed = db.ejecutar_cons(u"INSERT INTO no_existe (nombre) VALUES (?)"_s, {u"x"_s}); });
    EXPECT_TRUE(failed);
    EXPECT_EQ(insertOut, u"Error al ejecutar la consulta: no such table: no_existe\n"_s);

    // Starts with a row in it, so an empty result proves that the failed query returned no rows
    // and not that the variable was never assigned.
    Rows rows{{1}};
    const QString queryOut = datatest::stdoutOf([&] { rows = db.search_all(u"SELECT * FROM no_existe"_s); });
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(queryOut.startsWith(u"Error al ejecutar la consulta: "_s));

    // Placeholders without their values are an error, not NULLs written in silence.
    EXPECT_TRUE(db.ejecutar_cons(u"INSERT INTO categorias (nombre, descripcion) VALUES (?, ?)"_s, {u"Solo"_s}));
    // No values at all and one value too many fail just like one too few: the count has to match
    // the placeholders exactly.
    EXPECT_TRUE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES (?)"_s));
    EXPECT_TRUE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES (?)"_s, {u"a"_s, u"b"_s}));

    EXPECT_EQ(db.search_all(u"SELECT nombre FROM categorias"_s), (Rows{{u"Bebidas"_s}}));
}

TEST(Runners, ValuesComeBackAsStoredAndQuotesNeedNoCare)
{
    Database db = datatest::freshDatabase();
    // Quotes and semicolons are part of the value. Bound to a placeholder it is stored and found
    // as plain text, and the table is still there for the query below.
    const QString name = u"O'Higgins; DROP TABLE clientes; --"_s;
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO clientes (nombre, dni) VALUES (?, ?)"_s, {name, QVariant()}));
    EXPECT_EQ(db.search_all(u"SELECT nombre, dni, id FROM clientes WHERE nombre = ?"_s, {name}),
              (Rows{{name, QVariant(), 1LL}}));
    // A statement that gives rows is still run by ejecutar_cons and reports success.
    EXPECT_FALSE(db.ejecutar_cons(u"SELECT * FROM clientes"_s));
}

TEST(Runners, ImportarEndsItsTransactionWithTheCall)
{
    Database db = datatest::freshDatabase();
    // The transaction opened here must not outlive the call. If it did, the insert that follows
    // would stay inside it and remain uncommitted.
    db.importar(u"BEGIN TRANSACTION"_s);
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES (?)"_s, {u"Lácteos"_s}));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM categorias"_s), QVariant(1LL));

    // Valid SQL, yet the count stays at 1: importar does not commit what it runs, so it is no way
    // to write data.
    db.importar(u"INSERT INTO categorias (nombre) VALUES ('sin confirmar')"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM categorias"_s), QVariant(1LL));

    EXPECT_NO_THROW(db.importar());
    EXPECT_NO_THROW(db.importar(u""_s));
    // Here a bad statement throws, whereas search_all prints the error and returns no rows and
    // ejecutar_cons returns true.
    EXPECT_THROW(db.importar(u"SELECT * FROM no_existe"_s), DatabaseError);
}

TEST(Runners, AFileThatCannotBeOpenedIsAnError)
{
    // A file standing where the folder "data/db" must be.
    QDir().mkpath(u"data"_s);
    // With a file in the folder's place, neither the folder nor the database inside it can be
    // created.
    QFile blocker(u"data/db"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Building the object does not fail; the error comes with the first use. Not being able to
    // open the file throws even from search_all, which for a bad statement would return an empty
    // result.
    Database db;
    EXPECT_THROW(db.search_all(u"SELECT 1"_s), DatabaseError);
    EXPECT_THROW(db.verificar(), DatabaseError);
}

TEST(Schema, AFailedVerificarIsReportedAndLeavesNoHalfSchema)
{
    {
        // A view named like a table makes the creation fail half-way, after the first tables.
        auto raw = datatest::rawConnection();
        // Tables and views share one set of names in SQLite, so the table configuracion cannot be
        // created while this view exists.
        raw.exec("CREATE VIEW configuracion AS SELECT 1 AS id");
    }
    Database db;
    QString out;
    out = datatest::stdoutOf([&] { EXPECT_THROW(db.verificar(), DatabaseError); });
    // The file held something already: it is prepared, not created.
    EXPECT_TRUE(out.startsWith(u"Error al preparar la base de datos: "_s)) << out.toStdString();
    // productos is absent although the failure came from another name: the tables made before it
    // were rolled back with the rest.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'productos'"_s),
              QVariant(0LL));
}

} // namespace

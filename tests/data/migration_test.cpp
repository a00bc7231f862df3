// The migration of databases written by earlier program versions, on small fixture files built
// here in the layouts those versions wrote.
#include "datatest.h"

#include <QWidget>

#include "data/version.h"
#include "testkit_qt/scripted.h"

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

/// The settings table as versions before 1.1.5 wrote it: no version_actual.
void oldSettings(SQLite::Database& raw)
{
    // Sixteen columns; ADatabaseErrorIsShownAndRolledBack counts them to prove that no column was
    // left behind.
    raw.exec("CREATE TABLE configuracion (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_negocio TEXT DEFAULT NULL, "
             "moneda TEXT DEFAULT '$', act_facturacion INTEGER DEFAULT 0, empresa TEXT, razon_social TEXT, "
             "direccion TEXT, correo TEXT, telefono TEXT, iva TEXT, cuit TEXT, inicio_actividades TEXT, "
             "iibb TEXT, act_mp INTEGER DEFAULT 0, access_token TEXT, idioma TEXT DEFAULT 'Español')");
    // The single row gets id 1, the id by which the 1.1.0 test reads the version afterwards.
    raw.exec("INSERT INTO configuracion (nombre_negocio) VALUES ('Kiosco')");
}

/// A 1.1.0 database: products carry their supplier's name at position 9.
void version110(SQLite::Database& raw)
{
    oldSettings(raw);
    raw.exec("CREATE TABLE proveedores (id INTEGER PRIMARY KEY, nombre TEXT NULL, razon_social TEXT NOT NULL)");
    // Arcor appears twice on purpose: a product knows its supplier by name only, so the migration
    // has to choose between ids 3 and 7.
    raw.exec("INSERT INTO proveedores (id, nombre, razon_social) VALUES (3, 'Arcor', 'Arcor SAIC'), "
             "(7, 'Arcor', 'Otra Arcor'), (9, 'Molinos', 'Molinos SA')");
    // Positions count from zero: id is 0 and proveedor is 9. The INSERTs below name no columns, so
    // their values must keep this order.
    raw.exec("CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT NOT NULL, producto TEXT, "
             "precio_compra REAL, precio_venta REAL, entradas REAL, salidas REAL, stock REAL, "
             "fecha_modificacion TEXT, proveedor TEXT, unidad TEXT, iva REAL, precio_may REAL, vencimiento TEXT)");
    // The ids 10 to 40 have gaps and the codes are not in alphabetical order, which lets the test
    // see that the rebuilt table numbers the products 1 to 4 in the order of their old ids.
    raw.exec("INSERT INTO productos VALUES (10, 'B2', 'Harina', 50, 80, 10, 2, 8, '2023-01-02 10:00:00', "
             "'Molinos', 'Kg', 10.5, 70, '2024-05-01')");
    raw.exec("INSERT INTO productos VALUES (20, 'A1', 'Alfajor', 100, 150, 30, 5, 25, NULL, 'Arcor', 'Unidad', "
             "21, 130, 'No aplica')");
    // This product has a NULL supplier and the next one a name that no supplier bears; both must
    // end with proveedor_id 0.
    raw.exec("INSERT INTO productos VALUES (30, 'C3', 'Yerba', 1, 2, 0, 0, 0, NULL, NULL, 'Unidad', 21, 2, "
             "'No aplica')");
    raw.exec("INSERT INTO productos VALUES (40, 'D4', 'Te', 1, 2, 0, 0, 0, NULL, 'Sin proveedor', 'Unidad', 21, "
             "2, 'No aplica')");
}

TEST(Migration, From110RebuildsProductsAndAddsTheCreationDateInOneRun)
{
    {
        // The inner block closes this connection before the program's own Database opens the file.
        auto raw = datatest::rawConnection();
        version110(raw);
    }
    Database db;
    // The migration runs before verificar, so it meets the tables in their old layout.
    const QString out = datatest::stdoutOf([&] { db.update(); });
    db.verificar();

    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(out.count(u"Se modificará la tabla productos"_s), 2); // the rebuild, then the new column
    EXPECT_EQ(value(u"SELECT version_actual FROM configuracion WHERE id = 1"_s), QVariant(u"1.1.10"_s));
    // Checks every column after the rebuild: supplier names have become ids (Molinos is 9), the
    // new category is 0, and the creation date stays NULL because the old table had none to copy.
    EXPECT_EQ(db.search_all(u"SELECT id, codigo, producto, precio_compra, precio_venta, entradas, salidas, stock, "
                            u"fecha_modificacion, proveedor_id, unidad, iva, precio_may, vencimiento, categoria_id, "
                            u"fecha_creacion FROM productos ORDER BY id"_s),
              (Rows{
                  {1LL, u"B2"_s, u"Harina"_s, 50.0, 80.0, 10.0, 2.0, 8.0, u"2023-01-02 10:00:00"_s, 9LL, u"Kg"_s, 10.5,
                   70.0, u"2024-05-01"_s, 0LL, QVariant()},
                  // Two suppliers share the name: the first one's id.
                  {2LL, u"A1"_s, u"Alfajor"_s, 100.0, 150.0, 30.0, 5.0, 25.0, QVariant(), 3LL, u"Unidad"_s, 21.0, 130.0,
                   u"No aplica"_s, 0LL, QVariant()},
                  {3LL, u"C3"_s, u"Yerba"_s, 1.0, 2.0, 0.0, 0.0, 0.0, QVariant(), 0LL, u"Unidad"_s, 21.0, 2.0,
                   u"No aplica"_s, 0LL, QVariant()},
                  {4LL, u"D4"_s, u"Te"_s, 1.0, 2.0, 0.0, 0.0, 0.0, QVariant(), 0LL, u"Unidad"_s, 21.0, 2.0,
                   u"No aplica"_s, 0LL, QVariant()},
              }));
    // The rebuild goes through a table of this name, which must be gone at the end.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM sqlite_master WHERE name = 'productos_nueva'"_s), QVariant(0LL));

    // A second start changes nothing.
    const QString again = datatest::stdoutOf([&] { db.update(); });
    // Silence is the sign that no step ran again, since each table change prints a message.
    EXPECT_TRUE(again.isEmpty()) << again.toStdString();
}

TEST(Migration, EarlierSaleLinesTakeTheirProductsCurrentRateAndUnitAndSaySo)
{
    {
        auto raw = datatest::rawConnection();
        version110(raw);
        // The sale lines have neither iva nor unidad here, so the migration must add both columns
        // and fill them.
        raw.exec("CREATE TABLE registros_ventas (id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT, venta_num INTEGER, "
                 "codigo_producto TEXT, producto TEXT, precio_venta REAL, cantidad REAL)");
        // Code ZZ belongs to no product, which gives the case of a line whose rate and unit cannot
        // be looked up.
        raw.exec("INSERT INTO registros_ventas (venta_num, codigo_producto, producto, precio_venta, cantidad) VALUES "
                 "(1, 'B2', 'Harina', 80, 1), (1, 'A1', 'Alfajor', 150, 2), (2, 'ZZ', 'Ya no está', 5, 1)");
    }
    Database db;
    const QString out = datatest::stdoutOf([&] { db.update(); });
    db.verificar();

    EXPECT_EQ(out.count(u"Las líneas de las ventas anteriores toman el IVA y la unidad actuales de sus productos"_s), 1)
        << out.toStdString();
    // B2 and A1 take 10.5 with Kg and 21 with Unidad from their products; ZZ keeps NULL in both
    // rather than a made-up rate.
    EXPECT_EQ(db.search_all(u"SELECT codigo_producto, iva, unidad FROM registros_ventas ORDER BY id"_s),
              (Rows{{u"B2"_s, 10.5, u"Kg"_s}, {u"A1"_s, 21.0, u"Unidad"_s}, {u"ZZ"_s, QVariant(), QVariant()}}));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM pragma_table_info('facturas_electronicas') WHERE name IN ('lineas', "
                    u"'alicuotas')"_s),
              QVariant(2LL));

    // A later change of a product leaves the lines as they are.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE productos SET iva = 27 WHERE codigo = 'B2'"_s));
    // If the fill ran at every start, the line of B2 would now change from 10.5 to 27 and past
    // sales would alter with the product.
    const QString again = datatest::stdoutOf([&] { db.update(); });
    EXPECT_TRUE(again.isEmpty()) << again.toStdString();
    EXPECT_EQ(value(u"SELECT iva FROM registros_ventas WHERE codigo_producto = 'B2'"_s), QVariant(10.5));
}

TEST(Migration, From115AddsTheCreationDate)
{
    {
        auto raw = datatest::rawConnection();
        oldSettings(raw);
        // Adding a column with a default gives the existing row '1.1.0', so the UPDATE that
        // follows is needed to make this a 1.1.5 database.
        raw.exec("ALTER TABLE configuracion ADD COLUMN version_actual TEXT DEFAULT '1.1.0'");
        raw.exec("UPDATE configuracion SET version_actual = '1.1.5'");
        // Supplier and category are already ids at this version; only fecha_creacion is absent.
        // The other product columns are left out, so the step must not depend on them.
        raw.exec("CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT NOT NULL, "
                 "proveedor_id INTEGER DEFAULT 0, categoria_id INTEGER DEFAULT 0)");
        raw.exec("INSERT INTO productos (codigo, proveedor_id, categoria_id) VALUES ('X', 4, 2)");
    }
    Database db;
    db.update();

    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(value(u"SELECT version_actual FROM configuracion"_s), QVariant(u"1.1.10"_s));
    // The ids 4 and 2 come through unchanged, and a product that existed before the column has no
    // creation date.
    EXPECT_EQ(db.search_all(u"SELECT codigo, proveedor_id, categoria_id, fecha_creacion FROM productos"_s),
              (Rows{{u"X"_s, 4LL, 2LL, QVariant()}}));
}

TEST(Migration, StoredVersionsAreComparedAsNumbers)
{
    struct Case
    {
        const char* stored;
        const char* after;
    };
    // 1.1.9 and 1.1.7 are older than 1.1.10; a newer database is never stamped back.
    for (const Case& c : {Case{"1.1.9", "1.1.10"}, Case{"1.1.7", "1.1.10"}, Case{"1.1.10", "1.1.10"},
                          Case{"1.2.0", "1.2.0"}, Case{"1.1.11", "1.1.11"}}) {
        SCOPED_TRACE(c.stored);
        // Each case starts from a new file, so the version stamped by the previous case cannot
        // carry over.
        datatest::removeDatabase();
        Database db = datatest::freshDatabase();
        // The schema is already current here; only the stored version is altered, which leaves the
        // comparison as the thing under test.
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET version_actual = ?"_s, {QString::fromUtf8(c.stored)}));
        db.update();
        EXPECT_EQ(value(u"SELECT version_actual FROM configuracion"_s), QVariant(QString::fromUtf8(c.after)));
    }
}

TEST(Migration, AnEmptyFileIsLeftToVerificar)
{
    QDir().mkpath(u"data/db"_s);
    // Opening for writing creates a file of zero bytes, which SQLite accepts as a database without
    // tables. The temporary QFile closes it at the end of the statement.
    QFile(u"data/db/data.db"_s).open(QIODevice::WriteOnly);

    Database db;
    // With no settings table to read a version from, update must neither fail nor show a message;
    // the schema and its version come from verificar afterwards.
    db.update();
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    db.verificar();
    EXPECT_EQ(value(u"SELECT version_actual FROM configuracion"_s), QVariant(u"1.1.10"_s));
    // The same sixteen columns that the migration from 1.1.0 ends with, so a new database and a
    // migrated one agree in their number.
    EXPECT_EQ(db.search_all(u"PRAGMA table_info(productos)"_s).size(), 16);
}

TEST(Migration, ADatabaseErrorIsShownAndRolledBack)
{
    {
        auto raw = datatest::rawConnection();
        // The fixture is a complete 1.1.0 database, so the run has earlier changes to undo by the
        // time it meets the conflicting table.
        version110(raw);
        // The copy cannot be made: a table of that name with an incompatible layout.
        raw.exec("CREATE TABLE productos_nueva (id INTEGER PRIMARY KEY, codigo TEXT NOT NULL, x TEXT)");
    }
    QWidget window;
    Database db;
    db.update(&window);

    // An ASSERT, because the next line takes the first box and there must be one.
    ASSERT_EQ(testkit::prompter().shown().size(), 1);
    const testkit::Shown box = testkit::prompter().shown().first();
    EXPECT_EQ(box.kind, prompts::Kind::Critical);
    EXPECT_EQ(box.title, u"Error al realizar las actualizaciones:"_s);
    EXPECT_FALSE(box.text.isEmpty());
    // Nothing of the failed run stays: not even the added version column.
    EXPECT_EQ(db.search_all(u"PRAGMA table_info(configuracion)"_s).size(), 16);
    // All four original products are still there, so the failed rebuild did not cost any rows.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM productos"_s), QVariant(4LL));
}

TEST(Version, ComparesPartByPartAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Absent parts count as zero, so 1.2 equals 1.2.0; the first differing part decides, so 2.0.0
    // beats 1.99.99; a suffix such as -beta ranks below the plain version; surrounding spaces are
    // ignored.
    for (const Case& c : {Case{"1.1.10", "1.1.9", 1}, Case{"1.1.9", "1.1.10", -1}, Case{"1.1.0", "1.1.0", 0},
                          Case{"1.2", "1.2.0", 0}, Case{"2.0.0", "1.99.99", 1}, Case{"1.1.10", "1.1.7", 1},
                          Case{"1.1.0", "1.1.5", -1}, Case{"1.0.0-beta", "1.0.0", -1}, Case{" 1.1.10 ", "1.1.10", 0}}) {
        // The first operand has to be a std::string, since two plain character pointers cannot be
        // joined with +.
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The result is compared exactly, so compare must return -1, 0 or 1 and not just a number
        // of the right sign.
        EXPECT_EQ(version::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected);
    }
}

} // namespace

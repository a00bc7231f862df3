// Database::update: the numbered steps that bring a database of an earlier program version to the
// current schema.
#include "data/conexion.h"

#include "data/preparacion.h"

#include "data/schema.h"
#include "data/sqlite_util.h"
#include "data/version.h"
#include "platform/prompts.h"

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

const QString kChanging = u"Se modificará la tabla productos"_s;

/// Versions up to 1.1.0 kept the supplier's name in `productos`; later ones its id.
const QString kSupplierIds = u"1.1.0"_s;

/// Step A: rebuilds `productos` with `proveedor_id` (looked up from the old supplier name) and
/// `categoria_id`, when either is missing. The old rows are read by position: 0 id (not copied),
/// 1 codigo, 2 producto, 3 precio_compra, 4 precio_venta, 5 entradas, 6 salidas, 7 stock,
/// 8 fecha_modificacion, 9 the supplier's name, 10 unidad, 11 iva, 12 precio_may, 13 vencimiento.
void supplierAndCategoryIds(Conexion& con)
{
    const QStringList columns = columnNames(con, u"productos"_s);
    if (columns.contains(u"proveedor_id"_s) && columns.contains(u"categoria_id"_s))
        return;
    printLine(kChanging);
    // The layout of this step is fixed history: it stays as it is when the current schema changes.
    run(con, uR"(CREATE TABLE IF NOT EXISTS productos_nueva (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo TEXT NOT NULL,
    producto TEXT,
    precio_compra REAL DEFAULT 0.0,
    precio_venta REAL DEFAULT 0.0,
    entradas REAL DEFAULT 0.0,
    salidas REAL DEFAULT 0.0,
    stock REAL DEFAULT 0.0,
    fecha_modificacion TEXT,
    proveedor_id INTEGER DEFAULT 0,
    unidad TEXT DEFAULT 'Unidad',
    iva REAL DEFAULT 0.0,
    precio_may REAL DEFAULT 0.0,
    vencimiento TEXT DEFAULT 'No aplica',
    categoria_id INTEGER DEFAULT 0
))"_s);
    for (const Row& old : query(con, u"SELECT * FROM productos ORDER BY id"_s)) {
        if (old.size() < 14)
            throw DatabaseError("La tabla productos anterior tiene " + std::to_string(old.size())
                                + " columnas; se esperaban 14");
        const QVariant supplier =
            scalar(con, u"SELECT id FROM proveedores WHERE nombre = ? ORDER BY id LIMIT 1"_s, {old.at(9)});
        run(con,
            u"INSERT INTO productos_nueva (codigo, producto, precio_compra, precio_venta, entradas, salidas, "
            u"stock, fecha_modificacion, proveedor_id, unidad, iva, precio_may, vencimiento) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {old.at(1), old.at(2), old.at(3), old.at(4), old.at(5), old.at(6), old.at(7), old.at(8),
             supplier.isNull() ? QVariant::fromValue<qlonglong>(0) : supplier, old.at(10), old.at(11), old.at(12),
             old.at(13)});
    }
    run(con, u"DROP TABLE productos"_s);
    run(con, u"ALTER TABLE productos_nueva RENAME TO productos"_s);
}

/// Step B: adds the creation date of products when missing.
void creationDate(Conexion& con)
{
    if (columnNames(con, u"productos"_s).contains(u"fecha_creacion"_s))
        return;
    printLine(kChanging);
    run(con, u"ALTER TABLE productos ADD COLUMN fecha_creacion TEXT DEFAULT NULL"_s);
}

/// Step C: the electronic invoices of sales. Adds the tax-authority settings to the settings row (the
/// environment starts as "homologacion", the point of sale unset) and the table of stored invoices
/// with its two unique keys, when missing.
void electronicInvoices(Conexion& con)
{
    const QStringList columns = columnNames(con, u"configuracion"_s);
    if (!columns.contains(u"afip_entorno"_s))
        run(con, u"ALTER TABLE configuracion ADD COLUMN afip_entorno TEXT DEFAULT 'homologacion'"_s);
    if (!columns.contains(u"afip_punto_venta"_s))
        run(con, u"ALTER TABLE configuracion ADD COLUMN afip_punto_venta INTEGER DEFAULT NULL"_s);
    // The table's first layout is the current one; a later change gets a step of its own.
    if (!tableExists(con, u"facturas_electronicas"_s))
        run(con, schema::table(u"facturas_electronicas"_s)->create);
}

/// Step D: the receiver of an electronic invoice. Sales keep their customer (`cliente_id`) and
/// invoices the receiver's VAT condition they were asked with, when missing.
void invoiceReceivers(Conexion& con)
{
    if (tableExists(con, u"ventas"_s) && !columnNames(con, u"ventas"_s).contains(u"cliente_id"_s))
        run(con, u"ALTER TABLE ventas ADD COLUMN cliente_id INTEGER DEFAULT NULL"_s);
    if (!columnNames(con, u"facturas_electronicas"_s).contains(u"condicion_iva_receptor_id"_s))
        run(con, u"ALTER TABLE facturas_electronicas ADD COLUMN condicion_iva_receptor_id INTEGER DEFAULT NULL"_s);
}

/// Step E: what a sale line and an electronic invoice were made with. Sale lines keep their product's
/// VAT rate and unit of the moment of the sale, invoices the lines and per-rate amounts they were
/// asked for, when missing. Earlier sale lines take the best data at hand, their product's current
/// rate and unit (the first product of their code); the line of a product no longer there keeps none.
/// Earlier invoices keep no lines: they are printed from their sale's stored lines.
void saleLineRates(Conexion& con)
{
    if (tableExists(con, u"registros_ventas"_s)) {
        const QStringList lineas = columnNames(con, u"registros_ventas"_s);
        const bool sinIva = !lineas.contains(u"iva"_s);
        if (sinIva)
            run(con, u"ALTER TABLE registros_ventas ADD COLUMN iva REAL DEFAULT NULL"_s);
        if (!lineas.contains(u"unidad"_s))
            run(con, u"ALTER TABLE registros_ventas ADD COLUMN unidad TEXT DEFAULT NULL"_s);
        const QStringList productos = columnNames(con, u"productos"_s);
        const bool llenables = lineas.contains(u"codigo_producto"_s) && productos.contains(u"codigo"_s)
                               && productos.contains(u"iva"_s) && productos.contains(u"unidad"_s);
        if (sinIva && llenables) {
            const int llenadas = run(
                con, u"UPDATE registros_ventas SET "
                     u"iva = (SELECT p.iva FROM productos p WHERE p.codigo = registros_ventas.codigo_producto "
                     u"ORDER BY p.id LIMIT 1), "
                     u"unidad = (SELECT p.unidad FROM productos p WHERE p.codigo = registros_ventas.codigo_producto "
                     u"ORDER BY p.id LIMIT 1)"_s);
            if (llenadas > 0)
                printLine(u"Las líneas de las ventas anteriores toman el IVA y la unidad actuales de sus productos"_s);
        }
    }
    const QStringList facturas = columnNames(con, u"facturas_electronicas"_s);
    if (!facturas.contains(u"lineas"_s))
        run(con, u"ALTER TABLE facturas_electronicas ADD COLUMN lineas TEXT DEFAULT NULL"_s);
    if (!facturas.contains(u"alicuotas"_s))
        run(con, u"ALTER TABLE facturas_electronicas ADD COLUMN alicuotas TEXT DEFAULT NULL"_s);
}

} // namespace

QString preparacion::versionGuardada(Conexion& con)
{
    if (!columnNames(con, u"configuracion"_s).contains(u"version_actual"_s))
        return kSupplierIds;
    const QVariant stored = scalar(con, u"SELECT version_actual FROM configuracion WHERE id = 1"_s);
    return stored.isNull() ? kSupplierIds : stored.toString();
}

void preparacion::migrar(Conexion& con)
{
    // A new, empty file has nothing to migrate: verificar() creates the current schema.
    if (!tableExists(con, u"configuracion"_s))
        return;
    // One transaction: a failed run leaves the database as it was, and the next start tries again.
    SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
    if (!columnNames(con, u"configuracion"_s).contains(u"version_actual"_s))
        run(con, u"ALTER TABLE configuracion ADD COLUMN version_actual TEXT DEFAULT '1.1.0'"_s);
    const QString stored = versionGuardada(con);
    // A database written by a newer program is left as it is: never stamped back.
    if (version::compare(stored, version::actual()) > 0)
        return;
    if (tableExists(con, u"productos"_s)) {
        if (version::compare(stored, kSupplierIds) <= 0)
            supplierAndCategoryIds(con);
        // Step B checks for its column itself, so it runs on every version: a database rebuilt by
        // step A gets the column in the same run, and so does one that an earlier program
        // stamped before adding it.
        creationDate(con);
    }
    // Steps C to E check for what they add, so they run on every version.
    electronicInvoices(con);
    invoiceReceivers(con);
    saleLineRates(con);
    if (version::compare(stored, version::actual()) < 0)
        run(con, u"UPDATE configuracion SET version_actual = ? WHERE id = 1"_s, {version::actual()});
    transaction.commit();
}

void Database::update(QWidget* mainwindow)
{
    const Operacion op = usar();
    Conexion& con = *op;
    try {
        preparacion::migrar(con);
    } catch (const SQLite::Exception& e) {
        prompts::critical(mainwindow, u"Error al realizar las actualizaciones:"_s, fallo(e));
    }
}

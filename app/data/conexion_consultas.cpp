// The read operations of Database: searches, filters, detail rows and lookups.
#include "data/conexion.h"

#include "data/busqueda.h"
#include "data/schema.h"
#include "data/sqlite_util.h"

#include <QDate>

#include <tuple>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

// Column lists for the SELECT texts below, held as QString so they can be joined to the rest of a
// statement.
const QString kProductRow = QString::fromUtf16(schema::row::producto);
const QString kClientRow = QString::fromUtf16(schema::row::cliente);
const QString kSupplierRow = QString::fromUtf16(schema::row::proveedor);
const QString kSaleRow = QString::fromUtf16(schema::row::venta);

/// " LIMIT ? OFFSET ?" with its two values, or nothing when every row is wanted.
QString paging(int offset, int limit, QVariantList& params)
{
    // A limit of zero or less also drops the offset, and params stays as it was.
    if (limit <= 0)
        return {};
    // The limit goes in first because SQLite binds by position: offset 100 with limit 50 appends
    // 50, then 100. These values must follow those of the WHERE clause, so callers fill params
    // with them beforehand.
    params << limit << offset;
    return u" LIMIT ? OFFSET ?"_s;
}

/// The day of @p value (a QDate or a text starting "yyyy-MM-dd").
QDate day(const QVariant& value)
{
    // A QDate is taken as it is, without a round trip through text.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // Cutting to ten characters drops a time part, so "2024-03-05 14:30:00" gives 5 March 2024.
    // Text that doesn't parse gives an invalid QDate, which the caller has to check.
    return QDate::fromString(value.toString().left(10), u"yyyy-MM-dd"_s);
}

} // namespace

// Returns one page of at most 50 matches for entrie. Any table name other than productos or
// clientes searches proveedores.
Rows Database::search_data(const QString& table, const QString& entrie)
{
    // Ties are broken as the index of each order column lists them, so every way of answering gives
    // the same rows in the same order.
    const auto [tabla, fila, orden] =
        table == u"productos"_s  ? std::tuple{u"productos"_s, kProductRow, u"codigo, producto, id"_s}
        : table == u"clientes"_s ? std::tuple{u"clientes"_s, kClientRow, u"nombre, id"_s}
                                 : std::tuple{u"proveedores"_s, kSupplierRow, u"nombre, id"_s};
    // Declared outside the try block, so it is still alive while the handler reports the failure.
    const Operacion op = usar();
    try {
        return busqueda::pagina(*op, tabla, fila, orden, entrie, 50);
    } catch (const SQLite::Exception& e) {
        informarFallo(e, true); // an empty list tells the shopkeeper nothing
        return {};
    }
}

// The meaning of valor depends on filtro: a category id, a state text or a list of two dates. The
// stock and novelty filters ignore it.
Rows Database::filter(Filtro filtro, const QVariant& valor, int offset, int limit)
{
    QVariantList params;
    switch (filtro) {
    case Filtro::SinStock:
        params << 0;
        return search_all(u"SELECT "_s + kProductRow + u" FROM productos WHERE stock = ? ORDER BY id"_s
                              + paging(offset, limit, params),
                          params);
    case Filtro::Categoria:
        params << valor;
        return search_all(u"SELECT "_s + kProductRow + u" FROM productos WHERE categoria_id = ? ORDER BY id"_s
                              + paging(offset, limit, params),
                          params);
    case Filtro::Escasos:
        // With whole units this selects stock 1 to 4, scarcest first; zero belongs to SinStock.
        // The id settles equal stock, so that consecutive pages neither repeat nor skip a row.
        return search_all(u"SELECT "_s + kProductRow
                              + u" FROM productos WHERE stock < 5 AND stock > 0 ORDER BY stock, id"_s
                              + paging(offset, limit, params),
                          params);
    case Filtro::Nuevos:
        // Creation times are stored in local time, so "now" is taken in local time too.
        return search_all(u"SELECT "_s + kProductRow
                              + u" FROM productos WHERE fecha_creacion > datetime('now', 'localtime', '-7 days') "
                                u"ORDER BY fecha_creacion, id"_s
                              + paging(offset, limit, params),
                          params);
    case Filtro::ProveedoresPorEstado:
        // Any other state returns no rows without running a query.
        if (valor.toString() != u"activo"_s && valor.toString() != u"inactivo"_s)
            return {};
        params << valor.toString();
        return search_all(u"SELECT "_s + kSupplierRow + u" FROM proveedores WHERE estado = ? ORDER BY id"_s
                              + paging(offset, limit, params),
                          params);
    case Filtro::VentasPorFecha: {
        // value() yields a null QVariant past the end of the list, so a missing date becomes an
        // invalid QDate and ends in the empty result below.
        const QVariantList range = valor.toList();
        const QDate from = day(range.value(0));
        const QDate to = day(range.value(1));
        if (!from.isValid() || !to.isValid())
            return {};
        // A sale belongs to its day from 00:00:00 to 23:59:59, both included.
        params << from.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s << to.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s;
        printLine(u"filter: SELECT ... FROM ventas WHERE fecha BETWEEN ? AND ?"_s);
        // Returns the whole range in one go: offset and limit play no part here. A range whose
        // start is after its end matches nothing.
        return search_all(u"SELECT "_s + kSaleRow + u" FROM ventas WHERE fecha BETWEEN ? AND ? ORDER BY id"_s, params);
    }
    }
    return {};
}

namespace {

/// The detail-row query of @p table's records whose @p key column equals the bound value.
QString detailQuery(const QString& table, const QString& key)
{
    if (table == u"productos"_s)
        return u"SELECT producto, unidad, iva, precio_compra, precio_venta, precio_may, entradas, proveedor_id, "
               u"vencimiento, categoria_id, salidas FROM productos WHERE "_s
               + key + u" = ? ORDER BY id"_s;
    if (table == u"clientes"_s)
        return u"SELECT direccion, iva, localidad, telefono, email, provincia, dni FROM clientes WHERE "_s + key
               + u" = ? ORDER BY id"_s;
    return u"SELECT direccion, telefono, email, estado, razon_social, cuit, localidad, iva FROM proveedores WHERE "_s
           + key + u" = ? ORDER BY id"_s;
}

} // namespace

// Only the argument belonging to the table is used: code for productos, client for clientes,
// supplier otherwise. Several records may share that value; they come back in id order.
Rows Database::get_data(const QString& table, const QVariant& code, const QVariant& supplier, const QVariant& client)
{
    if (table == u"productos"_s)
        return search_all(detailQuery(table, u"codigo"_s), {code});
    if (table == u"clientes"_s)
        return search_all(detailQuery(table, u"nombre"_s), {client});
    return search_all(detailQuery(table, u"nombre"_s), {supplier});
}

Rows Database::get_data_by_id(const QString& table, const QVariant& id)
{
    return search_all(detailQuery(table, u"id"_s), {id});
}

// Works in two modes with different row layouts: a non-empty producto asks for an exact match,
// otherwise entrie is searched as contained text.
Rows Database::get_product(const QString& column, const std::optional<QString>& entrie, const QString& producto)
{
    // The name is resolved against the schema, and only the resolved one reaches the SQL text.
    const std::optional<QString> col = schema::column(*schema::table(u"productos"_s), column);
    if (!col) {
        printLine(u"Error al ejecutar la consulta: la tabla productos no tiene la columna "_s + column);
        return {};
    }
    if (!producto.isEmpty())
        return search_all(u"SELECT codigo, stock, precio_venta, precio_may FROM productos WHERE "_s + *col
                              + u" = ? ORDER BY id"_s,
                          {producto});
    // No entrie means no search, whereas an empty string still runs the query below.
    if (!entrie)
        return {};
    return search_all(u"SELECT "_s + *col + u", stock, id FROM productos WHERE "_s + containsText({*col, u"codigo"_s})
                          + u" ORDER BY id"_s,
                      {likePattern(*entrie)});
}

Rows Database::get_product_by_id(const QVariant& id)
{
    return search_all(u"SELECT codigo, stock, precio_venta, precio_may, producto FROM productos WHERE id = ?"_s, {id});
}

// Without an id, rows hold nombre and id for every category; with one, just nombre.
Rows Database::get_categorias(const QVariant& id)
{
    // In Qt 6 a QVariant holding an empty string is not null, hence the second test. A numeric 0
    // counts as an id.
    if (id.isNull() || (id.typeId() == QMetaType::QString && id.toString().isEmpty()))
        return search_all(u"SELECT nombre, id FROM categorias ORDER BY id"_s);
    return search_all(u"SELECT nombre FROM categorias WHERE id = ?"_s, {id});
}

// Returns 0 when no supplier has that name, and the lowest id when several do.
qint64 Database::supplier_id(const QVariant& supplier)
{
    const Rows rows = search_all(u"SELECT id FROM proveedores WHERE nombre = ? ORDER BY id LIMIT 1"_s, {supplier});
    return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}

Rows Database::nombres_por_id(const QString& tabla, const QVariantList& ids)
{
    // The table name is joined into the SQL, so only these two are accepted. An empty id list
    // needs no query.
    if (ids.isEmpty() || (tabla != u"categorias"_s && tabla != u"proveedores"_s))
        return {};
    // One placeholder per id: three ids give "?, ?, ?".
    const QStringList marcas(ids.size(), u"?"_s);
    // Rows come in no promised order, unknown ids are absent and repeated ids yield one row, so
    // match results by the id in column 0, not by position.
    return search_all(u"SELECT id, nombre FROM "_s + tabla + u" WHERE id IN ("_s + marcas.join(u", "_s) + u")"_s, ids);
}

// An unknown id gives an invalid QVariant, which differs from a supplier with an empty name.
QVariant Database::supplier_name(const QVariant& id)
{
    const Rows rows = search_all(u"SELECT nombre FROM proveedores WHERE id = ?"_s, {id});
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

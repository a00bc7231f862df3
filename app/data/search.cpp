/*
 * Answers the program's read queries: each method that takes a database builds a SELECT, runs it
 * through search_all and returns the rows, or reduces them to their first value. Values are bound
 * as parameters; table and column names cannot be, so they are joined into the text only when they
 * are constants here or have passed a check against fixed names. Small helpers share the paging,
 * the totals and the comparison of two weeks. One method stands apart and probes the network
 * instead.
 */
#include "data/search.h"

#include "data/busqueda.h"
#include "data/listas.h"
#include "data/schema.h"
#include "data/sqlite_util.h"
#include "data/vendidos.h"

#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace {

const QString kProductRow = QString::fromUtf16(schema::row::producto);
const QString kClientRow = QString::fromUtf16(schema::row::cliente);
// An expired product: only a stored date can be past ("No aplica", an empty text or any other text
// never is).
const QString kVencido = listas::condicionVencido();
const QString kSaleLineRow = u"codigo_producto, producto, precio_venta, cantidad"_s;

// Week windows, in local time like the stored timestamps: this week is today and the six days
// before it; last week the seven days before that.
const QString kThisWeek = u"date('now', 'localtime', '-6 days')"_s;
// If today is the 20th, this week starts on the 14th and last week covers the 7th to the 13th. The
// comparison is between texts: a timestamp at midnight on the 14th is longer than the bare date
// and so sorts after it, inside this week.
const QString kLastWeek = u"date('now', 'localtime', '-13 days')"_s;

/// The tables whose rows the record pages count.
bool isPageTable(const QString& name)
{
    return name == u"productos"_s || name == u"ventas"_s || name == u"proveedores"_s || name == u"clientes"_s;
}

/// The multiplier columns of the inventory totals.
bool isQuantityColumn(const QString& name)
{
    return name == u"entradas"_s || name == u"stock"_s;
}

// Ordering by id keeps consecutive pages from overlapping: limit 50 with offset 100 gives the
// 101st to 150th rows. If an earlier row is deleted between two calls, later rows move up by one
// and the next page skips one. SQLite takes a negative limit as no limit.
Rows page(Database& db, const QString& columns, const QString& table, int limit, int offset)
{
    return db.search_all(u"SELECT "_s + columns + u" FROM "_s + table + u" ORDER BY id LIMIT ? OFFSET ?"_s,
                         {limit, offset});
}

/// The first value of the first row of @p rows, or null.
QVariant first(const Rows& rows)
{
    // A null QVariant converts to 0, so callers that want a number need no separate case for an
    // empty result or an SQL NULL.
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

double total(Database& db, const QString& price, const QString& type)
{
    // `type` comes from the caller and becomes part of the statement, so any other name stops here
    // with a message and a total of 0.
    if (!isQuantityColumn(type)) {
        sqlite_util::printLine(u"Error al ejecutar la consulta: la columna no es entradas ni stock"_s);
        return 0.0;
    }
    // Price 10 with stock 3 and price 4 with stock 2.5 give 40. A product with NULL in either
    // column is left out of the sum, and SUM over no rows is NULL, read here as 0.0.
    return first(db.search_all(u"SELECT SUM("_s + price + u" * "_s + type + u") FROM productos"_s)).toDouble();
}

/// (this week's, last week's) value of @p aggregate over @p table, windowed on @p column.
QPair<Rows, Rows> weeks(Database& db, const QString& aggregate, const QString& table, const QString& column)
{
    const QString select = u"SELECT "_s + aggregate + u" FROM "_s + table + u" WHERE "_s + column;
    Rows current = db.search_all(select + u" >= "_s + kThisWeek);
    // The upper bound is exclusive and equals the lower bound of this week, so no row falls in
    // both windows; a NULL date falls in neither.
    Rows previous = db.search_all(select + u" >= "_s + kLastWeek + u" AND "_s + column + u" < "_s + kThisWeek);
    return {current, previous};
}

// The pair is (this week, last week).
QPair<qint64, qint64> counts(Database& db, const QString& table, const QString& column)
{
    const auto [current, previous] = weeks(db, u"COUNT(id)"_s, table, column);
    return {first(current).toLongLong(), first(previous).toLongLong()};
}

} // namespace

Rows Search::get_all_products(Database& db, int limit, int offset)
{
    return page(db, kProductRow, u"productos"_s, limit, offset);
}

Rows Search::get_all_sells(Database& db, int limit, int offset)
{
    return page(db, QString::fromUtf16(schema::row::venta), u"ventas"_s, limit, offset);
}

Rows Search::get_all_suppliers(Database& db, int limit, int offset)
{
    return page(db, QString::fromUtf16(schema::row::proveedor), u"proveedores"_s, limit, offset);
}

Rows Search::get_all_clients(Database& db, int limit, int offset)
{
    return page(db, kClientRow, u"clientes"_s, limit, offset);
}

qint64 Search::get_total_cards(Database& db, const QString& type)
{
    // An unlisted name never reaches the statement; its result, 0, looks the same as that of an
    // empty table.
    if (!isPageTable(type))
        return 0;
    return first(db.search_all(u"SELECT COUNT(*) FROM "_s + type)).toLongLong();
}

Rows Search::get_products_for_sell(Database& db, const QString& entrie, qint64 despues, int limite)
{
    const auto [sql, valores] = busqueda::ventas(entrie, despues, limite);
    return db.search_all(sql, valores);
}

Rows Search::get_products_for_sell_by_code(Database& db, const QString& codigo)
{
    // The code is tried as typed and in capitals: "ab1" finds "ab1" and "AB1" but not "Ab1", and
    // "AB1" does not find "ab1". A row matching both values comes back once.
    return db.search_all(u"SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos "_s
                         u"WHERE codigo IN (?, ?) ORDER BY id"_s,
                         {codigo, codigo.toUpper()});
}

Rows Search::get_clients(Database& db, const QString& tab, const std::optional<QString>& nombre, const QString& tag)
{
    if (tab != u"clientes"_s)
        return {};
    // An absent name lists every client, whereas an empty one is searched for as a name.
    if (!nombre)
        return db.search_all(u"SELECT nombre, id FROM clientes ORDER BY id"_s);
    // The columns depend on `tag`: the id alone here, the personal details below. The name must
    // match exactly, including case and accents, and clients sharing it each give a row.
    if (tag == u"cuentaCorriente"_s)
        return db.search_all(u"SELECT id FROM clientes WHERE nombre = ? ORDER BY id"_s, {*nombre});
    return db.search_all(u"SELECT dni, direccion, localidad, provincia, iva FROM clientes WHERE nombre = ? "
                         u"ORDER BY id"_s,
                         {*nombre});
}

Rows Search::get_proveedores(Database& db, const QString& tab, const std::optional<QString>& nombre)
{
    if (tab != u"proveedores"_s)
        return {};
    // As with clients, only an absent name asks for the whole list.
    if (!nombre)
        return db.search_all(u"SELECT nombre, id FROM proveedores ORDER BY id"_s);
    return db.search_all(u"SELECT telefono FROM proveedores WHERE nombre = ? ORDER BY id"_s, {*nombre});
}

Rows Search::get_sells_details(Database& db, const QVariant& n_venta)
{
    // `n_venta` is the sale's number, not its row id.
    return db.search_all(u"SELECT "_s + kSaleLineRow + u" FROM registros_ventas WHERE venta_num = ? ORDER BY id"_s,
                         {n_venta});
}

Rows Search::get_productos_de_venta(Database& db, const QVariant& venta_num)
{
    return get_sells_details(db, venta_num);
}

Rows Search::get_cuentaCorriente_cliente(Database& db, const QVariant& id)
{
    // Movements come in order of id, not of date: one entered later with an earlier `fecha` still
    // comes last.
    return db.search_all(u"SELECT fecha, haber, pago, saldo, metodo_pago, observaciones, id, venta_num "
                         u"FROM cuenta_corriente WHERE cliente_id = ? ORDER BY id"_s,
                         {id});
}

Rows Search::venta_num_cuentaCorriente(Database& db, const QString& fecha)
{
    // `fecha` must equal the stored text in full; a bare day does not match a value that also
    // holds a time. Movements of different clients with the same `fecha` are all returned.
    return db.search_all(u"SELECT venta_num FROM cuenta_corriente WHERE fecha = ? ORDER BY id"_s, {fecha});
}

Rows Search::get_cliente_localidad(Database& db)
{
    // One row per client, so repeated and NULL localities are included.
    return db.search_all(u"SELECT localidad FROM clientes ORDER BY id"_s);
}

Rows Search::get_localidad_filter(Database& db, const QString& localidad, int limit, int offset)
{
    return db.search_all(u"SELECT "_s + kClientRow
                             + u" FROM clientes WHERE localidad = ? ORDER BY id LIMIT ? OFFSET ?"_s,
                         {localidad, limit, offset});
}

Rows Search::vencimiento_filter(Database& db, int offset, int limit)
{
    const QString statement = u"SELECT "_s + kProductRow + u" FROM productos WHERE "_s + kVencido + u" ORDER BY id"_s;
    // With a limit of 0 or less all expired products are returned and `offset` is ignored. This
    // method takes the offset before the limit, the reverse of the other paged ones.
    if (limit <= 0)
        return db.search_all(statement);
    return db.search_all(statement + u" LIMIT ? OFFSET ?"_s, {limit, offset});
}

Search::ConteosDeInicio Search::get_startup_counts(Database& db)
{
    const auto contar = [&db](const QString& sql, const QVariantList& valores = {}) {
        return first(db.search_all(sql, valores)).toLongLong();
    };
    ConteosDeInicio c;
    // This count and the next do not overlap: stock 0 belongs here, 0.5 and 4 to the scarce ones,
    // 5 to neither. Negative or NULL stock is counted in neither.
    c.sin_stock = contar(u"SELECT COUNT(*) FROM productos WHERE stock = 0"_s);
    c.escasos = contar(u"SELECT COUNT(*) FROM productos WHERE stock < 5 AND stock > 0"_s);
    c.vencidos = contar(u"SELECT COUNT(*) FROM productos WHERE "_s + kVencido);
    c.deudores = contar(vendidos::cuantos_deudores());
    // Only the environment in use: a pending invoice is settled in its own.
    c.facturas_pendientes =
        contar(u"SELECT COUNT(*) FROM facturas_electronicas WHERE estado = 'pendiente' AND entorno = ?"_s,
               {db.get_config_afip().value_or(AjustesAfip{}).entorno});
    return c;
}

Rows Search::refresh(Database& db)
{
    return db.search_all(
        u"SELECT codigo, producto, precio_compra, precio_venta, entradas, salidas, stock FROM productos ORDER BY id"_s);
}

Rows Search::get_most_sold_products(Database& db)
{
    // The quantities sold per product name are kept by the database as lines and products change.
    return db.search_all(vendidos::mas_vendidos());
}

Rows Search::get_stock_products(Database& db)
{
    // There is no ORDER BY, so when more than five products are out of stock, SQLite decides which
    // five appear.
    return db.search_all(u"SELECT producto, stock FROM productos WHERE stock = 0 LIMIT 5"_s);
}

// The limit is not passed on as a number: exactly 5 selects one form of the query, and 10, like no
// limit at all, selects the other.
Rows Search::get_most_debt_clients(Database& db, std::optional<int> limit)
{
    // The balances are kept by the database as movements change.
    return db.search_all(vendidos::deudores(limit && *limit == 5));
}

double Search::get_total_purchase_price(Database& db, const QString& type)
{
    return total(db, u"precio_compra"_s, type);
}

double Search::get_total_sale_price(Database& db, const QString& type)
{
    return total(db, u"precio_venta"_s, type);
}

double Search::get_sells_total(Database& db, const QString& desde, const QString& hasta)
{
    // One missing date is enough to get the total of all sales; a single bound does not give an
    // open-ended range.
    if (desde.isEmpty() || hasta.isEmpty())
        return first(db.search_all(vendidos::total_de_ventas())).toDouble(); // kept as sales change
    // The added times make both days count in full, so the same day in `desde` and `hasta` gives
    // that day's total. Reversed dates match nothing and give 0.
    return first(db.search_all(u"SELECT SUM(total) FROM ventas WHERE fecha BETWEEN ? AND ?"_s,
                               {desde + u" 00:00:00"_s, hasta + u" 23:59:59"_s}))
        .toDouble();
}

QPair<QVariant, QVariant> Search::get_profit_week(Database& db)
{
    const auto [current, previous] = weeks(db, u"SUM(total) AS total_ventas"_s, u"ventas"_s, u"fecha"_s);
    // A SUM without GROUP BY gives a row even when no sale matches, so this covers only queries
    // that returned nothing at all. A week without sales gives a null value, not 0.
    if (current.isEmpty() && previous.isEmpty())
        return {0, 0};
    // The order is last week first, the opposite of the client and sale counts.
    return {first(previous), first(current)};
}

QPair<qint64, qint64> Search::get_clients_week(Database& db)
{
    return counts(db, u"clientes"_s, u"fecha_creacion"_s);
}

QPair<qint64, qint64> Search::get_sells_week(Database& db)
{
    return counts(db, u"ventas"_s, u"fecha"_s);
}

QString Search::get_currency(Database& db)
{
    const Rows rows = db.search_all(u"SELECT moneda FROM configuracion ORDER BY id LIMIT 1"_s);
    // "$" stands in only when there is no settings row; a stored NULL gives an empty text.
    return rows.isEmpty() ? u"$"_s : rows.first().value(0).toString();
}

QVariant Search::get_business_name(Database& db)
{
    return first(db.search_all(u"SELECT nombre_negocio FROM configuracion ORDER BY id LIMIT 1"_s));
}

bool Search::check_internet_connection()
{
    // The default host applies only when the variable is unset, and being numeric it needs no name
    // lookup.
    const QString host = qEnvironmentVariable("BRANTEL_CONEXION_HOST", u"8.8.8.8"_s);
    bool ok = false;
    const quint16 port = static_cast<quint16>(qEnvironmentVariable("BRANTEL_CONEXION_PUERTO").toUShort(&ok));
    QTcpSocket socket;
    // An unset, non-numeric or above 65535 port leaves `ok` false and falls back to 53, the DNS
    // port.
    socket.connectToHost(host, ok ? port : quint16{53});
    // This blocks the calling thread for up to a second. Success means only that a TCP connection
    // opened; no data is exchanged.
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

// Database::new_sell and Database::update_stock: a charged sale and the stock movements.
#include "data/conexion.h"

#include "data/sqlite_util.h"

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

const QString kInsertHeader = u"INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, "
                              u"met_pago, cliente_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;
// A line keeps its product's VAT rate and unit of the moment of the sale: an invoice of the sale
// goes out with them whatever happens to the product later.
const QString kInsertLine =
    u"INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, precio_venta, cantidad, iva, "
    u"unidad) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
    u"(SELECT iva FROM productos WHERE codigo = ?3 ORDER BY id LIMIT 1), "
    u"(SELECT unidad FROM productos WHERE codigo = ?3 ORDER BY id LIMIT 1))"_s;
const QString kInsertMovement = u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, metodo_pago, "
                                u"observaciones, venta_num) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s;
const QString kSell = u"UPDATE productos SET stock = COALESCE(stock, 0) - ?, salidas = COALESCE(salidas, 0) + ? "
                      u"WHERE codigo = ?"_s;

double number(const QVariant& value, const char* what)
{
    const std::optional<double> n = toNumber(value);
    if (!n)
        throw Refused(std::string("el valor de ") + what + " no es un número");
    return *n;
}

/// The number after every sale's and every electronic invoice's: an invoice kept by a restore
/// whose sale is gone still names its number, and a new sale under it would read as invoiced. Each
/// maximum is one step down an index.
const QString kNextSaleNumber =
    u"SELECT MAX(COALESCE((SELECT n_venta FROM ventas ORDER BY n_venta DESC LIMIT 1), 0), "
    u"COALESCE((SELECT MAX(venta_num) FROM facturas_electronicas WHERE entorno = 'homologacion'), 0), "
    u"COALESCE((SELECT MAX(venta_num) FROM facturas_electronicas WHERE entorno = 'produccion'), 0)) + 1"_s;

qint64 nextSaleNumber(Conexion& con)
{
    return scalar(con, kNextSaleNumber).toLongLong();
}

void storeHeader(Conexion& con, const QVariantMap& venta, qint64 n, const QString& fecha)
{
    run(con, kInsertHeader,
        {fecha, n, venta.value(u"tipo"_s).toString(), number(venta.value(u"subtotal"_s), "subtotal"),
         number(venta.value(u"descuento"_s), "descuento"), number(venta.value(u"recargo"_s), "recargo"),
         number(venta.value(u"total"_s), "total"), venta.value(u"metodo_pago"_s).toString(),
         venta.value(u"cliente_id"_s)});
}

void storeLine(Conexion& con, const QStringList& fila, qint64 n, const QString& fecha)
{
    if (fila.size() < 4)
        throw Refused("una línea de la venta no tiene código, descripción, precio y cantidad");
    const double precio = number(fila.at(2), "precio");
    const double cantidad = number(fila.at(3), "cantidad");
    run(con, kInsertLine, {fecha, n, fila.at(0), fila.at(1), precio, cantidad});
    run(con, kSell, {cantidad, cantidad, fila.at(0)});
}

void storeMovement(Conexion& con, const MovimientoCuentaCorriente& m, qint64 n, const QString& fecha)
{
    run(con, kInsertMovement,
        {m.cliente_id, fecha, m.haber, m.pago, m.haber - m.pago, m.metodo_pago, m.observaciones, n});
}

/// Gives back the stock of every line of sale @p sale, inside the caller's transaction.
void giveBackLines(Conexion& con, const QVariant& sale)
{
    const Rows lines =
        query(con, u"SELECT cantidad, codigo_producto FROM registros_ventas WHERE venta_num = ? ORDER BY id"_s, {sale});
    for (const Row& line : lines) {
        const double cantidad = toNumber(line.value(0)).value_or(0.0);
        run(con,
            u"UPDATE productos SET stock = COALESCE(stock, 0) + ?, salidas = COALESCE(salidas, 0) - ? "
            u"WHERE codigo = ?"_s,
            {cantidad, cantidad, line.value(1)});
    }
}

/// Gives back the stock of every line of sale @p sale, in one transaction.
void giveBack(Conexion& con, const QVariant& sale)
{
    SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
    giveBackLines(con, sale);
    transaction.commit();
}

} // namespace

VentaRegistrada Database::new_sell(const QVariantMap& nuevaVenta, const QList<QStringList>& filas,
                                   const std::optional<MovimientoCuentaCorriente>& movimiento)
{
    printLine(u"new_sell: "_s + kInsertHeader);
    const Operacion op = usar();
    Conexion& con = *op;
    VentaRegistrada result;
    const std::optional<QString> failure = escribir([&] {
        // IMMEDIATE takes the write lock before the number is read, so two windows can never give
        // the same number to two sales.
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        const qint64 n = nextSaleNumber(con);
        const QString fecha = nowText();
        if (movimiento)
            storeMovement(con, *movimiento, n, fecha);
        storeHeader(con, nuevaVenta, n, fecha);
        for (const QStringList& fila : filas)
            storeLine(con, fila, n, fecha);
        transaction.commit();
        result.error = false;
        result.n_venta = n;
        result.fecha = fecha;
    });
    if (failure)
        result.mensaje = u"No se pudo registrar la venta: "_s + *failure;
    return result;
}

void Database::update_stock(const QVariant& codigo, const QVariant& cant, const QString& flag, const QVariant& entradas,
                            const QVariant& salidas)
{
    const Operacion op = usar();
    Conexion& con = *op;
    escribir([&] {
        if (flag == u"cobro"_s) {
            const double quantity = number(cant, "cantidad");
            run(con, kSell, {quantity, quantity, codigo});
        } else if (flag == u"updateIn"_s) {
            run(con, u"UPDATE productos SET stock = ?, entradas = COALESCE(entradas, 0) + ? WHERE codigo = ?"_s,
                {cant, number(entradas, "entradas"), codigo});
        } else if (flag == u"updateOut"_s) {
            run(con, u"UPDATE productos SET stock = ?, salidas = COALESCE(salidas, 0) + ? WHERE codigo = ?"_s,
                {cant, number(salidas, "salidas"), codigo});
        } else {
            giveBack(con, codigo);
        }
    });
}

bool Database::delete_sale(const QVariant& id)
{
    printLine(u"delete_sale: DELETE FROM ventas WHERE id = ?"_s);
    const Operacion op = usar();
    Conexion& con = *op;
    const std::optional<QString> failure = escribir([&] {
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        const Rows header = query(con, u"SELECT n_venta, met_pago FROM ventas WHERE id = ?"_s, {id});
        if (header.isEmpty())
            return; // no such sale: nothing to do
        const QVariant n_venta = header.first().value(0);
        giveBackLines(con, n_venta);
        run(con, u"DELETE FROM registros_ventas WHERE venta_num = ?"_s, {n_venta});
        if (header.first().value(1).toString() == u"Cta. Corriente"_s)
            run(con, u"DELETE FROM cuenta_corriente WHERE venta_num = ?"_s, {n_venta});
        if (run(con, u"DELETE FROM ventas WHERE id = ?"_s, {id}) != 1)
            throw Refused("la venta no se pudo eliminar");
        transaction.commit();
    });
    return failure.has_value();
}

qint64 Database::proxima_venta()
{
    const Rows rows = search_all(kNextSaleNumber);
    return rows.isEmpty() ? 1 : rows.first().value(0).toLongLong();
}

Database::MovimientoStock Database::mover_stock(const QVariant& id, double cantidad, const QString& flag)
{
    const bool entrada = flag == u"updateIn"_s;
    // A stock out may leave the stock at 0, not below: the small margin absorbs the rounding of
    // decimal quantities (0.3 - 0.1 - 0.2 is not exactly 0 in binary).
    const QString statement =
        entrada ? u"UPDATE productos SET stock = COALESCE(stock, 0) + ?1, entradas = COALESCE(entradas, 0) + ?1 "
                  u"WHERE id = ?2"_s
                : u"UPDATE productos SET stock = COALESCE(stock, 0) - ?1, salidas = COALESCE(salidas, 0) + ?1 "
                  u"WHERE id = ?2 AND COALESCE(stock, 0) - ?1 >= -1e-9"_s;
    printLine(u"mover_stock: "_s + statement);
    const Operacion op = usar();
    Conexion& con = *op;
    try {
        if (run(con, statement, {cantidad, id}) == 1)
            return MovimientoStock::Hecho;
        return scalar(con, u"SELECT id FROM productos WHERE id = ?"_s, {id}).isNull()
                   ? MovimientoStock::ProductoInexistente
                   : MovimientoStock::StockInsuficiente;
    } catch (const SQLite::Exception& e) {
        informarFallo(e);
        return MovimientoStock::Fallo;
    }
}

#pragma once

// Internal to app/data: figures kept in step with the records by the database itself, so reading
// them costs the same on a busy shop as on an empty one: the quantity sold per product name (the
// dashboard's best sellers read five rows instead of adding up every sale line), the total of
// every sale (the sales page's total label) and what each customer owes (the debtors read their
// balances instead of adding up every current-account movement).

#include <QString>

namespace sqlite_util {
class Conexion;
}

namespace vendidos {

/// Makes the kept figures when missing. The table `vendidos_por_producto` (one row per product name:
/// the quantity its lines add up to, how many lines join it and how many of them carry a
/// quantity), its index and the triggers that keep it in step inside every statement that adds,
/// changes or deletes a sale line or a product, whichever code runs it (a sale, a deleted sale, an
/// import, an edit). When any of them was missing (or a trigger was of an earlier version, with
/// other statements) the totals are rebuilt from the sale lines, so a database of an earlier
/// version, a restored backup or a table rebuilt by a migration starts right. The same for
/// `total_de_ventas` (the total of every sale) and its triggers on `ventas`, and for
/// `saldos_clientes` (each customer's balance in cents and the date of the oldest charge still
/// owed) and its triggers on `cuenta_corriente`, which change one customer's row by what each
/// movement adds or takes away (a table of an earlier version, which lacks what that needs, is made
/// anew).
/// Runs inside the caller's transaction.
/// @throw SQLite::Exception on a database error.
void preparar(sqlite_util::Conexion& con);

/// The triggers on `productos` that keep the quantities sold per name, for a bulk write that
/// suspends them and then calls ponerAlDia().
QStringList disparadores_de_productos();

/// Brings the quantities sold up to date after a bulk write to `productos` that suspended their
/// triggers: the names of the products of the table @p antes (id, codigo, producto before the write;
/// those with an id above @p ultimoId are ignored) and of the products written (those of @p antes
/// still stored, and every one whose id is above @p ultimoId) get their totals made again from the
/// sale lines. Runs inside the caller's transaction.
/// @throw SQLite::Exception on a database error.
void ponerAlDia(sqlite_util::Conexion& con, const QString& antes, qint64 ultimoId);

/// The total of every sale (`ventas`), kept as sales are stored, deleted or changed: one row of one
/// value, the same as SUM(total) over `ventas` (0 for none).
QString total_de_ventas();

/// The customers who owe something (balance above 0), largest balance first, then by id; each
/// balance to the cent. With @p principales: at most 5 rows of 0 nombre, 1 saldo_total. Otherwise
/// every debtor as 0-7 the client list row's fields, 8 fecha (the oldest charge still owed),
/// 9 saldo_total, 10 the customer's id. Movements of customers no longer stored count for nobody.
QString deudores(bool principales);

/// How many customers owe something, as deudores() lists them.
QString cuantos_deudores();

/// The best sellers from the kept totals: the same rows, in the same order, as joining the sale
/// lines to the products by code and adding the quantities up per product name: name and total,
/// highest first, at most 5.
QString mas_vendidos();

} // namespace vendidos

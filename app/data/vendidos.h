#pragma once

// Internal to app/data: the quantity sold per product name, kept in step with the sale lines and
// the products by the database itself, so the dashboard's best sellers read five rows instead of
// adding up every sale line of the shop.

#include <SQLiteCpp/Database.h>

#include <QString>

namespace vendidos {

/// Makes the kept totals when missing: the table `vendidos_por_producto` (one row per product name:
/// the quantity its lines add up to, how many lines join it and how many of them carry a
/// quantity), its index and the triggers that keep it in step inside every statement that adds,
/// changes or deletes a sale line or a product, whichever code runs it (a sale, a deleted sale, an
/// import, an edit). When any of them was missing the totals are rebuilt from the sale lines, so a
/// database of an earlier version, a restored backup or a table rebuilt by a migration starts
/// right. Runs inside the caller's transaction.
/// @throw SQLite::Exception on a database error.
void preparar(SQLite::Database& con);

/// The best sellers from the kept totals: the same rows, in the same order, as joining the sale
/// lines to the products by code and adding the quantities up per product name: name and total,
/// highest first, at most 5.
QString mas_vendidos();

} // namespace vendidos

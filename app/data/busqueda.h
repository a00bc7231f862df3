#pragma once

// Internal to app/data: the text indexes of the searches.

#include "data/rows.h"

#include <QString>
#include <QVariantList>

#include <utility>

namespace sqlite_util {
class Conexion;
}

/// The text indexes of the searches, so that a search reads a few index pages instead of every
/// record: products by code and name, customers by name, suppliers by name and legal name.
///
/// Each is an FTS5 table (trigram tokenizer, letter case folded) over its table's searched columns,
/// with the table as its content; plain-SQL triggers keep it in step with every insert, update and
/// delete, whatever connection writes. A search folds its text as plegado::plegar does, asks the
/// index for the records holding some of its three-letter pieces in any accented form, and checks
/// those few with the full folding; the records holding a character the index cannot fold that way
/// are listed by a partial index and checked the same way. So a search through an index finds
/// exactly what `plegar(column) LIKE` finds, in the same order.
namespace busqueda {

/// @brief Creates the indexes, their triggers and the partial indexes when any of them is missing,
/// and then fills each new index from its table. Runs inside the caller's transaction. A table of
/// an older layout (without its searched columns) is left to the migration.
/// @throw SQLite::Exception on a database error.
void asegurar(sqlite_util::Conexion& con);

/// The triggers that keep the products' index in step, for a bulk write that suspends them and then
/// calls ponerAlDia().
QStringList disparadores_de_productos();

/// Brings the products' index up to date after a bulk write that suspended its triggers: the
/// products of the table @p antes (id, codigo, producto, as the index holds them; those with an id
/// above @p ultimoId are ignored) leave the index, and those of them still stored enter it again as
/// they are now, with every product whose id is above @p ultimoId (the ones the write added). Each
/// is one statement, whatever the number of products.
/// @throw SQLite::Exception on a database error.
void ponerAlDia(sqlite_util::Conexion& con, const QString& antes, qint64 ultimoId);

/// The statement, with its values, of the sale search rows (0 id, 1 codigo, 2 producto,
/// 3 precio_venta, 4 stock, 5 precio_may) of the products whose code or name contains @p texto
/// (folded; "%" and "_" match themselves; the empty text matches every product), in id order,
/// after the id @p despues, at most @p limite rows (-1: all of them). A text the index can answer
/// (three characters or more once folded) reads the index in id order and stops at
/// @p limite; any other reads the products in id order and stops there too.
std::pair<QString, QVariantList> ventas(const QString& texto, qint64 despues = 0, int limite = -1);

/// The first @p limite rows (@p seleccion, a select list of @p tabla) of the records of @p tabla
/// ("productos", "clientes" or "proveedores") whose searched columns contain @p texto, ordered by
/// @p orden. Answered from the index when it narrows the records down; when the text is too short or
/// is in very many records, the records are read in the order asked for (an index of @p orden's
/// first column keeps that short) until @p limite are found.
/// @throw SQLite::Exception on a database error.
Rows pagina(sqlite_util::Conexion& con, const QString& tabla, const QString& seleccion, const QString& orden,
            const QString& texto, int limite);

} // namespace busqueda

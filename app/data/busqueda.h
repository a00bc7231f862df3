#pragma once

// Internal to app/data: the text index of the product search.

#include <QString>
#include <QVariantList>

#include <optional>

namespace sqlite_util {
class Conexion;
}

/// The product search's text index, so that a search reads a few index pages instead of every
/// product. An FTS5 table (trigram tokenizer, letter case folded) indexes the code and the name of
/// every product, with `productos` as its content; plain-SQL triggers keep it in step with every
/// insert, update and delete of `productos`, whatever connection writes. A search folds its text as
/// plegado::plegar does, asks the index for the products holding some of its three-letter pieces in
/// any accented form, and checks those few with the full folding; the products whose code or name
/// holds a character the index cannot fold that way are listed by a partial index and checked the
/// same way. So a search through the index finds exactly what `plegar(column) LIKE` finds.
namespace busqueda {

/// @brief Creates the index, its triggers and the partial index when any of them is missing, and
/// then fills the index from the products. Runs inside the caller's transaction. A products table of an older layout
/// (without a code or a name column) is left to the migration.
/// @throw SQLite::Exception on a database error.
void asegurar(sqlite_util::Conexion& con);

/// The statement that lists the sale search rows (0 id, 1 codigo, 2 producto, 3 precio_venta,
/// 4 stock, 5 precio_may) of the products whose code or name contains @p texto, storage order,
/// with its values; nothing when the index cannot answer: a text of fewer than three characters
/// once folded, or one with the LIKE wildcards "%" or "_".
std::optional<std::pair<QString, QVariantList>> ventas(const QString& texto);

} // namespace busqueda

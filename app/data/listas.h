#pragma once

// The record lists of the main window's pages, read a page at a time from where the last page
// ended, so a page deep in a long list costs what the first one costs.

#include "data/conexion.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace listas {

/// @brief One record list in a fixed order, read page by page.
///
/// Each page continues after the order key of the last row read (`WHERE (k1, …, id) > (?, …, ?)
/// ORDER BY k1, …, id LIMIT ?`) instead of skipping the rows before it. The order columns ascend
/// and end with `id`, and none of them is null in the listed rows.
class Lista
{
public:
    /// @p fila the columns of the rows (their layout, ending with `id`), @p tabla the table,
    /// @p condicion the rows' condition with its @p valores (empty for every row), @p orden the
    /// order columns (ending with `id`).
    Lista(QString fila, QString tabla, QString condicion, QVariantList valores, QStringList orden);

    /// The next @p limite rows after the last one read (the first rows on the first call); fewer at
    /// the end of the list, none past it. A failed statement gives none (the runner says why).
    Rows siguientes(Database& db, int limite);

    /// The statement of the next page (for a reader that runs it bare) and its values.
    [[nodiscard]] QString sql() const;
    [[nodiscard]] QVariantList valores(int limite) const;

private:
    QString mFila;
    int mColumnas = 0;
    QString mTabla;
    QString mCondicion;
    QVariantList mValores;
    QStringList mOrden;
    QList<int> mPosiciones; ///< where each order column's value sits in a read row
    QString mExtra;         ///< order columns read beside the row's own
    QVariantList mUltima;   ///< the order key of the last row read; empty before the first page
};

/// Every row of a record page's table: "productos", "ventas", "proveedores" or "clientes", by id.
Lista todos(const QString& tabla);
/// The rows of a product, supplier or sales filter of the main window (Database::filter's set),
/// every one of them, page by page.
Lista filtro(Database::Filtro filtro, const QVariant& valor);
/// Products whose expiry date has passed, by id.
Lista vencidos();
/// Sales whose electronic invoice in the environment @p entorno awaits the tax authority's answer
/// ("pendiente"), by id.
Lista conFacturaPendiente(const QString& entorno);
/// Customers of the locality @p localidad, by id.
Lista localidad(const QString& localidad);

/// The condition of an expired product: only a stored date can be past ("No aplica", an empty text
/// or any other text never is).
QString condicionVencido();

} // namespace listas

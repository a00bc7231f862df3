#pragma once

#include "data/rows.h"

#include <QDialog>

class Database;
class QPushButton;
class QTableWidget;

/// "Productos de Venta": the lines of one sale in a read-only table (code, name, unit price with the
/// currency symbol, quantity), built in code each time the ledger opens it. It reads nothing
/// itself but the currency, through its opener's data-store object. GUI thread only.
class VentanaProductos : public QDialog
{
    Q_OBJECT

public:
    /// @param lineas the sale line rows (0 codigo_producto, 1 producto, 2 precio_venta, 3 cantidad), in
    ///        stored order; none gives an empty table.
    /// @param parent the opener, which owns the window.
    /// @param db the opener's data-store object, for the currency symbol.
    VentanaProductos(const Rows& lineas, QWidget* parent, Database& db);

    [[nodiscard]] QTableWidget* table() const noexcept { return mTable; }
    [[nodiscard]] QPushButton* close_button() const noexcept { return mClose; }

    /// Closes the window ("Cerrar").
    void close_window();

private:
    QTableWidget* mTable;
    QPushButton* mClose;
};

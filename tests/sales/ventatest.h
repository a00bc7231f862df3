#pragma once

// Helpers of the sale-window tests: a real database file in the test's working folder, products
// put in it, and the real window driven through its widgets.

#include "mainwindow/mainwindow.h"
#include "sales/sells.h"
#include "testkit_qt/scripted.h"
#include "tools/dialogs/disrecdialog.h"
#include "tools/dialogs/quanty.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace venta {

using namespace Qt::StringLiterals;

/// Stores a product; returns nothing, fails the test when the store refuses.
inline void producto(const QString& codigo, const QString& nombre, double precio, double stock, double mayorista = 0)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, codigo},
                                  {u"producto"_s, nombre},
                                  {u"precio_venta"_s, precio},
                                  {u"precio_may"_s, mayorista},
                                  {u"stock"_s, stock},
                                  {u"entradas"_s, stock}});
}

/// Clicks the cell (@p row, @p column) of @p table as the cashier does.
inline void clic(QTableWidget* table, int row, int column = 0)
{
    const QRect rect = table->visualItemRect(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

/// Searches @p texto, clicks the first result and adds it with @p cantidad.
inline void agregar(sells& w, const QString& texto, double cantidad = 1)
{
    w.buscar_prod(texto);
    ASSERT_GT(w.tableSearch()->rowCount(), 0) << texto.toStdString();
    clic(w.tableSearch(), 0);
    w.cantidad()->setValue(cantidad);
    w.boton(u"botonAgregar"_s)->click();
}

/// The cart's rows, each as its five texts.
inline QList<QStringList> carrito(const sells& w)
{
    QList<QStringList> rows;
    for (int r = 0; r < w.tableSubtotal()->rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < w.tableSubtotal()->columnCount(); ++c)
            texts << w.tableSubtotal()->item(r, c)->text();
        rows << texts;
    }
    return rows;
}

/// The figures: subtotal, discount, surcharge and the total on the display.
struct Cifras
{
    double subtotal, descuento, recargo, total;
    bool operator==(const Cifras&) const = default;
};

inline Cifras cifras(const sells& w)
{
    return {w.subtotal()->value(), w.descuento()->value(), w.recargo()->value(), w.lcd()->value()};
}

inline std::ostream& operator<<(std::ostream& os, const Cifras& c)
{
    return os << "{" << c.subtotal << ", " << c.descuento << ", " << c.recargo << ", " << c.total << "}";
}

/// The titles and texts of the boxes shown so far, as "title|text".
inline QStringList avisos()
{
    QStringList texts;
    for (const testkit::Shown& shown : testkit::prompter().shown())
        if (shown.op != u"progress"_s) // the wait for a service is no notice
            texts << shown.title + u"|"_s + shown.text;
    return texts;
}

} // namespace venta

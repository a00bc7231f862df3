/*
 * Shows the product lines of a sale in a table with a close button. The constructor does nearly
 * all the work: it sizes the table from the given rows, reads the currency once, turns each value
 * into centred text and stacks table and button in a layout. The rows and the database are used
 * only while it runs, so later changes to them do not appear.
 */
#include "tools/accounts/ventanaproductos.h"

#include "data/search.h"
#include "startup/celdas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VentanaProductos::VentanaProductos(const Rows& lineas, QWidget* parent, Database& db) : QDialog(parent)
{
    setWindowTitle(u"Productos de Venta"_s);
    setGeometry(100, 100, 600, 400);
    auto* layout = new QVBoxLayout(this);

    const QStringList titulos{u"Código"_s, u"Producto"_s, u"Precio Unitario"_s, u"Cantidad"_s};
    mTable = new QTableWidget(this);
    mTable->setColumnCount(static_cast<int>(titulos.size()));
    // Both counts must be set before the fill, because setItem needs a cell that exists.
    mTable->setRowCount(static_cast<int>(lineas.size()));
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->setHorizontalHeaderLabels(titulos);
    const QString moneda = Search::get_currency(db);
    for (int fila = 0; fila < lineas.size(); ++fila)
        for (int columna = 0; columna < titulos.size(); ++columna) {
            const QVariant valor = lineas[fila].value(columna);
            // Columns count from 0: 2 is the unit price, 3 the quantity, and code and product stay
            // plain. Each row must hold its values in the order of titulos.
            const QString texto = columna == 2   ? celdas::money(moneda, valor)
                                  : columna == 3 ? celdas::quantity(valor)
                                                 : celdas::plain(valor);
            auto* item = new QTableWidgetItem(texto);
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item.
            mTable->setItem(fila, columna, item);
        }
    layout->addWidget(mTable);

    auto* botones = new QHBoxLayout();
    botones->addStretch();
    mClose = new QPushButton(u"Cerrar"_s, this);
    connect(mClose, &QPushButton::clicked, this, &VentanaProductos::close_window);
    botones->addWidget(mClose);
    layout->addLayout(botones);
}

void VentanaProductos::close_window()
{
    close();
}

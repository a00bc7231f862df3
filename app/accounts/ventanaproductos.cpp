/*
 * Builds a window that lists the lines of one sale. The constructor does all the work, copying the
 * rows into table items as formatted text, so later changes to the sale do not show in an open
 * window.
 */
#include "accounts/ventanaproductos.h"

#include "core/celdas.h"
#include "data/search.h"
#include "platform/prompts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VentanaProductos::VentanaProductos(const Rows& lineas, QWidget* parent, Database& db) : QDialog(parent)
{
    setWindowTitle(u"Productos de la venta"_s);
    setGeometry(100, 100, 600, 400);
    auto* layout = new QVBoxLayout(this);

    const QStringList titulos{u"Código"_s, u"Producto"_s, u"Precio unitario"_s, u"Cantidad"_s};
    mTable = new QTableWidget(this);
    mTable->setColumnCount(static_cast<int>(titulos.size()));
    // The size must be set before the cells are filled, since setItem does not enlarge the table.
    mTable->setRowCount(static_cast<int>(lineas.size()));
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->setHorizontalHeaderLabels(titulos);
    const QString moneda = Search::get_currency(db);
    for (int fila = 0; fila < lineas.size(); ++fila)
        for (int columna = 0; columna < titulos.size(); ++columna) {
            // The columns of a line are in the order of the headings, so one index serves both;
            // only 2 (price) and 3 (quantity) need their own format.
            const QVariant valor = lineas[fila].value(columna);
            const QString texto = columna == 2   ? celdas::money(moneda, valor)
                                  : columna == 3 ? celdas::quantity(valor)
                                                 : celdas::plain(valor);
            auto* item = new QTableWidgetItem(texto);
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item.
            mTable->setItem(fila, columna, item);
        }
    layout->addWidget(mTable);

    auto* botones = new QDialogButtonBox(this);
    mClose = botones->addButton(QDialogButtonBox::Close);
    mClose->setText(prompts::textoBoton(QDialogButtonBox::Close));
    connect(mClose, &QPushButton::clicked, this, &VentanaProductos::close_window);
    layout->addWidget(botones);
}

void VentanaProductos::close_window()
{
    // The opener sets WA_DeleteOnClose, so closing also deletes the window and its table.
    close();
}

// The record tables: one method writes rows of any record kind into its table.
#include "mainwindow/brantelapp.h"

#include "core/celdas.h"
#include "core/formato.h"
#include "data/search.h"
#include "tools/invoice/textos_factura.h"
#include "ui/botonopciones.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <iostream>

using namespace Qt::StringLiterals;

namespace {

// The data role under which column 1 of every row keeps its record's id.
constexpr int kIdRole = Qt::UserRole + 1;

// Where a product row carries its category and supplier ids.
constexpr int kCategoriaDeProducto = 12;
constexpr int kProveedorDeProducto = 10;

// Where each kind's row carries its record id (the row layouts end with it).
int idColumn(const QString& Flag)
{
    if (Flag == u"Productos"_s)
        return 13;
    if (Flag == u"Ventas"_s)
        return 8;
    if (Flag == u"Proveedores"_s)
        return 9;
    return 8;
}

void anchos(QTableWidget* tab, const QString& Flag)
{
    QList<QPair<int, int>> widths;
    if (Flag == u"Productos"_s) {
        // Fourteen columns on a 1366-pixel screen: each takes what its texts need and the
        // description the rest, so the stock shows without scrolling.
        QHeaderView* header = tab->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        header->setSectionResizeMode(2, QHeaderView::Stretch);
        header->resizeSection(0, 80);
        return;
    }
    if (Flag == u"Ventas"_s)
        widths = {{0, 80}, {3, 320}};
    else if (Flag == u"Proveedores"_s)
        widths = {{0, 80}, {1, 170}, {2, 280}, {4, 170}};
    else
        widths = {{0, 80}, {1, 170}, {2, 200}, {3, 280}, {5, 170}, {6, 250}};
    QHeaderView* header = tab->horizontalHeader();
    for (const auto& [column, width] : widths)
        header->resizeSection(column, width);
}

/// The category and supplier names of one call, each looked up once: a page repeats the same few
/// ids on many rows.
class Nombres
{
public:
    explicit Nombres(Database& db) : mDb(db) {}

    /// Looks up the categories (value @p categoria of each row) and suppliers (value @p proveedor)
    /// of @p rows with one query each; what these cannot answer is looked up one by one later.
    void precargar(const Rows& rows, int categoria, int proveedor)
    {
        precargar(rows, categoria, u"categorias"_s, mCategorias);
        precargar(rows, proveedor, u"proveedores"_s, mProveedores);
    }

    QString categoria(const QVariant& id)
    {
        if (id.isNull() || id.toString().isEmpty())
            return u"Sin especificar"_s;
        return buscar(mCategorias, id, [this](const QVariant& key) {
            const Rows rows = mDb.get_categorias(key);
            return rows.isEmpty() || rows.first().isEmpty() ? QString() : celdas::plain(rows.first().first());
        });
    }

    QString proveedor(const QVariant& id)
    {
        return buscar(mProveedores, id, [this](const QVariant& key) { return celdas::plain(mDb.supplier_name(key)); });
    }

private:
    void precargar(const Rows& rows, int columna, const QString& tabla, QHash<QString, QString>& cache)
    {
        QHash<QString, QVariant> pedidos;
        for (const Row& row : rows) {
            const QVariant id = row.value(columna);
            if (!id.isNull() && !id.toString().isEmpty())
                pedidos.insert(celdas::plain(id), id);
        }
        if (pedidos.isEmpty())
            return;
        for (const Row& found : mDb.nombres_por_id(tabla, pedidos.values()))
            cache.insert(celdas::plain(found.value(0)), celdas::plain(found.value(1)));
        // A whole number that found no record has none; any other form of an id (a text, a real)
        // is left to the one-by-one lookup.
        for (auto it = pedidos.cbegin(); it != pedidos.cend(); ++it) {
            bool entero = false;
            const qlonglong n = it.key().toLongLong(&entero);
            if (entero && QString::number(n) == it.key() && !cache.contains(it.key()))
                cache.insert(it.key(), QString());
        }
    }

    template <class Lookup>
    static QString buscar(QHash<QString, QString>& cache, const QVariant& id, Lookup lookup)
    {
        const QString key = celdas::plain(id);
        auto found = cache.find(key);
        if (found == cache.end())
            found = cache.insert(key, lookup(id));
        return found->isEmpty() ? u"Sin especificar"_s : *found;
    }

    Database& mDb;
    QHash<QString, QString> mCategorias;
    QHash<QString, QString> mProveedores;
};

/// Keeps the option buttons of the rows that leave a record table, for the next rows that need one:
/// a button costs far more to make than a row's texts, and a search or a new page replaces every
/// row. The table hands a row's widget to the delegate of its column when the row goes.
class ReservaDeBotones final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// The reserve of @p tab's column 0, made when first asked for.
    static ReservaDeBotones& de(QTableWidget* tab)
    {
        auto* reserva = dynamic_cast<ReservaDeBotones*>(tab->itemDelegateForColumn(0));
        if (reserva == nullptr) {
            reserva = new ReservaDeBotones(tab);
            tab->setItemDelegateForColumn(0, reserva);
        }
        return *reserva;
    }

    /// A kept button (hidden, still a child of the table), or nullptr.
    BotonOpciones* tomar()
    {
        while (!mLibres.isEmpty()) {
            if (BotonOpciones* boton = mLibres.takeLast())
                return boton;
        }
        return nullptr;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* boton = dynamic_cast<BotonOpciones*>(editor)) {
            mLibres.append(boton); // already hidden by the table
            return;
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    mutable QList<QPointer<BotonOpciones>> mLibres;
};

/// The display texts of columns 1 and on, in the table's column order.
QStringList textos(Nombres& nombres, const Row& row, const QString& Flag, const QString& moneda)
{
    const auto v = [&row](int i) { return row.value(i); };
    if (Flag == u"Productos"_s)
        return {celdas::plain(v(0)),         celdas::plain(v(1)),         nombres.categoria(v(kCategoriaDeProducto)),
                celdas::plain(v(2)),         celdas::rate(v(3)),          celdas::money(moneda, v(4)),
                celdas::money(moneda, v(5)), celdas::money(moneda, v(6)), celdas::quantity(v(7)),
                celdas::quantity(v(8)),      celdas::quantity(v(9)),      nombres.proveedor(v(kProveedorDeProducto)),
                celdas::fecha(v(11))};
    if (Flag == u"Ventas"_s)
        return {celdas::fecha(v(0)),         celdas::plain(v(1)),         celdas::plain(v(2)),
                celdas::money(moneda, v(3)), celdas::money(moneda, v(4)), celdas::money(moneda, v(5)),
                celdas::money(moneda, v(6)), celdas::plain(v(7))};
    if (Flag == u"Proveedores"_s) {
        QStringList texts;
        for (int i = 0; i < 9; ++i)
            texts << celdas::plain(v(i));
        return texts;
    }
    // Customers: the table shows name, dni, iva, address, locality, province, telephone, e-mail.
    QStringList texts;
    for (const int i : {0, 7, 5, 1, 2, 6, 3, 4})
        texts << celdas::plain(v(i));
    return texts;
}

/// The authorised electronic invoices of the sales of @p ventas (sale list rows), by sale number, in
/// the environment the settings hold. A failed read shows the page without them.
QHash<qint64, FacturaElectronica> facturasDe(Database& db, const Rows& ventas)
{
    QList<qint64> numeros;
    for (const Row& venta : ventas)
        numeros << venta.value(1).toLongLong();
    try {
        return db.facturas_autorizadas(db.get_config_afip().value_or(AjustesAfip{}).entorno, numeros);
    } catch (const DatabaseError& e) {
        std::cout << "No se pudieron leer las facturas de las ventas: " << e.what() << std::endl;
        return {};
    }
}

} // namespace

double BrantelApp::total_de_ventas()
{
    if (current_filter.active && current_filter.type == u"fecha_venta"_s) {
        const QStringList bounds = current_filter.value.toStringList();
        return Search::get_sells_total(db, bounds.value(0).left(10), bounds.value(1).left(10));
    }
    return Search::get_sells_total(db);
}

QVariant BrantelApp::record_id(const QTableWidget* tab, int row)
{
    const QTableWidgetItem* item = tab->item(row, 1);
    return item ? item->data(kIdRole) : QVariant();
}

void BrantelApp::show_data(const Rows& datos, QTableWidget* tab, const QString& Flag, double /*totalVentas*/,
                           int offset, bool first_load)
{
    const QString moneda = Search::get_currency(db);
    if (first_load) {
        tab->setRowCount(0);
        tab->verticalScrollBar()->setValue(0);
        no_more_data = false;
        mListasCompletas.remove(tab);
    }
    anchos(tab, Flag);
    if (auto* aviso = tab->viewport()->findChild<QLabel*>(kSinResultados, Qt::FindDirectChildrenOnly))
        aviso->hide();
    if (datos.isEmpty()) {
        no_more_data = true;
    } else {
        tab->setRowCount(tab->rowCount() + static_cast<int>(datos.size()));
        Nombres nombres(db);
        if (Flag == u"Productos"_s)
            nombres.precargar(datos, kCategoriaDeProducto, kProveedorDeProducto);
        const QHash<qint64, FacturaElectronica> facturas =
            Flag == u"Ventas"_s ? facturasDe(db, datos) : QHash<qint64, FacturaElectronica>();
        for (int i = 0; i < datos.size(); ++i) {
            const Row& row = datos[i];
            QStringList celdasFila = textos(nombres, row, Flag, moneda);
            // Sales: which one is invoiced, and with what.
            if (Flag == u"Ventas"_s) {
                const auto factura = facturas.constFind(row.value(1).toLongLong());
                celdasFila << (factura == facturas.constEnd() ? QString() : textos_factura::identificacion(*factura));
            }
            mostrar_fila(tab, Flag, offset + i, celdasFila, row.value(idColumn(Flag)));
        }
    }
    // The label is the total of every sale of the filter in force, not of the rows loaded so far: it
    // is computed once per first page and stays while further pages come in.
    if (Flag == u"Ventas"_s && offset == 0) {
        total = total_de_ventas();
        ui.totalVentas->setText(formato::dinero(total, moneda));
    }
}

void BrantelApp::mostrar_fila(QTableWidget* tab, const QString& Flag, int fila, const QStringList& textos,
                              const QVariant& id)
{
    tab->setCellWidget(fila, 0, boton_opciones(tab, Flag));
    for (int c = 0; c < textos.size(); ++c) {
        auto* item = new QTableWidgetItem(textos[c]);
        item->setTextAlignment(Qt::AlignCenter);
        tab->setItem(fila, c + 1, item);
    }
    tab->item(fila, 1)->setData(kIdRole, id);
}

QWidget* BrantelApp::boton_opciones(QTableWidget* tab, const QString& Flag)
{
    // A kept button of this table serves any row: its actions find their row when chosen.
    ReservaDeBotones& reserva = ReservaDeBotones::de(tab);
    if (BotonOpciones* kept = reserva.tomar())
        return kept;
    auto* button = new BotonOpciones(u"Opción"_s, u"Opciones"_s);
    QList<QPair<QString, void (BrantelApp::*)(QTableWidget*, const QString&)>> acciones;
    if (Flag != u"Ventas"_s)
        acciones.append({u"Editar"_s, &BrantelApp::action_editar_triggered});
    acciones.append({u"Eliminar"_s, &BrantelApp::action_eliminar_triggered});
    button->al_armar([this, tab, Flag, button, acciones](QMenu* menu) {
        for (const auto& [texto, accion] : acciones) {
            QAction* action = menu->addAction(texto);
            // The row is the button's own: it becomes the table's current row before the action
            // reads it, whichever row was selected before.
            conectar(action, &QAction::triggered, [this, tab, Flag, button, accion] {
                for (int r = 0; r < tab->rowCount(); ++r)
                    if (tab->cellWidget(r, 0) == button) {
                        tab->setCurrentCell(r, 1);
                        break;
                    }
                (this->*accion)(tab, Flag);
            });
        }
    });
    return button;
}

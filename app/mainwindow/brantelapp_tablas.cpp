// The record tables: the display rows of every record kind and the lists the tables show, read a
// page at a time as they are scrolled.
#include "mainwindow/brantelapp.h"

#include "core/celdas.h"
#include "core/formato.h"
#include "core/slotguard.h"
#include "data/listas.h"
#include "data/search.h"
#include "invoice/textos_factura.h"
#include "ui/tablaregistros.h"

#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include <iostream>

using namespace Qt::StringLiterals;

namespace {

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

/// The widths each record table starts from, before its columns grow to what their texts need.
QList<QPair<int, int>> anchosDe(const QString& Flag)
{
    if (Flag == u"Productos"_s)
        return {{0, 80}, {1, 140}, {2, 350}, {3, 120},  {4, 90},  {5, 70},
                {9, 80}, {10, 80}, {11, 80}, {12, 150}, {13, 120}};
    if (Flag == u"Ventas"_s)
        return {{0, 80}, {1, 130}, {2, 80}, {4, 100}, {5, 100}, {6, 100}, {7, 100}, {8, 120}, {9, 140}};
    if (Flag == u"Proveedores"_s)
        return {{0, 80}, {1, 170}, {2, 280}, {3, 130}, {4, 170}, {5, 140}, {6, 130}, {7, 210}, {8, 170}};
    return {{0, 80}, {1, 170}, {2, 200}, {3, 280}, {4, 180}, {5, 170}, {6, 250}, {7, 130}};
}

/// Every column starts at its width; the user can drag any of them. The products' name column
/// takes the room the others leave, never less than its width. The sales' price-type column does
/// the same, never less than its texts: on a 1366×768 screen every sales column, the payment
/// method and the invoice included, fits the page without scrolling sideways.
void anchosIniciales(TablaRegistros* tab, const QString& Flag)
{
    QHeaderView* header = tab->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (const auto& [column, width] : anchosDe(Flag))
        header->resizeSection(column, width);
    if (Flag == u"Productos"_s)
        tab->setColumnaElastica(2, 350);
    else if (Flag == u"Ventas"_s)
        tab->setColumnaElastica(3, 0);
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

/// Where a row kept for the table of @p Flag holds what its page added after the read row (the
/// row's own values end with its id).
int anadidos(const QString& Flag)
{
    return idColumn(Flag) + 1;
}

/// The text of column @p columna (1 and on) of a row kept by filas_mostradas for the table of
/// @p Flag, with the shop's currency @p moneda.
QString textoDe(const QVariantList& v, int columna, const QString& Flag, const QString& moneda)
{
    const int extra = anadidos(Flag);
    if (Flag == u"Productos"_s) {
        switch (columna) {
        case 3:
            return v.value(extra).toString(); // category name
        case 4:
            return celdas::plain(v.value(2));
        case 5:
            return celdas::rate(v.value(3));
        case 6:
        case 7:
        case 8:
            return celdas::money(moneda, v.value(columna - 2));
        case 9:
        case 10:
        case 11:
            return celdas::quantity(v.value(columna - 2));
        case 12:
            return v.value(extra + 1).toString(); // supplier name
        case 13:
            return celdas::fecha(v.value(11));
        default:
            return celdas::plain(v.value(columna - 1));
        }
    }
    if (Flag == u"Ventas"_s) {
        if (columna == 1)
            return celdas::fecha(v.value(0));
        if (columna >= 4 && columna <= 7)
            return celdas::money(moneda, v.value(columna - 1));
        if (columna == 9)
            return v.value(extra).toString(); // the sale's invoice
        return celdas::plain(v.value(columna - 1));
    }
    if (Flag == u"Proveedores"_s)
        return celdas::plain(v.value(columna - 1));
    // Customers: the table shows name, dni, iva, address, locality, province, telephone, e-mail.
    static constexpr int kDeCliente[] = {0, 7, 5, 1, 2, 6, 3, 4};
    return columna >= 1 && columna <= 8 ? celdas::plain(v.value(kDeCliente[columna - 1])) : QString();
}

/// The electronic invoices (authorised or pending) of the sales of @p ventas (sale list rows), by sale
/// number, in the environment @p entorno. A failed read shows the page without them.
QHash<qint64, FacturaElectronica> facturasDe(Database& db, const Rows& ventas, const QString& entorno)
{
    QList<qint64> numeros;
    for (const Row& venta : ventas)
        numeros << venta.value(1).toLongLong();
    try {
        return db.facturas_de_ventas(entorno, numeros);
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

QVariant BrantelApp::record_id(const TablaRegistros* tab, int row)
{
    return tab->modelo()->id(row);
}

QList<FilaDeRegistro> BrantelApp::filas_mostradas(const Rows& datos, const QString& Flag, const QString& entorno)
{
    QList<FilaDeRegistro> filas;
    if (datos.isEmpty())
        return filas;
    // The rows stay as read: their texts are made as they are shown (textoDe). Only what takes a
    // lookup is added now, once per page.
    Nombres nombres(db);
    if (Flag == u"Productos"_s)
        nombres.precargar(datos, kCategoriaDeProducto, kProveedorDeProducto);
    const QHash<qint64, FacturaElectronica> facturas =
        Flag == u"Ventas"_s ? facturasDe(db, datos, entorno) : QHash<qint64, FacturaElectronica>();
    const int extra = anadidos(Flag);
    filas.reserve(datos.size());
    for (const Row& row : datos) {
        FilaDeRegistro fila{row, row.value(idColumn(Flag))};
        fila.valores.reserve(extra + 2); // one copy, with room for what is added below
        fila.valores.resize(extra);
        if (Flag == u"Productos"_s) {
            fila.valores << nombres.categoria(row.value(kCategoriaDeProducto))
                         << nombres.proveedor(row.value(kProveedorDeProducto));
        } else if (Flag == u"Ventas"_s) {
            // Which sale is invoiced, and with what; or whose invoice awaits the tax authority's answer.
            const auto factura = facturas.constFind(row.value(1).toLongLong());
            fila.valores << (factura == facturas.constEnd() ? QString() : textos_factura::celda(*factura));
        }
        filas.append(std::move(fila));
    }
    return filas;
}

void BrantelApp::mostrar_lista(TablaRegistros* tab, const QString& Flag, std::function<Rows(int)> siguientes)
{
    no_more_data = false;
    if (auto* aviso = tab->viewport()->findChild<QLabel*>(kSinResultados, Qt::FindDirectChildrenOnly))
        aviso->hide();
    tab->verticalScrollBar()->setValue(0);
    // What every page of the list is shown with is read once, with its first page.
    const QString moneda = Search::get_currency(db);
    const QString entorno = Flag == u"Ventas"_s ? db.get_config_afip().value_or(AjustesAfip{}).entorno : QString();
    tab->modelo()->cargar(
        [this, Flag, entorno, siguientes = std::move(siguientes)](int limite) {
            return filas_mostradas(siguientes(limite), Flag, entorno);
        },
        limit,
        [Flag, moneda](const QVariantList& valores, int columna) { return textoDe(valores, columna, Flag, moneda); });
    tab->crecerAContenido();
    // The label is the total of every sale of the filter in force, not of the rows loaded so far: it
    // is computed once per first page and stays while further pages come in.
    if (Flag == u"Ventas"_s) {
        total = total_de_ventas();
        ui.totalVentas->setText(formato::dinero(total, moneda));
    }
}

void BrantelApp::mostrar_lista(TablaRegistros* tab, const QString& Flag, listas::Lista lista)
{
    auto compartida = std::make_shared<listas::Lista>(std::move(lista));
    mostrar_lista(tab, Flag, [this, compartida](int limite) { return compartida->siguientes(db, limite); });
}

void BrantelApp::show_data(const Rows& datos, TablaRegistros* tab, const QString& Flag, double /*totalVentas*/,
                           int /*offset*/, bool /*first_load*/)
{
    // A complete list (a search result, the debtors): its rows are shown as the table is scrolled to
    // them, and nothing of any other list comes after them.
    auto restantes = std::make_shared<Rows>(datos);
    mostrar_lista(tab, Flag, [restantes](int limite) {
        Rows siguientes = restantes->mid(0, limite);
        restantes->remove(0, siguientes.size());
        return siguientes;
    });
}

void BrantelApp::preparar_tabla(TablaRegistros* tab, const QString& Flag)
{
    QStringList opciones;
    if (Flag != u"Ventas"_s)
        opciones << u"Editar"_s;
    opciones << u"Eliminar"_s;
    tab->setOpciones(opciones, [this, tab, Flag](const QString& opcion) {
        slotguard::run(this, [&] {
            if (opcion == u"Editar"_s)
                action_editar_triggered(tab, Flag);
            else
                action_eliminar_triggered(tab, Flag);
        });
    });
    connect(tab->modelo(), &ModeloRegistros::finDeLista, this, [this] { no_more_data = true; });
    // Every list a table shows pages as it is scrolled, however it was reached.
    connect_scroll_event(tab, Flag);
    anchosIniciales(tab, Flag);
}

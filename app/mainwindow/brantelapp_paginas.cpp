// Lazy paging of the record tables, their first pages, the dashboard's count cards and the search
// bars.
#include "mainwindow/brantelapp.h"

#include "data/search.h"
#include "ui/desplazamiento.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

using namespace Qt::StringLiterals;

/// The object name of the line that an empty search result shows over its table.
const QString BrantelApp::kSinResultados = u"sinResultados"_s;

void BrantelApp::connect_scroll_event(QTableWidget* table, const QString& Flag)
{
    const QScrollBar* bar = table->verticalScrollBar();
    if (mPaginados.contains(bar))
        return;
    mPaginados.insert(bar);
    conectar(bar, &QScrollBar::valueChanged, [this, table, Flag] { check_scroll_position(table, Flag); });
}

void BrantelApp::check_scroll_position(QTableWidget* table, const QString& Flag)
{
    if (!desplazamiento::cercaDelFinal(table->verticalScrollBar()))
        return;
    if (no_more_data || table->rowCount() <= 0)
        return;
    load_more_data(table, Flag);
}

void BrantelApp::load_more_data(QTableWidget* table, const QString& Flag)
{
    const int offset = table->rowCount();
    // A search result or the debtors list goes on with its own rows, and no other list's go below it.
    if (const auto lista = mListasCompletas.find(table); lista != mListasCompletas.end()) {
        const Rows siguientes = lista->mid(0, limit);
        lista->remove(0, siguientes.size());
        if (siguientes.isEmpty())
            no_more_data = true;
        else
            show_data(siguientes, table, Flag, total, offset);
        return;
    }
    const Rows rows = get_more_data(Flag, offset, limit);
    if (rows.isEmpty()) {
        no_more_data = true;
        return;
    }
    show_data(rows, table, Flag, total, offset);
}

Rows BrantelApp::get_more_data(const QString& Flag, int offset, int limite)
{
    using F = Database::Filtro;
    const FiltroActual& filtro = current_filter;
    Rows rows;
    if (Flag == u"Productos"_s) {
        if (!filtro.active)
            rows = Search::get_all_products(db, limite, offset);
        else if (filtro.type == u"sin_stock"_s)
            rows = db.filter(F::SinStock, {}, offset, limite);
        else if (filtro.type == u"nuevo"_s)
            rows = db.filter(F::Nuevos, {}, offset, limite);
        else if (filtro.type == u"escasos"_s)
            rows = db.filter(F::Escasos, {}, offset, limite);
        else if (filtro.type == u"vencidos"_s)
            rows = Search::vencimiento_filter(db, offset, limite);
        else if (filtro.type == u"categoria"_s)
            rows = db.filter(F::Categoria, filtro.value, offset, limite);
    } else if (Flag == u"Proveedores"_s) {
        rows = filtro.active ? db.filter(F::ProveedoresPorEstado, filtro.value, offset, limite)
                             : Search::get_all_suppliers(db, limite, offset);
    } else if (Flag == u"Ventas"_s) {
        // The date filter's first load already shows every sale of its range.
        if (!filtro.active)
            rows = Search::get_all_sells(db, limite, offset);
    } else if (Flag == u"Clientes"_s) {
        rows = filtro.active ? Search::get_localidad_filter(db, filtro.value.toString(), limite, offset)
                             : Search::get_all_clients(db, limite, offset);
    }
    if (rows.isEmpty())
        no_more_data = true;
    return rows;
}

void BrantelApp::refresh(const QString& Flag)
{
    current_filter.active = false;
    if (Flag == u"producto"_s) {
        filtroproductos->setCurrentIndex(-1);
        filtrocatcombo->hide();
        all_products(0, 50, {}, true);
    } else if (Flag == u"ventas"_s) {
        all_sells(0, 50, {}, true);
    } else if (Flag == u"cliente"_s) {
        all_clients(0, 50, {}, true);
    } else {
        all_suppliers(0, 50, {}, true);
    }
}

void BrantelApp::recargar(const QString& Flag)
{
    static const QStringList filtrosDeProductos{u"sin_stock"_s, u"nuevo"_s, u"escasos"_s, u"vencidos"_s,
                                                u"categoria"_s};
    // The one filter in force belongs to one page; reloading either page never changes it.
    const FiltroActual filtro = current_filter;
    if (Flag == u"producto"_s && filtro.active && filtrosDeProductos.contains(filtro.type))
        show_data(get_more_data(u"Productos"_s, 0, 50), ui.tableProd, u"Productos"_s, 0.0, 0, true);
    else if (Flag == u"producto"_s && !ui.searchProd->text().isEmpty())
        search_bar_prod(ui.searchProd->text());
    else if (Flag == u"ventas"_s && filtro.active && filtro.type == u"fecha_venta"_s)
        show_data(db.filter(Database::Filtro::VentasPorFecha, QVariantList{fechaIn, fechaFi}, 0, 0), ui.tableSells,
                  u"Ventas"_s, 0.0, 0, true);
    else
        refresh(Flag);
    current_filter = filtro;
}

void BrantelApp::first_page(const PaginaDeTabla& pagina, int offset, int limite, const QString& tag, bool first_load)
{
    if (first_load)
        no_more_data = false;
    if (tag == u"cards"_s) {
        pagina.tarjeta->setText(QString::number(Search::get_total_cards(db, pagina.tabla)));
        return;
    }
    const Rows rows = pagina.consulta(db, limite, offset);
    if (rows.isEmpty())
        no_more_data = true;
    show_data(rows, pagina.widget, pagina.Flag, 0.0, offset, first_load);
    connect_scroll_event(pagina.widget, pagina.Flag);
}

void BrantelApp::all_products(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"productos"_s, ui.num_productos, &Search::get_all_products, ui.tableProd, u"Productos"_s}, offset,
               limite, tag, first_load);
}

void BrantelApp::all_sells(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"ventas"_s, ui.num_ventas, &Search::get_all_sells, ui.tableSells, u"Ventas"_s}, offset, limite, tag,
               first_load);
}

void BrantelApp::all_suppliers(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"proveedores"_s, ui.num_proveedores, &Search::get_all_suppliers, ui.tableSupp, u"Proveedores"_s},
               offset, limite, tag, first_load);
}

void BrantelApp::all_clients(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"clientes"_s, ui.num_clientes, &Search::get_all_clients, ui.tableCli, u"Clientes"_s}, offset, limite,
               tag, first_load);
}

void BrantelApp::mostrar_lista_completa(const Rows& rows, QTableWidget* table, const QString& Flag)
{
    // The first rows are drawn at once; the rest as the table is scrolled to them.
    show_data(rows.mid(0, limit), table, Flag, 0.0, 0, true);
    mListasCompletas.insert(table, rows.mid(limit));
}

void BrantelApp::mostrar_busqueda(const Rows& rows, QTableWidget* table, const QString& Flag, const QString& entrie)
{
    mostrar_lista_completa(rows, table, Flag);
    if (!rows.isEmpty())
        return;
    // An empty table says why it is empty; show_data hides the line again with the next rows.
    auto* aviso = table->viewport()->findChild<QLabel*>(kSinResultados, Qt::FindDirectChildrenOnly);
    if (aviso == nullptr) {
        aviso = new QLabel(table->viewport());
        aviso->setObjectName(kSinResultados);
        QFont letra = aviso->font();
        letra.setItalic(true);
        aviso->setFont(letra);
        aviso->setAttribute(Qt::WA_TransparentForMouseEvents);
        aviso->move(12, 10);
    }
    aviso->setText(u"Sin resultados para «"_s + entrie + u"»"_s);
    aviso->adjustSize();
    aviso->show();
}

// A search replaces the filter in force: its box is cleared, so that what the boxes show is always
// what the table holds.
void BrantelApp::search_bar_prod(const QString& entrie)
{
    current_filter.active = false;
    filtroproductos->setCurrentIndex(-1);
    filtrocatcombo->hide();
    mostrar_busqueda(db.search_data(u"productos"_s, entrie.toUpper()), ui.tableProd, u"Productos"_s, entrie);
}

void BrantelApp::search_bar_prov(const QString& entrie)
{
    current_filter.active = false;
    mostrar_busqueda(db.search_data(u"proveedores"_s, entrie.toUpper()), ui.tableSupp, u"Proveedores"_s, entrie);
}

void BrantelApp::search_bar_cli(const QString& entrie)
{
    current_filter.active = false;
    if (ui.comboLocalidad->count() > 0)
        ui.comboLocalidad->setCurrentIndex(0); // "--Seleccionar--"
    mostrar_busqueda(db.search_data(u"clientes"_s, entrie.toUpper()), ui.tableCli, u"Clientes"_s, entrie);
}

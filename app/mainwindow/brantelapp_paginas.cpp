// Lazy paging of the record tables, their first pages, the dashboard's count cards and the search
// bars.
#include "mainwindow/brantelapp.h"

#include "core/formato.h"
#include "data/listas.h"
#include "data/search.h"
#include "ui/desplazamiento.h"
#include "ui/tablaregistros.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

/// The object name of the line that an empty search result shows over its table.
const QString BrantelApp::kSinResultados = u"sinResultados"_s;

void BrantelApp::connect_scroll_event(TablaRegistros* table, const QString& Flag)
{
    const QScrollBar* bar = table->verticalScrollBar();
    if (mPaginados.contains(bar))
        return;
    mPaginados.insert(bar);
    conectar(bar, &QScrollBar::valueChanged, [this, table, Flag] { check_scroll_position(table, Flag); });
}

void BrantelApp::check_scroll_position(TablaRegistros* table, const QString& Flag)
{
    if (!desplazamiento::cercaDelFinal(table->verticalScrollBar()))
        return;
    if (no_more_data || table->rowCount() <= 0)
        return;
    load_more_data(table, Flag);
}

void BrantelApp::load_more_data(TablaRegistros* table, const QString& /*Flag*/)
{
    // The list shown goes on where it stopped: the filter in force when it was loaded, a search
    // result or the debtors with their own rows and no other list's below them.
    table->modelo()->fetchMore({});
}

listas::Lista BrantelApp::lista_en_vigor(const QString& Flag) const
{
    using F = Database::Filtro;
    const FiltroActual& filtro = current_filter;
    if (Flag == u"Productos"_s) {
        if (!filtro.active)
            return listas::todos(u"productos"_s);
        if (filtro.type == u"sin_stock"_s)
            return listas::filtro(F::SinStock, {});
        if (filtro.type == u"nuevo"_s)
            return listas::filtro(F::Nuevos, {});
        if (filtro.type == u"escasos"_s)
            return listas::filtro(F::Escasos, {});
        if (filtro.type == u"vencidos"_s)
            return listas::vencidos();
        if (filtro.type == u"categoria"_s)
            return listas::filtro(F::Categoria, filtro.value);
        return listas::todos(u"productos"_s);
    }
    if (Flag == u"Proveedores"_s)
        return filtro.active ? listas::filtro(F::ProveedoresPorEstado, filtro.value) : listas::todos(u"proveedores"_s);
    if (Flag == u"Ventas"_s)
        return filtro.active && filtro.type == u"fecha_venta"_s
                   ? listas::filtro(F::VentasPorFecha, QVariantList{fechaIn, fechaFi})
                   : listas::todos(u"ventas"_s);
    return filtro.active ? listas::localidad(filtro.value.toString()) : listas::todos(u"clientes"_s);
}

void BrantelApp::refresh(const QString& Flag)
{
    current_filter.active = false;
    if (Flag == u"producto"_s) {
        filtroproductos->setCurrentIndex(-1);
        filtrocatcombo->hide();
        vaciar_busqueda(ui.searchProd);
        all_products(0, 50, {}, true);
    } else if (Flag == u"ventas"_s) {
        all_sells(0, 50, {}, true);
    } else if (Flag == u"cliente"_s) {
        vaciar_busqueda(ui.searchCli);
        all_clients(0, 50, {}, true);
    } else {
        vaciar_busqueda(ui.searchProv);
        all_suppliers(0, 50, {}, true);
    }
}

void BrantelApp::recargar(const QString& Flag)
{
    static const QStringList filtrosDeProductos{u"sin_stock"_s, u"nuevo"_s, u"escasos"_s, u"vencidos"_s,
                                                u"categoria"_s};
    // The one filter in force belongs to one page; reloading either page never changes it.
    const FiltroActual filtro = current_filter;
    // The search box holds text only while the list shown is its result.
    if (Flag == u"producto"_s && filtro.active && filtrosDeProductos.contains(filtro.type))
        mostrar_lista(ui.tableProd, u"Productos"_s, lista_en_vigor(u"Productos"_s));
    else if (Flag == u"producto"_s && !ui.searchProd->text().isEmpty())
        search_bar_prod(ui.searchProd->text());
    else if (Flag == u"ventas"_s && filtro.active && filtro.type == u"fecha_venta"_s)
        mostrar_lista(ui.tableSells, u"Ventas"_s, lista_en_vigor(u"Ventas"_s));
    else
        refresh(Flag);
    current_filter = filtro;
}

void BrantelApp::first_page(const PaginaDeTabla& pagina, int /*offset*/, int /*limite*/, const QString& tag,
                            bool first_load)
{
    if (first_load)
        no_more_data = false;
    if (tag == u"cards"_s) {
        pagina.tarjeta->setText(formato::entero(Search::get_total_cards(db, pagina.tabla)));
        return;
    }
    // The list from its start: its first page now, the next ones as the table is scrolled.
    mostrar_lista(pagina.widget, pagina.Flag, listas::todos(pagina.tabla));
    connect_scroll_event(pagina.widget, pagina.Flag);
}

void BrantelApp::all_products(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"productos"_s, ui.num_productos, ui.tableProd, u"Productos"_s}, offset, limite, tag, first_load);
}

void BrantelApp::all_sells(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"ventas"_s, ui.num_ventas, ui.tableSells, u"Ventas"_s}, offset, limite, tag, first_load);
}

void BrantelApp::all_suppliers(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"proveedores"_s, ui.num_proveedores, ui.tableSupp, u"Proveedores"_s}, offset, limite, tag, first_load);
}

void BrantelApp::all_clients(int offset, int limite, const QString& tag, bool first_load)
{
    first_page({u"clientes"_s, ui.num_clientes, ui.tableCli, u"Clientes"_s}, offset, limite, tag, first_load);
}

void BrantelApp::vaciar_busqueda(QLineEdit* caja)
{
    // Without its signal: emptying the box runs no search.
    const QSignalBlocker bloqueo(caja);
    caja->clear();
}

void BrantelApp::mostrar_busqueda(const Rows& rows, TablaRegistros* table, const QString& Flag, const QString& entrie)
{
    show_data(rows, table, Flag);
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

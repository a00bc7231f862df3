// The dashboard: rebuilt from the database every time it runs.
#include "mainwindow/brantelapp.h"

#include "core/celdas.h"
#include "core/formato.h"
#include "data/search.h"
#include "platform/utils.h"

#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QTableWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Fills the dashboard in one pass: the greeting, four count cards, three week-on-week comparisons
// and three short tables. The cards reuse the paging methods with the "cards" tag, which sets a
// count label and returns before any record table is loaded. Each comparison passes through
// cambio_semanal, which receives its texts already formatted. Each table passes through
// pagina_de_tabla, which chooses between the empty page and the rows that panel_data_tables then
// writes.
QString numero(const QVariant& value)
{
    return formato::entero(value.toLongLong());
}

/// Shows @p data in the table of @p pila (page 0), or the empty-state page (page 1) when there is
/// none; an empty list leaves the table as it was, behind that page.
void pagina_de_tabla(BrantelApp& app, const Rows& data, QStackedWidget* pila, QTableWidget* tab,
                     const QString& moneda = {})
{
    if (data.isEmpty()) {
        pila->setCurrentIndex(1);
        return;
    }
    pila->setCurrentIndex(0);
    app.panel_data_tables(data, tab, moneda);
}

} // namespace

void BrantelApp::obtener_data_panel()
{
    const QString nombre = celdas::plain(Search::get_business_name(db));
    ui.bienvenida->setText(nombre.isEmpty() ? u"¡Bienvenido! Acá podés ver algunos datos de tu negocio"_s
                                            : u"¡Bienvenido! Acá podés ver algunos datos de "_s + nombre.toUpper());

    all_products(0, 50, u"cards"_s);
    all_sells(0, 50, u"cards"_s);
    all_suppliers(0, 50, u"cards"_s);
    all_clients(0, 50, u"cards"_s);

    const QString moneda = Search::get_currency(db);
    // The week's sales total comes last week first.
    const auto [lastWProfit, profit] = Search::get_profit_week(db);
    cambio_semanal(profit, lastWProfit, ui.valor1, ui.valor2, ui.upordown, formato::dinero(profit.toDouble(), moneda),
                   formato::dinero(0.0, moneda));
    // Here and for the sales count this week comes first, the reverse of the profit pair above;
    // swapping the names would turn a rise into a fall.
    const auto [clientesSemana, clienteslastweek] = Search::get_clients_week(db);
    cambio_semanal(clientesSemana, clienteslastweek, ui.valor1_3, ui.valor2_3, ui.upordown_2, numero(clientesSemana),
                   u"0"_s);
    const auto [ventasSemana, ventaslastweek] = Search::get_sells_week(db);
    cambio_semanal(ventasSemana, ventaslastweek, ui.valor1_5, ui.valor2_5, ui.upordown_3, numero(ventasSemana), u"0"_s);

    const Rows productosVendidos = Search::get_most_sold_products(db);
    const Rows stock = Search::get_stock_products(db);
    const Rows cntaCorriente = Search::get_most_debt_clients(db);
    // These two tables get no currency because their second column is a quantity; only the
    // debtors' table shows money.
    pagina_de_tabla(*this, productosVendidos, ui.stackedWidget_3, ui.tableVentasDash);
    pagina_de_tabla(*this, stock, ui.stackedWidget_2, ui.tableStockDash);
    pagina_de_tabla(*this, cntaCorriente, ui.stackedCard, ui.tableClientesDash, moneda);
}

void BrantelApp::cambio_semanal(const QVariant& cur, const QVariant& prev, QLabel* valor, QLabel* cambio,
                                QLabel* flecha, const QString& textoValor, const QString& textoCero)
{
    // A null or zero week shows the caller's zero text and 0 percent, with no comparison made.
    if (cur.isNull() || cur.toDouble() == 0.0) {
        valor->setText(textoCero);
        cambio->setText(formato::porcentaje(0.0));
        return;
    }
    // The previous week is the divisor, so it must be above zero; otherwise the value is shown
    // beside 0 percent.
    if (!prev.isNull() && prev.toDouble() > 0.0) {
        // The change is relative to last week and rounded to one decimal: 100 after 150 gives
        // -33.33, times 10 rounds to -333, shown as -33.3.
        const double change = (cur.toDouble() - prev.toDouble()) / prev.toDouble() * 100.0;
        cambio->setText(formato::porcentaje(std::round(change * 10.0) / 10.0));
        // Two equal weeks give 0.0, which is not a fall, so they take the green text and the
        // upward arrow.
        const bool baja = change < 0.0;
        cambio->setStyleSheet(baja ? u"color: red;"_s : u"color: lightgreen;"_s);
        flecha->setPixmap(QPixmap(executable_dir_path(baja ? u"assets/resources/angulo-hacia-abajo.png"_s
                                                           : u"assets/resources/angulo-hacia-arriba.png"_s)));
    } else {
        cambio->setText(formato::porcentaje(0.0));
    }
    valor->setText(textoValor);
}

void BrantelApp::panel_data_tables(const Rows& datos, QTableWidget* tab, const QString& moneda)
{
    // Dropping to zero rows deletes the old items, so nothing from an earlier, longer list
    // remains.
    tab->setRowCount(0);
    if (!datos.isEmpty()) {
        tab->setRowCount(static_cast<int>(datos.size()));
        // The table's identity, not the data, decides whether the second value is written as money
        // or as a quantity.
        const bool deudas = tab == ui.tableClientesDash;
        for (int r = 0; r < datos.size(); ++r) {
            const double second = datos[r].value(1).toDouble();
            const QStringList texts{celdas::plain(datos[r].value(0)),
                                    deudas ? formato::dinero(second, moneda) : formato::cantidad(second)};
            // Only the first two values of a row are shown; debtor rows carry more, which are
            // ignored here.
            for (int c = 0; c < 2; ++c) {
                auto* item = new QTableWidgetItem(texts[c]);
                item->setTextAlignment(Qt::AlignCenter);
                // The table takes ownership of the item, so it is not deleted here.
                tab->setItem(r, c, item);
            }
        }
    }
    // Leaves no cell current once the table has been filled.
    tab->setCurrentCell(-1, -1);
}

// Lazy paging by 50 rows, the filter in force while paging, and the search bars.
#include "mainwindow.h"

#include "core/formato.h"
#include "data/search.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Fixture of the paging tests. They drive the real window over a database that starts without
// records: a test inserts its rows, a first load shows at most 50 of them, and moves of the scroll
// bar fetch the rest. The row counts and the ids written into the expectations depend on that
// empty start.
class Paging : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

// Follows 120 products through the pages: 50 rows, then 100, then 120, then a fetch that finds
// nothing. The last page brings 20 rows, and being short does not end the paging; it takes an
// empty fetch to set no_more_data.
TEST_F(Paging, ScrollingNearTheEndAppendsTheNextPageOnce)
{
    mw::productos(120);
    BrantelApp app;
    app.refresh(u"producto"_s);
    TablaRegistros* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);

    // Position 109 must not load and 110 must, so the pair pins the exact place where a fetch
    // starts.
    mw::desplazar(table, 109);
    EXPECT_EQ(table->rowCount(), 50);
    mw::desplazar(table, 110);
    ASSERT_EQ(table->rowCount(), 100);
    // Codes count from P000, so P050 in row 50 and P099 in row 99 prove that the second page
    // begins right after the first, with nothing repeated or skipped.
    EXPECT_EQ(mw::texto(table, 50, 1), u"P050"_s);
    EXPECT_EQ(mw::texto(table, 99, 1), u"P099"_s);
    mw::desplazar(table, 0);
    EXPECT_EQ(table->rowCount(), 100);

    mw::desplazar(table, 120);
    ASSERT_EQ(table->rowCount(), 120);
    EXPECT_FALSE(app.no_more_data);
    // A Qt scroll bar signals a move only when its value changes. 119 is still past the threshold
    // but differs from the 120 set before, so this move does reach the handler.
    mw::desplazar(table, 119);
    EXPECT_TRUE(app.no_more_data);
    EXPECT_EQ(table->rowCount(), 120);
}

// A full first page gives no hint that it is also the last one. The first scroll therefore has to
// ask the database once more, gets no rows and ends the paging.
TEST_F(Paging, ExactlyOnePageCostsOneEmptyQueryAndThenNone)
{
    mw::productos(50);
    BrantelApp app;
    app.refresh(u"producto"_s);
    TablaRegistros* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);
    mw::desplazar(table, 120);
    EXPECT_TRUE(app.no_more_data);
    EXPECT_EQ(table->rowCount(), 50);

    // Rows added now are not fetched by scrolling: paging ended until the next first load.
    mw::productos(10, "Q");
    mw::desplazar(table, 119);
    EXPECT_EQ(table->rowCount(), 50);
    // The first load starts the paging over, so the next scroll fetches from row 50 again and
    // finds the 10 products added meanwhile.
    app.refresh(u"producto"_s);
    mw::desplazar(table, 120);
    EXPECT_EQ(table->rowCount(), 60);
}

// With no rows shown there is nothing to continue from, so a scroll must not act as a first load.
TEST_F(Paging, AnEmptyTableNeverLoadsFromTheScrollBar)
{
    BrantelApp app;
    app.refresh(u"producto"_s);
    mw::productos(10);
    // The flag is cleared by hand so that it cannot be what holds the fetch back. The 10 products
    // are in the database by now, and a fetch from row 0 would show them.
    app.no_more_data = false;
    mw::desplazar(app.ui.tableProd, 120);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 0);
}

// A fetch started by scrolling must repeat the query that filled the table. If it fell back to the
// plain product list, rows with A codes would turn up after the first 50.
TEST_F(Paging, ScrollingContinuesTheFilterInForce)
{
    // The low stock filter takes in the 60 products with 2.0 and leaves out the 30 with 10.0.
    // Sixty is more than a page, so the filtered list needs a second fetch.
    mw::productos(30, "A", 10.0);
    mw::productos(60, "E", 2.0);
    BrantelApp app;
    app.productos->click();
    app.filter_producto(u"stock_bajo"_s);
    TablaRegistros* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);
    mw::desplazar(table, 120);
    ASSERT_EQ(table->rowCount(), 60);
    for (const QString& code : mw::columna(table, 1))
        EXPECT_TRUE(code.startsWith(u'E')) << code.toStdString();

    // The page buttons reload unfiltered: later pages are unfiltered too.
    app.refresh(u"producto"_s);
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_EQ(app.filtroproductos->currentIndex(), -1);
    // The first page holds 30 A codes and 20 E codes, and 40 rows remain. The bar may already
    // stand at 120, so a second move to 110 makes sure that a change is signalled; a further fetch
    // would come back empty and leave the count at 90.
    mw::desplazar(table, 120);
    mw::desplazar(table, 110);
    // Row 30 is the first one after A000 to A029, which shows that the A products are back in the
    // list.
    EXPECT_EQ(mw::texto(table, 30, 1), u"E000"_s);
    EXPECT_EQ(table->rowCount(), 90);
}

// Neither list grows when scrolled. If the handler went on with the plain query of the page,
// unrelated products or customers would be appended to the result.
TEST_F(Paging, SearchResultsAndTheDebtorsListAreCompleteAsShown)
{
    mw::productos(80, "A");
    for (int i = 0; i < 70; ++i)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"CLIENTE %1"_s.arg(i)}});
    // The movement belongs to the third customer inserted, since ids count from 1. Its old date
    // puts the debt well past the 30 days the debtors list asks for.
    Database().ejecutar_cons(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, saldo) "
                             u"VALUES (3, '2024-01-01 10:00:00', 100, 100)"_s);
    BrantelApp app;
    app.refresh(u"producto"_s);
    // Setting the text runs the search through the line edit. All 80 codes, A000 to A079, match
    // it, yet 50 rows are shown and the scroll below adds none.
    app.ui.searchProd->setText(u"a0"_s);
    TablaRegistros* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);
    EXPECT_EQ(mw::texto(table, 0, 1), u"A000"_s);
    mw::desplazar(table, 120);
    EXPECT_EQ(table->rowCount(), 50);

    app.refresh(u"cliente"_s);
    app.filter_pagos();
    ASSERT_EQ(app.ui.tableCli->rowCount(), 1);
    mw::desplazar(app.ui.tableCli, 120);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 1);

    // A first load pages again.
    app.refresh(u"cliente"_s);
    // Back to the top first: the bar was left at 120, and going there again would signal nothing.
    mw::desplazar(app.ui.tableCli, 0);
    mw::desplazar(app.ui.tableCli, 120);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 70);
}

// Unlike the single debtor above, 120 debtors do not fit in one page, so this list has to be
// continued with its own query and order.
TEST_F(Paging, ALongDebtorsListShowsFiftyRowsAtATime)
{
    {
        // The inner block closes the transaction and the connection before the window opens the
        // database. One transaction for the 240 inserts also spares a commit per row.
        SQLite::Database con = mw::conexion();
        SQLite::Transaction transaction(con);
        for (int i = 1; i <= 120; ++i) {
            // The number is padded to three digits so that order by name equals order by number:
            // DEUDOR 002 comes before DEUDOR 010, whereas unpadded 10 would sort before 2.
            con.exec(u"INSERT INTO clientes (nombre) VALUES ('DEUDOR %1')"_s.arg(i, 3, 10, QChar(u'0')).toStdString());
            // Customer ids count from 1 in the order of insertion, so i is also the id of the
            // customer just added. A single arg call fills all three places marked %1.
            con.exec(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, saldo) "
                     u"VALUES (%1, '2024-01-01 10:00:00', %1, %1)"_s.arg(i)
                         .toStdString());
        }
        transaction.commit();
    }
    BrantelApp app;
    app.refresh(u"cliente"_s);
    app.filter_pagos();
    TablaRegistros* table = app.ui.tableCli;
    EXPECT_EQ(table->rowCount(), 50);
    // Counts expected after each further trip to the end: 50 plus 50, then the last 20, then an
    // empty fetch that changes nothing.
    for (const int filas : {100, 120, 120}) {
        mw::desplazar(table, 0);
        mw::desplazar(table, 120);
        EXPECT_EQ(table->rowCount(), filas);
    }
    // Every debtor once, in the list's order: owing for 30 days or more, by name.
    QStringList esperados;
    for (int i = 1; i <= 120; ++i)
        esperados << u"DEUDOR %1"_s.arg(i, 3, 10, QChar(u'0'));
    EXPECT_EQ(mw::columna(table, 1), esperados);
}

// Connecting again must replace the handler or leave it as it is, never add another.
TEST_F(Paging, ReloadingKeepsOnePagingHandlerPerTable)
{
    // 200 products leave 150 unloaded after the first page. Should one move run three handlers, up
    // to three pages could come in at once and the count would pass 100.
    mw::productos(200);
    BrantelApp app;
    app.refresh(u"producto"_s);
    app.refresh(u"producto"_s);
    app.connect_scroll_event(app.ui.tableProd, u"Productos"_s);
    mw::desplazar(app.ui.tableProd, 120);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 100);
}

// The dashboard cards use the same loaders as the tables, so a count must leave the rows and the
// paging state of the pages alone.
TEST_F(Paging, CountCardsCountWithoutTouchingTheTables)
{
    mw::productos(7);
    BrantelApp app;
    mw::iniciar(app);
    EXPECT_EQ(app.ui.num_productos->text(), u"7"_s);
    EXPECT_EQ(app.ui.num_clientes->text(), u"0"_s);
    // Set beforehand to a value that a first load with rows would clear, so that a side effect of
    // the count becomes visible.
    app.no_more_data = true;
    app.all_clients(0, 50, u"cards"_s);
    EXPECT_EQ(app.ui.num_clientes->text(), u"0"_s);
    EXPECT_TRUE(app.no_more_data);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 0);
}

// One search text and what the product and customer pages show for it. Both pages get the same
// text, so a case can match in one and not in the other.
struct Busqueda
{
    const char* caso;
    QString texto;
    QStringList productos; // codes shown afterwards
    QStringList clientes;  // names shown afterwards
};

// The stored names are in capitals, and SQLite by itself ignores case for ASCII letters only. A
// lower case ñ or ú therefore matches because the window upper-cases the text before it searches.
TEST_F(Paging, SearchBarsUpperCaseTheTextAndTreatNoMatchByPage)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"Y1"_s}, {u"producto"_s, u"YERBA ÑANDÚ"_s}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"F1"_s}, {u"producto"_s, u"FIDEOS"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"STRASSE"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ÑANDÚ"_s}});
    // Empty text lists everything; F1 comes before Y1 although it was inserted later, so the list
    // is sorted. Upper-casing turns ß into SS, which makes straße find STRASSE.
    const QList<Busqueda> casos{
        {"todo", u""_s, {u"F1"_s, u"Y1"_s}, {u"STRASSE"_s, u"ÑANDÚ"_s}},
        {"minúsculas y acentos", u"ñandú"_s, {u"Y1"_s}, {u"ÑANDÚ"_s}},
        {"mayúsculas de ß", u"straße"_s, {}, {u"STRASSE"_s}},
        {"sin coincidencias", u"zzz"_s, {}, {}},
    };
    BrantelApp app;
    for (const Busqueda& caso : casos) {
        SCOPED_TRACE(caso.caso);
        app.search_bar_prod(caso.texto);
        app.search_bar_cli(caso.texto);
        EXPECT_EQ(mw::columna(app.ui.tableProd, 1), caso.productos);
        EXPECT_EQ(mw::columna(app.ui.tableCli, 1), caso.clientes);
    }
    app.search_bar_prov(u"nadie"_s);
    EXPECT_EQ(app.ui.tableSupp->rowCount(), 0);
}

// One list to be scrolled to its end: how a user reaches it, where it is shown, and an independent
// read of the same rows straight from the database to compare with.
struct ListaDePagina
{
    const char* caso;
    std::function<void(BrantelApp&)> mostrar; // what the user does
    TablaRegistros* BrantelApp::Ui::*tabla;   // the page's table
    std::function<Rows(Database&)> todas;     // every row of the list, read whole
    int columnaId;                            // where those rows carry the record id
    QStringList opciones;
};

/// Scrolls @p table to its end, page after page, until no further row comes, or until it shows more
/// than the @p esperadas rows of its list: a page fetched again must fail the test, not loop forever.
void hastaElFinal(TablaRegistros* table, qsizetype esperadas)
{
    // Starting from -1 lets the first pass run, and a pass that adds no row ends the loop. With
    // 250 rows the count goes 50, 100, up to 250, and one more pass confirms the end. Each pass
    // returns to 0 first so that the move to 120 is a change.
    for (int filas = -1; filas != table->rowCount() && table->rowCount() <= esperadas;) {
        filas = table->rowCount();
        mw::desplazar(table, 0);
        mw::desplazar(table, 120);
    }
}

// Every page and filter, scrolled to its end, shows every row of its list, each once, in the list's
// order, with its choices; no row holds a widget; a new first load pages again from the start.
TEST_F(Paging, EveryListScrolledToItsEndShowsItsRowsInOrderWithoutAWidgetPerRow)
{
    {
        SQLite::Database con = mw::conexion();
        SQLite::Transaction transaction(con);
        for (int i = 0; i < 250; ++i) {
            // Stock with ties (0, 1, 2 and some halves, in no order), some products expired.
            const double stock = (i * 7) % 13 % 3 + (i % 10 == 0 ? 0.5 : 0.0);
            const QString vence = i % 4 == 0 ? u"2020-01-%1"_s.arg(i % 28 + 1, 2, 10, QChar(u'0')) : u"No aplica"_s;
            con.exec(u"INSERT INTO productos (codigo, producto, stock, vencimiento, precio_venta) "
                     u"VALUES ('C%1', 'PRODUCTO %1', %2, '%3', 10)"_s.arg(i)
                         .arg(stock)
                         .arg(vence)
                         .toStdString());
            // The sales spread over the last 40 days, at hours 10 to 19. Sale 3 and sale 43 of the
            // loop share both day and hour, so dates have ties too.
            con.exec(u"INSERT INTO ventas (fecha, n_venta, total) VALUES ('%1 1%2:00:00', %3, %4)"_s
                         .arg(QDate::currentDate().addDays(-(i % 40)).toString(u"yyyy-MM-dd"_s))
                         .arg(i % 10)
                         .arg(i + 1)
                         .arg(i * 1.5)
                         .toStdString());
            con.exec(u"INSERT INTO clientes (nombre, localidad) VALUES ('CLIENTE %1', '%2')"_s.arg(i)
                         .arg(i % 3 == 0 ? u"Norte"_s : u"Sur"_s)
                         .toStdString());
            con.exec(u"INSERT INTO proveedores (razon_social, nombre, estado) VALUES ('P%1 SA', 'PROVEEDOR %1', '%2')"_s
                         .arg(i)
                         .arg(i % 4 == 0 ? u"inactivo"_s : u"activo"_s)
                         .toStdString());
        }
        transaction.commit();
    }
    const QStringList editar{u"Editar"_s, u"Eliminar"_s};
    // Days 20 to 3 ago lie inside the 40 days of sales, so the range leaves out sales at both
    // ends. The case that sets the date fields must use the same two offsets.
    const QString desde = QDate::currentDate().addDays(-20).toString(u"yyyy-MM-dd"_s);
    const QString hasta = QDate::currentDate().addDays(-3).toString(u"yyyy-MM-dd"_s);
    using F = Database::Filtro;
    // The whole reads use a limit of 1000, above the 250 rows inserted, or the filter call with 0,
    // 0. The number after each read is the position of the id in those rows, which differs between
    // lists.
    const ListaDePagina casos[] = {
        {"productos", [](BrantelApp& app) { app.productos->click(); }, &BrantelApp::Ui::tableProd,
         [](Database& db) { return Search::get_all_products(db, 1000, 0); }, 13, editar},
        {"escasos", [](BrantelApp& app) { app.filter_producto(u"stock_bajo"_s); }, &BrantelApp::Ui::tableProd,
         [](Database& db) { return db.filter(F::Escasos, {}, 0, 0); }, 13, editar},
        {"sin stock", [](BrantelApp& app) { app.filter_producto(u"sin_stock"_s); }, &BrantelApp::Ui::tableProd,
         [](Database& db) { return db.filter(F::SinStock, {}, 0, 0); }, 13, editar},
        {"vencidos", [](BrantelApp& app) { app.filter_producto(u"productos_vencidos"_s); }, &BrantelApp::Ui::tableProd,
         [](Database& db) { return Search::vencimiento_filter(db, 0, 0); }, 13, editar},
        {"ventas",
         [](BrantelApp& app) { app.ventas->click(); },
         &BrantelApp::Ui::tableSells,
         [](Database& db) { return Search::get_all_sells(db, 1000, 0); },
         8,
         {u"Eliminar"_s}},
        {"ventas por fecha",
         [](BrantelApp& app) {
             app.fechaInicio->setDate(QDate::currentDate().addDays(-20));
             app.fechaFin->setDate(QDate::currentDate().addDays(-3));
             app.ui.filtrarVentas->click();
         },
         &BrantelApp::Ui::tableSells,
         [&](Database& db) {
             return db.filter(F::VentasPorFecha, QVariantList{desde, hasta}, 0, 0);
         },
         8,
         {u"Eliminar"_s}},
        {"proveedores activos", [](BrantelApp& app) { app.ui.suppAct->click(); }, &BrantelApp::Ui::tableSupp,
         [](Database& db) { return db.filter(F::ProveedoresPorEstado, u"activo"_s, 0, 1000); }, 9, editar},
        {"clientes", [](BrantelApp& app) { app.clientes->click(); }, &BrantelApp::Ui::tableCli,
         [](Database& db) { return Search::get_all_clients(db, 1000, 0); }, 8, editar},
        {"clientes del norte", [](BrantelApp& app) { mw::elegir(app.ui.comboLocalidad, u"Norte"_s); },
         &BrantelApp::Ui::tableCli, [](Database& db) { return Search::get_localidad_filter(db, u"Norte"_s, 1000, 0); },
         8, editar},
    };
    BrantelApp app;
    // The customers button fills the locality combo from which the last case picks Norte.
    app.clientes->click();
    for (const ListaDePagina& caso : casos) {
        SCOPED_TRACE(caso.caso);
        caso.mostrar(app);
        // The member pointer is applied to app.ui, since the dot binds tighter than the pointer
        // access.
        TablaRegistros* table = app.ui.*caso.tabla;
        QStringList esperados;
        for (const Row& row : caso.todas(app.db))
            esperados << row.value(caso.columnaId).toString();
        // A list that fits in one page would pass without any paging, so the data must give each
        // case more than 50 rows.
        ASSERT_GT(esperados.size(), 50) << "more than a page";
        EXPECT_EQ(table->rowCount(), 50) << "the first page only";
        hastaElFinal(table, esperados.size());
        QStringList mostrados;
        for (int r = 0; r < table->rowCount(); ++r)
            mostrados << BrantelApp::record_id(table, r).toString();
        // Comparing the joined ids checks number, order and repetition at once, and a failure
        // prints both sequences.
        EXPECT_EQ(mostrados.join(u' ').toStdString(), esperados.join(u' ').toStdString());
        EXPECT_EQ(mw::acciones(table, 0), caso.opciones);
        // The last row came with a later page, so it proves that appended rows get their choices
        // as well.
        EXPECT_EQ(mw::acciones(table, table->rowCount() - 1), caso.opciones);
        EXPECT_TRUE(table->findChildren<QPushButton*>().isEmpty());
    }
    // The sales total is the range's, whatever the rows fetched.
    EXPECT_EQ(app.ui.totalVentas->text(),
              formato::dinero(Search::get_sells_total(app.db, desde, hasta), Search::get_currency(app.db)));
}

} // namespace

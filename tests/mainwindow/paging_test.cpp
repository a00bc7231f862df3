// Lazy paging by 50 rows, the filter in force while paging, and the search bars.
#include "mainwindow.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

class Paging : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

TEST_F(Paging, ScrollingNearTheEndAppendsTheNextPageOnce)
{
    mw::productos(120);
    BrantelApp app;
    app.refresh(u"producto"_s);
    QTableWidget* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);

    mw::desplazar(table, 109);
    EXPECT_EQ(table->rowCount(), 50);
    mw::desplazar(table, 110);
    ASSERT_EQ(table->rowCount(), 100);
    EXPECT_EQ(table->item(50, 1)->text(), u"P050"_s);
    EXPECT_EQ(table->item(99, 1)->text(), u"P099"_s);
    mw::desplazar(table, 0);
    EXPECT_EQ(table->rowCount(), 100);

    mw::desplazar(table, 120);
    ASSERT_EQ(table->rowCount(), 120);
    EXPECT_FALSE(app.no_more_data);
    mw::desplazar(table, 119);
    EXPECT_TRUE(app.no_more_data);
    EXPECT_EQ(table->rowCount(), 120);
}

TEST_F(Paging, ExactlyOnePageCostsOneEmptyQueryAndThenNone)
{
    mw::productos(50);
    BrantelApp app;
    app.refresh(u"producto"_s);
    QTableWidget* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);
    mw::desplazar(table, 120);
    EXPECT_TRUE(app.no_more_data);
    EXPECT_EQ(table->rowCount(), 50);

    // Rows added now are not fetched by scrolling: paging ended until the next first load.
    mw::productos(10, "Q");
    mw::desplazar(table, 119);
    EXPECT_EQ(table->rowCount(), 50);
    app.refresh(u"producto"_s);
    mw::desplazar(table, 120);
    EXPECT_EQ(table->rowCount(), 60);
}

TEST_F(Paging, AnEmptyTableNeverLoadsFromTheScrollBar)
{
    BrantelApp app;
    app.refresh(u"producto"_s);
    mw::productos(10);
    app.no_more_data = false;
    mw::desplazar(app.ui.tableProd, 120);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 0);
}

TEST_F(Paging, ScrollingContinuesTheFilterInForce)
{
    mw::productos(30, "A", 10.0);
    mw::productos(60, "E", 2.0);
    BrantelApp app;
    app.productos->click();
    app.filter_producto(u"stock_bajo"_s);
    QTableWidget* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);
    mw::desplazar(table, 120);
    ASSERT_EQ(table->rowCount(), 60);
    for (const QString& code : mw::columna(table, 1))
        EXPECT_TRUE(code.startsWith(u'E')) << code.toStdString();

    // The page buttons reload unfiltered: later pages are unfiltered too.
    app.refresh(u"producto"_s);
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_EQ(app.filtroproductos->currentIndex(), -1);
    mw::desplazar(table, 120);
    mw::desplazar(table, 110);
    EXPECT_EQ(table->item(30, 1)->text(), u"E000"_s);
    EXPECT_EQ(table->rowCount(), 90);
}

TEST_F(Paging, SearchResultsAndTheDebtorsListAreCompleteAsShown)
{
    mw::productos(80, "A");
    for (int i = 0; i < 70; ++i)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"CLIENTE %1"_s.arg(i)}});
    Database().ejecutar_cons(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, saldo) "
                             u"VALUES (3, '2024-01-01 10:00:00', 100, 100)"_s);
    BrantelApp app;
    app.refresh(u"producto"_s);
    app.ui.searchProd->setText(u"a0"_s);
    QTableWidget* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), 50);
    EXPECT_EQ(table->item(0, 1)->text(), u"A000"_s);
    mw::desplazar(table, 120);
    EXPECT_EQ(table->rowCount(), 50);

    app.refresh(u"cliente"_s);
    app.filter_pagos();
    ASSERT_EQ(app.ui.tableCli->rowCount(), 1);
    mw::desplazar(app.ui.tableCli, 120);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 1);

    // A first load pages again.
    app.refresh(u"cliente"_s);
    mw::desplazar(app.ui.tableCli, 0);
    mw::desplazar(app.ui.tableCli, 120);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 70);
}

TEST_F(Paging, ALongDebtorsListShowsFiftyRowsAtATime)
{
    {
        SQLite::Database con = mw::conexion();
        SQLite::Transaction transaction(con);
        for (int i = 1; i <= 120; ++i) {
            con.exec(u"INSERT INTO clientes (nombre) VALUES ('DEUDOR %1')"_s.arg(i, 3, 10, QChar(u'0')).toStdString());
            con.exec(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, saldo) "
                     u"VALUES (%1, '2024-01-01 10:00:00', %1, %1)"_s.arg(i)
                         .toStdString());
        }
        transaction.commit();
    }
    BrantelApp app;
    app.refresh(u"cliente"_s);
    app.filter_pagos();
    QTableWidget* table = app.ui.tableCli;
    EXPECT_EQ(table->rowCount(), 50);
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

TEST_F(Paging, ReloadingKeepsOnePagingHandlerPerTable)
{
    mw::productos(200);
    BrantelApp app;
    app.refresh(u"producto"_s);
    app.refresh(u"producto"_s);
    app.connect_scroll_event(app.ui.tableProd, u"Productos"_s);
    mw::desplazar(app.ui.tableProd, 120);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 100);
}

TEST_F(Paging, CountCardsCountWithoutTouchingTheTables)
{
    mw::productos(7);
    BrantelApp app;
    mw::iniciar(app);
    EXPECT_EQ(app.ui.num_productos->text(), u"7"_s);
    EXPECT_EQ(app.ui.num_clientes->text(), u"0"_s);
    app.no_more_data = true;
    app.all_clients(0, 50, u"cards"_s);
    EXPECT_EQ(app.ui.num_clientes->text(), u"0"_s);
    EXPECT_TRUE(app.no_more_data);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 0);
}

struct Busqueda
{
    const char* caso;
    QString texto;
    QStringList productos; // codes shown afterwards
    QStringList clientes;  // names shown afterwards
};

TEST_F(Paging, SearchBarsUpperCaseTheTextAndTreatNoMatchByPage)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"Y1"_s}, {u"producto"_s, u"YERBA ÑANDÚ"_s}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"F1"_s}, {u"producto"_s, u"FIDEOS"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"STRASSE"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ÑANDÚ"_s}});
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

} // namespace

// The record filters: what each shows, what it records for paging, and the locality combo.
#include "mainwindow.h"

#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Applies the filters of products, suppliers, customers and sales on a real window and checks the
// rows shown and the state recorded for paging. That state, current_filter, is a single one for
// the whole window, so a test scrolls a table right after filtering it, before another filter
// takes its place. Records are inserted before the window is built, with dates counted from today,
// and rows are then read back through the mw helpers. The debtors filter stands apart: it orders
// customers by the age of their debt and leaves current_filter.active as it was.
class Filters : public mw::ConBaseDeDatos
{
protected:
    // A positive offset is in the future and a negative one in the past; dia gives the date alone,
    // momento adds the current time of day.
    static QString dia(int offset) { return QDate::currentDate().addDays(offset).toString(u"yyyy-MM-dd"_s); }
    static QString momento(int dias)
    {
        return QDateTime::currentDateTime().addDays(dias).toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }
};

// One case: entrada is either an entry of the product combo or the name a notification passes, and
// tipo is the filter type that must be recorded for it.
struct FiltroProducto
{
    const char* caso;
    QString entrada;
    QStringList codigos;
    QString tipo;
};

TEST_F(Filters, ProductFiltersShowTheirProductsAndRecordTheFilter)
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Bebidas"_s}});
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Almacén"_s}});
    // Values sit on the edges of the filters: low stock takes 0.5 and 4 but not 0, 5 or -1, and a
    // product that expires today is not yet expired. The category ids 1 and 2 rely on the order in
    // which the categories were inserted.
    const QList<QVariantMap> productos{
        {{u"codigo"_s, u"S0"_s}, {u"stock"_s, 0.0}, {u"categoria_id"_s, 1}},
        {{u"codigo"_s, u"S05"_s}, {u"stock"_s, 0.5}, {u"categoria_id"_s, 2}},
        {{u"codigo"_s, u"S4"_s}, {u"stock"_s, 4.0}},
        {{u"codigo"_s, u"S5"_s}, {u"stock"_s, 5.0}, {u"categoria_id"_s, 1}},
        {{u"codigo"_s, u"SNEG"_s}, {u"stock"_s, -1.0}},
        {{u"codigo"_s, u"VAYER"_s}, {u"vencimiento"_s, dia(-1)}},
        {{u"codigo"_s, u"VHOY"_s}, {u"vencimiento"_s, dia(0)}},
        {{u"codigo"_s, u"NUEVO"_s}, {u"fecha_creacion"_s, momento(0)}},
        {{u"codigo"_s, u"VIEJO"_s}, {u"fecha_creacion"_s, momento(-10)}},
    };
    for (const QVariantMap& producto : productos) {
        QVariantMap values = producto;
        // Products without a stock get 10, which keeps the date cases out of the stock filters.
        if (!values.contains(u"stock"_s))
            values.insert(u"stock"_s, 10.0);
        mw::insertar(u"productos"_s, values);
    }
    const QList<FiltroProducto> casos{
        {"Sin stock", u"Sin stock"_s, {u"S0"_s}, u"sin_stock"_s},
        {"Escasos, menor stock primero", u"Escasos"_s, {u"S05"_s, u"S4"_s}, u"escasos"_s},
        {"Vencidos", u"Vencidos"_s, {u"VAYER"_s}, u"vencidos"_s},
        {"Nuevos", u"Nuevos"_s, {u"NUEVO"_s}, u"nuevo"_s},
        {"notificación de stock bajo", u"stock_bajo"_s, {u"S05"_s, u"S4"_s}, u"escasos"_s},
        {"notificación sin stock", u"sin_stock"_s, {u"S0"_s}, u"sin_stock"_s},
        {"notificación de vencidos", u"productos_vencidos"_s, {u"VAYER"_s}, u"vencidos"_s},
    };
    BrantelApp app;
    app.productos->click();
    for (const FiltroProducto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // An entry found in the combo is chosen as a user would; findText gives -1 for
        // notification names, which go straight to filter_producto.
        if (app.filtroproductos->findText(caso.entrada) >= 0)
            mw::elegir(app.filtroproductos, caso.entrada);
        else
            app.filter_producto(caso.entrada);
        EXPECT_EQ(mw::columna(app.ui.tableProd, 1), caso.codigos);
        EXPECT_TRUE(app.current_filter.active);
        EXPECT_EQ(app.current_filter.type, caso.tipo);
        EXPECT_TRUE(app.filtrocatcombo->isHidden());
    }
    // A notification leaves its entry selected in the product filter combo.
    EXPECT_EQ(app.filtroproductos->currentText(), u"Vencidos"_s);

    // "Categorías" offers the names and changes no rows; a name then filters by its id.
    mw::elegir(app.filtroproductos, u"Categorías"_s);
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_FALSE(app.filtrocatcombo->isHidden());
    EXPECT_EQ(app.filtrocatcombo->count(), 2);
    // The row left by the last case, "Vencidos", is still there: showing the category names does
    // not reload the table.
    EXPECT_EQ(mw::columna(app.ui.tableProd, 1), QStringList{u"VAYER"_s});
    mw::elegir(app.filtrocatcombo, u"Bebidas"_s);
    EXPECT_EQ(mw::columna(app.ui.tableProd, 1), (QStringList{u"S0"_s, u"S5"_s}));
    EXPECT_EQ(app.current_filter.type, u"categoria"_s);
    // The recorded value is the category's id, not the name chosen in the combo.
    EXPECT_EQ(app.current_filter.value, QVariant(1LL));
}

TEST_F(Filters, EveryPagedFilterPagesWithItself)
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Bebidas"_s}});
    {
        // A single transaction on a direct connection keeps 360 inserts fast. The block closes the
        // connection before the window is built, and without the commit the transaction would roll
        // back.
        SQLite::Database con = mw::conexion();
        SQLite::Transaction transaction(con);
        for (int i = 0; i < 120; ++i) {
            const std::string n = std::to_string(i);
            // Odd numbers match the filters of category and active suppliers, even ones the
            // locality Norte, so each of these filters has 60 of the 120 records.
            con.exec("INSERT INTO productos (codigo, categoria_id) VALUES ('C" + n + "', " + (i % 2 ? "1" : "0") + ")");
            con.exec("INSERT INTO proveedores (razon_social, nombre, estado) VALUES ('R" + n + "', 'P" + n + "', '"
                     + (i % 2 ? "activo" : "inactivo") + "')");
            con.exec("INSERT INTO clientes (nombre, localidad) VALUES ('N" + n + "', '" + (i % 2 ? "Sur" : "Norte")
                     + "')");
        }
        transaction.commit();
    }
    BrantelApp app;
    app.productos->click();
    app.proveedores->click();
    app.clientes->click();

    mw::elegir(app.filtroproductos, u"Categorías"_s);
    mw::elegir(app.filtrocatcombo, u"Bebidas"_s);
    mw::desplazar(app.ui.tableProd, 120);
    // The first page holds 50 rows and the second adds the 10 that remain. If paging lost the
    // filter, the second page would bring 50 more and other records among them. ASSERT is used
    // because the next check reads row 59.
    ASSERT_EQ(app.ui.tableProd->rowCount(), 60);
    EXPECT_EQ(mw::texto(app.ui.tableProd, 59, 1), u"C119"_s);

    // Chooses the inactive suppliers first, so that the active filter has to replace a recorded
    // one before it is paged.
    app.ui.suppInact->click();
    EXPECT_EQ(app.current_filter.value, QVariant(u"inactivo"_s));
    app.ui.suppAct->click();
    EXPECT_EQ(app.current_filter.type, u"proveedor_activo"_s);
    mw::desplazar(app.ui.tableSupp, 120);
    ASSERT_EQ(app.ui.tableSupp->rowCount(), 60);
    for (const QString& estado : mw::columna(app.ui.tableSupp, 9))
        EXPECT_EQ(estado, u"activo"_s);

    mw::elegir(app.ui.comboLocalidad, u"Norte"_s);
    mw::desplazar(app.ui.tableCli, 120);
    ASSERT_EQ(app.ui.tableCli->rowCount(), 60);
    EXPECT_EQ(mw::columna(app.ui.tableCli, 5).count(u"Norte"_s), 60);

    // "--Seleccionar--" shows every customer again, and scrolling continues with all of them.
    mw::elegir(app.ui.comboLocalidad, u"--Seleccionar--"_s);
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 50);
    // A scroll bar signals only a change of value, so it goes back to 0 first; otherwise the move
    // to 120 could pass unnoticed. Two pages then give 50 + 50 = 100 of the 120 customers.
    mw::desplazar(app.ui.tableCli, 0);
    mw::desplazar(app.ui.tableCli, 120);
    EXPECT_EQ(app.ui.tableCli->rowCount(), 100);
}

struct RangoDeVentas
{
    const char* caso;
    int desde;
    int hasta;
    QStringList ventas;
};

TEST_F(Filters, SalesByDateRangeTakeWholeDays)
{
    // Sales lie one second either side of midnight or right on it. For the range -2 to -1, sale 1
    // falls a second before it and sale 5 at the first instant after it, while sales 2 and 4 are
    // its first and last seconds.
    const QList<QPair<QString, QString>> ventas{
        {u"1"_s, dia(-3) + u" 23:59:59"_s}, {u"2"_s, dia(-2) + u" 00:00:00"_s}, {u"3"_s, dia(-2) + u" 12:00:00"_s},
        {u"4"_s, dia(-1) + u" 23:59:59"_s}, {u"5"_s, dia(0) + u" 00:00:00"_s},
    };
    for (const auto& [numero, fecha] : ventas)
        mw::insertar(u"ventas"_s, {{u"n_venta"_s, numero}, {u"fecha"_s, fecha}, {u"total"_s, 10.0}});
    const QList<RangoDeVentas> casos{
        {"de anteayer a ayer, con la venta de medianoche", -2, -1, {u"2"_s, u"3"_s, u"4"_s}},
        {"un solo día", -3, -3, {u"1"_s}},
    };
    BrantelApp app;
    app.ventas->click();
    for (const RangoDeVentas& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Changing the dates comes first, as the range is read when filtrarVentas is clicked.
        app.fechaInicio->setDate(QDate::currentDate().addDays(caso.desde));
        app.fechaFin->setDate(QDate::currentDate().addDays(caso.hasta));
        app.ui.filtrarVentas->click();
        EXPECT_EQ(mw::columna(app.ui.tableSells, 2), caso.ventas);
        EXPECT_EQ(app.current_filter.type, u"fecha_venta"_s);
        EXPECT_EQ(app.fechaIn, dia(caso.desde));
        EXPECT_EQ(app.fechaFi, dia(caso.hasta));
    }
    // The range is shown whole: scrolling adds nothing.
    app.fechaInicio->setDate(QDate::currentDate().addDays(-3));
    app.fechaFin->setDate(QDate::currentDate());
    app.ui.filtrarVentas->click();
    mw::desplazar(app.ui.tableSells, 120);
    // From -3 to today all 5 sales match; no_more_data is set, so the scroll asks for no further
    // page.
    EXPECT_EQ(app.ui.tableSells->rowCount(), 5);
    EXPECT_TRUE(app.no_more_data);
}

TEST_F(Filters, DebtorsOwingLongestComeFirstThenByName)
{
    const QStringList nombres{u"ana"_s, u"Zoe"_s, u"Beto"_s, u"Carla"_s, u"Dario"_s};
    for (const QString& nombre : nombres)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, nombre}});
    // The first number is the customer's id, which follows the order of nombres. Balances are
    // added up per customer: number 5 has 10 - 10 = 0 and must not appear.
    const QList<std::tuple<int, QVariant, double>> movimientos{
        {1, momento(-40), 100.0}, // ana, old
        {2, momento(-45), 50.0},  // Zoe, old
        {3, momento(-5), 900.0},  // Beto, recent
        {4, QVariant(), 20.0},    // Carla, no date: counts as old
        {5, momento(-50), 10.0},  // Dario pays it all: no debt
        {5, momento(-1), -10.0},
    };
    for (const auto& [cliente, fecha, saldo] : movimientos)
        mw::insertar(u"cuenta_corriente"_s,
                     {{u"cliente_id"_s, cliente}, {u"fecha"_s, fecha}, {u"haber"_s, saldo}, {u"saldo"_s, saldo}});
    BrantelApp app;
    app.clientes->click();
    const auto before = app.current_filter.active;
    app.filter_pagos();
    // Customers 4, 2 and 1 owe for long and come before 3, whose debt is recent though the largest
    // at 900. Within a group, names go in character order, so capitals precede the lower-case
    // "ana".
    EXPECT_EQ(mw::columna(app.ui.tableCli, 1), (QStringList{u"Carla"_s, u"Zoe"_s, u"ana"_s, u"Beto"_s}));
    // Row 1 must carry id 2, which shows that the record ids move with the sorted rows.
    EXPECT_EQ(BrantelApp::record_id(app.ui.tableCli, 1), QVariant(2LL));
    EXPECT_EQ(app.current_filter.active, before);

    // A date that cannot be read is reported, and the table keeps what it showed.
    mw::insertar(u"cuenta_corriente"_s,
                 {{u"cliente_id"_s, 5}, {u"fecha"_s, u"31/12/2024"_s}, {u"haber"_s, 5.0}, {u"saldo"_s, 5.0}});
    app.filter_pagos();
    EXPECT_TRUE(testkit::prompter().last().text.startsWith(u"Error al procesar las fechas: "_s));
    // The new movement gives customer 5 a debt of 5, so a completed run would list five rows; four
    // means the table was left alone.
    EXPECT_EQ(app.ui.tableCli->rowCount(), 4);
}

TEST_F(Filters, TheDebtorsFilterPrintsNoPersonalData)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Marta Quiroga"_s},
                                 {u"direccion"_s, u"Av. Siempreviva 742"_s},
                                 {u"localidad"_s, u"Tandil"_s},
                                 {u"telefono"_s, u"2494123456"_s},
                                 {u"email"_s, u"marta@correo.com.ar"_s},
                                 {u"provincia"_s, u"Buenos Aires"_s},
                                 {u"dni"_s, u"27123456"_s}});
    mw::insertar(u"cuenta_corriente"_s,
                 {{u"cliente_id"_s, 1}, {u"fecha"_s, momento(-40)}, {u"haber"_s, 4321.5}, {u"saldo"_s, 4321.5}});
    BrantelApp app;
    app.clientes->click();
    // Capturing starts after the customers are open, so only what filter_pagos prints to standard
    // output is examined.
    testing::internal::CaptureStdout();
    app.filter_pagos();
    const QString salida = QString::fromStdString(testing::internal::GetCapturedStdout());
    // Makes sure the filter really handled the customer; with no debtor found, an empty output
    // would pass the checks below for nothing.
    ASSERT_EQ(mw::columna(app.ui.tableCli, 1), QStringList{u"Marta Quiroga"_s});
    // Looks for fragments rather than whole values, so that a partly printed name, address or
    // amount is noticed too.
    for (const QString& dato : {u"Marta"_s, u"Quiroga"_s, u"Siempreviva"_s, u"Tandil"_s, u"2494123456"_s,
                                u"marta@correo"_s, u"27123456"_s, u"4321"_s})
        EXPECT_FALSE(salida.contains(dato)) << salida.toStdString();
}

TEST_F(Filters, LocalityComboListsEachLocalityOnceInCharacterOrder)
{
    // Covers a repeated locality, a null, an empty text, two spellings that differ only in case,
    // and accented initials.
    for (const QVariant& localidad :
         {QVariant(u"Sur"_s), QVariant(u"Ñuñoa"_s), QVariant(u"norte"_s), QVariant(u"Norte"_s), QVariant(u"Sur"_s),
          QVariant(), QVariant(u""_s), QVariant(u"Ávila"_s), QVariant(u"Bahía"_s)})
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"X"_s}, {u"localidad"_s, localidad}});
    BrantelApp app;
    app.clientes->click();
    QStringList items;
    for (int i = 0; i < app.ui.comboLocalidad->count(); ++i)
        items << app.ui.comboLocalidad->itemText(i);
    // Null and empty are left out and Sur appears once. The order is by character code, not by
    // dictionary: capitals, then "norte", then Á and Ñ, whose codes are higher than any unaccented
    // letter's.
    EXPECT_EQ(items, (QStringList{u"--Seleccionar--"_s, u"Bahía"_s, u"Norte"_s, u"Sur"_s, u"norte"_s, u"Ávila"_s,
                                  u"Ñuñoa"_s}));
    mw::elegir(app.ui.comboLocalidad, u"Sur"_s);
    // Listing a locality once must not drop records: both customers of Sur are shown.
    EXPECT_EQ(app.ui.tableCli->rowCount(), 2);
    EXPECT_EQ(app.current_filter.value, QVariant(u"Sur"_s));
}

} // namespace

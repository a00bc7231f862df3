// The dashboard: welcome line, count cards, week-over-week cards and the three top tables.
#include "mainwindow.h"

#include "platform/utils.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

// Fills the database with records dated back from the current moment, makes the window recompute
// its dashboard and compares the texts, colours, arrows and rows it shows. Records up to 2 days
// old stand for this week and those 8 to 10 days old for the week before. The figures are
// recomputed by obtener_data_panel, by a click on the dashboard button or by mw::iniciar at the
// start, so each change to the records must come before one of these.
class Dashboard : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }

    static QString haceDias(int dias)
    {
        return QDateTime::currentDateTime().addDays(-dias).toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }

    /// Replaces the sales: one of @p estaSemana this week (when not null), one of @p anterior last week.
    static void ventas(const QVariant& estaSemana, const QVariant& anterior)
    {
        // ejecutar_cons returns something that tests false on success. The old sales go first, so
        // that each case sees only its own; a failed ASSERT leaves this helper, not the calling
        // test.
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM ventas"_s));
        if (!estaSemana.isNull())
            mw::insertar(u"ventas"_s, {{u"fecha"_s, haceDias(0)}, {u"total"_s, estaSemana}});
        // Nine days back lies outside the last seven days but inside the seven before them.
        if (!anterior.isNull())
            mw::insertar(u"ventas"_s, {{u"fecha"_s, haceDias(9)}, {u"total"_s, anterior}});
    }

    // Gives an image because QPixmap has no equality operator, while QImage compares pixels.
    static QImage flecha(const char* nombre)
    {
        return QPixmap(executable_dir_path(u"assets/resources/"_s + QString::fromUtf8(nombre))).toImage();
    }
};

struct Semana
{
    const char* caso;
    QVariant estaSemana;
    QVariant anterior;
    QString valor;
    QString cambio;
    QString estilo; // after the rebuild
    const char* flecha;
};

TEST_F(Dashboard, SalesCardFollowsTheChangeRule)
{
    const QString verde = u"color: lightgreen;"_s;
    const QString rojo = u"color: red;"_s;
    // The order matters: a case without sales in one of the weeks keeps the colour and arrow of
    // the case before it. The change is (this - last) / last: (1500 - 1200) / 1200 gives 25 %, and
    // (900 - 1200) / 1200 gives -25 %. 9999 against 10000 is -0.01 %, shown as 0 % but still red,
    // so the sign is taken before rounding; no change at all counts as up.
    const QList<Semana> casos{
        {"sube", 1500.0, 1200.0, u"$ 1.500,00"_s, u"25 %"_s, verde, "angulo-hacia-arriba.png"},
        {"sin ventas esta semana: nada cambia de color", QVariant(), 1200.0, u"$ 0,00"_s, u"0 %"_s, verde,
         "angulo-hacia-arriba.png"},
        {"baja", 900.0, 1200.0, u"$ 900,00"_s, u"-25 %"_s, rojo, "angulo-hacia-abajo.png"},
        {"sin semana anterior: nada cambia de color", 1500.0, QVariant(), u"$ 1.500,00"_s, u"0 %"_s, rojo,
         "angulo-hacia-abajo.png"},
        {"igual", 1200.0, 1200.0, u"$ 1.200,00"_s, u"0 %"_s, verde, "angulo-hacia-arriba.png"},
        {"apenas baja", 9999.0, 10000.0, u"$ 9.999,00"_s, u"0 %"_s, rojo, "angulo-hacia-abajo.png"},
    };
    // One window serves all the cases, since the kept colour lives in its labels.
    BrantelApp app;
    for (const Semana& caso : casos) {
        SCOPED_TRACE(caso.caso);
        ventas(caso.estaSemana, caso.anterior);
        app.obtener_data_panel();
        EXPECT_EQ(app.ui.valor1->text(), caso.valor);
        EXPECT_EQ(app.ui.valor2->text(), caso.cambio);
        EXPECT_EQ(app.ui.valor2->styleSheet(), caso.estilo);
        EXPECT_EQ(app.ui.upordown->pixmap().toImage(), flecha(caso.flecha));
    }
}

TEST_F(Dashboard, CountCardsFollowTheSameRule)
{
    for (int i = 0; i < 3; ++i)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"NUEVO"_s}, {u"fecha_creacion"_s, haceDias(1)}});
    for (int i = 0; i < 2; ++i)
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANTERIOR"_s}, {u"fecha_creacion"_s, haceDias(8)}});
    for (int i = 0; i < 4; ++i)
        mw::insertar(u"ventas"_s, {{u"fecha"_s, haceDias(2)}, {u"total"_s, 10.0}});
    for (int i = 0; i < 3; ++i)
        mw::insertar(u"ventas"_s, {{u"fecha"_s, haceDias(10)}, {u"total"_s, 10.0}});
    BrantelApp app;
    mw::iniciar(app);
    EXPECT_EQ(app.ui.valor1_3->text(), u"3"_s);
    // 3 new customers against 2 is (3 - 2) / 2 = 50 %; below, 4 sales against 3 give 33,3 %, with
    // one decimal and a comma.
    EXPECT_EQ(app.ui.valor2_3->text(), u"50 %"_s);
    EXPECT_EQ(app.ui.valor1_5->text(), u"4"_s);
    EXPECT_EQ(app.ui.valor2_5->text(), u"33,3 %"_s);
    EXPECT_EQ(app.ui.num_clientes->text(), u"5"_s);
    EXPECT_EQ(app.ui.num_ventas->text(), u"7"_s);

    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM clientes WHERE nombre = 'NUEVO'"_s));
    app.obtener_data_panel();
    EXPECT_EQ(app.ui.valor1_3->text(), u"0"_s);
    // None this week against 2 last week shows 0 %, not -100 %: an empty week gives no change.
    EXPECT_EQ(app.ui.valor2_3->text(), u"0 %"_s);
}

struct Bienvenida
{
    const char* caso;
    QVariant nombre;
    QString texto;
};

TEST_F(Dashboard, WelcomeLineNamesTheBusinessInUpperCase)
{
    const QList<Bienvenida> casos{
        {"con nombre", u"Kiosco Ñandú"_s, u"¡Bienvenido! Acá podés ver algunos datos de KIOSCO ÑANDÚ"_s},
        {"vacío", u""_s, u"¡Bienvenido! Acá podés ver algunos datos de tu negocio"_s},
        {"nulo", QVariant(), u"¡Bienvenido! Acá podés ver algunos datos de tu negocio"_s},
    };
    BrantelApp app;
    mw::iniciar(app);
    for (const Bienvenida& caso : casos) {
        SCOPED_TRACE(caso.caso);
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = ?"_s, {caso.nombre}));
        // The click makes the window read the changed name again; empty and null both fall back to
        // "tu negocio".
        app.dashboard->click();
        EXPECT_EQ(app.ui.bienvenida->text(), caso.texto);
    }
}

TEST_F(Dashboard, TopTablesAndTheirEmptyPages)
{
    mw::moneda(u"US$"_s);
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A"_s}, {u"producto"_s, u"Yerba"_s}, {u"stock"_s, 0.0}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"B"_s}, {u"producto"_s, u"Queso"_s}, {u"stock"_s, 5.0}});
    mw::insertar(u"registros_ventas"_s, {{u"venta_num"_s, 1}, {u"codigo_producto"_s, u"A"_s}, {u"cantidad"_s, 3.0}});
    mw::insertar(u"registros_ventas"_s, {{u"venta_num"_s, 2}, {u"codigo_producto"_s, u"B"_s}, {u"cantidad"_s, 2.5}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    // Relies on the customer just inserted having id 1.
    mw::insertar(u"cuenta_corriente"_s, {{u"cliente_id"_s, 1}, {u"fecha"_s, haceDias(1)}, {u"saldo"_s, 1500.0}});

    BrantelApp app;
    mw::iniciar(app);
    EXPECT_EQ(app.ui.stackedWidget_3->currentIndex(), 0);
    EXPECT_EQ(mw::columna(app.ui.tableVentasDash, 0), (QStringList{u"Yerba"_s, u"Queso"_s}));
    // Best seller first, 3 before 2.5; whole quantities are shown without decimals.
    EXPECT_EQ(mw::columna(app.ui.tableVentasDash, 1), (QStringList{u"3"_s, u"2,5"_s}));
    EXPECT_EQ(mw::columna(app.ui.tableStockDash, 1), QStringList{u"0"_s});
    EXPECT_EQ(mw::columna(app.ui.tableClientesDash, 1), QStringList{u"US$ 1.500,00"_s});
    EXPECT_EQ(app.ui.tableClientesDash->currentRow(), -1);

    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM cuenta_corriente"_s));
    app.dashboard->click();
    EXPECT_EQ(app.ui.stackedCard->currentIndex(), 1);
    // The old row stays in the table; it is the switch to page 1 of stackedCard that shows there
    // are no debtors.
    EXPECT_EQ(app.ui.tableClientesDash->rowCount(), 1);

    app.panel_data_tables({}, app.ui.tableVentasDash);
    EXPECT_EQ(app.ui.tableVentasDash->rowCount(), 0);
    EXPECT_EQ(app.ui.tableVentasDash->currentRow(), -1);
}

} // namespace

// The sales page as a shopkeeper reads it: the total label is the total of every sale of the filter
// in force, and a date range that ends before it starts is refused.
#include "mainwindow.h"

#include "core/formato.h"

#include "korvent/utils/numtext.h"
#include "testkit_qt/scripted.h"

#include <QDate>
#include <QDateEdit>

using namespace Qt::StringLiterals;

namespace {

class Ventas : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

QString dia(int offset)
{
    return QDate::currentDate().addDays(offset).toString(u"yyyy-MM-dd"_s);
}

/// 120 sales, one per day back from today, of totals 1.25, 2.50, ...
void ventas()
{
    SQLite::Database con = mw::conexion();
    SQLite::Transaction transaction(con);
    SQLite::Statement insert(con, "INSERT INTO ventas (fecha, n_venta, total) VALUES (?, ?, ?)");
    for (int n = 1; n <= 120; ++n) {
        insert.bind(1, (dia(-n + 1) + u" 10:00:00"_s).toStdString());
        insert.bind(2, n);
        insert.bind(3, 1.25 * n);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

/// The label's text for the SUM that SQLite itself gives for @p where.
QString sumaSql(const QString& where = {})
{
    SQLite::Database con = mw::conexion();
    const double sum =
        con.execAndGet((u"SELECT COALESCE(SUM(total), 0) FROM ventas "_s + where).toStdString()).getDouble();
    return formato::dinero(sum, u"$"_s);
}

TEST_F(Ventas, TheTotalIsEverySaleOfTheFilterNotTheRowsLoaded)
{
    ventas();
    BrantelApp app;
    app.ventas->click();
    ASSERT_EQ(app.ui.tableSells->rowCount(), 50);
    EXPECT_EQ(app.ui.totalVentas->text(), sumaSql());
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 9.075,00"_s);

    mw::desplazar(app.ui.tableSells, 120);
    ASSERT_EQ(app.ui.tableSells->rowCount(), 100);
    EXPECT_EQ(app.ui.totalVentas->text(), sumaSql()); // scrolling does not change it

    app.fechaInicio->setDate(QDate::currentDate().addDays(-9));
    app.fechaFin->setDate(QDate::currentDate().addDays(-5));
    app.ui.filtrarVentas->click();
    ASSERT_EQ(app.ui.tableSells->rowCount(), 5);
    EXPECT_EQ(app.ui.totalVentas->text(),
              sumaSql(u"WHERE fecha BETWEEN '"_s + dia(-9) + u" 00:00:00' AND '"_s + dia(-5) + u" 23:59:59'"_s));
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 50,00"_s);

    app.refresh(u"ventas"_s);
    EXPECT_EQ(app.ui.totalVentas->text(), sumaSql());
}

TEST_F(Ventas, ARangeStartingAfterItsEndIsRefused)
{
    ventas();
    BrantelApp app;
    app.ventas->click();
    app.fechaInicio->setDate(QDate::currentDate());
    app.fechaFin->setDate(QDate::currentDate().addDays(-3));
    app.ui.filtrarVentas->click();
    const testkit::Shown aviso = testkit::prompter().last();
    EXPECT_EQ(aviso.kind, prompts::Kind::Warning);
    EXPECT_EQ(aviso.text, u"La fecha de inicio no puede ser posterior a la fecha de fin."_s);
    // The page keeps what it showed.
    EXPECT_EQ(app.ui.tableSells->rowCount(), 50);
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_EQ(app.ui.totalVentas->text(), sumaSql());
}

} // namespace

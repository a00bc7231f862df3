// The costs-and-profits report: its figures read from a real database.
#include "data/datatest.h"
#include "report/costosganancias.h"
#include "testkit_qt/scripted.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override { db = datatest::freshDatabase(); }

    void producto(const QString& codigo, double compra, double venta, double entradas, double stock)
    {
        ASSERT_FALSE(db.add_new(u"productos"_s, {{u"codigo"_s, codigo},
                                                 {u"producto"_s, codigo},
                                                 {u"precio_compra"_s, compra},
                                                 {u"precio_venta"_s, venta},
                                                 {u"entradas"_s, entradas},
                                                 {u"stock"_s, stock}}));
    }

    static QStringList figuras(const CostosGanancias& r)
    {
        return {r.totinv()->text(), r.totven()->text(), r.totgan()->text()};
    }

    Database db;
};

TEST_F(ReportTest, FiguresByUnitsEnteredOrInStock)
{
    // By entradas: 1500 purchase, 2250.5 sale; by stock: 300 purchase, 450 sale.
    producto(u"A"_s, 100.0, 150.0, 10, 3);
    producto(u"B"_s, 50.0, 75.05, 10, 0);
    producto(u"C"_s, 0.0, 0.0, 5, 5);

    auto* reporte = new CostosGanancias();
    QPointer<CostosGanancias> vigilado(reporte);
    EXPECT_EQ(figuras(*reporte), (QStringList{u"0"_s, u"0"_s, u"0"_s})); // the constructor reads nothing
    reporte->show();
    reporte->inicio_ventana();
    EXPECT_TRUE(reporte->checkEntradas()->isChecked());
    EXPECT_FALSE(reporte->checkStock()->isChecked());
    EXPECT_EQ(figuras(*reporte), (QStringList{u"$ 1.500,00"_s, u"$ 2.250,50"_s, u"$ 750,50"_s}));

    reporte->checkStock()->click();
    EXPECT_FALSE(reporte->checkEntradas()->isChecked());
    EXPECT_TRUE(reporte->checkStock()->isChecked());
    EXPECT_EQ(figuras(*reporte), (QStringList{u"$ 300,00"_s, u"$ 450,00"_s, u"$ 150,00"_s}));

    // A click on the ticked box leaves it ticked and reads the figures afresh.
    producto(u"E"_s, 1000.0, 0.0, 0, 1);
    reporte->checkStock()->click();
    EXPECT_TRUE(reporte->checkStock()->isChecked());
    EXPECT_EQ(figuras(*reporte), (QStringList{u"$ 1.300,00"_s, u"$ 450,00"_s, u"-$ 850,00"_s}));

    // Any other quantity: zeros, boxes untouched, nothing read.
    reporte->verificar_check(u"otra"_s);
    EXPECT_TRUE(reporte->checkStock()->isChecked());
    EXPECT_EQ(figuras(*reporte), (QStringList{u"0"_s, u"0"_s, u"0"_s}));

    // Closing resets to "entradas"; the closed report deletes itself.
    reporte->close();
    EXPECT_TRUE(reporte->checkEntradas()->isChecked());
    EXPECT_FALSE(reporte->checkStock()->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vigilado.isNull());
}

TEST_F(ReportTest, EmptyAndBreakEvenInventories)
{
    CostosGanancias vacio;
    vacio.inicio_ventana();
    EXPECT_EQ(figuras(vacio), (QStringList{u"$ 0,00"_s, u"$ 0,00"_s, u"$ 0,00"_s}));

    producto(u"A"_s, 80.0, 80.0, 2, 2);
    CostosGanancias parejo;
    parejo.inicio_ventana();
    EXPECT_EQ(figuras(parejo), (QStringList{u"$ 160,00"_s, u"$ 160,00"_s, u"$ 0,00"_s}));
    // The earlier report keeps its own figures until it is clicked.
    EXPECT_EQ(figuras(vacio), (QStringList{u"$ 0,00"_s, u"$ 0,00"_s, u"$ 0,00"_s}));
}

} // namespace

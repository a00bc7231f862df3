/*
 * Exercises Combo against a database: the lists it loads into a combo box and the customer details
 * it copies into line edits. The fixture's SetUp supplies the database before each test body, and
 * the tests add or change rows through db. Combo is handed only widgets and a tag, so stored rows
 * are the link between the two. The tag picks payment methods, suppliers or customers, and a later
 * call on the same box replaces its contents.
 */
#include "data/datatest.h"
#include "tools/dialogs/combo.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList items(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

// The comparisons with this list check order as well as content. With act_mp at 1, two more labels
// are expected after these six.
const QStringList kMetodos{u"Efectivo"_s, u"Cta. Corriente"_s, u"Débito"_s,
                           u"Crédito"_s,  u"Transferencia"_s,  u"Cheque"_s};

class ComboTest : public ::testing::Test
{
protected:
    void SetUp() override { db = datatest::freshDatabase(); }

    // add_new gives a value that is false on success. A failed ASSERT here leaves only this
    // helper, so the calling test would carry on without the row.
    void addClient(const QString& nombre, const QString& dni, const QString& direccion)
    {
        ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"nombre"_s, nombre},
                                                {u"dni"_s, dni},
                                                {u"direccion"_s, direccion},
                                                {u"localidad"_s, u"Rosario"_s},
                                                {u"provincia"_s, u"Santa Fe"_s},
                                                {u"iva"_s, u"Consumidor Final"_s}}));
    }

    Database db;
    // Built with the fixture, before SetUp assigns db, so its constructor runs without this test's
    // database.
    Combo combo;
    QComboBox box;
};

TEST_F(ComboTest, PaymentMethodsFollowTheMercadoPagoSwitchAndRefillCleanly)
{
    // A leftover item: it must be gone after the fill, which shows that the box is cleared first.
    box.addItem(u"viejo"_s);
    combo.comboBoxs(&box, u"mercadopago"_s);
    EXPECT_EQ(items(box), kMetodos);
    EXPECT_EQ(combo.MPenable(), QVariant(0LL));

    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET act_mp = 1"_s));
    combo.comboBoxs(&box, u"mercadopago"_s);
    // The second fill must not append: 6 + 2 = 8 items, not 16.
    combo.comboBoxs(&box, u"mercadopago"_s);
    EXPECT_EQ(items(box), (kMetodos + QStringList{u"Link MP"_s, u"QR"_s}));
    EXPECT_EQ(box.currentIndex(), 0);

    // Not a plain zero or nonzero test: 2 gives the same six methods as 0.
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET act_mp = 2"_s));
    combo.comboBoxs(&box, u"mercadopago"_s);
    EXPECT_EQ(items(box), kMetodos);
}

TEST_F(ComboTest, PaymentMethodsWithoutSettingsKeepTheOldItems)
{
    box.addItems({u"Efectivo"_s, u"QR"_s});
    // Without a settings row the call throws, and it must do so before clearing the box, or the
    // user would be left with an empty list.
    ASSERT_FALSE(db.ejecutar_cons(u"DELETE FROM configuracion"_s));
    EXPECT_THROW(combo.comboBoxs(&box, u"mercadopago"_s), DatabaseError);
    EXPECT_EQ(items(box), (QStringList{u"Efectivo"_s, u"QR"_s}));
}

TEST_F(ComboTest, SupplierAndCustomerListsInStoredOrder)
{
    combo.comboBoxs(&box, u"proveedor"_s);
    EXPECT_EQ(items(box), QStringList{u"Sin especificar"_s});
    combo.comboBoxs(&box, u"venta"_s);
    EXPECT_EQ(items(box), QStringList{u"Ocasional"_s});

    // Zeta goes in before Acme, so a list sorted by name would fail the comparison below.
    for (const auto& nombre : {u"Zeta SA"_s, u"Acme"_s})
        ASSERT_FALSE(db.add_new(u"proveedores"_s, {{u"nombre"_s, nombre}, {u"razon_social"_s, nombre}}));
    addClient(u"Pérez"_s, u"1"_s, u"A"_s);
    addClient(u"Ana"_s, u"2"_s, u"B"_s);
    addClient(u"Pérez"_s, u"3"_s, u"C"_s);

    combo.comboBoxs(&box, u"proveedor"_s);
    EXPECT_EQ(items(box), (QStringList{u"Sin especificar"_s, u"Zeta SA"_s, u"Acme"_s}));
    combo.comboBoxs(&box, u"Proveedor"_s); // the tag is compared exactly: customers
    EXPECT_EQ(items(box), (QStringList{u"Ocasional"_s, u"Pérez"_s, u"Ana"_s, u"Pérez"_s}));
    // Each record's item carries its id, so the two "Pérez" stay apart.
    EXPECT_TRUE(box.itemData(0).isNull());
    EXPECT_EQ(box.itemData(1), QVariant(1LL));
    EXPECT_EQ(box.itemData(3), QVariant(3LL));
    combo.comboBoxs(&box);
    EXPECT_EQ(items(box), (QStringList{u"Ocasional"_s, u"Pérez"_s, u"Ana"_s, u"Pérez"_s}));
}

TEST_F(ComboTest, ChosenCustomerFillsTheFields)
{
    // The apostrophe would end an SQL string early if the lookup pasted the name in unescaped.
    addClient(u"O'Brien"_s, u"20123456"_s, u"Córdoba 1234"_s);
    addClient(u"Gómez"_s, u"1"_s, u"Primera"_s);
    addClient(u"Gómez"_s, u"2"_s, u"Segunda"_s);
    ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"nombre"_s, u"Sin datos"_s}}));
    combo.comboBoxs(&box, u"venta"_s);
    QLineEdit dni, domicilio, localidad, provincia, iva;
    const auto choose = [&](const QString& nombre) {
        // On a box that is not editable this selects the first item with that text, so "Gómez"
        // lands on the one with dni 1.
        box.setCurrentText(nombre);
        combo.select_item_combo(&box, &dni, &domicilio, &localidad, &provincia, &iva);
    };

    choose(u"O'Brien"_s);
    EXPECT_EQ(dni.text(), u"20123456"_s);
    EXPECT_EQ(domicilio.text(), u"Córdoba 1234"_s);
    EXPECT_EQ(localidad.text(), u"Rosario"_s);
    EXPECT_EQ(provincia.text(), u"Santa Fe"_s);
    EXPECT_EQ(iva.text(), u"Consumidor Final"_s);

    choose(u"Ocasional"_s); // the last customer's details stay
    EXPECT_EQ(dni.text(), u"20123456"_s);

    choose(u"Gómez"_s); // the first of the name, in stored order
    EXPECT_EQ(dni.text(), u"1"_s);
    EXPECT_EQ(domicilio.text(), u"Primera"_s);

    choose(u"Sin datos"_s); // missing values show as empty texts
    EXPECT_EQ(dni.text(), u""_s);
    EXPECT_EQ(iva.text(), u""_s);
}

} // namespace

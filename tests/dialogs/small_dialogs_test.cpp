/*
 * Checks two small dialogs by setting their widgets and clicking their buttons directly, without
 * running them modally. Both keep a recorded value apart from what the spin box shows: quanty
 * keeps the quantity it was given, and disRecDialog keeps the value and kind taken at the last
 * successful apply. The warning for a missing kind is read back from the scripted prompter.
 */
#include "testkit_qt/scripted.h"
#include "tools/dialogs/disrecdialog.h"
#include "tools/dialogs/quanty.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Quanty, ShowsTheGivenQuantityWithinItsRange)
{
    quanty dialog;
    EXPECT_EQ(dialog.obtenerCantidad(), 1.0); // the form's starting value
    EXPECT_EQ(dialog.valor(), 0.0);
    dialog.init_dialog(2.5);
    EXPECT_EQ(dialog.obtenerCantidad(), 2.5);
    // Editing moves only obtenerCantidad: it now gives 4.0, while valor still gives the 2.5 passed
    // to init_dialog.
    dialog.cantidadDialog()->setValue(4);
    EXPECT_EQ(dialog.obtenerCantidad(), 4.0);
    EXPECT_EQ(dialog.valor(), 2.5);
    // The spin box clamps -3 to its minimum, but valor returns the number as it was given.
    dialog.init_dialog(-3);
    EXPECT_EQ(dialog.obtenerCantidad(), dialog.cantidadDialog()->minimum());
    EXPECT_EQ(dialog.valor(), -3.0);
}

TEST(DisRecDialog, KindsAreExclusiveAndRecordedOnApply)
{
    QWidget owner;
    disRecDialog dialog(&owner);
    EXPECT_FALSE(dialog.aplicar().valorOb.has_value());
    EXPECT_TRUE(dialog.aplicar().tag.isEmpty());

    // Neither kind chosen: a warning, nothing recorded.
    dialog.valor()->setValue(10);
    dialog.aplicarBtn()->click();
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Elegí un tipo de precio primero"_s);
    EXPECT_FALSE(dialog.aplicar().valorOb.has_value());

    dialog.cPF()->click();
    dialog.cP()->click();
    EXPECT_FALSE(dialog.cPF()->isChecked());
    EXPECT_TRUE(dialog.cP()->isChecked());
    dialog.cP()->click(); // the checked box stays checked
    EXPECT_TRUE(dialog.cP()->isChecked());
    EXPECT_FALSE(dialog.cPF()->isChecked());

    // The owner's handler, connected after the dialog's own, reads the pair already recorded.
    DescuentoRecargo leido;
    QObject::connect(dialog.aplicarBtn(), &QPushButton::clicked, &owner, [&] { leido = dialog.aplicar(); });
    dialog.aplicarBtn()->click();
    EXPECT_EQ(leido.valorOb, 10.0);
    EXPECT_EQ(leido.tag, u"porcentaje"_s);

    dialog.cPF()->click();
    // Zero is a real entry: valorOb must hold 0.0, which differs from the empty optional seen
    // before any apply.
    dialog.valor()->setValue(0);
    dialog.aplicarBtn()->click();
    EXPECT_EQ(leido.valorOb, 0.0);
    EXPECT_EQ(leido.tag, u"fijo"_s);
}

TEST(DisRecDialog, CloseResetsOnlyTheValue)
{
    QWidget owner;
    disRecDialog dialog(&owner);
    dialog.show();
    dialog.cPF()->click();
    dialog.valor()->setValue(150);
    dialog.aplicarBtn()->click();
    // 99 is typed but not applied, so closing drops it: the spin box returns to 0 and the recorded
    // value stays 150.
    dialog.valor()->setValue(99);
    dialog.closeBtn()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.valor()->value(), 0.0);
    EXPECT_EQ(dialog.aplicar().valorOb, 150.0);
    dialog.show(); // a second opening keeps the chosen kind
    EXPECT_TRUE(dialog.cPF()->isChecked());
}

} // namespace

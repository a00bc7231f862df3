/*
 * Wraps one spin box for a quantity: init_dialog fills it and obtenerCantidad reads back what it
 * holds then.
 */
#include "tools/dialogs/quanty.h"

#include "ui/camponumero.h"
#include "ui/formloader.h"

#include <QDoubleSpinBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

quanty::quanty()
{
    forms::loadInto(this, u"quanty.ui"_s);
    mCantidadDialog = forms::find<QDoubleSpinBox>(this, u"cantidad"_s);
    CampoNumero::comoCantidad(mCantidadDialog);
    mBtnAplicar = forms::find<QPushButton>(this, u"btnAplicar"_s);
}

void quanty::init_dialog(double valor)
{
    mValor = valor;
    // If the range ended at 50, init_dialog(80) would leave valor() at 80 and obtenerCantidad() at
    // 50.
    mCantidadDialog->setValue(valor);
}

double quanty::obtenerCantidad() const
{
    return mCantidadDialog->value();
}

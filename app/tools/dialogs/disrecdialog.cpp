/*
 * Records a value together with its kind, taken from two check boxes that act as a radio pair. A
 * click on either box passes through verificarCheck, and a click on apply runs iniciar, which
 * stores the pair that aplicar() later hands out. Closing resets the spin box alone.
 */
#include "tools/dialogs/disrecdialog.h"

#include "platform/prompts.h"
#include "ui/formloader.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

disRecDialog::disRecDialog(QWidget* main) : mMain(main)
{
    forms::loadInto(this, u"dialog_descuento.ui"_s);
    mCPF = forms::find<QCheckBox>(this, u"checkPrecioFijo"_s);
    mCP = forms::find<QCheckBox>(this, u"checkPorcentaje"_s);
    mValor = forms::find<QDoubleSpinBox>(this, u"valorSpin"_s);
    mCloseBtn = forms::find<QPushButton>(this, u"btnCerrar"_s);
    mAplicarBtn = forms::find<QPushButton>(this, u"aplicarButton"_s);

    // Listens to clicked, not toggled: setChecked() emits no clicked, so the changes made in
    // verificarCheck don't call it again.
    connect(mCPF, &QCheckBox::clicked, this, [this] { verificarCheck(mCPF); });
    connect(mCP, &QCheckBox::clicked, this, [this] { verificarCheck(mCP); });
    // Before the owner's own connection, so the pair is recorded when its handler reads it.
    connect(mAplicarBtn, &QPushButton::clicked, this, &disRecDialog::iniciar);
    connect(mCloseBtn, &QPushButton::clicked, this, &disRecDialog::cerrar);
}

void disRecDialog::verificarCheck(const QObject* sender)
{
    QCheckBox* elegido = sender == mCPF ? mCPF : sender == mCP ? mCP : nullptr;
    if (elegido == nullptr)
        return;
    QCheckBox* otro = elegido == mCPF ? mCP : mCPF;
    otro->setChecked(false);
    // Qt has already flipped the box when clicked arrives, so clicking the checked one leaves it
    // unchecked until this line restores it.
    elegido->setChecked(true);
}

void disRecDialog::iniciar()
{
    if (mCPF->isChecked())
        mRecorded = {mValor->value(), u"fijo"_s};
    else if (mCP->isChecked())
        mRecorded = {mValor->value(), u"porcentaje"_s};
    else
        prompts::warning(this, u"¡Atención!"_s, u"Elegí un tipo de precio primero"_s);
}

void disRecDialog::cerrar()
{
    mValor->setValue(0);
    close();
}

/*
 * Builds a minimal sale window: two empty group boxes go into the layout that must exist once
 * standin::preparar returns, a charge button follows, and update_combos and cobrar_boton do
 * nothing.
 */
#include "sales/ventas.h"

#include "ui/standin.h"

#include <QGroupBox>
#include <QLayout>

using namespace Qt::StringLiterals;

sells::sells()
{
    standin::preparar(this, u"Nueva venta"_s);
    mClienteBox = new QGroupBox(u"Cliente"_s, this);
    mClienteBox->setObjectName(u"clienteBox"_s);
    mFacturacion = new QGroupBox(u"Facturación"_s, this);
    mFacturacion->setObjectName(u"facturacion"_s);
    layout()->addWidget(mClienteBox);
    layout()->addWidget(mFacturacion);
    mCobrar = standin::boton(this, u"Cobrar"_s, u"cobrar"_s);
}

void sells::update_combos() {}

void sells::cobrar_boton() {}

/*
 * Keeps the product handed to inicio_ventana and answers each save with the same error text,
 * without reading or storing a price.
 */
#include "tools/products/changeprice.h"

#include "ui/standin.h"

#include <QDialogButtonBox>

using namespace Qt::StringLiterals;

changePrice::changePrice()
{
    standin::preparar(this, u"Cambiar precio"_s);
    mBotones = standin::aceptarCancelar(this, u"botonguardar"_s);
    connect(mBotones, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void changePrice::inicio_ventana(const QString& code, const QString& name)
{
    // Replaces the product of the previous opening, since one dialog serves them all.
    mCodigo = code;
    mProducto = name;
}

QString changePrice::guardarPrecio()
{
    return u"Error usuario"_s;
}

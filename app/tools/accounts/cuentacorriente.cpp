/*
 * Holds one reusable dialog: the constructor prepares it, and each init_dialog call replaces the
 * stored customer and the title.
 */
#include "tools/accounts/cuentacorriente.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

cuentaCorriente::cuentaCorriente()
{
    standin::preparar(this, u"Cuenta corriente"_s);
}

void cuentaCorriente::init_dialog(const QVariant& id, const QString& name)
{
    mId = id;
    mNombre = name;
    setWindowTitle(u"Cuenta corriente - "_s + name);
}

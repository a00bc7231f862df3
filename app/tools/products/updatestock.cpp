/*
 * Builds the stock dialog with its one button; submit stores nothing and returns a fixed text,
 * which by its contract means failure.
 */
#include "tools/products/updatestock.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

UpdateStock::UpdateStock()
{
    standin::preparar(this, u"Entrada y salida de stock"_s);
    mSubmit = standin::boton(this, u"Guardar"_s, u"submit_btn"_s);
}

QString UpdateStock::submit()
{
    return u"La carga de stock todavía no está disponible."_s;
}

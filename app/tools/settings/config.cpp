/*
 * Has the shared helpers set the title and make the button that updateConfigBtn() hands out.
 */
#include "tools/settings/config.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

config::config()
{
    standin::preparar(this, u"Configuración"_s);
    mUpdateConfigBtn = standin::boton(this, u"Actualizar"_s, u"updateConfigBtn"_s);
}

void config::init_dialog() {}

/*
 * Runs the start-up steps as lambdas handed to traced, each under its own label; nothing here
 * catches, so an exception in one skips the rest.
 */
#include "startup/brantelapp.h"

#include "startup/secure.h"
#include "startup/trace.h"
#include "ui/formloader.h"

using namespace Qt::StringLiterals;

BrantelApp::BrantelApp()
{
    traced(u"BrantelApp: cargar el formulario main_2.ui"_s, [this] { forms::loadInto(this, u"main_2.ui"_s); });
    traced(u"BrantelApp: preparar la base de datos (update, verificar)"_s, [this] {
        db.update(this);
        db.verificar();
    });
    traced(u"BrantelApp: cargar el entorno protegido (decrypt_env)"_s, [] { decrypt_env(); });
}

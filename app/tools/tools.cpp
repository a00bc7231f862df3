/*
 * Routes an input check by its exact type name to the matching function; only "codigo" is handed
 * this object's own database, mDb.
 */
#include "tools/tools.h"

#include "tools/checks/inputchecks.h"

using namespace Qt::StringLiterals;

Tools::Tools(QWidget* mainwindow) : mMainwindow(mainwindow) {}

std::optional<bool> Tools::check_inputs(const QString& entrie, const QString& type)
{
    if (type == u"codigo"_s)
        return checks::codigo_libre(mDb, entrie);
    if (type == u"numero"_s)
        return checks::es_numero(entrie);
    if (type == u"email"_s)
        return checks::es_email(entrie);
    return std::nullopt;
}

// The main window's product import slot.
#include "mainwindow/brantelapp.h"

#include "tools/tools.h"

using namespace Qt::StringLiterals;

void BrantelApp::importar_productos()
{
    if (tools->importar(u"productos"_s))
        refresh(u"producto"_s);
}

// The main window's sale-window slots.
#include "startup/brantelapp.h"

#include "sales/ventas.h"

using namespace Qt::StringLiterals;

void BrantelApp::vender()
{
    nueva_venta->update_combos();
    nueva_venta->show();
    nueva_venta->raise();
    nueva_venta->activateWindow();
}

void BrantelApp::sell_button()
{
    // The table refresh and the panel reading follow the charge, so that both can show what it
    // changed.
    nueva_venta->cobrar_boton();
    refresh(u"ventas"_s);
    obtener_data_panel();
}

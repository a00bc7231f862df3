// The main window's sale-window slots.
#include "mainwindow/brantelapp.h"

#include "sales/ventas.h"
#include "ui/ventanas.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

void BrantelApp::vender()
{
    nueva_venta->update_combos();
    ventanas::alFrente(nueva_venta.get(), nueva_venta->buscador());
}

void BrantelApp::sell_button()
{
    nueva_venta->cobrar_boton();
    // Whatever the charge did: the sales page, the stock on the products page and the dashboard,
    // each page with the filter or search it shows.
    recargar(u"ventas"_s);
    recargar(u"producto"_s);
    obtener_data_panel();
}

// The page tool buttons: one slot finds the button that was clicked and runs its action.
#include "mainwindow/brantelapp.h"

#include "sales/ventas.h"
#include "tools/tools.h"
#include "ui/ventanas.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace Qt::StringLiterals;

// Runs the action of whichever tool button was clicked, by comparing the signal's sender with a
// table that pairs buttons with lambdas. The table is rebuilt on each call and its lambdas capture
// only the window, so a pointer such as the quotation window's is read when its own entry runs.
// Some entries end in a dialog or an export, others reload one page's list through refresh.
void BrantelApp::other_buttons()
{
    boton_presionado = sender();
    const QList<QPair<QPushButton*, std::function<void()>>> acciones{
        {ui.exportProducts, [this] { tools->exportar(u"productos"_s); }},
        {ui.exportar_Ventas, [this] { tools->exportar(u"ventas"_s); }},
        {ui.presupuestoDialog, [this] { ventanas::alFrente(presupuesto.get(), presupuesto->buscador()); }},
        {ui.copyCode, [this] { copiar_codigo_producto(); }},
        {ui.importProducts, [this] { importar_productos(); }},
        {ui.cambiarPrecio, [this] { cambiar_precio_producto(); }},
        {ui.modificarStock, [this] { stock_update_dialog(); }},
        {ui.busquedaRapida, [this] { consultar_precio_producto(); }},
        {ui.CCButton, [this] { mostrar_cuenta_corriente(); }},
        {ui.cost_gan_btn, [this] { costos_ganancias_dialog(); }},
        {ui.refresh_vent, [this] { refresh(u"ventas"_s); }},
        {ui.refresh_prod, [this] { refresh(u"producto"_s); }},
        {ui.refresh_prov, [this] { refresh(u"proveedor"_s); }},
        {ui.refresh_cli, [this] { refresh(u"cliente"_s); }},
    };
    // Outside a signal the sender is null, and the first test keeps it from matching a null
    // button.
    for (const auto& [boton, accion] : acciones)
        if (boton_presionado && boton == boton_presionado.data())
            return accion();
}

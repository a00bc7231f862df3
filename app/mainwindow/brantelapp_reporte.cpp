// The main window's slot of the costs-and-profits report.
#include "mainwindow/brantelapp.h"

#include "report/costosganancias.h"
#include "ui/ventanas.h"

void BrantelApp::costos_ganancias_dialog()
{
    // A new report at every opening; one left open stays open beside it.
    costos_ganancias = new CostosGanancias();
    ventanas::alFrente(costos_ganancias);
    costos_ganancias->inicio_ventana();
}

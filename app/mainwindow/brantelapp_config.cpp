// The main window's settings slots: opening and saving the settings dialog, and bringing the
// windows in line with the stored settings after a save or a restored backup.
#include "mainwindow/brantelapp.h"

#include "platform/prompts.h"
#include "sales/ventas.h"
#include "settings/config.h"
#include "ui/ventanas.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

void BrantelApp::config_dialog()
{
    config->init_dialog();
    ventanas::alFrente(config.get(), config->nombreNegocio());
}

void BrantelApp::actualizar_config()
{
    // A refused field keeps the dialog open, on its tab, and says which.
    if (const std::optional<QString> motivo = config->campo_rechazado()) {
        prompts::warning(config.get(), u"¡Atención!"_s, *motivo);
        return;
    }
    if (config->updateData()) {
        prompts::warning(config.get(), u"¡Atención!"_s, u"Error: No se pudo actualizar la configuración"_s);
        return;
    }
    aplicar_configuracion();
    config->close();
    // The page shown stays as it was (its filter or search included), its amounts in the currency
    // just saved.
    if (viewstable->currentIndex() == 1)
        recargar(u"ventas"_s);
    else if (viewstable->currentIndex() == 2)
        recargar(u"producto"_s);
    obtener_data_panel();
}

void BrantelApp::aplicar_configuracion()
{
    seguir_facturacion();
    nueva_venta->update_combos();
}

void BrantelApp::seguir_facturacion()
{
    const Rows filas = db.search_all(u"SELECT act_facturacion FROM configuracion"_s);
    // Only the integer 1 switches invoicing on; no row reads as off.
    const QVariant valor = filas.isEmpty() ? QVariant() : filas.first().value(0);
    const bool facturacion = valor.typeId() == QMetaType::LongLong && valor.toLongLong() == 1;
    factBox->setEnabled(facturacion);
    cliBox->setEnabled(true);
    // The non-fiscal voucher needs no invoicing: its button stays whatever the switch.
    ui.facturaElectronica->setVisible(facturacion);
}

void BrantelApp::recargar_base_restaurada()
{
    aplicar_configuracion();
    for (const QString& Flag : {u"producto"_s, u"ventas"_s, u"proveedor"_s, u"cliente"_s})
        refresh(Flag);
    obtener_data_panel();
}

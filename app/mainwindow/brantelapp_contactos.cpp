// The main window's customer and supplier slots: the add dialogs' launchers and the current account.
#include "mainwindow/brantelapp.h"

#include "accounts/cuentacorriente.h"
#include "contacts/clientes.h"
#include "contacts/proveedores.h"
#include "data/search.h"
#include "platform/prompts.h"

#include "ui/tablaregistros.h"
#include "ui/ventanas.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

#include <stdexcept>

using namespace Qt::StringLiterals;

void BrantelApp::ventana_nuevo_prov()
{
    ventanas::alFrente(nuevo_proveedor.get(), nuevo_proveedor->razon());
}

void BrantelApp::ventana_nuevo_cli()
{
    ventanas::alFrente(nuevo_cliente.get(), nuevo_cliente->nom());
}

void BrantelApp::mostrar_cuenta_corriente()
{
    const int row = ui.tableCli->currentRow();
    if (row < 0) {
        prompts::warning(this, u"¡Error!"_s, u"Elegí un cliente primero"_s);
        return;
    }
    // cuenta_corriente throws when it has to search by name and finds nobody; the message is shown
    // as a warning.
    try {
        cuenta_corriente(ui.tableCli->texto(row, 1), record_id(ui.tableCli, row));
    } catch (const std::exception& e) {
        prompts::warning(this, u"¡Atención!"_s, QString::fromUtf8(e.what()));
    }
}

void BrantelApp::cuenta_corriente(const QString& name, const QVariant& id)
{
    // The id decides which customer is opened. Only when it is null is the customer looked up by
    // name, and then the first match is taken, so callers that know the id should pass it, as
    // names may repeat.
    QVariant cliente = id;
    if (cliente.isNull()) {
        const Rows ids = Search::get_clients(db, u"clientes"_s, name, u"cuentaCorriente"_s);
        if (ids.isEmpty())
            throw std::runtime_error("No hay ningún cliente llamado " + name.toStdString());
        cliente = ids.first().value(0);
    }
    // The dialog is loaded with the customer before it comes to the front with the focus on the
    // amount to pay.
    cuentaCorriente->init_dialog(cliente, name);
    ventanas::alFrente(cuentaCorriente.get(), cuentaCorriente->montoPagar());
}

#include "contacts/clientes.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

addClient::addClient()
{
    standin::preparar(this, u"Nuevo cliente"_s);
    mBotonCancelar = standin::boton(this, u"Cancelar"_s, u"pushCancelarCli"_s);
    mBotonGuardar = standin::boton(this, u"Guardar"_s, u"pushGuardarCli"_s);
}

UpdateClient::UpdateClient()
{
    standin::preparar(this, u"Modificar cliente"_s);
    mBotones = standin::aceptarCancelar(this, u"buttonCli"_s);
}

void UpdateClient::init_client_list(const QString& name, const QVariant& id)
{
    mNombre = name;
    mId = id;
}

Guardado addClient::add_new_client()
{
    return Guardado::rechazado(u"Esta ventana todavía no está disponible."_s);
}

void addClient::clear_data() {}

Guardado UpdateClient::update_client_info()
{
    return Guardado::rechazado(u"Esta ventana todavía no está disponible."_s);
}

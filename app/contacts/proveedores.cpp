#include "contacts/proveedores.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

Proveedores::Proveedores()
{
    standin::preparar(this, u"Nuevo proveedor"_s);
    mBotonCancelar = standin::boton(this, u"Cancelar"_s, u"pushButton_2"_s);
    mBotonGuardar = standin::boton(this, u"Guardar"_s, u"pushGuardar"_s);
}

UpdateSupplier::UpdateSupplier()
{
    standin::preparar(this, u"Modificar proveedor"_s);
    mBotones = standin::aceptarCancelar(this, u"buttonBox"_s);
}

void UpdateSupplier::init_suppler_list(const QString& name, const QVariant& id)
{
    mNombre = name;
    mId = id;
}

Guardado Proveedores::add_new_supplier()
{
    return Guardado::rechazado(u"Esta ventana todavía no está disponible."_s);
}

void Proveedores::clear_data() {}

Guardado UpdateSupplier::update_supplier_info()
{
    return Guardado::rechazado(u"Esta ventana todavía no está disponible."_s);
}

#include "products/productos.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

addProduct::addProduct()
{
    standin::preparar(this, u"Nuevo producto"_s);
    mBotonCancelar = standin::boton(this, u"Cancelar"_s, u"pushButton_2"_s);
    mBotonGuardar = standin::boton(this, u"Guardar"_s, u"pushButton"_s);
}

void addProduct::update_combos() {}

UpdateProduct::UpdateProduct()
{
    standin::preparar(this, u"Modificar producto"_s);
    mBotones = standin::aceptarCancelar(this, u"buttonBox"_s);
}

void UpdateProduct::init_product_list(const QString& code, const QVariant& id)
{
    mCodigo = code;
    mId = id;
}

#include "tools/invoice/invoicedialog.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

invoiceDialog::invoiceDialog()
{
    standin::preparar(this, u"Comprobante"_s);
    mAceptar = standin::boton(this, u"Aceptar"_s, u"aceptar"_s);
}

void invoiceDialog::factura_offline() {}

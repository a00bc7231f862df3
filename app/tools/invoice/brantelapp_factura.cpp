// The main window's voucher slots. Minimal until the voucher dialog exists: it opens the dialog and
// its accept button writes the voucher and closes it.
#include "startup/brantelapp.h"

#include "tools/invoice/invoicedialog.h"

void BrantelApp::invoice()
{
    invoiceDialog->show();
    invoiceDialog->raise();
}

void BrantelApp::generateInvoice()
{
    invoiceDialog->factura_offline();
    invoiceDialog->close();
}

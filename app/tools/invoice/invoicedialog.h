#pragma once

#include <QDialog>

class QPushButton;

/// The voucher dialog, made once by the main window as `invoiceDialog`.
///
/// Minimal for now: its title and the accept button that the main window wires to generateInvoice;
/// the customer fields, the voucher PDF and the electronic invoice come with the invoicing front.
class invoiceDialog : public QDialog
{
    Q_OBJECT

public:
    invoiceDialog();

    /// The accept button, wired to the main window's generateInvoice.
    [[nodiscard]] QPushButton* aceptar() const noexcept { return mAceptar; }

    /// Writes the non-fiscal voucher of the sale shown; there is no voucher to write yet.
    void factura_offline();

private:
    QPushButton* mAceptar;
};

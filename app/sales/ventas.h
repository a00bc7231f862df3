#pragma once

#include "sales/presupuesto.h"

#include <QDialog>

class QGroupBox;
class QPushButton;

/// The sale window, made once by the main window as `nueva_venta`.
///
/// Minimal for now: its title, the charge button that the main window wires to sell_button, and the
/// invoicing and customer panels that the settings switch; the cart, the payment and the sale
/// registration come with the point of sale.
class sells : public QDialog
{
    Q_OBJECT

public:
    sells();

    /// The charge button ("Cobrar"), kept by the main window as `cobro`.
    [[nodiscard]] QPushButton* cobrar() const noexcept { return mCobrar; }
    /// The invoicing panel, kept by the main window as `factBox`.
    [[nodiscard]] QGroupBox* facturacion() const noexcept { return mFacturacion; }
    /// The customer panel, kept by the main window as `cliBox`.
    [[nodiscard]] QGroupBox* clienteBox() const noexcept { return mClienteBox; }

    /// Refills the customer and payment-method choices; nothing to fill yet.
    void update_combos();
    /// Charges the cart; there is no cart yet, so nothing is charged.
    void cobrar_boton();

private:
    QPushButton* mCobrar;
    QGroupBox* mFacturacion;
    QGroupBox* mClienteBox;
};

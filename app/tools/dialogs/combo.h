#pragma once

#include "data/conexion.h"

#include <QVariant>

class QComboBox;
class QLineEdit;

/// Fills the selection lists that the record and sale windows share. A supplier's or customer's
/// item carries the record's id as its data (the fixed first item carries none), so a window can
/// tell apart two records of one name:
/// - suppliers: "Sin especificar", then every supplier's name (product add and edit dialogs);
/// - customers: "Ocasional", then every customer's name (sale window);
/// - payment methods: "Efectivo", "Cta. Corriente", "Débito", "Crédito", "Transferencia", "Cheque",
///   then "Link MP" and "QR" while the settings switch MercadoPago on (act_mp = 1).
/// Names come in stored order, unsorted, repeated names kept. Each window makes its own Combo and
/// calls it whenever its lists must be refreshed. GUI thread only.
class Combo
{
public:
    Combo() = default;

    /// @brief Clears @p combo and fills it; the first item is then the current one. The combo's
    /// signals are not blocked, so its owner's handlers run while it is filled.
    /// @param tag "proveedor" (exactly) for the suppliers, "mercadopago" for the payment methods,
    ///        anything else (the sale window passes "venta") for the customers.
    /// A failed read of the suppliers or customers leaves only the fixed first item.
    /// @throw DatabaseError when the database file cannot be opened; for the payment methods also
    ///        when the settings row cannot be read. The payment list is cleared only after its read,
    ///        so on these errors it keeps its previous items.
    void comboBoxs(QComboBox* combo, const QString& tag = {});

    /// @brief Shows the details of the customer chosen in @p combo (the customer list) in the five
    /// fields, from the first customer of that exact name in stored order. "Ocasional", an empty
    /// choice or a name that is not on record leave the fields as they are; a missing value shows
    /// as an empty text.
    /// @throw DatabaseError when the database file cannot be opened.
    void select_item_combo(QComboBox* combo, QLineEdit* dni, QLineEdit* domicilio, QLineEdit* localidad,
                           QLineEdit* provincia, QLineEdit* iva);

    /// The settings' act_mp read by the latest payment-method fill; null before the first one.
    [[nodiscard]] const QVariant& MPenable() const noexcept { return mMPenable; }

    [[nodiscard]] Database& db() noexcept { return mDb; }

private:
    void metodos_de_pago(QComboBox* combo);

    Database mDb;
    QVariant mMPenable;
};

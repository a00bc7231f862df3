#pragma once

#include "products/formularioproducto.h"
#include "tools/dialogs/guardado.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QCloseEvent;
class QDialogButtonBox;
class QPushButton;

/// The add-product dialog (form "new_product.ui"). The main window, the sale window and the quote
/// window each make one and keep it; each opens it with update_combos() then show(), wires
/// boton_guardar() to its own save handler, which calls add_new_product() and, when that is done,
/// clear_data() then close().
///
/// The code field is checked while the user types: green while no product has the code, red when
/// one has; a code in use is refused at save time. GUI thread only.
class addProduct : public FormularioProducto
{
    Q_OBJECT

public:
    /// @throw FormError when the form or one of its fields is missing.
    addProduct();

    /// The save button ("Guardar"); its owner connects it.
    [[nodiscard]] QPushButton* boton_guardar() const noexcept { return mBotonGuardar; }
    /// The cancel button ("Cancelar"); the main window connects it to its cancel action.
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

    /// Colours the code field: green when no product has @p entrada in upper case, red when one has.
    void validar_cod(const QString& entrada);

    /// @brief The new-product record: the keys CODIGO, UNIDAD, PRODUCTO, IVA, PRECIO_COMPRA,
    /// PRECIO_VENTA, PRECIO_MAY, ENTRADAS, PROVEEDOR_ID, SALIDAS, STOCK, VENCIMIENTO, CATEGORIA_ID,
    /// FECHA_CREACION (columns of `productos`). Code and name are upper-cased, not trimmed; the
    /// stock is the quantity entered; the supplier and category are the chosen records' ids (0 for
    /// none); the creation time is now.
    /// @return nothing when the code or the name is empty or the quantity is not a number of 0 or
    /// more (the record could not be stored).
    [[nodiscard]] std::optional<QVariantMap> new_product_data();

    /// @brief Stores the product of the fields as a new row of `productos`.
    /// @return done; or refused with the reason: "Código y Producto son necesarios", a quantity that
    /// is not a number, a code that another product has, or a failed insert. A refusal writes
    /// nothing and leaves the fields as they are.
    [[nodiscard]] Guardado add_new_product();

    /// Empties the fields for the next product: code, name, prices, VAT and the lists cleared, the
    /// quantity "0", the first unit, the expiry box unchecked with today's date; the barcode
    /// picture goes with the code.
    void clear_data();

    /// Puts a new random code into the code field (which the code check then colours).
    void generar_codigo();

    /// Escape: empties the fields as Cancelar does, then hides the dialog.
    void reject() override;

protected:
    /// Empties the fields (clear_data), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* mBotonGuardar;
    QPushButton* mBotonCancelar;
};

/// The edit-product dialog (form "updateProduct.ui"), made once by the main window as
/// `actualizar_producto`. The main window's edit launch shows it and loads one product with
/// init_product_list(); its accept calls update_product_info().
///
/// The product is addressed by its record id from loading to saving, so an edit changes exactly
/// the product it loaded even when other products share its code or name. The code is shown read
/// only: it is the product's key for the shop and is never changed here. GUI thread only.
class UpdateProduct : public FormularioProducto
{
    Q_OBJECT

public:
    /// @throw FormError when the form or one of its fields is missing.
    UpdateProduct();

    /// "Aceptar" (accepted: the main window's modificar_boton("producto")) and "Cancelar"
    /// (rejected: its cancelar_boton("producto")); neither closes the dialog by itself.
    [[nodiscard]] QDialogButtonBox* product_update_button() const noexcept { return mBotones; }

    /// @brief Loads the product whose record id is @p id and shows it, with @p product_code in the
    /// code field, then writes and shows its barcode picture.
    /// @return false when there is no such product (deleted meanwhile, or no id given): a warning
    /// says so, the dialog is closed and holds no product to save.
    bool init_product_list(const QString& product_code, const QVariant& id);

    /// Fills the fields from the first detail row of @p product_data (the layout of
    /// Database::get_data for "productos") and @p product_code; the lists are refilled first.
    void set_data(const Rows& product_data, const QString& product_code);

    /// @brief The edited product record: CODIGO, UNIDAD, PRODUCTO, IVA, PRECIO_COMPRA,
    /// PRECIO_VENTA, PRECIO_MAY, ENTRADAS, PROVEEDOR, SALIDAS, STOCK, VENCIMIENTO, CATEGORIA.
    /// @return nothing when the code or the name is empty or the quantity is not a number of 0 or
    /// more.
    [[nodiscard]] std::optional<QVariantMap> get_updated_data();

    /// @brief Stores the fields over the loaded product: name, unit, VAT, prices, entries (the stock
    /// becomes the entries minus the stored outputs), supplier, expiry, category and the time of
    /// the change. Code, outputs and creation time stay.
    /// @return done; or refused with the reason (a required field, a quantity that is not a number,
    /// no product loaded, or a failed update). A refusal leaves the fields as they are.
    [[nodiscard]] Guardado update_product_info();

    /// The record id of the loaded product; null when none is loaded.
    [[nodiscard]] const QVariant& record_id() const noexcept { return mId; }

private:
    QDialogButtonBox* mBotones;
    QVariant mId;
};

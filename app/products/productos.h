#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

class QDialogButtonBox;
class QPushButton;

/// The add-product dialog, made once by the main window as `nuevo_producto`.
///
/// Minimal for now: only its title and the save and cancel buttons that the main window wires to
/// its record actions; the product form, its checks and the save come with the product dialogs.
class addProduct : public QDialog
{
    Q_OBJECT

public:
    addProduct();

    /// The save button, wired to the main window's guardar_nuevo("producto").
    [[nodiscard]] QPushButton* boton_guardar() const noexcept { return mBotonGuardar; }
    /// The cancel button, wired to the main window's cancelar_boton("producto", "agregar").
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

    /// Refills the supplier and category choices; nothing to fill yet.
    void update_combos();

private:
    QPushButton* mBotonGuardar;
    QPushButton* mBotonCancelar;
};

/// The edit-product dialog, made once by the main window as `actualizar_producto`.
///
/// Minimal for now: its title, the button box that the main window wires, and the product it was
/// last opened for; the form and the save come with the product dialogs.
class UpdateProduct : public QDialog
{
    Q_OBJECT

public:
    UpdateProduct();

    /// "Aceptar" (accepted: modificar_boton("producto")) and "Cancelar" (rejected:
    /// cancelar_boton("producto")); neither closes the dialog by itself.
    [[nodiscard]] QDialogButtonBox* product_update_button() const noexcept { return mBotones; }

    /// Loads the product with @p code (record @p id when known); for now it is only kept.
    void init_product_list(const QString& code, const QVariant& id = {});

    [[nodiscard]] const QString& product_code() const noexcept { return mCodigo; }
    [[nodiscard]] const QVariant& record_id() const noexcept { return mId; }

private:
    QDialogButtonBox* mBotones;
    QString mCodigo;
    QVariant mId;
};

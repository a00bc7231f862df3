#pragma once

#include "contacts/formulariocontacto.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QCloseEvent;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

/// The supplier fields that the add and edit dialogs share: razón social, name, address, town,
/// CUIT, telephone, e-mail, VAT condition and state ("activo"/"inactivo"), with the live marks of
/// the telephone, the CUIT and the e-mail (see campos::marcar). The saves judge the texts
/// themselves: an empty CUIT or e-mail is accepted, a filled one must pass its check; the razón
/// social and the telephone are required. GUI thread only.
class FormularioProveedor : public FormularioContacto
{
    Q_OBJECT

public:
    [[nodiscard]] QLineEdit* razon() const noexcept { return mRazon; }
    [[nodiscard]] QLineEdit* nom() const noexcept { return mNom; }
    [[nodiscard]] QLineEdit* dir() const noexcept { return mDir; }
    [[nodiscard]] QLineEdit* localidad() const noexcept { return mLocalidad; }
    [[nodiscard]] QLineEdit* cuit() const noexcept { return mCuit; }
    [[nodiscard]] QLineEdit* tel() const noexcept { return mTel; }
    [[nodiscard]] QLineEdit* mail() const noexcept { return mMail; }
    [[nodiscard]] QComboBox* iva() const noexcept { return mIva; }
    [[nodiscard]] QComboBox* est() const noexcept { return mEst; }

    /// Fills the VAT conditions, in their order; run once, by the constructor.
    void combo();

protected:
    /// Loads the form @p formulario onto the dialog, titles it @p titulo and takes its fields.
    /// @throw FormError when the form or one of its fields is missing.
    FormularioProveedor(const QString& formulario, const QString& titulo);

    /// The checks of a save, in their order: the telephone, then the CUIT and the e-mail (the
    /// e-mail first unless @p cuitAntesQueMail).
    [[nodiscard]] QList<Revision> revisiones(bool cuitAntesQueMail) const;
    /// Whether the razón social and the telephone are filled.
    [[nodiscard]] bool completo() const;

private:
    QLineEdit* mRazon;
    QLineEdit* mNom;
    QLineEdit* mDir;
    QLineEdit* mLocalidad;
    QLineEdit* mCuit;
    QLineEdit* mTel;
    QLineEdit* mMail;
    QComboBox* mIva;
    QComboBox* mEst;
};

/// The add-supplier dialog (form "new_supplier.ui", "Agregar Proveedor"), made once by the main
/// window as `nuevo_proveedor`; its save action calls add_new_supplier() and, when it is done,
/// close() and clear_data().
class Proveedores : public FormularioProveedor
{
    Q_OBJECT

public:
    Proveedores();

    /// The save button, wired to the main window's guardar_nuevo("proveedor").
    [[nodiscard]] QPushButton* boton_guardar() const noexcept { return mBotonGuardar; }
    /// The cancel button, wired to the main window's cancelar_boton("proveedor", "agregar").
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

    /// The new-supplier record (RAZON_SOCIAL and NOMBRE upper-cased, DIRECCION, LOCALIDAD, CUIT,
    /// TELEFONO, EMAIL as typed, IVA, ESTADO); nothing without razón social or telephone.
    [[nodiscard]] std::optional<QVariantMap> new_supplier_data() const;

    /// @brief Stores the fields as a new supplier.
    /// @return done; Avisado after the dialog's own "¡Error!" warning ("El teléfono no es válido",
    /// "El CUIT no es válido", "El correo no es válido", in this order); Rechazado with "Son
    /// necesarios la Razón Social y el Teléfono" or a failed insert.
    [[nodiscard]] Guardado add_new_supplier();

    /// Empties the fields (first VAT condition and state) and their marks.
    void clear_data();

protected:
    /// Empties the fields (clear_data), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* mBotonGuardar;
    QPushButton* mBotonCancelar;
};

/// The edit-supplier dialog (form "updateSupplier.ui", "Actualizar Proveedor"), made once by the
/// main window as `actualizar_proveedor`. It loads one supplier by record id and stores the
/// changes into that supplier only (suppliers may share a name, or have none). It has no close
/// handler: closing keeps the fields until the next load.
class UpdateSupplier : public FormularioProveedor
{
    Q_OBJECT

public:
    UpdateSupplier();

    /// "Aceptar" (accepted: modificar_boton("proveedor")) and "Cancelar" (rejected:
    /// cancelar_boton("proveedor")); neither closes the dialog by itself.
    [[nodiscard]] QDialogButtonBox* supplier_update_button() const noexcept { return mBotones; }

    /// @brief Loads the supplier @p id, shown under the name @p supplier_name.
    /// @return false when there is no such supplier: a warning says so, the dialog closes and holds
    /// no supplier to save.
    bool init_suppler_list(const QString& supplier_name, const QVariant& id);

    /// Fills the fields from the first detail row of @p supplier_data (Database::get_data's layout
    /// for "proveedores") and the name; the marks follow the loaded texts.
    void set_data(const Rows& supplier_data, const QString& supplier_name);

    /// The edited record (NOMBRE and DIRECCION upper-cased, TELEFONO, EMAIL, ESTADO, "RAZON SOCIAL"
    /// as typed, LOCALIDAD, CUIT, IVA); nothing without razón social or telephone.
    [[nodiscard]] std::optional<QVariantMap> get_updated_data() const;

    /// @brief Stores the fields over the loaded supplier.
    /// @return done; Avisado after "El teléfono no es válido", "El correo no es válido" or "El CUIT
    /// no es válido" (in this order); Rechazado with "Son necesarios la Razón Social y el
    /// Teléfono", no supplier loaded, or a failed update.
    [[nodiscard]] Guardado update_supplier_info();

    /// The loaded supplier's name before editing, and its record id (null before a load).
    [[nodiscard]] const QString& supp() const noexcept { return mSupp; }
    [[nodiscard]] const QVariant& record_id() const noexcept { return mId; }

private:
    QDialogButtonBox* mBotones;
    QString mSupp;
    QVariant mId;
};

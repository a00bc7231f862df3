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

/// The customer fields that the add and edit dialogs share: name, VAT condition, address,
/// telephone, e-mail, town, province and document, with the live marks of the telephone and the
/// e-mail (see campos::marcar). The saves judge the texts themselves: an empty telephone or e-mail
/// is accepted, a filled one must pass its check. GUI thread only.
class FormularioCliente : public FormularioContacto
{
    Q_OBJECT

public:
    [[nodiscard]] QLineEdit* nom() const noexcept { return mNom; }
    [[nodiscard]] QComboBox* iva() const noexcept { return mIva; }
    [[nodiscard]] QLineEdit* dir() const noexcept { return mDir; }
    [[nodiscard]] QLineEdit* tel() const noexcept { return mTel; }
    [[nodiscard]] QLineEdit* mail() const noexcept { return mMail; }
    [[nodiscard]] QLineEdit* localidad() const noexcept { return mLocalidad; }
    [[nodiscard]] QComboBox* provincia() const noexcept { return mProvincia; }
    [[nodiscard]] QLineEdit* dni() const noexcept { return mDni; }

    /// Fills the VAT conditions and the provinces, in their orders; run once, by the constructor.
    void combo();

protected:
    /// Loads the form @p formulario onto the dialog, titles it @p titulo and takes its fields.
    /// @throw FormError when the form or one of its fields is missing.
    FormularioCliente(const QString& formulario, const QString& titulo);

    /// The values both records share: NOMBRE, DIRECCION, LOCALIDAD and PROVINCIA upper-cased,
    /// TELEFONO, EMAIL and DNI as typed, IVA as listed.
    [[nodiscard]] QVariantMap valores() const;
    /// The checks of a save, in their order: the e-mail first (warning @p textoMail), then the
    /// telephone, then a document that is a CUIT with a wrong check digit ("El CUIT no es válido").
    [[nodiscard]] QList<Revision> revisiones(const QString& textoMail) const;

private:
    QLineEdit* mNom;
    QComboBox* mIva;
    QLineEdit* mDir;
    QLineEdit* mTel;
    QLineEdit* mMail;
    QLineEdit* mLocalidad;
    QComboBox* mProvincia;
    QLineEdit* mDni;
};

/// The add-customer dialog (form "new_client.ui", "Agregar Cliente"). The main window and the sale
/// window each make one; their save actions call add_new_client() and, when it is done, close()
/// and clear_data() it. Every save inserts a new customer.
class addClient : public FormularioCliente
{
    Q_OBJECT

public:
    addClient();

    /// The save button, wired by the owner (the main window: guardar_nuevo("cliente")).
    [[nodiscard]] QPushButton* boton_guardar() const noexcept { return mBotonGuardar; }
    /// The cancel button, wired by the main window to cancelar_boton("cliente", "agregar").
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

    /// The new-customer record (FECHA_CREACION now, NOMBRE, DIRECCION, TELEFONO, EMAIL, LOCALIDAD,
    /// IVA, PROVINCIA, DNI); nothing when the name is empty.
    [[nodiscard]] std::optional<QVariantMap> new_client_data() const;

    /// @brief Stores the fields as a new customer.
    /// @return done; Avisado after the dialog's own "¡Error!" warning ("El correo no es válido", "El
    /// teléfono no es válido"); Rechazado with "Es necesario el nombre" or a failed insert.
    [[nodiscard]] Guardado add_new_client();

    /// Empties the fields (first VAT condition and province) and their marks.
    void clear_data();

protected:
    /// Empties the fields (clear_data), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* mBotonGuardar;
    QPushButton* mBotonCancelar;
};

/// The edit-customer dialog (form "updateClient.ui", "Actualizar Cliente"), made once by the main
/// window as `actualizar_cliente`. It loads one customer by record id and stores the changes into
/// that customer only, even when others share its name. It has no close handler: closing keeps the
/// fields until the next load.
class UpdateClient : public FormularioCliente
{
    Q_OBJECT

public:
    UpdateClient();

    /// "Aceptar" (accepted: modificar_boton("cliente")) and "Cancelar" (rejected:
    /// cancelar_boton("cliente")); neither closes the dialog by itself.
    [[nodiscard]] QDialogButtonBox* client_update_button() const noexcept { return mBotones; }

    /// @brief Loads the customer @p id, shown under the name @p client_name.
    /// @return false when there is no such customer: a warning says so, the dialog closes and holds
    /// no customer to save.
    bool init_client_list(const QString& client_name, const QVariant& id);

    /// Fills the fields from the first detail row of @p client_data (Database::get_data's layout
    /// for "clientes") and the name; the marks follow the loaded texts.
    void set_data(const Rows& client_data, const QString& client_name);

    /// The edited record (PRIMNOM the loaded name, NOMBRE, DIRECCION, TELEFONO, EMAIL, LOCALIDAD,
    /// IVA, PROVINCIA, DNI); nothing when the name is empty.
    [[nodiscard]] std::optional<QVariantMap> get_updated_data() const;

    /// @brief Stores the fields over the loaded customer.
    /// @return done; Avisado after "El correo no es válido" or "El teléfono no es válido";
    /// Rechazado with "Faltan datos: completá el nombre del cliente.", no customer loaded, or a failed update.
    [[nodiscard]] Guardado update_client_info();

    /// The loaded customer's name before editing, and its record id (null before a load).
    [[nodiscard]] const QString& nombre() const noexcept { return mNombre; }
    [[nodiscard]] const QVariant& record_id() const noexcept { return mId; }

private:
    QDialogButtonBox* mBotones;
    QString mNombre;
    QVariant mId;
};

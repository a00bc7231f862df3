#pragma once

#include "tools/dialogs/guardado.h"

#include <QDialog>
#include <QString>
#include <QVariant>

class QDialogButtonBox;
class QPushButton;

/// The add-customer dialog, made once by the main window as `nuevo_cliente`.
///
/// Minimal for now: only its title and the save and cancel buttons that the main window wires to
/// its record actions; the form, its checks and the save come with the customer dialogs.
class addClient : public QDialog
{
    Q_OBJECT

public:
    addClient();

    /// The save button, wired to the main window's guardar_nuevo("cliente").
    [[nodiscard]] QPushButton* boton_guardar() const noexcept { return mBotonGuardar; }
    /// The cancel button, wired to the main window's cancelar_boton("cliente", "agregar").
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

    /// Stores the record of the fields; nothing can be entered yet, so it is refused.
    [[nodiscard]] Guardado add_new_client();
    /// Empties the fields; there are none yet.
    void clear_data();

private:
    QPushButton* mBotonGuardar;
    QPushButton* mBotonCancelar;
};

/// The edit-customer dialog, made once by the main window as `actualizar_cliente`.
///
/// Minimal for now: its title, the button box that the main window wires, and the customer it was
/// last opened for; the form and the save come with the customer dialogs.
class UpdateClient : public QDialog
{
    Q_OBJECT

public:
    UpdateClient();

    /// "Aceptar" (accepted: modificar_boton("cliente")) and "Cancelar" (rejected:
    /// cancelar_boton("cliente")); neither closes the dialog by itself.
    [[nodiscard]] QDialogButtonBox* client_update_button() const noexcept { return mBotones; }

    /// Stores the edited record; nothing can be edited yet, so it is refused.
    [[nodiscard]] Guardado update_client_info();

    /// Loads the customer named @p name (record @p id when known); for now it is only kept.
    void init_client_list(const QString& name, const QVariant& id = {});

    [[nodiscard]] const QString& client_name() const noexcept { return mNombre; }
    [[nodiscard]] const QVariant& record_id() const noexcept { return mId; }

private:
    QDialogButtonBox* mBotones;
    QString mNombre;
    QVariant mId;
};

#pragma once

#include "tools/dialogs/guardado.h"

#include <QDialog>
#include <QString>
#include <QVariant>

class QDialogButtonBox;
class QPushButton;

/// The add-supplier dialog, made once by the main window as `nuevo_proveedor`.
///
/// Minimal for now: only its title and the save and cancel buttons that the main window wires to
/// its record actions; the form, its checks and the save come with the supplier dialogs.
class Proveedores : public QDialog
{
    Q_OBJECT

public:
    Proveedores();

    /// The save button, wired to the main window's guardar_nuevo("proveedor").
    [[nodiscard]] QPushButton* boton_guardar() const noexcept { return mBotonGuardar; }
    /// The cancel button, wired to the main window's cancelar_boton("proveedor", "agregar").
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

    /// Stores the record of the fields; nothing can be entered yet, so it is refused.
    [[nodiscard]] Guardado add_new_supplier();
    /// Empties the fields; there are none yet.
    void clear_data();

private:
    QPushButton* mBotonGuardar;
    QPushButton* mBotonCancelar;
};

/// The edit-supplier dialog, made once by the main window as `actualizar_proveedor`.
///
/// Minimal for now: its title, the button box that the main window wires, and the supplier it was
/// last opened for; the form and the save come with the supplier dialogs.
class UpdateSupplier : public QDialog
{
    Q_OBJECT

public:
    UpdateSupplier();

    /// "Aceptar" (accepted: modificar_boton("proveedor")) and "Cancelar" (rejected:
    /// cancelar_boton("proveedor")); neither closes the dialog by itself.
    [[nodiscard]] QDialogButtonBox* supplier_update_button() const noexcept { return mBotones; }

    /// Stores the edited record; nothing can be edited yet, so it is refused.
    [[nodiscard]] Guardado update_supplier_info();

    /// Loads the supplier named @p name (record @p id when known); for now it is only kept.
    void init_suppler_list(const QString& name, const QVariant& id = {});

    [[nodiscard]] const QString& supplier_name() const noexcept { return mNombre; }
    [[nodiscard]] const QVariant& record_id() const noexcept { return mId; }

private:
    QDialogButtonBox* mBotones;
    QString mNombre;
    QVariant mId;
};

#pragma once

#include <QDialog>

class QPushButton;

/// The settings dialog, made once by the main window as `config`.
///
/// Minimal for now: its title and the update button that the main window wires to
/// actualizar_config; the business, tax, payment, currency, language and backup settings come with
/// the settings dialog.
class config : public QDialog
{
    Q_OBJECT

public:
    config();

    /// The save button ("Actualizar"), wired to the main window's actualizar_config.
    [[nodiscard]] QPushButton* updateConfigBtn() const noexcept { return mUpdateConfigBtn; }

    /// Fills the fields from the settings row before the dialog is shown; no fields yet.
    void init_dialog();

private:
    QPushButton* mUpdateConfigBtn;
};

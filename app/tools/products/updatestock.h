#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

/// The stock in and out dialog, made once by the main window as `stockUpdate`.
///
/// Minimal for now: its title and the submit button that the main window wires to
/// guardar_nuevo_stock; the movement form and its save come with the product tools.
class UpdateStock : public QDialog
{
    Q_OBJECT

public:
    UpdateStock();

    /// The save button ("Guardar"), wired to the main window's guardar_nuevo_stock.
    [[nodiscard]] QPushButton* submit_btn() const noexcept { return mSubmit; }

    /// Stores the movement: an empty text on success, else the message to show. Nothing can be
    /// entered yet, so it answers with that.
    [[nodiscard]] QString submit();

private:
    QPushButton* mSubmit;
};

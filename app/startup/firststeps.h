#pragma once

#include "data/conexion.h"
#include "mainwindow/brantelapp.h"

#include <QDialog>

#include <exception>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

/// The first-run dialog: shown until it has been saved once (see primeros_pasos_pendientes). No parent.
///
/// Its constructor opens the database as every start does (basedatos::preparar: a database of an
/// earlier version is migrated first; a new one gets the folder "data/db", the file, every table
/// and the default settings row) before the user does anything, then loads the protected
/// environment (`decrypt_env`); a failure of either leaves the constructor. Saving stores the
/// business name, currency and language in settings row 1, closes the dialog and opens the main
/// window, which the dialog keeps in `root`. Closing it without saving writes nothing.
class firststeps : public QDialog
{
    Q_OBJECT

public:
    firststeps();

    /// Appends the entries of CURRENCY_SYMBOLS, in order, to `moneda`.
    void combomonedas();

    /// The slot of `guardar`: a blank business name is refused ("Ingresá el nombre de tu negocio",
    /// the dialog stays open); otherwise stores the three settings, closes the dialog, then makes the main
    /// window, keeps it in `root` and shows it. A failed write is shown in a critical box with the
    /// database's message, and the dialog stays open with what the user entered. Nothing
    /// escapes the slot: a failure (the main window's construction, a database that cannot be
    /// opened) closes the dialog and is kept in saveFailure(), which the start-up reports as a
    /// fatal start-up error once the dialog's modal run has ended.
    void guardar_config();

    /// The failure of the last guardar_config, or null.
    [[nodiscard]] std::exception_ptr saveFailure() const noexcept { return mSaveFailure; }

    Database db;                        ///< the dialog's own data-store object
    QLineEdit* nombreNegocio = nullptr; ///< the business name
    QComboBox* moneda = nullptr;        ///< the currency (form widget `combomoneda`)
    QComboBox* idioma = nullptr;        ///< the language; its items come from the form
    QPushButton* guardar = nullptr;     ///< save (form widget `guardarbtn`)
    std::unique_ptr<BrantelApp> root;   ///< the main window made on save

private:
    std::exception_ptr mSaveFailure;
};

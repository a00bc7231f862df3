#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QPushButton;

/// Building blocks of the minimal dialogs that stand in for windows whose own forms come later:
/// each is a plain dialog with its title, a short note and the buttons the main window wires, so the
/// wiring exists now and each dialog can be replaced in place. GUI thread only.
namespace standin {

/// Gives @p dialog its window title and a vertical layout holding a note that says the window is
/// not complete yet.
void preparar(QDialog* dialog, const QString& titulo);

/// A push button with @p texto and the object name @p nombre, added to the dialog's button row.
QPushButton* boton(QDialog* dialog, const QString& texto, const QString& nombre);

/// A button box named @p nombre with an OK button labelled "Aceptar" and a Cancel button labelled
/// "Cancelar", added to the dialog. Its accepted and rejected signals are left unconnected: the
/// owner decides what they do (the dialog does not close by itself).
QDialogButtonBox* aceptarCancelar(QDialog* dialog, const QString& nombre);

} // namespace standin

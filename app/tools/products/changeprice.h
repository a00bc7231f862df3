#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;

/// The price-change dialog, made once by the main window as `changePrice`.
///
/// Minimal for now: its title, the button box whose accepted signal the main window wires to
/// guardarPre, and the product it was opened for; the new price and its save come with the product
/// tools.
class changePrice : public QDialog
{
    Q_OBJECT

public:
    changePrice();

    /// "Aceptar" (accepted: the main window's guardarPre) and "Cancelar".
    [[nodiscard]] QDialogButtonBox* botonguardar() const noexcept { return mBotones; }

    /// Prepares the dialog for the product @p code named @p name; for now they are only kept.
    void inicio_ventana(const QString& code, const QString& name);

    /// Stores the new price. Nothing can be entered yet, so the answer is "Error usuario": the caller
    /// keeps the dialog open.
    [[nodiscard]] QString guardarPrecio();

    [[nodiscard]] const QString& codigo() const noexcept { return mCodigo; }
    [[nodiscard]] const QString& producto() const noexcept { return mProducto; }

private:
    QDialogButtonBox* mBotones;
    QString mCodigo;
    QString mProducto;
};

#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

/// The small dialog in which the cashier changes the quantity of the selected line of the sale
/// window's cart or of the quote window's items (form "quanty.ui": the spin box `cantidad` and the
/// button `btnAplicar`). It does nothing by itself: its owner connects btnAplicar()'s clicked signal
/// to its own handler, shows the dialog with show(), reads obtenerCantidad(), applies the quantity,
/// closes the dialog and resets the spin box. Made once by its owner and reused.
class quanty : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form; connects nothing.
    /// @throw FormError when the form or one of its widgets is missing.
    quanty();

    /// Keeps @p valor and shows it in the spin box (which clamps it to its range).
    void init_dialog(double valor);

    /// The quantity the spin box shows.
    [[nodiscard]] double obtenerCantidad() const;

    /// The spin box (real numbers; range, step and decimals come from the form).
    [[nodiscard]] QDoubleSpinBox* cantidadDialog() const noexcept { return mCantidadDialog; }
    [[nodiscard]] QPushButton* btnAplicar() const noexcept { return mBtnAplicar; }
    /// The value last given to init_dialog(), as given; 0 after construction.
    [[nodiscard]] double valor() const noexcept { return mValor; }

private:
    QDoubleSpinBox* mCantidadDialog;
    QPushButton* mBtnAplicar;
    double mValor = 0.0;
};

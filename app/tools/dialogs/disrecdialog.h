#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

/// The discount or surcharge recorded by disRecDialog.
struct DescuentoRecargo
{
    std::optional<double> valorOb; ///< the value entered; none before the first recording
    QString tag;                   ///< "fijo" (an amount) or "porcentaje"; empty before the first recording
};

/// The small dialog in which the cashier enters a discount or a surcharge for the sale being rung
/// up: one value and its kind, a fixed amount or a percentage (form "dialog_descuento.ui"). It only
/// records them; its owner, the sale window, decides whether the value is a discount or a surcharge
/// and turns a percentage into an amount.
///
/// Contract with the owner, which makes it once and keeps it:
/// - the owner connects aplicarBtn()'s clicked signal to its own apply handler; the dialog's own
///   recording (iniciar) is connected first, so when the owner's handler runs, aplicar() already
///   holds the spin box's value and the kind of the checked box;
/// - the owner's handler reads aplicar(), sets valor() back to 0 and closes the dialog.
/// The recorded pair and the check boxes keep their state from one opening to the next.
class disRecDialog : public QDialog
{
    Q_OBJECT

public:
    /// @param main the owning window (not owned). The dialog itself has no Qt parent; its own
    /// warning opens over the dialog, so the dialog never falls behind its owner.
    /// @throw FormError when the form or one of its widgets is missing.
    explicit disRecDialog(QWidget* main);

    /// Records the spin box's value with the kind of the checked box ("fijo" is tested first). With
    /// neither box checked it warns "Debes elegir un tipo de precio primero" and keeps the old pair.
    void iniciar();

    /// The recorded pair, as it stands; nothing is reset.
    [[nodiscard]] DescuentoRecargo aplicar() const { return mRecorded; }

    /// Keeps the two check boxes exclusive: the clicked box ends up checked and the other unchecked
    /// (a click on the checked box leaves it checked). Any other sender changes nothing.
    void verificarCheck(const QObject* sender);

    /// Sets the spin box to 0 and closes the dialog; the recorded pair stays.
    void cerrar();

    [[nodiscard]] QCheckBox* cPF() const noexcept { return mCPF; }
    [[nodiscard]] QCheckBox* cP() const noexcept { return mCP; }
    [[nodiscard]] QDoubleSpinBox* valor() const noexcept { return mValor; }
    [[nodiscard]] QPushButton* closeBtn() const noexcept { return mCloseBtn; }
    [[nodiscard]] QPushButton* aplicarBtn() const noexcept { return mAplicarBtn; }
    [[nodiscard]] QWidget* main() const noexcept { return mMain; }

private:
    QPointer<QWidget> mMain;
    QCheckBox* mCPF;
    QCheckBox* mCP;
    QDoubleSpinBox* mValor;
    QPushButton* mCloseBtn;
    QPushButton* mAplicarBtn;
    DescuentoRecargo mRecorded;
};

#pragma once

#include "data/conexion.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QCloseEvent;
class QLabel;

/// The costs-and-profits report (form "gastos_ganancias.ui"): the purchase value, the sale value
/// and the profit of the whole inventory, with the prices multiplied either by the units ever
/// entered of each product ("entradas") or by the units in stock now ("stock"). The two check
/// boxes act as exclusive options: a click on either, even one that unticks it, selects its
/// quantity and reads the figures afresh.
///
/// The main window makes a new report, without parent, at every opening; a closed report deletes
/// itself. Nothing updates an open report but a click on a box. GUI thread only.
class CostosGanancias : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form and connects the boxes; computes nothing.
    /// @throw FormError when the form or one of its widgets is missing.
    CostosGanancias();

    /// The opening state: "entradas" selected and its figures shown.
    void inicio_ventana();

    /// Selects the quantity @p senal ("entradas" or "stock"): ticks its box, unticks the other and
    /// shows the figures read with it. Any other text leaves the boxes and shows "0" in all three
    /// figures, without reading anything.
    /// @throw DatabaseError when the database file cannot be opened.
    void verificar_check(const QString& senal = {});

    /// The reset on closing: "entradas" selected again and its figures read.
    void clear();

    [[nodiscard]] Database& db() noexcept { return mDb; }
    [[nodiscard]] QLabel* totinv() const noexcept { return mTotinv; }
    [[nodiscard]] QLabel* totven() const noexcept { return mTotven; }
    [[nodiscard]] QLabel* totgan() const noexcept { return mTotgan; }
    [[nodiscard]] QCheckBox* checkEntradas() const noexcept { return mCheckEntradas; }
    [[nodiscard]] QCheckBox* checkStock() const noexcept { return mCheckStock; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Database mDb;
    QLabel* mTotinv = nullptr;
    QLabel* mTotven = nullptr;
    QLabel* mTotgan = nullptr;
    QCheckBox* mCheckEntradas = nullptr;
    QCheckBox* mCheckStock = nullptr;
};

#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QCloseEvent;
class QPushButton;

/// The column chooser: a small modal dialog, built in code, with one check box per product-table
/// column ("Código" … "Vencimiento", every box ticked when built) and the buttons "Cancelar" and
/// "Aplicar". It only reports: the caller ticks the boxes from the table, runs exec() and, when it
/// returns Accepted (only through "Aplicar"), shows and hides the columns. Closing the window counts
/// as "Cancelar". It touches neither the database nor the settings store. GUI thread only.
class ViewColumns : public QDialog
{
    Q_OBJECT

public:
    explicit ViewColumns(QWidget* parent = nullptr);

    /// The 13 column texts, in the chooser's order.
    static const QStringList& columnas();

    /// Each column text with its check box, in the chooser's order.
    [[nodiscard]] const QList<QPair<QString, QCheckBox*>>& checkboxes() const noexcept { return mCheckboxes; }
    [[nodiscard]] QPushButton* aplicar_btn() const noexcept { return mAplicar; }
    [[nodiscard]] QPushButton* cancelar_btn() const noexcept { return mCancelar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QList<QPair<QString, QCheckBox*>> mCheckboxes;
    QPushButton* mAplicar = nullptr;
    QPushButton* mCancelar = nullptr;
};

#pragma once

#include "data/conexion.h"
#include "tools/dialogs/guardado.h"

#include <QDialog>
#include <QString>
#include <QVariant>

class QCloseEvent;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QShowEvent;

/// The stock in and out dialog (form "updateStock.ui"), made once by the main window as
/// `stockUpdate`: the user searches a product by name or code, picks it from the list, enters a
/// quantity (decimals allowed), chooses in or out and submits.
///
/// The list's entries carry the products' ids, so the movement goes to the product picked even when
/// several share its name. The movement is one statement on that product (Database::mover_stock);
/// a stock out larger than the stock is refused. GUI thread only.
class UpdateStock : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form; the list of every product is filled when the dialog is first shown.
    /// @throw FormError when the form or one of its widgets is missing.
    UpdateStock();

    /// The save button ("Guardar"), wired to the main window's guardar_nuevo_stock.
    [[nodiscard]] QPushButton* submit_btn() const noexcept { return mSubmit; }
    [[nodiscard]] QPushButton* select_btn() const noexcept { return mSelect; }
    [[nodiscard]] QLineEdit* input_product_name() const noexcept { return mInput; }
    /// The chosen product's name (read only: a product is chosen from the list).
    [[nodiscard]] QLineEdit* show_product_name() const noexcept { return mShow; }
    [[nodiscard]] QListWidget* product_name_list() const noexcept { return mList; }
    [[nodiscard]] QDoubleSpinBox* new_stock() const noexcept { return mNewStock; }
    [[nodiscard]] QRadioButton* in_radio_btn() const noexcept { return mIn; }
    [[nodiscard]] QRadioButton* out_radio_btn() const noexcept { return mOut; }

    /// Lists every product, by name, in stored order.
    void init_search_dialog();
    /// Lists the products whose name or code contains @p text (as typed).
    void update_product_name_list(const QString& text);
    /// Takes the list's current entry as the chosen product (none when the list has no current entry).
    void select_product();

    /// @brief Records the movement of the chosen product and empties the fields.
    /// @return done; or refused with the reason ("Primero elige un producto", a stock out larger
    /// than the stock, a product deleted meanwhile, a failed write), the fields kept as they are.
    [[nodiscard]] Guardado submit();

    /// Empties the search and the choice, sets the quantity to 0 and checks stock in.
    void clear();

    /// The id of the chosen product; null when none is chosen.
    [[nodiscard]] const QVariant& producto_elegido() const noexcept { return mElegido; }

protected:
    /// Empties the fields (clear), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;
    /// On the first show, unless a list was already filled: lists every product (init_search_dialog).
    void showEvent(QShowEvent* event) override;

private:
    void listar(const Rows& rows);

    Database db;
    QPushButton* mSubmit;
    QPushButton* mSelect;
    QLineEdit* mInput;
    QLineEdit* mShow;
    QListWidget* mList;
    QDoubleSpinBox* mNewStock;
    QRadioButton* mIn;
    QRadioButton* mOut;
    QVariant mElegido;
    bool mListaPendiente = true;
};

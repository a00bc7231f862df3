#pragma once

#include "data/conexion.h"

#include <QDialog>
#include <QString>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QShowEvent;
class QListWidget;

/// The quick price lookup "Consultar precio" (form "search.ui"), made once by the main window as
/// `consultarPrecioProducto`: the user types part of a product's name or code, picks a name from
/// the list and sees the product's code, stock and retail and wholesale prices. It only reads.
///
/// The list's entries carry the products' ids, so the product shown is the one picked even when
/// several share its name. Prices show as "$" and their shortest decimal text (250.0, 12.5),
/// whatever the currency setting; the stock without decimals when whole. GUI thread only.
class SearchProductPrice : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form; the list of every product is filled when the dialog is first shown.
    /// @throw FormError when the form or one of its widgets is missing.
    SearchProductPrice();

    [[nodiscard]] QLineEdit* input_product_name() const noexcept { return mInput; }
    [[nodiscard]] QListWidget* product_name_list() const noexcept { return mList; }
    [[nodiscard]] QLabel* codigo() const noexcept { return mCodigo; }
    [[nodiscard]] QLabel* precio_minorista() const noexcept { return mMinorista; }
    [[nodiscard]] QLabel* precio_mayorista() const noexcept { return mMayorista; }
    [[nodiscard]] QLabel* stock() const noexcept { return mStock; }

    /// Lists every product, by name, in stored order.
    void init_search_dialog();
    /// Lists the products whose name or code contains @p text in upper case.
    void update_product_name_list(const QString& text);
    /// Shows the code, stock and prices of the list's current entry; a warning when there is none
    /// or the product was deleted meanwhile (the labels keep their text).
    void selected_product();
    /// Enter in the search field, as a barcode scanner sends it after the code: the product whose
    /// code is exactly the text (the first, when several share it), or else the only product
    /// listed, becomes the list's current entry and its prices show at once; when neither is found
    /// the four labels are emptied. The text is left selected, so the next scan replaces it.
    void buscar_codigo();
    /// Empties the search (the list shows every product again) and the four labels.
    void clear();

protected:
    /// clear(), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;
    /// On the first show, unless a list was already filled: lists every product (init_search_dialog).
    void showEvent(QShowEvent* event) override;

private:
    /// Empties the code, stock and price labels.
    void vaciar_panel();

    Database db;
    QLineEdit* mInput;
    QListWidget* mList;
    QLabel* mCodigo;
    QLabel* mMinorista;
    QLabel* mMayorista;
    QLabel* mStock;
    bool mListaPendiente = true;
};

#pragma once

#include "data/conexion.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class addProduct;
class quanty;

/// The quote window (form "presupuesto.ui"), made once by the main window as `presupuesto` and shown
/// without modality from the products page. The user searches products, adds them with a quantity at
/// the retail or the wholesale price, changes quantities within the stock, deletes lines, registers a
/// missing product with the window's own add-product dialog, and writes the quote as an A4 PDF.
/// Quotes are not stored: the PDF is their only trace. GUI thread only.
class Presupuesto : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form, makes the window's quantity and add-product dialogs and connects the form's
    /// widgets to the operations below.
    /// @throw FormError when a form or one of its widgets is missing.
    Presupuesto();
    ~Presupuesto() override;

    /// Searches the products whose name or code holds @p entrie (in upper case) and lists them.
    void buscar_prod(const QString& entrie);
    /// With @p type "buscador": fills the search table from @p filas (product search rows: id, code,
    /// name, retail price, stock, wholesale price). With "subtotal": adds the selected product
    /// (product_data()) with the quantity of the spin box; @p filas is not read.
    void mostrar_en_tabla(const Rows& filas, const QString& type);
    /// Empties the search table (the prices shown belong to the other price type).
    void tipo_precio();
    /// Selects the product of search row @p row.
    void agregar_prod(int row, int column);
    /// Adds the selected product to the quote.
    void boton_agregar();
    /// The delete and change-quantity buttons.
    void other_buttons(QPushButton* boton);
    /// Applies the quantity dialog's value to the current line, within the product's stock.
    void cambiar_cantidad();
    /// Opens the add-product dialog.
    void add_product_btn();
    /// Stores the add-product dialog's product.
    void save_product();
    /// "cobro": empties the quote; any other text: empties the search side only. Both drop the
    /// selection, set the quantity to 1 and clear the search field.
    void limpiar(const QString& type = {});
    /// @brief Writes the quote; the window is emptied and closed only once the file is written. A
    /// cancelled folder choice, a missing business name or a failed write keeps the lines and says why.
    void generar_presupuesto();
    /// @brief Lays out @p presupuesto ("fecha", "items": maps of "codigo", "descripcion", "cantidad",
    /// "precio"; "dias_validez"), asks for a folder and writes "presupuesto_<yyyyMMddhhmmss>.pdf"
    /// there ("_2", "_3", … when the name is taken).
    /// @return whether the file was written.
    /// @throw std::exception when the document cannot be drawn or written.
    bool presupuesto_pdf(const QVariantMap& presupuesto);

    [[nodiscard]] QLineEdit* buscador() const noexcept { return mBuscador; }
    [[nodiscard]] QComboBox* tipoPrecio() const noexcept { return mTipoPrecio; }
    [[nodiscard]] QDoubleSpinBox* cantidad() const noexcept { return mCantidad; }
    [[nodiscard]] QSpinBox* dias_validez() const noexcept { return mDiasValidez; }
    [[nodiscard]] QTableWidget* tableSearch() const noexcept { return mTableSearch; }
    [[nodiscard]] QTableWidget* tableSubtotal() const noexcept { return mTableSubtotal; }
    [[nodiscard]] QPushButton* btnEliminar() const noexcept { return mBtnEliminar; }
    [[nodiscard]] QPushButton* btnCantidad() const noexcept { return mBtnCantidad; }
    [[nodiscard]] QPushButton* btnAgregar() const noexcept { return mBtnAgregar; }
    [[nodiscard]] QPushButton* btnNuevoProducto() const noexcept { return mBtnNuevoProducto; }
    [[nodiscard]] QPushButton* btnGenerar() const noexcept { return mBtnGenerar; }
    [[nodiscard]] ::quanty& quanty() const noexcept { return *mQuanty; }
    [[nodiscard]] addProduct& add_new_prod() const noexcept { return *mAddNewProd; }
    [[nodiscard]] const QStringList& product_data() const noexcept { return mProductData; }

protected:
    /// The full reset, then the dialog's own close handling.
    void closeEvent(QCloseEvent* event) override;

private:
    /// Runs @p accion as a slot: an exception is shown, never passed to the event loop.
    template <class Accion>
    void slot(Accion&& accion);

    Database mDb;
    QLineEdit* mBuscador;
    QComboBox* mTipoPrecio;
    QDoubleSpinBox* mCantidad;
    QSpinBox* mDiasValidez;
    QTableWidget* mTableSearch;
    QTableWidget* mTableSubtotal;
    QPushButton* mBtnEliminar;
    QPushButton* mBtnCantidad;
    QPushButton* mBtnAgregar;
    QPushButton* mBtnNuevoProducto;
    QPushButton* mBtnGenerar;
    std::unique_ptr<::quanty> mQuanty;
    std::unique_ptr<addProduct> mAddNewProd;
    QStringList mProductData;
};

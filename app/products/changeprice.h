#pragma once

#include "data/conexion.h"
#include "tools/dialogs/guardado.h"
#include "tools/dialogs/traducir.h"

#include <QDialog>
#include <QString>
#include <QVariant>

class QCloseEvent;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLCDNumber;
class QRadioButton;
class QStackedWidget;

/// The price change dialog (form "changePrice.ui"), made once by the main window as `changePrice`.
/// Page 0 changes the retail ("Minorista") or wholesale ("Mayorista") price of one product by a
/// fixed amount ("Fijo") or a percentage ("Porcentaje"), with a preview; page 1 makes the same
/// change, computed by the data store, on every product of one category.
///
/// The product is the one the main window opened the dialog for, addressed by its record id; the
/// category is addressed by the id its list entry carries. A price kind or change kind left on
/// "--Seleccionar--" is refused, so a preview of 0 is never stored. GUI thread only.
class changePrice : public QDialog
{
    Q_OBJECT

public:
    /// @throw FormError when the form or one of its widgets is missing.
    changePrice();

    /// "Aceptar" (accepted: the main window's guardarPre) and "Cancelar" (closes the dialog).
    [[nodiscard]] QDialogButtonBox* botonguardar() const noexcept { return mBotones; }
    [[nodiscard]] QRadioButton* radioProducto() const noexcept { return mRadioProducto; }
    [[nodiscard]] QRadioButton* radioCategoria() const noexcept { return mRadioCategoria; }
    [[nodiscard]] QStackedWidget* stackedWidget() const noexcept { return mStacked; }
    [[nodiscard]] QLabel* nombrePro() const noexcept { return mNombrePro; }
    [[nodiscard]] QComboBox* tipoPrecio() const noexcept { return mTipoPrecio; }
    [[nodiscard]] QLCDNumber* precioElegido() const noexcept { return mPrecioElegido; }
    [[nodiscard]] QComboBox* tipoAumento() const noexcept { return mTipoAumento; }
    /// The value of the change of one product: an amount for "Fijo", a percent for "Porcentaje".
    [[nodiscard]] QDoubleSpinBox* porcentaje() const noexcept { return mPorcentaje; }
    [[nodiscard]] QLCDNumber* vistaPrevia() const noexcept { return mVistaPrevia; }
    [[nodiscard]] QComboBox* comboCategoria() const noexcept { return mComboCategoria; }
    [[nodiscard]] QComboBox* tipoPrecioCat() const noexcept { return mTipoPrecioCat; }
    [[nodiscard]] QComboBox* comboTipoCambioCat() const noexcept { return mTipoCambioCat; }
    [[nodiscard]] QDoubleSpinBox* doubleSpinCategoria() const noexcept { return mSpinCategoria; }

    /// Fills the dialog for the product @p id with code @p codigo and name @p nombre: the category
    /// list, the name, both page-0 choices back to "--Seleccionar--" and the current price. With no
    /// product (a null @p id) only the category mode is offered, and it is chosen.
    void inicio_ventana(const QString& codigo, const QString& nombre, const QVariant& id);
    /// Shows the page of the checked mode.
    void mostrar_stacked();
    /// Shows the product's current price of the chosen kind (0 for none); @p item 0 also puts both
    /// page-0 choices back on their first entry. A product deleted meanwhile is reported.
    void comboPrecio(int item);
    /// Refills the category list: "--Seleccionar--", then every category (carrying its id).
    void combo_categoria();
    /// Refills the category list keeping the category chosen (by its id) while it exists.
    void recargar_categorias();
    /// Recomputes the preview: price + value ("Fijo"), price × value / 100 + price ("Porcentaje"),
    /// 0 while a choice is missing.
    void vistaprevia();

    /// @brief Writes the change: the product's chosen price becomes the preview, or the category's
    /// products' chosen price moves by the value (one statement), after a yes/no question that
    /// says how many products will change, and an information box that says how many did; then
    /// clear(). A category without products is refused; "No" to the question changes nothing.
    /// @return done; Avisado when the dialog refused the input with its own warning (a missing
    /// choice, a category value of 0, a product deleted meanwhile); Rechazado("No se pudo guardar el
    /// nuevo precio") when the data store refused the write.
    [[nodiscard]] Guardado guardarPrecio();

    /// One-product mode on page 0 (category mode while no product was given) and a category value
    /// of 0.
    void clear();

    /// The code and id of the product of the last opening.
    [[nodiscard]] const QString& codigo() const noexcept { return mCodigo; }
    [[nodiscard]] const QVariant& producto_id() const noexcept { return mProductoId; }

protected:
    /// clear(), then closes as any dialog.
    void closeEvent(QCloseEvent* event) override;

private:
    /// A warning titled "¡Atención!" over the dialog; the save's refusals return Avisado after it.
    Guardado avisar(const QString& texto);
    Guardado guardar_producto();
    Guardado guardar_categoria();

    Database db;
    Traducir traducir;
    QDialogButtonBox* mBotones;
    QRadioButton* mRadioProducto;
    QRadioButton* mRadioCategoria;
    QStackedWidget* mStacked;
    QLabel* mNombrePro;
    QComboBox* mTipoPrecio;
    QLCDNumber* mPrecioElegido;
    QComboBox* mTipoAumento;
    QDoubleSpinBox* mPorcentaje;
    QLCDNumber* mVistaPrevia;
    QComboBox* mComboCategoria;
    QComboBox* mTipoPrecioCat;
    QComboBox* mTipoCambioCat;
    QDoubleSpinBox* mSpinCategoria;
    QString mCodigo;
    QVariant mProductoId;
};

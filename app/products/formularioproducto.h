#pragma once

#include "data/conexion.h"
#include "tools/dialogs/combo.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class Tools;

/// The product fields that the add and edit product dialogs share (code, name, prices, quantity,
/// unit, VAT, supplier, category, expiry) with their lists and the barcode picture of the code.
///
/// The supplier and category lists carry each record's id as the item's data, so a product goes to
/// the supplier or category chosen even when two of them share a name. Quantities are read as
/// decimal numbers (a point or a comma); a field that is not a number is refused by name.
/// GUI thread only.
class FormularioProducto : public QDialog
{
    Q_OBJECT

public:
    ~FormularioProducto() override;

    // The form's fields, by the names the dialogs use.
    [[nodiscard]] QLineEdit* code() const noexcept { return mCode; }
    [[nodiscard]] QLineEdit* product_name() const noexcept { return mProductName; }
    [[nodiscard]] QDoubleSpinBox* cost() const noexcept { return mCost; }
    [[nodiscard]] QDoubleSpinBox* price() const noexcept { return mPrice; }
    [[nodiscard]] QComboBox* supplier() const noexcept { return mSupplier; }
    /// The quantity entered: a line edit, read as a decimal number.
    [[nodiscard]] QLineEdit* ingreso() const noexcept { return mIngreso; }
    [[nodiscard]] QComboBox* unidad() const noexcept { return mUnidad; }
    [[nodiscard]] QDoubleSpinBox* iva() const noexcept { return mIva; }
    [[nodiscard]] QDoubleSpinBox* mayorista() const noexcept { return mMayorista; }
    [[nodiscard]] QDateEdit* vencimiento() const noexcept { return mVencimiento; }
    [[nodiscard]] QCheckBox* check() const noexcept { return mCheck; }
    [[nodiscard]] QLabel* barcode() const noexcept { return mBarcode; }
    [[nodiscard]] QComboBox* categoria() const noexcept { return mCategoria; }

    /// Refills the supplier list ("Sin especificar", then every supplier) and the category list
    /// ("Sin categoría", then every category); both show their first entry afterwards.
    void update_combos();
    /// Refills the category list only, keeping the category chosen (by its id) while it exists:
    /// a category added or renamed elsewhere shows at once in an open dialog.
    void recargar_categorias();

    /// Whether the expiry box is checked; the date field is enabled exactly then.
    bool enableTime();

    /// The barcode picture of the code field's text as shown, or the warning "Asigna un código al
    /// producto" when it is empty.
    void codigo_barras();

    /// Writes the picture of @p codigo into "data/barcodes" and shows it, stretched, in barcode().
    /// A failure is shown in a warning ("Error: ", the reason and its trace) and appended to
    /// "error_log.txt"; the picture shown and the fields stay as they were.
    void generar_codigo_de_barras(const QString& codigo);

    /// The picture follows the code field: barcode() shows the barcode of the code as typed, drawn
    /// in memory (no file, no warning), and nothing while the field is empty or holds a code that
    /// cannot be drawn. Runs on every change of the code, the dialog's reset included.
    void mostrar_codigo_de_barras();

protected:
    /// Loads the form @p formulario ("assets/ui/<formulario>") onto the dialog and takes its fields.
    /// @throw FormError when the form or one of its fields is missing.
    explicit FormularioProducto(const QString& formulario);

    /// The first reason why the fields cannot be stored: the code or the name empty ("Código y
    /// Producto son necesarios"), or a quantity that is not a number of 0 or more.
    [[nodiscard]] std::optional<QString> motivo_rechazo() const;

    /// The keys that both dialogs' records share: CODIGO and PRODUCTO (upper-cased, not trimmed),
    /// UNIDAD, IVA, PRECIO_COMPRA, PRECIO_VENTA, PRECIO_MAY, ENTRADAS and STOCK (the quantity
    /// entered), SALIDAS (0) and VENCIMIENTO. Nothing when motivo_rechazo() gives a reason.
    [[nodiscard]] std::optional<QVariantMap> registro();

    /// The quantity entered as a number: 0 for an empty field, nothing when it is not a number.
    [[nodiscard]] std::optional<double> cantidad() const;
    /// The chosen supplier's id; 0 for "Sin especificar".
    [[nodiscard]] qint64 proveedor_elegido() const;
    /// The chosen category's id; 0 for "Sin categoría".
    [[nodiscard]] qint64 categoria_elegida() const;
    /// The expiry as stored: the date as "yyyy-MM-dd" while the box is checked, else "No aplica".
    [[nodiscard]] QString vencimiento_elegido();

    /// Selects the supplier @p id, the category @p id; an id that no entry carries (none, 0, or a
    /// record since deleted) selects the first entry.
    void elegir_proveedor(const QVariant& id);
    void elegir_categoria(const QVariant& id);
    /// Selects the unit @p texto, adding it when the list lacks it; a missing unit selects the first.
    void elegir_unidad(const QVariant& texto);

    /// The dialog's own data-store object and list filler.
    Database db;
    Combo combo;
    std::unique_ptr<Tools> tools;

private:
    void llenar_categorias();

    QLineEdit* mCode;
    QLineEdit* mProductName;
    QDoubleSpinBox* mCost;
    QDoubleSpinBox* mPrice;
    QComboBox* mSupplier;
    QLineEdit* mIngreso;
    QComboBox* mUnidad;
    QDoubleSpinBox* mIva;
    QDoubleSpinBox* mMayorista;
    QDateEdit* mVencimiento;
    QCheckBox* mCheck;
    QLabel* mBarcode;
    QComboBox* mCategoria;
};

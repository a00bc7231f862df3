/*
 * Moves product data between two forms and the database: one dialog builds a new row, the other
 * loads a stored product by id and writes the edits back to it. Both saves run in the same order:
 * motivo_rechazo() may refuse with a reason, the record is built from registro() plus supplier and
 * category, and only then does edicion get it to store. The code field drives its own check
 * through textChanged, so whatever sets the code also starts a lookup. The combo lists have to be
 * filled by update_combos() before an entry can be chosen in them.
 */
#include "products/productos.h"

#include "core/formato.h"
#include "core/slotguard.h"
#include "platform/prompts.h"
#include "products/codigobarras.h"
#include "tools/checks/inputchecks.h"
#include "tools/dialogs/edicion.h"
#include "tools/tools.h"
#include "ui/formloader.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const QString kRequeridos = u"Código y Producto son necesarios"_s;
// Shared by opening, inserting and updating, and its tabla also goes to update_product, so all of
// them name the same table.
const edicion::Clase kProducto{u"productos"_s, u"producto"_s};

/// The stored entries as the shopkeeper types them ("3", "2,5"), so that saving the form unchanged
/// stores the same number: the display form when it reads back exactly, else every digit needed.
QString cantidadEditable(double valor)
{
    const QString mostrada = formato::cantidad(valor);
    // The comparison is exact on purpose: if the display form were "0,333" for a stored 0.333333,
    // it would read back as 0.333 and the longer form is returned instead.
    if (checks::numero_decimal(mostrada) == valor)
        return mostrada;
    // The shortest digits that read back as the same double, without an exponent. QString::number
    // writes a point whatever the locale, hence the change to a comma: 2.5 becomes "2,5".
    return QString::number(valor, 'f', QLocale::FloatingPointShortest).replace(u'.', u',');
}

} // namespace

// ---- addProduct --------------------------------------------------------------------------------

addProduct::addProduct() : FormularioProducto(u"new_product.ui"_s)
{
    mBotonGuardar = forms::find<QPushButton>(this, u"pushButton"_s);
    mBotonCancelar = forms::find<QPushButton>(this, u"pushButton_2"_s);
    // Every change of the code is checked, the program's own (a generated code, a reset) included.
    connect(code(), &QLineEdit::textChanged, this,
            [this](const QString& texto) { slotguard::run(this, [this, &texto] { validar_cod(texto); }); });
    connect(forms::find<QPushButton>(this, u"generarCodigo"_s), &QPushButton::clicked, this,
            [this] { slotguard::run(this, [this] { generar_codigo(); }); });
}

// Also reached from clear_data and generar_codigo, since both change the field's text. The colour
// is only a hint for the user; add_new_product looks the code up again before it stores anything.
void addProduct::validar_cod(const QString& entrada)
{
    const std::optional<bool> libre = tools->check_inputs(entrada, u"codigo"_s);
    // A lookup that failed tells nothing: the mark stays as it was.
    if (libre)
        code()->setStyleSheet(*libre ? u"color: green;"_s : u"color: red;"_s);
}

// Extends the common record with the keys of a new row: supplier and category go under
// PROVEEDOR_ID and CATEGORIA_ID here, but under PROVEEDOR and CATEGORIA in get_updated_data. An
// empty result of registro() is passed on unchanged.
std::optional<QVariantMap> addProduct::new_product_data()
{
    std::optional<QVariantMap> record = registro();
    if (record) {
        record->insert(u"PROVEEDOR_ID"_s, proveedor_elegido());
        record->insert(u"CATEGORIA_ID"_s, categoria_elegida());
        // Local time, zero-padded with the largest unit first, so sorting the text sorts by time.
        record->insert(u"FECHA_CREACION"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    }
    return record;
}

Guardado addProduct::add_new_product()
{
    if (const std::optional<QString> motivo = motivo_rechazo())
        return Guardado::rechazado(*motivo);
    // Looked up in the upper case in which the record stores it: "ab12" is tested as "AB12".
    const QString codigo = code()->text().toUpper();
    // Compared with false instead of negated: only the answer that the code is taken refuses at
    // this step.
    if (checks::codigo_libre(db, codigo) == false)
        return Guardado::rechazado(u"El código %1 ya lo tiene otro producto: elegí otro código."_s.arg(codigo));
    const std::optional<QVariantMap> record = new_product_data();
    if (!record)
        return Guardado::rechazado(kRequeridos);
    return edicion::insertar(db, kProducto, *record);
}

// Sets fixed values only, so calling it twice in a row does no harm. Emptying a code that held
// text runs validar_cod with an empty string.
void addProduct::clear_data()
{
    code()->clear();
    product_name()->clear();
    cost()->setValue(0);
    price()->setValue(0);
    mayorista()->setValue(0);
    // Removes the entries themselves, as for categoria() below, so update_combos() must run before
    // the next use. unidad() keeps its entries and only returns to the first.
    supplier()->clear();
    ingreso()->setText(u"0"_s);
    unidad()->setCurrentIndex(0);
    iva()->setValue(0);
    vencimiento()->setDate(QDate::currentDate());
    check()->setChecked(false);
    categoria()->clear();
}

void addProduct::generar_codigo()
{
    // No call to validar_cod is needed: setText emits textChanged, which the constructor connected
    // to it.
    code()->setText(codigobarras::generar());
}

// QDialog's own closeEvent calls reject() on a visible dialog, so one close may empty the fields
// twice; the second pass changes nothing.
void addProduct::closeEvent(QCloseEvent* event)
{
    clear_data();
    FormularioProducto::closeEvent(event);
}

void addProduct::reject()
{
    // Escape hides the dialog without a close event: it must leave the form as empty as Cancelar.
    clear_data();
    FormularioProducto::reject();
}

// ---- UpdateProduct -----------------------------------------------------------------------------

UpdateProduct::UpdateProduct() : FormularioProducto(u"updateProduct.ui"_s)
{
    setWindowTitle(tr("Actualizar Producto"));
    mBotones = forms::find<QDialogButtonBox>(this, u"buttonBox"_s);
    // Read only stops typing, not setText, so set_data can still fill the field.
    code()->setReadOnly(true);
}

bool UpdateProduct::init_product_list(const QString& product_code, const QVariant& id)
{
    // mId goes to abrir together with the id asked for, and update_product_info later addresses
    // the product through the same member. set_data runs as the callback, with the rows that abrir
    // hands it.
    return edicion::abrir(this, db, kProducto, id, mId, [&](const Rows& rows) { set_data(rows, product_code); });
}

// Depends on column positions: 0 name, 1 unit, 2 VAT, 3 purchase price, 4 sale price, 5 wholesale
// price, 6 entries, 7 supplier, 8 expiry, 9 category. A change in the order of the query's columns
// must be repeated here. With no rows, value(0) gives an empty row and the fields get blanks and
// zeros.
void UpdateProduct::set_data(const Rows& product_data, const QString& product_code)
{
    const Row row = product_data.value(0);
    // Before any elegir_ call: refilling the lists afterwards would lose the entry just chosen.
    update_combos();
    elegir_proveedor(row.value(7));
    code()->setText(product_code);
    product_name()->setText(row.value(0).toString());
    elegir_unidad(row.value(1));
    iva()->setValue(row.value(2).toDouble());
    cost()->setValue(row.value(3).toDouble());
    price()->setValue(row.value(4).toDouble());
    mayorista()->setValue(row.value(5).toDouble());
    ingreso()->setText(row.value(6).isNull() ? u"0"_s : cantidadEditable(row.value(6).toDouble()));
    const QDate fecha = QDate::fromString(row.value(8).toString(), u"yyyy-MM-dd"_s);
    // "No aplica", an empty expiry or a text that is no date: the product has no expiry.
    check()->setChecked(fecha.isValid());
    // QDateEdit ignores an invalid date, which would leave the previous product's expiry in the
    // field; today's date takes its place.
    vencimiento()->setDate(fecha.isValid() ? fecha : QDate::currentDate());
    enableTime();
    elegir_categoria(row.value(9));
    codigo_barras();
}

std::optional<QVariantMap> UpdateProduct::get_updated_data()
{
    std::optional<QVariantMap> record = registro();
    if (record) {
        record->insert(u"PROVEEDOR"_s, proveedor_elegido());
        record->insert(u"CATEGORIA"_s, categoria_elegida());
    }
    return record;
}

Guardado UpdateProduct::update_product_info()
{
    if (const std::optional<QString> motivo = motivo_rechazo())
        return Guardado::rechazado(*motivo);
    const std::optional<QVariantMap> record = get_updated_data();
    if (!record)
        return Guardado::rechazado(kRequeridos);
    const QVariantMap& r = *record;
    // The write is passed as a callback that uses the local record by reference, so it has to run
    // before this call returns.
    return edicion::actualizar(kProducto, mId, [&] {
        // Translates the record's column names into the parameter names of update_product, such as
        // ENTRADAS to ingreso and PRECIO_MAY to mayorista. A misspelt key raises no error: value()
        // would give an invalid QVariant and that would be sent. SALIDAS and STOCK are not passed
        // on.
        return db.update_product(kProducto.tabla, {
                                                      {u"id"_s, mId},
                                                      {u"product_name"_s, r.value(u"PRODUCTO"_s)},
                                                      {u"code"_s, r.value(u"CODIGO"_s)},
                                                      {u"cost"_s, r.value(u"PRECIO_COMPRA"_s)},
                                                      {u"price"_s, r.value(u"PRECIO_VENTA"_s)},
                                                      {u"ingreso"_s, r.value(u"ENTRADAS"_s)},
                                                      {u"supplier"_s, r.value(u"PROVEEDOR"_s)},
                                                      {u"unidad"_s, r.value(u"UNIDAD"_s)},
                                                      {u"iva"_s, r.value(u"IVA"_s)},
                                                      {u"mayorista"_s, r.value(u"PRECIO_MAY"_s)},
                                                      {u"vencimiento"_s, r.value(u"VENCIMIENTO"_s)},
                                                      {u"categoria"_s, r.value(u"CATEGORIA"_s)},
                                                  });
    });
}

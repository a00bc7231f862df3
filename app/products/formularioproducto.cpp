/*
 * Backs a product form: it binds the form's widgets, fills its lists, draws barcodes and turns the
 * fields into a record. Signals connected in the constructor drive the expiry field and the
 * barcode picture, while the rest waits for a derived dialog to call it. Lists must be filled
 * before an entry is chosen, because choosing matches the ids stored in the entries. Before
 * saving, the refusal check and the record builder read the quantity through one function, so they
 * agree on what counts as a number.
 */
#include "products/formularioproducto.h"

#include "core/errorlog.h"
#include "core/slotguard.h"
#include "core/trace.h"
#include "platform/prompts.h"
#include "products/codigobarras.h"
#include "tools/checks/inputchecks.h"
#include "tools/tools.h"
#include "ui/camponumero.h"
#include "ui/formloader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const QString kSinCategoria = u"Sin categoría"_s;

/// Appends a barcode failure to the error log of the working folder, as two writes: the error line,
/// then the trace. A log that cannot be written loses the entry; the user has seen the warning.
void anotar(const QString& mensaje, const QString& traza)
{
    QFile log(QDir::current().filePath(QString::fromUtf16(errorlog::kFileName)));
    // Append keeps the earlier entries, and Text writes each "\n" as the platform's own line
    // ending.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    log.write((u"Error: "_s + mensaje + u"\n"_s).toUtf8());
    log.write((u"Traceback:\n"_s + traza + u"\n"_s).toUtf8());
}

/// The index of the entry of @p combo whose data equals the record id @p id; -1 for none.
int indicePorId(const QComboBox* combo, const QVariant& id)
{
    // A null QVariant would convert to 0, so it is turned away before the comparison.
    if (id.isNull())
        return -1;
    const qint64 buscado = id.toLongLong();
    // Starts at 1 because entry 0 is the "none" choice. Entries without data are skipped,
    // otherwise their null would read as 0 and match an id of 0.
    for (int i = 1; i < combo->count(); ++i)
        if (!combo->itemData(i).isNull() && combo->itemData(i).toLongLong() == buscado)
            return i;
    return -1;
}

} // namespace

FormularioProducto::FormularioProducto(const QString& formulario) : tools(std::make_unique<Tools>())
{
    forms::loadInto(this, formulario);
    mCode = forms::find<QLineEdit>(this, u"lineEdit_2"_s);
    mProductName = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mCost = forms::find<QDoubleSpinBox>(this, u"doubleSpinBox"_s);
    mPrice = forms::find<QDoubleSpinBox>(this, u"doubleSpinBox_2"_s);
    mSupplier = forms::find<QComboBox>(this, u"comboBox"_s);
    mIngreso = forms::find<QLineEdit>(this, u"spinBox"_s);
    mUnidad = forms::find<QComboBox>(this, u"comboUnidad"_s);
    mIva = forms::find<QDoubleSpinBox>(this, u"spinIVA"_s);
    CampoNumero::comoCantidad(mIva);
    mMayorista = forms::find<QDoubleSpinBox>(this, u"spinMayorista"_s);
    mVencimiento = forms::find<QDateEdit>(this, u"dateVencimiento"_s);
    mCheck = forms::find<QCheckBox>(this, u"checkBox"_s);
    mBarcode = forms::find<QLabel>(this, u"imageBarcode"_s);
    mCategoria = forms::find<QComboBox>(this, u"comboCat"_s);

    // Set before the signals are connected; the date starts at today even while no expiry applies.
    mVencimiento->setDate(QDate::currentDate());
    connect(mCheck, &QCheckBox::stateChanged, this, [this] { slotguard::run(this, [this] { enableTime(); }); });
    // textChanged also fires when code calls setText, so filling or resetting the field redraws
    // the picture just as typing does.
    connect(mCode, &QLineEdit::textChanged, this,
            [this] { slotguard::run(this, [this] { mostrar_codigo_de_barras(); }); });
    connect(forms::find<QPushButton>(this, u"generarBarras"_s), &QPushButton::clicked, this,
            [this] { slotguard::run(this, [this] { codigo_barras(); }); });
}

// Defined here, where Tools is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
FormularioProducto::~FormularioProducto() = default;

void FormularioProducto::update_combos()
{
    combo.comboBoxs(mSupplier, u"proveedor"_s);
    llenar_categorias();
}

void FormularioProducto::recargar_categorias()
{
    // A dialog never opened (or emptied by its reset) has no list to keep up to date.
    if (mCategoria->count() == 0)
        return;
    // Taken before the refill, since clear() drops the entries along with their ids.
    const QVariant elegida = mCategoria->currentData();
    llenar_categorias();
    elegir_categoria(elegida);
}

void FormularioProducto::llenar_categorias()
{
    mCategoria->clear();
    // Carries no data, which is how categoria_elegida() tells it from a real category and returns
    // 0.
    mCategoria->addItem(kSinCategoria);
    // Column 0 is the text shown, column 1 the id kept as the entry's data.
    for (const Row& row : db.get_categorias())
        mCategoria->addItem(row.value(0).toString(), row.value(1));
}

bool FormularioProducto::enableTime()
{
    // A partially checked box counts as checked.
    const bool vence = mCheck->checkState() != Qt::Unchecked;
    mVencimiento->setEnabled(vence);
    return vence;
}

void FormularioProducto::codigo_barras()
{
    const QString codigo = mCode->text();
    if (codigo.isEmpty()) {
        prompts::warning(this, u"¡Atención!"_s, u"Asigná un código al producto"_s);
        return;
    }
    generar_codigo_de_barras(codigo);
}

void FormularioProducto::generar_codigo_de_barras(const QString& codigo)
{
    beginTrace();
    try {
        const QString ruta = traced(u"generar_codigo_de_barras"_s, [&codigo] {
            return codigobarras::escribir(codigo, codigobarras::carpeta(), codigobarras::fuente());
        });
        // The picture is loaded back from the written file, so what is shown is what was stored.
        // The label changes only after a successful load, which leaves the old picture in place on
        // any failure.
        QPixmap picture;
        if (!picture.load(ruta))
            throw codigobarras::BarcodeError("no se pudo leer la imagen escrita");
        mBarcode->setPixmap(picture);
        mBarcode->setScaledContents(true);
    } catch (const std::exception&) {
        // Keeps the exception itself, from which both the message and the trace are then taken.
        const std::exception_ptr error = std::current_exception();
        const QString mensaje = errorMessage(error);
        const QString traza = traceText(error);
        {
            // The log gets the failure in its own two writes below, trace included.
            const errorlog::YaAnotado anotado;
            prompts::warning(this, u"¡Atención!"_s, u"Error: "_s + mensaje + u"\n\nTraceback:\n"_s + traza);
        }
        anotar(mensaje, traza);
    }
}

void FormularioProducto::mostrar_codigo_de_barras()
{
    const QString codigo = mCode->text();
    // Stays null for an empty or undrawable code, and setting a null pixmap clears the label, so
    // no barcode of an earlier code remains.
    QPixmap picture;
    if (!codigo.isEmpty()) {
        try {
            picture = QPixmap::fromImage(codigobarras::imagen(codigo, codigobarras::fuente()));
        } catch (const codigobarras::BarcodeError&) {
            // A code being typed may not be drawable yet (an accent): the button says why.
        }
    }
    mBarcode->setPixmap(picture);
    mBarcode->setScaledContents(true);
}

std::optional<QString> FormularioProducto::motivo_rechazo() const
{
    // Nothing is trimmed, so a name made only of spaces passes.
    if (mCode->text().isEmpty() || mProductName->text().isEmpty())
        return u"Código y Producto son necesarios"_s;
    // Text that is not a number and a negative number share one message; an empty field arrives
    // here as 0 and is accepted.
    const std::optional<double> ingresado = cantidad();
    if (!ingresado || *ingresado < 0)
        return u"La cantidad ingresada debe ser un número mayor o igual a 0 (por ejemplo 12 o 2,5): «%1»"_s.arg(
            mIngreso->text());
    return std::nullopt;
}

std::optional<QVariantMap> FormularioProducto::registro()
{
    if (motivo_rechazo())
        return std::nullopt;
    // Has a value here, because motivo_rechazo() has already refused text that does not parse. An
    // entry of 2,5 gives ENTRADAS 2.5, SALIDAS 0 and STOCK 2.5.
    const double entradas = *cantidad();
    return QVariantMap{
        {u"CODIGO"_s, mCode->text().toUpper()},
        {u"UNIDAD"_s, mUnidad->currentText()},
        {u"PRODUCTO"_s, mProductName->text().toUpper()},
        {u"IVA"_s, mIva->value()},
        {u"PRECIO_COMPRA"_s, mCost->value()},
        {u"PRECIO_VENTA"_s, mPrice->value()},
        {u"PRECIO_MAY"_s, mMayorista->value()},
        {u"ENTRADAS"_s, entradas},
        {u"SALIDAS"_s, 0},
        {u"STOCK"_s, entradas},
        {u"VENCIMIENTO"_s, vencimiento_elegido()},
    };
}

std::optional<double> FormularioProducto::cantidad() const
{
    if (mIngreso->text().isEmpty())
        return 0.0;
    return checks::numero_decimal(mIngreso->text());
}

qint64 FormularioProducto::proveedor_elegido() const
{
    return mSupplier->currentData().isNull() ? 0 : mSupplier->currentData().toLongLong();
}

qint64 FormularioProducto::categoria_elegida() const
{
    return mCategoria->currentData().isNull() ? 0 : mCategoria->currentData().toLongLong();
}

QString FormularioProducto::vencimiento_elegido()
{
    // Calling enableTime() also brings the date field's enabled state in line with the box, which
    // is why this method is not const. 5 March 2030 becomes "2030-03-05".
    return enableTime() ? mVencimiento->date().toString(u"yyyy-MM-dd"_s) : u"No aplica"_s;
}

void FormularioProducto::elegir_proveedor(const QVariant& id)
{
    // An id not found gives -1, which Qt would take as no selection; max() raises it to 0, the
    // first entry.
    mSupplier->setCurrentIndex(std::max(0, indicePorId(mSupplier, id)));
}

void FormularioProducto::elegir_categoria(const QVariant& id)
{
    mCategoria->setCurrentIndex(std::max(0, indicePorId(mCategoria, id)));
}

void FormularioProducto::elegir_unidad(const QVariant& texto)
{
    const QString unidad = texto.toString();
    if (texto.isNull() || unidad.isEmpty()) {
        mUnidad->setCurrentIndex(0);
        return;
    }
    // The match is on the whole text and case-sensitive, so "kg" does not find "Kg" and is added
    // as its own entry.
    int indice = mUnidad->findText(unidad, Qt::MatchExactly);
    if (indice < 0) {
        mUnidad->addItem(unidad);
        // addItem() appends, so the new unit is last: with 3 units before, count() is now 4 and
        // the index 3. It stays in the list for later products.
        indice = mUnidad->count() - 1;
    }
    mUnidad->setCurrentIndex(indice);
}

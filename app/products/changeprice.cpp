/*
 * Changes the retail or wholesale price of one product, or of all products in a category, by a
 * fixed amount or a percentage. The product page works on screen: comboPrecio shows the stored
 * price, vistaprevia computes the new one from it, and guardar_producto writes the previewed
 * value. The category page has no preview and leaves the sum to the database. inicio_ventana must
 * run before use to set the product and fill the categories, and guardarPrecio picks the page to
 * save and reports the outcome to its caller.
 */
#include "products/changeprice.h"

#include "core/formato.h"
#include "core/slotguard.h"
#include "data/search.h"
#include "platform/prompts.h"
#include "ui/formloader.h"
#include "ui/visorimporte.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

// The combos' texts are compared with these constants, so an entry worded differently in the form
// counts as no choice made.
const QString kSeleccionar = u"--Seleccionar--"_s;
const QString kMinorista = u"Minorista"_s;
const QString kMayorista = u"Mayorista"_s;
const QString kFijo = u"Fijo"_s;
const QString kPorcentaje = u"Porcentaje"_s;

/// The price column of a price kind; empty for anything but "Minorista" and "Mayorista".
QString columna(const QString& tipo)
{
    // The result is joined into the text of the UPDATE statements, as SQL cannot bind a column
    // name. Only these two fixed names ever come out, and callers must stop on an empty one.
    if (tipo == kMinorista)
        return u"precio_venta"_s;
    if (tipo == kMayorista)
        return u"precio_may"_s;
    return {};
}

} // namespace

changePrice::changePrice()
{
    // The form has to be loaded first: the finds below look up the widgets it creates.
    forms::loadInto(this, u"changePrice.ui"_s);
    mTipoPrecio = forms::find<QComboBox>(this, u"precioCombo"_s);
    mPrecioElegido = forms::find<QLCDNumber>(this, u"precioelegido"_s);
    mTipoAumento = forms::find<QComboBox>(this, u"comboTipo"_s);
    mNombrePro = forms::find<QLabel>(this, u"nom_producto"_s);
    mBotones = forms::find<QDialogButtonBox>(this, u"buttonBox"_s);
    mRadioProducto = forms::find<QRadioButton>(this, u"radioProducto"_s);
    mRadioCategoria = forms::find<QRadioButton>(this, u"radioCategoria"_s);
    mStacked = forms::find<QStackedWidget>(this, u"stackedWidget"_s);
    mPorcentaje = forms::find<QDoubleSpinBox>(this, u"porcentaje"_s);
    mVistaPrevia = forms::find<QLCDNumber>(this, u"vistaPrevia"_s);
    const QString moneda = Search::get_currency(db);
    for (QLCDNumber* visor : {mPrecioElegido, mVistaPrevia})
        VisorImporte::conSimbolo(visor, moneda);
    mStacked->setCurrentIndex(0);
    mComboCategoria = forms::find<QComboBox>(this, u"comboCategoria"_s);
    mTipoPrecioCat = forms::find<QComboBox>(this, u"comboTipoPrecioCat"_s);
    mTipoCambioCat = forms::find<QComboBox>(this, u"comboTipoCambioCat"_s);
    mSpinCategoria = forms::find<QDoubleSpinBox>(this, u"doubleSpinCategoria"_s);

    // Wraps an action in slotguard::run as a slot without parameters; Qt drops the signal's
    // arguments, so the same wrapper fits toggled, index and value signals.
    const auto guardado = [this](auto action) { return [this, action] { slotguard::run(this, action); }; };
    connect(mRadioProducto, &QRadioButton::toggled, this, guardado([this] { mostrar_stacked(); }));
    connect(mRadioCategoria, &QRadioButton::toggled, this, guardado([this] { mostrar_stacked(); }));
    // Connected before the vistaprevia slot on the same signal, and Qt calls slots in the order of
    // connection. The preview reads the price display, so the reverse order would compute it from
    // the previous kind's price.
    connect(mTipoPrecio, &QComboBox::currentIndexChanged, this,
            [this](int index) { slotguard::run(this, [this, index] { comboPrecio(index); }); });
    connect(mTipoPrecio, &QComboBox::currentIndexChanged, this, guardado([this] { vistaprevia(); }));
    connect(mTipoAumento, &QComboBox::currentIndexChanged, this, guardado([this] { vistaprevia(); }));
    connect(mPorcentaje, &QDoubleSpinBox::valueChanged, this, guardado([this] { vistaprevia(); }));
    // OK reaches the save only through the main window; Cancel closes (and so clears) the dialog.
    connect(mBotones, &QDialogButtonBox::rejected, this, &QDialog::close);
}

void changePrice::inicio_ventana(const QString& codigo, const QString& nombre, const QVariant& id)
{
    combo_categoria();
    mCodigo = codigo;
    // The id must be set before comboPrecio(0) at the end, which reads the price of this product.
    mProductoId = id;
    mNombrePro->setText(nombre);
    // Without a product only a whole category can change.
    const bool conProducto = !id.isNull();
    mRadioProducto->setEnabled(conProducto);
    if (!conProducto)
        mRadioCategoria->setChecked(true);
    comboPrecio(0);
}

void changePrice::mostrar_stacked()
{
    if (mRadioProducto->isChecked())
        mStacked->setCurrentIndex(0);
    else if (mRadioCategoria->isChecked())
        mStacked->setCurrentIndex(1);
}

void changePrice::comboPrecio(int item)
{
    // Index 0 is the unselected state and resets both combos. Setting the index emits the change
    // signal and so re-enters this function, but only once: setting 0 on a combo already at 0
    // emits nothing.
    if (item == 0) {
        mTipoPrecio->setCurrentIndex(0);
        mTipoAumento->setCurrentIndex(0);
    }
    if (mProductoId.isNull()) {
        mPrecioElegido->display(0);
        return;
    }
    const Rows rows = db.get_product_by_id(mProductoId);
    if (rows.isEmpty()) {
        prompts::warning(this, u"¡Atención!"_s, u"El producto ya no existe: puede que se haya eliminado."_s);
        return;
    }
    const QString tipo = mTipoPrecio->currentText();
    // Columns 2 and 3 of the product row are the retail and wholesale prices. With no kind chosen
    // this picks column 3, which the next line discards in favour of 0.
    const QVariant precio = tipo == kMinorista ? rows.first().value(2) : rows.first().value(3);
    mPrecioElegido->display(columna(tipo).isEmpty() ? 0.0 : precio.toDouble());
}

void changePrice::combo_categoria()
{
    mComboCategoria->clear();
    // The placeholder sits at index 0 and carries no id; guardar_categoria relies on that to tell
    // whether a category was chosen.
    mComboCategoria->addItem(kSeleccionar);
    for (const Row& row : db.get_categorias())
        mComboCategoria->addItem(row.value(0).toString(), row.value(1));
}

void changePrice::recargar_categorias()
{
    // The choice is remembered by id, so it survives a rename or a change of position. If the
    // category is gone, or none was chosen, the combo returns to the placeholder.
    const QVariant elegida = mComboCategoria->currentData();
    combo_categoria();
    const int indice = elegida.isValid() ? mComboCategoria->findData(elegida) : -1;
    mComboCategoria->setCurrentIndex(indice >= 0 ? indice : 0);
}

void changePrice::vistaprevia()
{
    const double precio = mPrecioElegido->value();
    const double valor = mPorcentaje->value();
    const bool elegido = mTipoPrecio->currentText() != kSeleccionar;
    // The preview stays 0 until both a price kind and a change kind are chosen. With a price of
    // 200 and a value of 15, "Fijo" gives 215 and "Porcentaje" gives 200 * 15 / 100 + 200 = 230.
    double nuevo = 0.0;
    if (elegido && mTipoAumento->currentText() == kFijo)
        nuevo = precio + valor;
    else if (elegido && mTipoAumento->currentText() == kPorcentaje)
        nuevo = (precio * valor) / 100 + precio;
    mVistaPrevia->display(nuevo);
}

Guardado changePrice::avisar(const QString& texto)
{
    // For results the user learns about here. The rechazado results elsewhere carry their text
    // back to the caller without showing it.
    prompts::warning(this, u"¡Atención!"_s, texto);
    return Guardado::avisado();
}

Guardado changePrice::guardarPrecio()
{
    try {
        const Guardado resultado = mRadioProducto->isChecked() ? guardar_producto() : guardar_categoria();
        // Only a completed save clears the form; after a warning, a refusal or a failure the
        // choices stay for another try.
        if (resultado.ok()) {
            clear();
            mStacked->setCurrentIndex(0);
        }
        return resultado;
    } catch (const std::exception& e) {
        // The price dialog names what failed; the dialog stays open with the user's choices.
        return avisar(u"Error al actualizar precios: "_s + QString::fromUtf8(e.what()));
    }
}

Guardado changePrice::guardar_producto()
{
    // Recomputed first because the value written is the one the preview display holds.
    vistaprevia();
    const QString precio = columna(mTipoPrecio->currentText());
    if (precio.isEmpty())
        return avisar(u"Elegí un tipo de precio"_s);
    if (mTipoAumento->currentText() != kFijo && mTipoAumento->currentText() != kPorcentaje)
        return avisar(u"Elegí un tipo de aumento"_s);
    // The product is looked up again since it may have been deleted while the dialog was open.
    if (mProductoId.isNull() || db.get_product_by_id(mProductoId).isEmpty())
        return avisar(u"El producto ya no existe: puede que se haya eliminado."_s);
    if (db.ejecutar_cons(u"UPDATE productos SET "_s + precio + u" = ? WHERE id = ?"_s,
                         {mVistaPrevia->value(), mProductoId}))
        return Guardado::rechazado(u"No se pudo guardar el nuevo precio"_s);
    return Guardado::hecho();
}

Guardado changePrice::guardar_categoria()
{
    if (mComboCategoria->currentIndex() <= 0 || mComboCategoria->currentData().isNull())
        return avisar(u"Elegí una categoría"_s);
    const QString precio = columna(mTipoPrecioCat->currentText());
    if (precio.isEmpty())
        return avisar(u"Elegí un tipo de precio"_s);
    const QString cambio = mTipoCambioCat->currentText();
    if (cambio != kFijo && cambio != kPorcentaje)
        return avisar(u"Elegí un tipo de aumento"_s);
    // Zero would leave every price as it is under either kind of change.
    if (mSpinCategoria->value() == 0)
        return avisar(u"El valor no puede ser 0"_s);
    const QVariant categoria = mComboCategoria->currentData();
    const QString nombre = mComboCategoria->currentText();
    const Rows cuenta = db.search_all(u"SELECT COUNT(*) FROM productos WHERE categoria_id = ?"_s, {categoria});
    // COUNT gives one row even for an empty category, so an empty result is a failed read and not
    // a count of zero.
    if (cuenta.isEmpty())
        return Guardado::rechazado(u"No se pudo leer qué productos tiene la categoría"_s);
    const qint64 productos = cuenta.first().value(0).toLongLong();
    if (productos == 0)
        return avisar(u"La categoría %1 no tiene productos: no hay precios para cambiar."_s.arg(nombre));
    const QString pregunta = u"Se va a cambiar el precio %1 de %2 producto(s) de la categoría %3. ¿Continuar?"_s.arg(
        mTipoPrecioCat->currentText().toLower(), formato::entero(productos), nombre);
    // Anything but 0 is a no. It returns avisado because the user made that choice and needs no
    // further message.
    if (traducir.traducir(u"si_no"_s, u"¡Atención!"_s, pregunta).exec() != 0)
        return Guardado::avisado();
    // The database computes each new price from that row's own price, so one statement covers the
    // category. With "Porcentaje" and 10, products at 50 and 200 become 55 and 220; with "Fijo"
    // they become 60 and 210. Both forms have a single placeholder for the value, so the bound
    // list below suits either.
    const QString nuevo = cambio == kFijo ? precio + u" + ?"_s : precio + u" + ("_s + precio + u" * ? / 100)"_s;
    if (db.ejecutar_cons(u"UPDATE productos SET "_s + precio + u" = "_s + nuevo + u" WHERE categoria_id = ?"_s,
                         {mSpinCategoria->value(), categoria}))
        return Guardado::rechazado(u"No se pudo guardar el nuevo precio"_s);
    prompts::information(
        this, u"Precios actualizados"_s,
        u"Se cambió el precio de %1 producto(s) de la categoría %2."_s.arg(formato::entero(productos), nombre));
    return Guardado::hecho();
}

void changePrice::clear()
{
    // The product page's combos are not touched here; comboPrecio(0) resets them at the next
    // inicio_ventana.
    mSpinCategoria->setValue(0);
    mRadioProducto->setChecked(true);
    mStacked->setCurrentIndex(0);
}

void changePrice::closeEvent(QCloseEvent* event)
{
    clear();
    QDialog::closeEvent(event);
}

// The sale window: construction, its state, the three resets, the close handler and its own add
// dialogs.
#include "sales/sells.h"

#include "contacts/clientes.h"
#include "core/slotguard.h"
#include "platform/prompts.h"
#include "products/productos.h"
#include "tools/dialogs/combo.h"
#include "tools/dialogs/disrecdialog.h"
#include "tools/dialogs/quanty.h"
#include "tools/dialogs/traducir.h"
#include "tools/dialogs/whatsappwindow.h"
#include "ui/camponumero.h"
#include "ui/desplazamiento.h"
#include "ui/formloader.h"
#include "ui/ventanas.h"
#include "ui/visorimporte.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

/// How long typing must pause before the search runs (a scanner's keys come much faster).
constexpr int kPausaBusquedaMs = 250;

void vaciar(QTableWidget* table)
{
    // Removing the rows, instead of clearing the whole table, keeps the columns and their
    // headings.
    table->clearSelection();
    table->setRowCount(0);
}

} // namespace

sells::sells()
{
    // The order of construction matters: the form must be loaded before tomar_widgets can look up
    // its widgets, and the currency must be known before the prefixes and displays below use it.
    forms::loadInto(this, u"sell.ui"_s);
    leer_configuracion();

    mDialogDis = std::make_unique<disRecDialog>(this);
    mQuanty = std::make_unique<::quanty>();
    mTraducir = std::make_unique<Traducir>();
    mCombo = std::make_unique<Combo>();

    tomar_widgets();
    // Needs the widget pointers taken just above, since it enables or disables the invoicing box.
    check_Fact();
    mFecha->setDate(QDate::currentDate());
    mTipoIn->setEnabled(false);
    mNumIn->setEnabled(false);

    mAddNewCli = std::make_unique<addClient>();
    connect(mAddNewCli->boton_guardar(), &QPushButton::clicked, this,
            [this] { guardado([this] { save_product(u"client"_s); }); });
    // "Cancelar" closes the dialog (and so empties it), as in the main window and the quote window.
    connect(mAddNewCli->boton_cancelar(), &QPushButton::clicked, mAddNewCli.get(), &QDialog::close);

    // The symbol is only a prefix of the box, so value() still returns the bare number.
    for (QDoubleSpinBox* importe : {mSubtotal, mDescuento, mRecargo, mClienteEfectivo})
        importe->setPrefix(mMoneda + u' ');
    CampoNumero::comoCantidad(mCantidad);
    mLcd->setSegmentStyle(QLCDNumber::Flat);
    mVuelto->setSegmentStyle(QLCDNumber::Flat);
    VisorImporte::conSimbolo(mLcd, mMoneda);
    VisorImporte::conSimbolo(mVuelto, mMoneda);

    connect(mDialogDis->aplicarBtn(), &QPushButton::clicked, this, [this] { guardado([this] { aplicar_Btn(); }); });
    connect(mQuanty->btnAplicar(), &QPushButton::clicked, this, [this] { guardado([this] { cambiar_cantidad(); }); });
    connect(mTableSearch, &QTableWidget::cellClicked, this,
            [this](int row, int column) { guardado([&] { agregar_prod(row, column); }); });
    // Fires on every move of the bar, so scrolling near the end may ask for more rows several
    // times; mas_resultados does nothing once all are shown.
    connect(mTableSearch->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (desplazamiento::cercaDelFinal(mTableSearch->verticalScrollBar()))
            guardado([this] { mas_resultados(); });
    });

    mAddNewProd = std::make_unique<addProduct>();
    connect(mAddNewProd->boton_guardar(), &QPushButton::clicked, this,
            [this] { guardado([this] { save_product(u"product"_s); }); });
    connect(mAddNewProd->boton_cancelar(), &QPushButton::clicked, mAddNewProd.get(), &QDialog::close);

    // Connected last, so the initial values set above do not run the form's slots.
    conectar_formulario();
}

// Defined here and not in the header, because the unique_ptr members need the complete dialog
// types, which the header only forward-declares.
sells::~sells() = default;

void sells::leer_configuracion()
{
    try {
        mMoneda = Search::get_currency(search.db);
    } catch (const DatabaseError& e) {
        // The window must exist for the main window to start; amounts then show "$".
        std::fprintf(stderr, "sells: no se pudo leer la moneda: %s\n", e.what());
        mMoneda = u"$"_s;
    }
}

void sells::tomar_widgets()
{
    // These names must match the object names in the form; renaming a widget there means changing
    // it here too.
    mBuscador = forms::find<QLineEdit>(this, u"buscador"_s);
    mFacturacion = forms::find<QWidget>(this, u"facturacion"_s);
    mClienteBox = forms::find<QWidget>(this, u"cliente"_s);
    mFecha = forms::find<QDateEdit>(this, u"dateEdit"_s);
    mTipoIn = forms::find<QLineEdit>(this, u"tipoInv"_s);
    mNumIn = forms::find<QLineEdit>(this, u"numeroInv"_s);
    mObservaciones = forms::find<QLineEdit>(this, u"obsInv"_s);
    mClientes = forms::find<QComboBox>(this, u"comboClientes"_s);
    mDni = forms::find<QLineEdit>(this, u"dni"_s);
    mDomicilio = forms::find<QLineEdit>(this, u"domicilio"_s);
    mLocalidad = forms::find<QLineEdit>(this, u"localidad"_s);
    mProvincia = forms::find<QLineEdit>(this, u"provincia"_s);
    mIva = forms::find<QLineEdit>(this, u"iva"_s);
    mCantidad = forms::find<QDoubleSpinBox>(this, u"spinCantidad"_s);
    mSubtotal = forms::find<QDoubleSpinBox>(this, u"subtotalSpin"_s);
    mDescuento = forms::find<QDoubleSpinBox>(this, u"descSpin"_s);
    mRecargo = forms::find<QDoubleSpinBox>(this, u"recSpin"_s);
    mLcd = forms::find<QLCDNumber>(this, u"lcdNumber"_s);
    mCobrar = forms::find<QPushButton>(this, u"botonCobrar"_s);
    mMetodoPago = forms::find<QComboBox>(this, u"metodoPago"_s);
    mTipoPrecio = forms::find<QComboBox>(this, u"precioTipo"_s);
    mClienteEfectivo = forms::find<QDoubleSpinBox>(this, u"clienteEfectivo"_s);
    mVuelto = forms::find<QLCDNumber>(this, u"vuelto"_s);
    mTableSearch = forms::find<QTableWidget>(this, u"tableSearch"_s);
    mTableSubtotal = forms::find<QTableWidget>(this, u"tableSubtotal"_s);
    mLabel11 = forms::find<QLabel>(this, u"label_11"_s);
    mLabel12 = forms::find<QLabel>(this, u"label_12"_s);
}

template <class Action>
void sells::guardado(Action&& action)
{
    slotguard::run(this, std::forward<Action>(action));
}

void sells::conectar_formulario()
{
    // Enter in the search field belongs to the scanner: no button of the window may take it as
    // "press the default button" (that would charge the sale).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Push buttons inside a QDialog have autoDefault on from the start, so clearing the
        // default flag alone would still let Enter press one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    mPausa = new QTimer(this);
    mPausa->setSingleShot(true);
    mPausa->setInterval(kPausaBusquedaMs);
    connect(mPausa, &QTimer::timeout, this, [this] { guardado([this] { buscar_ahora(); }); });
    // Each key restarts the timer: keys at 0, 100 and 200 ms give one search at 450 ms. textEdited
    // reports only the user's edits, so clearing the field from code starts no search.
    connect(mBuscador, &QLineEdit::textEdited, mPausa, qOverload<>(&QTimer::start));
    connect(mBuscador, &QLineEdit::returnPressed, this, [this] { guardado([this] { buscar_codigo(); }); });

    connect(boton(u"botonAgregar"_s), &QPushButton::clicked, this, [this] { guardado([this] { boton_agregar(); }); });
    connect(mTipoPrecio, &QComboBox::currentIndexChanged, this, [this] { guardado([this] { tipo_precio(); }); });
    for (const QString& nombre : {u"btn_descuento"_s, u"btn_recargo"_s, u"btnEliminar"_s, u"btnCantidad"_s}) {
        QPushButton* button = boton(nombre);
        // The button is captured by value because the loop variable is gone when the click comes;
        // other_buttons tells the four apart by this pointer.
        connect(button, &QPushButton::clicked, this, [this, button] { guardado([&] { other_buttons(button); }); });
    }
    connect(boton(u"botonNuevoProducto"_s), &QPushButton::clicked, this,
            [this] { guardado([this] { add_product_btn(); }); });
    connect(boton(u"botonNuevoCliente"_s), &QPushButton::clicked, this,
            [this] { guardado([this] { add_client_btn(); }); });

    // This signal also fires when code changes the index, so refilling the list or resetting the
    // sale can run the slot too.
    connect(mMetodoPago, &QComboBox::currentIndexChanged, this, [this] { guardado([this] { cambiarMetodoPago(); }); });
    connect(mClienteEfectivo, &QDoubleSpinBox::valueChanged, this,
            [this](double valor) { guardado([&] { vueltoCliente(valor); }); });
    connect(mClientes, &QComboBox::currentIndexChanged, this, [this] { guardado([this] { cliente_seleccionado(); }); });

    // The total follows every change of the three amounts, whoever changes them.
    for (QDoubleSpinBox* importe : {mSubtotal, mDescuento, mRecargo})
        connect(importe, &QDoubleSpinBox::valueChanged, this, [this] { total(); });
}

QPushButton* sells::boton(const QString& objectName) const
{
    return forms::find<QPushButton>(this, objectName);
}

void sells::update_combos()
{
    mCombo->comboBoxs(mClientes, u"venta"_s);
    mCombo->comboBoxs(mMetodoPago, u"mercadopago"_s);
}

bool sells::check_Fact()
{
    QVariant valor;
    try {
        const Rows filas = db.search_all(u"SELECT act_facturacion FROM configuracion"_s);
        valor = filas.isEmpty() ? QVariant() : filas.first().value(0);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "sells: no se pudo leer la configuración: %s\n", e.what());
    }
    // Only a numeric 1 turns invoicing on. A stored text "1", a NULL, a 2, an empty table or a
    // failed read all leave it off.
    const bool activa =
        (valor.typeId() == QMetaType::LongLong || valor.typeId() == QMetaType::Double) && valor.toDouble() == 1.0;
    mFacturacion->setEnabled(activa);
    mClienteBox->setEnabled(true);
    return activa;
}

void sells::limpiar(const QString& type)
{
    if (type == u"cobro"_s) {
        // Forgets the chosen product, so it cannot be carried over into the next sale.
        mElegido = {};
        mCantidad->setValue(1);
        mBuscador->clear();
        // Clearing the field does not cancel a search already waiting on the timer, which would
        // otherwise still run after the reset.
        mPausa->stop();
        mSubtotal->setValue(0);
        mDescuento->setValue(0);
        mRecargo->setValue(0);
        // Boxes that were already 0 emit no valueChanged and so do not run total(); the display is
        // therefore set directly.
        mLcd->display(0);
        mFecha->setDate(QDate::currentDate());
        if (mClientes->count() > 0)
            mClientes->setCurrentIndex(0);
        // The next customer is charged at the default price, whatever the last one paid.
        mTipoPrecio->setCurrentIndex(std::max(0, mTipoPrecio->findText(u"Precio Minorista"_s)));
        // Nothing of the last sale's payment stays for the next one: the method, the remarks, the
        // amount handed over and its change.
        if (mMetodoPago->count() > 0)
            mMetodoPago->setCurrentIndex(0);
        // Must follow the change of customer above, whose slot may fill these fields. When the
        // first customer was already current that slot does not run, so they are cleared here in
        // any case.
        for (QLineEdit* campo : {mDomicilio, mLocalidad, mProvincia, mIva, mDni, mNumIn, mObservaciones})
            campo->clear();
        mClienteEfectivo->setValue(0);
        mVuelto->display(0);
        // The cart row this code points to disappears with the cart on the next line.
        mCodigoCantidad.reset();
        vaciar(mTableSubtotal);
    } else if (type == u"delete_btn"_s) {
        mSubtotal->setValue(0);
        mDescuento->setValue(0);
        mRecargo->setValue(0);
        mLcd->display(0);
    } else {
        mElegido = {};
        mCantidad->setValue(1);
        mBuscador->clear();
        mPausa->stop();
        vaciar_busqueda();
    }
}

void sells::vaciar_busqueda()
{
    // Forgotten before the table is emptied: removing rows can move the scroll bar, whose slot
    // would otherwise fetch more rows of the old search.
    mSiguientes.reset();
    vaciar(mTableSearch);
}

bool sells::descartar_venta()
{
    if (mTableSubtotal->rowCount() == 0)
        return true;
    // A result of 0 is the "yes" answer; any other result keeps the sale.
    return mTraducir->traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Descartar la venta en curso?"_s).exec() == 0;
}

bool sells::puede_cerrar()
{
    // Starts as false so that a failure while asking, caught by the guard, counts as "no": the
    // window stays open and the cart is kept.
    bool descartada = false;
    guardado([&] { descartada = descartar_venta(); });
    if (descartada)
        limpiar(u"cobro"_s);
    return descartada;
}

void sells::closeEvent(QCloseEvent* event)
{
    if (!puede_cerrar()) {
        event->ignore();
        return;
    }
    // QDialog's handler calls the virtual reject(), which runs puede_cerrar a second time. The
    // reset has emptied the cart by then, so the cashier is not asked twice; resetting later would
    // bring the question back.
    QDialog::closeEvent(event);
}

void sells::reject()
{
    if (puede_cerrar())
        QDialog::reject();
}

// ---- the window's own add dialogs --------------------------------------------------------------

void sells::add_product_btn()
{
    // Refreshed on each opening, because the dialog is created once and its lists may have changed
    // since.
    mAddNewProd->update_combos();
    ventanas::alFrente(mAddNewProd.get(), mAddNewProd->code());
}

void sells::add_client_btn()
{
    ventanas::alFrente(mAddNewCli.get(), mAddNewCli->nom());
}

void sells::save_product(const QString& Flag)
{
    // A refusal is shown over the dialog that was refused, which stays in front with its fields.
    if (Flag == u"product"_s) {
        const Guardado resultado = mAddNewProd->add_new_product();
        if (resultado.ok()) {
            mAddNewProd->clear_data();
            mAddNewProd->close();
        } else {
            // Only a refusal gets a message here; any other unsuccessful result just brings the
            // dialog back to the front.
            if (resultado.estado == Guardado::Estado::Rechazado)
                prompts::warning(mAddNewProd.get(), u"¡Atención!"_s, u"Error: "_s + resultado.mensaje);
            mAddNewProd->raise();
        }
        return;
    }
    const Guardado resultado = mAddNewCli->add_new_client();
    switch (resultado.estado) {
    case Guardado::Estado::Hecho:
        mAddNewCli->close();
        mAddNewCli->clear_data();
        // Makes the new customer available in the list. It also returns both the customer and the
        // payment method to their first entries, so a choice made earlier in the sale has to be
        // made again.
        update_combos();
        break;
    // No message is shown for this result; the dialog only comes forward, with what was typed
    // still in it.
    case Guardado::Estado::Avisado:
        mAddNewCli->raise();
        break;
    case Guardado::Estado::Rechazado:
        prompts::warning(mAddNewCli.get(), u"¡Atención!"_s, resultado.mensaje);
        mAddNewCli->raise();
        break;
    }
}

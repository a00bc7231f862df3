/*
 * Runs one customer's account dialog, turning stored movements into a table and three totals.
 * init_dialog() keeps the customer's id and calls refresh(), which reads the rows and hands them
 * to data(); that fills the model first and then takes the totals from it. Recording a payment and
 * deleting a movement both end in refresh(), so the screen shows what is stored. Actions on a row
 * get its ids through movimiento_actual().
 */
#include "accounts/cuentacorriente.h"

#include "accounts/movimientosmodelo.h"
#include "accounts/ventanaproductos.h"
#include "core/formato.h"
#include "core/slotguard.h"
#include "data/search.h"
#include "platform/prompts.h"
#include "tools/tools.h"
#include "ui/formloader.h"
#include "ui/ventanas.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

const QString kAtencion = u"¡Atención!"_s;

} // namespace

cuentaCorriente::cuentaCorriente() : tools(std::make_unique<Tools>(this))
{
    forms::loadInto(this, u"cuentaCorriente.ui"_s);
    mCliente = forms::find<QLabel>(this, u"clienteName"_s);
    mTotalDeuda = forms::find<QLabel>(this, u"deuda"_s);
    mTotalPagado = forms::find<QLabel>(this, u"pagado"_s);
    mTotalPendiente = forms::find<QLabel>(this, u"pendiente"_s);
    mTabla = forms::find<QTableView>(this, u"tabla"_s);
    mModelo = new MovimientosModelo(this);
    // setModel gives the view its selection model, so the currentChanged connection at the end of
    // the constructor has to come after it.
    mTabla->setModel(mModelo);
    mMontoPagar = forms::find<QDoubleSpinBox>(this, u"doubleSpinBox"_s);
    mMetPago = forms::find<QComboBox>(this, u"comboBox"_s);
    mObserv = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mProductosDeVenta = forms::find<QPushButton>(this, u"productosDeVenta"_s);
    mPagar = forms::find<QPushButton>(this, u"pagar"_s);
    mPagarTodo = forms::find<QPushButton>(this, u"totalPendiente"_s);
    mEliminar = forms::find<QPushButton>(this, u"eliminar"_s);
    mExportar = forms::find<QPushButton>(this, u"exportar"_s);
    mProductosDeVenta->hide();

    // The member pointer is captured by value in the click handler, because the parameter is gone
    // by the time a button is clicked.
    const auto enlazar = [this](QPushButton* button, void (cuentaCorriente::*slot)()) {
        connect(button, &QPushButton::clicked, this,
                [this, slot] { slotguard::run(this, [this, slot] { (this->*slot)(); }); });
    };
    enlazar(mProductosDeVenta, &cuentaCorriente::show_productos_de_venta);
    enlazar(mPagar, &cuentaCorriente::descontar);
    enlazar(mPagarTodo, &cuentaCorriente::total_pendiente);
    enlazar(mEliminar, &cuentaCorriente::eliminar_btn);
    enlazar(mExportar, &cuentaCorriente::exportar_btn);
    connect(mTabla->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { slotguard::run(this, [this] { productos_de_venta_btn(); }); });
}

// Defaulted here and not in the header, where Tools is only forward-declared: unique_ptr needs the
// complete type to delete it.
cuentaCorriente::~cuentaCorriente() = default;

VentanaProductos* cuentaCorriente::ventana_productos() const noexcept
{
    // The QPointer turns null by itself once the window is deleted on closing.
    return mVentanaProductos;
}

// The current cell may lie in any column, but the model answers IdRol, VentaRol and HaberRol only
// in column 0, so the index is moved there. Callers must test isValid().
QModelIndex cuentaCorriente::movimiento_actual() const
{
    const QModelIndex actual = mTabla->currentIndex();
    return actual.isValid() ? mModelo->index(actual.row(), 0) : QModelIndex();
}

QString cuentaCorriente::dinero(const QString& moneda, qint64 centavos)
{
    return formato::dinero(static_cast<double>(centavos) / 100.0, moneda);
}

void cuentaCorriente::init_dialog(const QVariant& id, const QString& nombre)
{
    mClienteId = id;
    mClienteNom = nombre;
    mCliente->setText(nombre);
    refresh();
}

void cuentaCorriente::data(const Rows& rows)
{
    const QString moneda = Search::get_currency(db);
    // Loading resets the model, and the view then drops its current row without emitting
    // currentChanged; that is why the products button is updated by hand at the end. The totals
    // below also need the model filled first.
    mModelo->cargar(rows, moneda);
    if (!rows.isEmpty()) {
        mTabla->horizontalHeader()->resizeSection(0, 180);
        mTabla->horizontalHeader()->resizeSection(5, 200);
    }
    mTotalDeuda->setText(dinero(moneda, mModelo->haber()));
    mTotalPagado->setText(dinero(moneda, mModelo->pago()));
    // Subtracted in whole cents, so no binary rounding creeps in: 15000 charged and 4550 paid
    // leave 10450, which is 104.50.
    mTotalPendiente->setText(dinero(moneda, mModelo->haber() - mModelo->pago()));
    // The rows are new: what the current row offers is looked at again.
    productos_de_venta_btn();
}

void cuentaCorriente::refresh()
{
    data(mClienteId.isNull() ? Rows() : Search::get_cuentaCorriente_cliente(db, mClienteId));
}

void cuentaCorriente::total_pendiente()
{
    if (mModelo->rowCount() == 0) {
        prompts::warning(this, kAtencion, u"No hay deuda para pagar"_s);
        return;
    }
    // An overpaid account would give a negative figure: 10000 charged and 12000 paid make -20.0,
    // which is raised to 0.
    mMontoPagar->setValue(std::max(0.0, static_cast<double>(mModelo->haber() - mModelo->pago()) / 100.0));
}

void cuentaCorriente::descontar()
{
    const double monto = mMontoPagar->value();
    // Without a customer the data store is not asked to record anything, and the refusal joins the
    // path of a missing customer.
    const Database::Pago resultado =
        mClienteId.isNull() ? Database::Pago::ClienteInexistente
                            : db.registrar_pago(mClienteId, monto, mMetPago->currentText(), mObserv->text());
    QString aviso;
    switch (resultado) {
    case Database::Pago::Hecho:
        // Only a recorded payment empties the fields; after a refusal they stay for the user to
        // correct.
        clear();
        break;
    case Database::Pago::MontoNoPositivo:
        aviso = u"El monto a pagar debe ser mayor que 0."_s;
        break;
    case Database::Pago::SinDeuda:
        aviso = u"No hay deuda para pagar"_s;
        break;
    case Database::Pago::SuperaDeuda: {
        const QString moneda = Search::get_currency(db);
        const auto enTexto = [&moneda](qint64 centavos) {
            return formato::dineroEnTexto(static_cast<double>(centavos) / 100.0, moneda);
        };
        // Both figures are rounded to whole cents before they are formatted, so 150.5 goes through
        // 15050. The debt is read from the data store again, not taken from the table.
        aviso = u"El monto a pagar (%1) supera la deuda pendiente (%2)."_s.arg(
            enTexto(MovimientosModelo::centavos(monto)),
            enTexto(MovimientosModelo::centavos(db.deuda_cliente(mClienteId))));
        break;
    }
    case Database::Pago::ClienteInexistente:
        aviso = u"No se puede efectuar el pago"_s;
        break;
    case Database::Pago::Fallo:
        aviso = u"No se pudo registrar el pago."_s;
        break;
    }
    // The balance shown is always what is stored now.
    refresh();
    if (!aviso.isEmpty())
        prompts::warning(this, kAtencion, aviso);
}

void cuentaCorriente::eliminar_btn()
{
    const QModelIndex item = movimiento_actual();
    if (!item.isValid()) {
        prompts::warning(this, u"Error"_s, u"Elegí un registro primero"_s);
        return;
    }
    const QString pregunta = u"¿Estás seguro de eliminar el pago del "_s + item.data().toString() + u"?"_s;
    // Any result other than 0 counts as a no.
    if (traducir.traducir(u"si_no"_s, u"Eliminar registro"_s, pregunta).exec() != 0)
        return;
    // The call returns true on failure. The id is read from item before refresh(), because the
    // model reset makes item unusable afterwards.
    const bool error = db.eliminar_movimiento(item.data(MovimientosModelo::IdRol), mClienteId);
    refresh();
    if (error)
        prompts::warning(this, u"Error"_s, u"No se pudo eliminar el registro: puede que ya se haya eliminado."_s);
}

void cuentaCorriente::productos_de_venta_btn()
{
    const QModelIndex item = movimiento_actual();
    // A row with no charge fails the first test even if it carries a sale; a charge without a sale
    // has no products to list and fails the second.
    const bool cargo = item.isValid() && item.data(MovimientosModelo::HaberRol).toDouble() > 0
                       && !item.data(MovimientosModelo::VentaRol).isNull();
    mProductosDeVenta->setVisible(cargo);
}

void cuentaCorriente::show_productos_de_venta()
{
    const QModelIndex item = movimiento_actual();
    if (!item.isValid() || item.data(MovimientosModelo::VentaRol).isNull()) {
        prompts::warning(this, kAtencion, u"Elegí primero el cargo de una venta."_s);
        return;
    }
    const Rows lineas = Search::get_productos_de_venta(db, item.data(MovimientosModelo::VentaRol));
    mVentanaProductos = new VentanaProductos(lineas, this, db);
    // Frees the window when it closes; otherwise it would live on as a child of this dialog until
    // the dialog is destroyed.
    mVentanaProductos->setAttribute(Qt::WA_DeleteOnClose);
    ventanas::alFrente(mVentanaProductos);
}

void cuentaCorriente::exportar_btn()
{
    tools->exportar(u"cuenta corriente"_s, mClienteNom, mClienteId);
}

void cuentaCorriente::clear()
{
    mMontoPagar->setValue(0);
    mMetPago->setCurrentIndex(0);
    mObserv->clear();
}

void cuentaCorriente::closeEvent(QCloseEvent* event)
{
    clear();
    QDialog::closeEvent(event);
}

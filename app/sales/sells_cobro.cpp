// The sale window's charge: payment method, amount and change, customer, the current-account
// movement, the sale registration and the non-fiscal sale receipt.
#include "sales/sells.h"

#include "core/formato.h"
#include "korvent/pdf/documento.h"
#include "platform/prompts.h"
#include "platform/utils.h"
#include "sales/cifras.h"
#include "tools/dialogs/combo.h"
#include "tools/dialogs/traducir.h"
#include "tools/documentos/documentos.h"
#include "tools/module.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace cifras;

namespace {

// Both texts are compared with the current text of the combo boxes, so they must match the list
// entries letter for letter.
const QString kCuentaCorriente = u"Cta. Corriente"_s;
const QString kOcasional = u"Ocasional"_s;

void diagnostico(const QString& linea)
{
    // The flush makes the line appear at once even when standard output is a pipe or a file, where
    // it would otherwise wait in the buffer.
    std::printf("%s\n", linea.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

// ---- what prepares a charge --------------------------------------------------------------------

void sells::cambiarMetodoPago()
{
    const QString metodo = mMetodoPago->currentText();
    const bool efectivo = metodo == u"Efectivo"_s;
    // Cash and current account share one amount field with different meanings: for cash it is what
    // the customer hands over and change is shown, for the account it is a part payment and the
    // change fields are hidden.
    if (efectivo || metodo == kCuentaCorriente) {
        mLabel11->show();
        mClienteEfectivo->show();
        mLabel11->setText(efectivo ? u"Pago del cliente"_s : u"Entrega"_s);
        mClienteEfectivo->setEnabled(true);
        mVuelto->setEnabled(efectivo);
        mVuelto->setVisible(efectivo);
        mLabel12->setVisible(efectivo);
    } else {
        // Hiding the amount does not reset it, so a figure typed earlier survives a switch of
        // method. Code that reads mClienteEfectivo for a charge must therefore check the payment
        // method first, as pago_insuficiente and comprobante do.
        for (QWidget* campo : std::initializer_list<QWidget*>{mLabel11, mClienteEfectivo, mVuelto, mLabel12})
            campo->hide();
    }
}

void sells::vueltoCliente(double entrie)
{
    // The total is taken from the display that total() fills. At zero or below there is nothing to
    // give change for, and the previous figure stays.
    const double total = mLcd->value();
    if (total <= 0)
        return;
    // Writing just a different value avoids a needless round trip when the amount came from this
    // same box.
    if (mClienteEfectivo->value() != entrie)
        mClienteEfectivo->setValue(entrie);
    mVuelto->display(cambio(entrie, total));
}

void sells::cliente_seleccionado()
{
    mCombo->select_item_combo(mClientes, mDni, mDomicilio, mLocalidad, mProvincia, mIva);
}

// ---- the charge --------------------------------------------------------------------------------

std::optional<QString> sells::leer_token()
{
    // Three results matter to cobrar_boton: no value means a token is stored but cannot be read,
    // an empty string means there is none, and other text is the token to use.
    return db.token_mercadopago();
}

// The order of the steps matters: checks on the window come first, then the deleted-product query,
// then the payment or account step, and the sale is registered last. Each early return leaves the
// cart as it was, so the user can correct the problem and charge again.
void sells::cobrar_boton()
{
    if (mTableSubtotal->rowCount() == 0) {
        prompts::warning(this, u"¡Advertencia!"_s, u"No hay productos para cobrar"_s);
        return;
    }
    // aplicar_Btn compared the discount with the subtotal of that moment. Lowering a quantity
    // afterwards can leave a discount of 50 on a subtotal of 30, so the limit is checked again
    // here.
    if (mDescuento->value() > mSubtotal->value()) {
        prompts::warning(this, u"¡Atención!"_s, u"El descuento no puede superar el subtotal"_s);
        return;
    }
    if (const std::optional<QString> motivo = pago_insuficiente()) {
        prompts::warning(this, u"¡Atención!"_s, *motivo);
        return;
    }
    try {
        // Refused before any payment step: a product deleted after it entered the cart would be
        // sold with no stock taken out of it.
        if (const std::optional<QString> codigo = producto_borrado()) {
            prompts::warning(this, u"¡Error!"_s, u"El producto %1 ya no existe: quitalo del carrito."_s.arg(*codigo));
            return;
        }
        const QString metodo = mMetodoPago->currentText();
        std::optional<MovimientoCuentaCorriente> movimiento;
        if (metodo == u"Link MP"_s || metodo == u"QR"_s) {
            const std::optional<QString> token = leer_token();
            if (!token) {
                // Stored but unreadable here: charging as if there were no token would record a
                // sale as paid that nobody was asked to pay.
                prompts::warning(this, u"¡Error!"_s,
                                 u"No se pudo abrir el token de acceso de Mercado Pago guardado (fue guardado con "
                                 u"otra clave de cifrado). Ingresalo de nuevo en Configuración y volvé a cobrar."_s);
                return;
            }
            mAtMP = *token;
            bool pagado = true;
            // Without a token no payment step runs and pagado stays true, so the sale is
            // registered as with the other methods. With one, the procedure for the chosen method
            // decides, and a false result stops the charge before anything is recorded.
            if (!mAtMP.isEmpty())
                pagado = metodo == u"QR"_s ? procesar_pago_mp_qr() : procesar_pago_mp_link();
            mAtMP.clear();
            if (!pagado)
                return;
        } else if (metodo == kCuentaCorriente) {
            if (mClientes->currentText() == kOcasional) {
                prompts::warning(this, u"¡Error!"_s, u"Elegí un cliente; si no existe, agregalo"_s);
                return;
            }
            // Despite its name the call stores nothing: it builds the movement, which
            // registrar_venta then hands to new_sell together with the sale. An empty result means
            // the user has already been warned.
            movimiento = registrar_cnt_corriente(mClientes->currentText());
            if (!movimiento)
                return;
        }
        registrar_venta(mTableSubtotal, movimiento);
    } catch (const std::exception& e) {
        // An exception from a payment step skips the clear above, so the token is wiped here as
        // well and does not outlive the attempt.
        mAtMP.clear();
        prompts::warning(this, u"¡Error!"_s, QString::fromUtf8(e.what()));
    }
}

// Returns the first cart code that has no product, or nothing when all of them exist. It runs one
// query per row, and a row without a code cell counts as an empty code.
std::optional<QString> sells::producto_borrado()
{
    for (int r = 0; r < mTableSubtotal->rowCount(); ++r) {
        const QTableWidgetItem* item = mTableSubtotal->item(r, 0);
        const QString codigo = item != nullptr ? item->text() : QString();
        if (db.consultar(u"SELECT 1 FROM productos WHERE codigo = ? LIMIT 1"_s, {codigo}).isEmpty())
            return codigo;
    }
    return std::nullopt;
}

std::optional<QString> sells::pago_insuficiente() const
{
    const double entregado = mClienteEfectivo->value();
    const double total = mLcd->value();
    // No value means the charge may go on: the method is not cash, no amount was entered, or the
    // amount covers the total. With a total of 80, an entry of 0 passes and 50 is refused. Both
    // sides go through centavos so that they are compared at the same precision.
    if (mMetodoPago->currentText() != u"Efectivo"_s || entregado <= 0 || centavos(entregado) >= centavos(total))
        return std::nullopt;
    return u"El pago del cliente (%1) no alcanza para el total de la venta (%2): corregí el monto, o dejalo en "
           u"0 si no hace falta calcular el vuelto."_s.arg(formato::dineroEnTexto(entregado, mMoneda),
                                                           formato::dineroEnTexto(total, mMoneda));
}

std::optional<MovimientoCuentaCorriente> sells::registrar_cnt_corriente(const QString& user)
{
    // The list's item carries the chosen customer's id: two customers may share a name.
    const QVariant elegido = mClientes->currentText() == user ? mClientes->currentData() : QVariant();
    // With an id from the list the query just confirms that the customer still exists. Without one
    // the name is searched, and among customers with the same name the lowest id is taken.
    const Rows filas = elegido.isValid()
                           ? db.search_all(u"SELECT id FROM clientes WHERE id = ?"_s, {elegido})
                           : db.search_all(u"SELECT id FROM clientes WHERE nombre = ? ORDER BY id"_s, {user});
    if (filas.isEmpty() || filas.first().value(0).isNull()) {
        prompts::warning(this, u"¡Atención!"_s, u"Cliente no encontrado"_s);
        return std::nullopt;
    }
    MovimientoCuentaCorriente movimiento;
    movimiento.cliente_id = filas.first().value(0).toLongLong();
    // The full total and the part paid go in separately, and no balance is worked out here: a sale
    // of 1000 with 300 handed over gives haber 1000 and pago 300.
    movimiento.haber = mLcd->value();
    movimiento.pago = mClienteEfectivo->value();
    movimiento.metodo_pago = mMetodoPago->currentText();
    movimiento.observaciones = mObservaciones->text();
    return movimiento;
}

std::optional<qint64> sells::registrar_venta(QTableWidget* table,
                                             const std::optional<MovimientoCuentaCorriente>& movimiento)
{
    const QVariantMap nuevaVenta{{u"tipo"_s, tipo_venta()},
                                 {u"metodo_pago"_s, mMetodoPago->currentText()},
                                 {u"subtotal"_s, repr(mSubtotal->value())},
                                 {u"total"_s, repr(mLcd->value())},
                                 {u"recargo"_s, repr(mRecargo->value())},
                                 {u"descuento"_s, repr(mDescuento->value())},
                                 // The customer chosen, kept with the sale for its invoice ("Ocasional": none).
                                 {u"cliente_id"_s, mClientes->currentData()}};
    // The rows are copied out of the table once, so the stored sale and the receipt are built from
    // the same texts.
    const QList<QStringList> filas = filas_de(table);
    const VentaRegistrada venta = db.new_sell(nuevaVenta, filas, movimiento);
    // A rejected sale returns before the window is cleared, which keeps the cart and the figures
    // for another try.
    if (venta.error) {
        prompts::warning(this, u"¡Error!"_s, venta.mensaje);
        return std::nullopt;
    }
    diagnostico(mFecha->date().toString(u"dd/MM/yyyy"_s));
    prompts::information(this, u"¡Venta registrada!"_s, u"Venta registrada correctamente"_s);
    // The receipt has to come before limpiar because it still reads the customer, payment method,
    // discount and totals from the window's fields.
    ofrecer_comprobante(filas, venta);
    limpiar(u"cobro"_s);
    return venta.n_venta;
}

// ---- the receipt -------------------------------------------------------------------------------

void sells::ofrecer_comprobante(const QList<QStringList>& filas, const VentaRegistrada& venta)
{
    if (!check_Fact())
        return;
    // Result 0 is the answer that goes on to the receipt; another result, such as closing the
    // dialog, skips it. The sale is already stored by then and is not affected.
    if (mTraducir->traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Generar comprobante de venta?"_s).exec() != 0)
        return;
    // The division relies on filas having at least one row, which holds because cobrar_boton
    // refuses an empty cart.
    diagnostico(u"El descuento es: "_s + repr(mDescuento->value() / static_cast<double>(filas.size())));
    // The walk-in customer has no record: the receipt says "Consumidor final".
    Row cliente;
    if (mClientes->currentText() != kOcasional) {
        // The id is preferred for the same reason as in registrar_cnt_corriente; the name is used
        // only when the list entry carries no id.
        const QVariant id = mClientes->currentData();
        const Rows encontrado = id.isValid() ? db.get_data_by_id(u"clientes"_s, id)
                                             : db.get_data(u"clientes"_s, {}, {}, mClientes->currentText());
        if (encontrado.isEmpty()) {
            prompts::warning(this, u"Error"_s, u"No se encontraron datos del cliente"_s);
            return;
        }
        cliente = encontrado.first();
    }
    // Errors are caught here and not left to cobrar_boton, because the sale is already registered:
    // a receipt that fails must not keep registrar_venta from clearing the window.
    try {
        generar_factura_offline(comprobante(filas, venta, cliente));
    } catch (const std::exception& e) {
        prompts::critical(this, u"Error"_s, u"Error al generar el comprobante: "_s + QString::fromUtf8(e.what()));
    }
}

InvoiceData sells::comprobante(const QList<QStringList>& filas, const VentaRegistrada& venta, const Row& cliente) const
{
    InvoiceData recibo;
    recibo.n_venta = venta.n_venta;
    // The receipt carries the date the store gave the sale; the current time stands in only when
    // that text does not parse in this format.
    recibo.momento = QDateTime::fromString(venta.fecha, u"yyyy-MM-dd HH:mm:ss"_s);
    if (!recibo.momento.isValid())
        recibo.momento = QDateTime::currentDateTime();
    recibo.fecha_cbte = recibo.momento.date().toString(u"dd/MM/yyyy"_s);
    recibo.metodo_pago = mMetodoPago->currentText();
    // With no amount handed over there is no change to print.
    if (recibo.metodo_pago == u"Efectivo"_s && mClienteEfectivo->value() > 0)
        recibo.entregado = mClienteEfectivo->value();
    recibo.con_cliente = !cliente.isEmpty();
    recibo.simbolo = mMoneda;
    const QString dni = cliente.value(6).toString();
    // A number of exactly 8 characters gets type 96 and everything else gets 80, including the
    // empty number left by a customer row without data. The length is counted on the raw text, so
    // dots or spaces change the result.
    recibo.tipo_doc = dni.size() == 8 ? 96 : 80;
    recibo.nro_doc = dni;
    recibo.nombre_cliente = mClientes->currentText();
    recibo.domicilio_cliente = cliente.value(0).toString();
    recibo.localidad_cliente = cliente.value(2).toString();
    recibo.provincia = cliente.value(5).toString();
    recibo.iva = cliente.value(1).toString();
    // The discount is split evenly over the rows, whatever their amounts: 90 over three rows gives
    // 30 each, even if one row costs far more than the others.
    const double bonificacion = mDescuento->value() / static_cast<double>(filas.size());
    // Quantity, at position 3, goes in before price, at position 2, so the order here differs from
    // that of filas_de.
    for (const QStringList& fila : filas)
        recibo.items << ItemRecibo{fila.at(0),   fila.at(1), fila.at(3).toDouble(), fila.at(2).toDouble(),
                                   bonificacion, 21};
    recibo.imp_total = mLcd->value();
    recibo.imp_neto = mSubtotal->value();
    recibo.imp_iva = mRecargo->value();
    recibo.descuento = mDescuento->value();
    recibo.recargo = mRecargo->value();
    return recibo;
}

void sells::generar_factura_offline(const InvoiceData& invoice_data)
{
    const Rows config = db.get_config();
    // Without the business data no receipt can be drawn. The exception ends in
    // ofrecer_comprobante, which shows its text to the user.
    if (config.isEmpty())
        throw std::runtime_error("no se pudieron leer los datos del negocio");
    const QString logo = executable_dir_path(u"assets/img/logo_empresa.png"_s);
    korvent::pdf::Documento doc;
    // A missing logo file is passed as an empty path instead of stopping the receipt. Drawing
    // comes before the folder prompt, so an error while drawing appears before the user is asked
    // for anything.
    reciboventa::dibujar(doc, invoice_data, config.first(), QFileInfo::exists(logo) ? logo : QString());

    const QString clave = u"carpeta_comprobantes"_s;
    const QString carpeta = prompts::current().existingDirectory(this, u"Seleccionar carpeta para guardar el PDF"_s,
                                                                 carpeta_documentos(clave));
    // A cancelled folder choice ends quietly: no file is written and the remembered folder stays
    // as it was.
    if (carpeta.isEmpty())
        return;
    const QString base = reciboventa::nombre_archivo(invoice_data.n_venta, invoice_data.momento);
    const QString ruta = documentos::rutaLibre(carpeta, base, u".pdf"_s);
    documentos::escribir(doc, ruta);
    // The folder is remembered after the write, so one where escribir throws does not become the
    // next suggestion. The message takes the name from ruta, the path actually written.
    recordar_carpeta(clave, carpeta);
    prompts::information(this, u"Comprobante generado"_s, u"Comprobante generado: "_s + QFileInfo(ruta).fileName());
}

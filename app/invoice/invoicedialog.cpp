/*
 * Runs the dialog that turns a sale into either a printed voucher or an electronic invoice.
 * init_dialog() picks the mode and keeps the sale's lines, date, discount and number; everything
 * later reads those members and the form's widgets, so it has to come first. The voucher path
 * draws a PDF on the spot from them. The invoice path turns the stored invoice or the form into a
 * record, hands it to Facturar on a background thread, shows the outcome and announces the sale
 * with facturaTerminada. While that runs, mEnCurso blocks both closing and a second request.
 */
#include "invoice/invoicedialog.h"

#include "core/errorlog.h"
#include "data/search.h"
#include "invoice/comprobante_pdf.h"
#include "invoice/condicion_iva.h"
#include "invoice/facturar.h"
#include "invoice/registro_factura.h"
#include "invoice/textos_factura.h"
#include "korvent/pdf/documento.h"
#include "korvent/utils/http.h"
#include "korvent/wsfev1/condiciones.h"
#include "platform/desktop.h"
#include "platform/fallasred.h"
#include "platform/lienzos.h"
#include "platform/prompts.h"
#include "platform/utils.h"
#include "tools/checks/campos.h"
#include "tools/documentos/documentos.h"
#include "tools/module.h"
#include "ui/formloader.h"
#include "ui/segundoplano.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

invoiceDialog::invoiceDialog()
{
    // The form has to be loaded before the lookups below, which find its widgets by object name.
    forms::loadInto(this, u"invoice.ui"_s);
    mFactTipo = forms::find<QComboBox>(this, u"facTipo"_s);
    mFactNum = forms::find<QLineEdit>(this, u"factNum"_s);
    mCliNom = forms::find<QLineEdit>(this, u"cliNom"_s);
    mCliDomi = forms::find<QLineEdit>(this, u"cliDomi"_s);
    mCliLoc = forms::find<QLineEdit>(this, u"cliLoc"_s);
    mCliPro = forms::find<QComboBox>(this, u"cliPro"_s);
    mCliCuit = forms::find<QLineEdit>(this, u"cliCuit"_s);
    mCliIva = forms::find<QLineEdit>(this, u"cliIva"_s);
    mCliCondicion = forms::find<QComboBox>(this, u"cliCondicion"_s);
    mEtiquetaIva = forms::find<QLabel>(this, u"label_cliIva"_s);
    mEtiquetaCondicion = forms::find<QLabel>(this, u"label_cliCondicion"_s);
    mGroupBox2 = forms::find<QGroupBox>(this, u"groupBox_2"_s);
    mAceptar = forms::find<QPushButton>(this, u"aceptarButton"_s);
    mFacturar = forms::find<QPushButton>(this, u"facturarButton"_s);
    // Stays hidden until init_dialog() enters invoice mode, so an invoice can't be asked for
    // before a sale is loaded.
    mFacturar->hide();
    crearCombo();
    // Each entry carries the condition's id as item data. The id, not the visible name, is what
    // ventaAFacturar() sends and what elegirCondicion() searches for.
    for (const auto& [id, nombre] : condicion_iva::lista())
        mCliCondicion->addItem(nombre, id);
    mCliCondicion->setCurrentIndex(-1);
    mostrarCondicion(false);
    // The user's choice of type only: a type set by the program writes nothing.
    connect(mFactTipo, &QComboBox::activated, this, [this] { comboTipo(); });
    // The type offered follows the receiver's condition the user picks.
    connect(mCliCondicion, &QComboBox::activated, this, [this] { sugerirTipo(); });
    connect(mFacturar, &QPushButton::clicked, this, [this] { factura_electronica_afip(); });
}

void invoiceDialog::crearCombo()
{
    // Letter to {tipo_cbte, rate}. Choosing "B" gives tipo_cbte 6 and a tasa_tipo of 21, while "C"
    // gives 11 and 0. ventaAFacturar() also searches it backwards, from a stored tipo_cbte to its
    // rate, so the codes must stay distinct.
    mTiposFacturas = {{u"A"_s, {1, 21}}, {u"B"_s, {6, 21}}, {u"C"_s, {11, 0}}};
    mFactTipo->addItems({u"A"_s, u"B"_s, u"C"_s});
    mCliPro->addItems(campos::provincias());
    // No province until one is chosen: a walk-in customer's invoice names none.
    mCliPro->setCurrentIndex(-1);
}

// Switches the form to the mode named by tag and then loads the sale into it. Any other tag
// changes no widget and only stores the sale's data.
void invoiceDialog::init_dialog(const QString& fecha, const Rows& lineas, double descuento, const QString& tag,
                                const QVariant& n_venta)
{
    if (tag == u"comprobante"_s) {
        setWindowTitle(u"Comprobante"_s);
        mGroupBox2->setTitle(u"Comprobante de venta"_s);
        // "X" has no entry in mTiposFacturas, so comboTipo() would find nothing for it and leave
        // the receiver's condition text as it is.
        mFactTipo->setItemText(0, u"X"_s);
        mFactTipo->setEnabled(false);
        mCliIva->setText(u"Consumidor final"_s);
        mCliIva->setEnabled(false);
        mFactNum->setEnabled(false);
        mFacturar->hide();
        mAceptar->show();
        mostrarCondicion(false);
    } else if (tag == u"factura"_s) {
        setWindowTitle(u"Factura electrónica"_s);
        mGroupBox2->setTitle(u"Factura electrónica AFIP"_s);
        // Only the types the business's VAT condition may issue (this also undoes the voucher
        // mode's "X").
        const Rows ajustes = mDb.get_config();
        // Column 6 of the settings row is the business's own VAT condition, the same column the
        // voucher prints. With no settings row an empty text is passed on, and the letters offered
        // depend on what emisor() makes of it.
        mEmisor = condicion_iva::emisor(ajustes.isEmpty() ? QString() : ajustes.first().value(6).toString());
        mFactTipo->clear();
        mFactTipo->addItems(condicion_iva::letras(mEmisor));
        mFactTipo->setEnabled(true);
        mCliIva->setEnabled(false);
        mFactNum->setEnabled(false);
        mAceptar->hide();
        mFacturar->show();
        mostrarCondicion(true);
    }
    // Stored before cargarCliente() is called, because that method finds the customer through
    // mNVenta.
    mInvData = lineas;
    mFecha = fecha;
    mDescuento = descuento;
    mNVenta = n_venta;
    if (tag == u"comprobante"_s || tag == u"factura"_s)
        cargarCliente(tag == u"comprobante"_s);
    // Has to follow cargarCliente(): the suggestion reads the condition that call has just
    // selected.
    if (tag == u"factura"_s)
        sugerirTipo();
}

// Combines the issuer's condition with the receiver's to preselect a letter. It runs at loading
// and again whenever the user picks another condition, so it replaces a letter chosen by hand
// earlier.
void invoiceDialog::sugerirTipo()
{
    // With nothing selected, currentData().toInt() would yield 0 and look like a real id; the
    // empty optional keeps "not chosen" apart from it.
    const std::optional<int> receptor =
        mCliCondicion->currentIndex() >= 0 ? std::optional<int>(mCliCondicion->currentData().toInt()) : std::nullopt;
    mFactTipo->setCurrentText(condicion_iva::letra_sugerida(mEmisor, receptor));
    // Called by hand because setCurrentText() doesn't emit activated, the signal that otherwise
    // leads here.
    comboTipo();
}

// The free-text condition and the list of conditions are alternatives: the voucher shows the
// first, the invoice the second, and one call flips both with their labels.
void invoiceDialog::mostrarCondicion(bool condicion)
{
    mEtiquetaIva->setVisible(!condicion);
    mCliIva->setVisible(!condicion);
    mEtiquetaCondicion->setVisible(condicion);
    mCliCondicion->setVisible(condicion);
}

void invoiceDialog::elegirCondicion(std::optional<int> id)
{
    // findData() returns -1 for an id that isn't in the list, so an unknown id ends with nothing
    // selected, just like no id at all.
    mCliCondicion->setCurrentIndex(id ? mCliCondicion->findData(*id) : -1);
}

// Fills the receiver's fields from the customer linked to the sale. A sale without a numeric
// number is treated like one without a customer: the condition becomes final consumer and the
// other fields are left alone.
void invoiceDialog::cargarCliente(bool comprobante)
{
    bool numerico = false;
    const qint64 venta = mNVenta.toLongLong(&numerico);
    const Rows cliente = numerico ? mDb.cliente_de_venta(venta) : Rows();
    // Reset on every load, so that the condition text of an earlier sale's customer can't be
    // reported for this one.
    mCondicionCliente.clear();
    if (cliente.isEmpty()) {
        // A sale to nobody in particular is a final consumer's.
        elegirCondicion(korvent::wsfev1::CONSUMIDOR_FINAL);
        return;
    }
    const Row& c = cliente.first();
    mCliNom->setText(c.value(0).toString());
    mCliDomi->setText(c.value(1).toString());
    mCliLoc->setText(c.value(2).toString());
    // An empty province is handled apart so that it selects nothing, which keeps the invoice from
    // naming a province the customer never gave.
    if (c.value(3).toString().isEmpty())
        mCliPro->setCurrentIndex(-1);
    else
        campos::elegir(mCliPro, c.value(3));
    mCliCuit->setText(c.value(4).toString());
    const std::optional<int> condicion = condicion_iva::de_cliente(c.value(5).toString());
    elegirCondicion(condicion);
    // A condition the service no longer has is named when the invoice is asked for without one chosen.
    if (!condicion)
        mCondicionCliente = c.value(5).toString().trimmed();
    // The voucher names the customer's own condition; a customer without one is a final consumer.
    if (comprobante) {
        const QString iva = c.value(5).toString().trimmed();
        mCliIva->setText(iva.isEmpty() ? u"Consumidor final"_s : iva);
    }
}

void invoiceDialog::comboTipo()
{
    // A letter missing from the table leaves the text untouched. In invoice mode the field written
    // here is hidden; the rate that is sent comes from the table again in ventaAFacturar().
    const auto it = mTiposFacturas.constFind(mFactTipo->currentText());
    if (it != mTiposFacturas.constEnd())
        mCliIva->setText(QString::number(it->second));
}

// Resets the widgets only. The sale's lines stay in mInvData, so each caller empties them itself.
// Setting the indexes from code emits no activated signal, so comboTipo() doesn't run and the
// condition text stays empty.
void invoiceDialog::clearData()
{
    mFactTipo->setCurrentIndex(0);
    mFactNum->clear();
    mCliNom->clear();
    mCliDomi->clear();
    mCliLoc->clear();
    mCliPro->setCurrentIndex(-1);
    mCliIva->clear();
    mCliCuit->clear();
    mCliCondicion->setCurrentIndex(-1);
}

void invoiceDialog::closeEvent(QCloseEvent* event)
{
    // Closing wipes the form and the lines. Refusing it during a run keeps them there for another
    // try if the run fails.
    if (mEnCurso) {
        event->ignore();
        return;
    }
    clearData();
    mInvData.clear();
    QDialog::closeEvent(event);
}

bool invoiceDialog::factura_offline()
{
    const Rows ajustes = mDb.get_config();
    using documentos::ajuste;
    // The company values are positional: the settings columns are listed in the order 1, 3, 7, 6,
    // 8, 9 to match the fields of the structure, not the order of the row.
    comprobante::Datos datos{
        .empresa = {ajuste(ajustes, 1), ajuste(ajustes, 3), ajuste(ajustes, 7), ajuste(ajustes, 6), ajuste(ajustes, 8),
                    ajuste(ajustes, 9)},
        .nombre = mCliNom->text(),
        .domicilio = mCliDomi->text(),
        .localidad = mCliLoc->text(),
        .provincia = mCliPro->currentText(),
        .cuitCliente = mCliCuit->text(),
        .ivaCliente = mCliIva->text(),
        .descuento = mDescuento.value_or(0),
        .simbolo = Search::get_currency(mDb),
    };
    if (!mNVenta.isNull())
        datos.venta = mNVenta.toString();
    // A missing or unreadable date leaves datos.fecha at its default instead of printing a wrong
    // one.
    if (const QDate dia = QDate::fromString(mFecha.value_or(QString()), u"yyyyMMdd"_s); dia.isValid())
        datos.fecha = dia.toString(u"dd/MM/yyyy"_s);
    const QString logo = executable_dir_path(u"assets/img/logo_empresa.png"_s);
    if (QFileInfo::exists(logo))
        datos.logo = logo;
    // In a line of the sale, column 1 is the description, 2 the price and 3 the quantity. The text
    // passed along with each number says which value of which product it is.
    for (const Row& linea : mInvData)
        datos.lineas.append({documentos::textoPlano(linea.value(1)),
                             documentos::numero(linea.value(2), u"El precio de "_s + linea.value(1).toString()),
                             documentos::numero(linea.value(3), u"La cantidad de "_s + linea.value(1).toString())});
    // The customer paid the surcharge too: it is read from the stored sale.
    if (!mNVenta.isNull()) {
        // A sale that isn't found, or whose surcharge is null, leaves datos.recargo at its
        // default.
        const Rows venta = mDb.consultar(u"SELECT recargo FROM ventas WHERE n_venta = ?"_s, {mNVenta});
        if (!venta.isEmpty() && !venta.first().value(0).isNull())
            datos.recargo = documentos::numero(venta.first().value(0), u"El recargo de la venta"_s);
    }

    korvent::pdf::Documento doc(lienzos::nuevo());
    comprobante::dibujar(doc, datos);

    const QString carpeta = prompts::current().existingDirectory(this, u"Seleccionar carpeta para guardar el PDF"_s,
                                                                 ruta_predeterminada() + u"/Brantel"_s);
    if (!carpeta.isEmpty()) {
        // A voucher is never called an invoice: comprobante_<sale>_<yyyyMMdd-HHmmss>.pdf.
        const QString momento = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
        // The time, down to the second, sets apart several vouchers of one sale. For sale 57 the
        // name starts with comprobante_57_; without a sale number only the time follows the
        // prefix.
        const QString base =
            mNVenta.isNull() ? u"comprobante_"_s + momento : u"comprobante_%1_%2"_s.arg(mNVenta.toString(), momento);
        documentos::escribir(doc, documentos::rutaLibre(carpeta, base, u".pdf"_s));
        prompts::information(this, u"Comprobante generado"_s, u"El comprobante se generó correctamente"_s);
    }
    clearData();
    mInvData.clear();
    return true;
}

namespace {

const QString kFacturacion = u"Facturación"_s;

/// The text of a failure for the box, and its technical detail for the error log.
std::pair<QString, QString> textos(const std::exception& e)
{
    // Network failures get two texts: a cause the user can understand and a technical detail for
    // the log. Any other exception uses its own message, read as UTF-8, for both.
    if (const auto* red = dynamic_cast<const korvent::http::HttpError*>(&e))
        return {u"no se pudo comunicar con AFIP: "_s + fallasred::causa(*red), fallasred::detalle(*red)};
    const QString texto = QString::fromUtf8(e.what());
    return {texto, texto};
}

/// Marks the dialog busy while an invoice is asked for: its button is off and a second press does
/// nothing.
class EnCurso
{
public:
    EnCurso(bool& enCurso, QPushButton* boton) : mEnCurso(enCurso), mBoton(boton)
    {
        mEnCurso = true;
        mBoton->setEnabled(false);
    }
    // Works on every way out of the scope, exceptions included, so a failed run can't leave the
    // button off or the dialog impossible to close.
    ~EnCurso()
    {
        mEnCurso = false;
        mBoton->setEnabled(true);
    }
    // Not copyable, since destroying a copy would clear the flag while the run is still going.
    EnCurso(const EnCurso&) = delete;
    EnCurso& operator=(const EnCurso&) = delete;

private:
    // Refers to the dialog's own flag, so the guard must not outlive the dialog.
    bool& mEnCurso;
    QPushButton* mBoton;
};

} // namespace

void invoiceDialog::informarFalla(const std::exception& e)
{
    const auto [texto, detalle] = textos(e);
    errorlog::error(u"%1 Factura electrónica de la venta %2: %3"_s.arg(
        QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s),
        mNVenta.isNull() ? u"(sin número)"_s : mNVenta.toString(), detalle));
    const QString mensaje = u"Error al generar la factura: "_s + texto;
    std::cout << mensaje.toStdString() << std::endl;
    // The log has the failure already, with its detail.
    const errorlog::YaAnotado anotado;
    prompts::critical(this, u"Error"_s, mensaje);
}

// Collects what registro_factura() needs from the form, the kept sale data and the database. With
// a stored invoice, its type and document replace what the form says, and so does its receiver's
// condition if it has one; names, address and lines still come from the dialog. Throws when the
// sale has no usable number or no type is chosen, before anything is sent.
VentaAFacturar invoiceDialog::ventaAFacturar(const std::optional<FacturaElectronica>& guardada)
{
    bool numerico = false;
    VentaAFacturar venta;
    venta.n_venta = mNVenta.toLongLong(&numerico);
    if (mNVenta.isNull() || !numerico)
        throw std::runtime_error("la venta no tiene número");
    if (mCliCondicion->currentIndex() >= 0)
        venta.condicion_iva_receptor_id = mCliCondicion->currentData().toInt();
    venta.condicion_cliente = mCondicionCliente;
    if (guardada) {
        venta.tipo_cbte = guardada->tipo_cbte;
        // Recovers the rate from the stored type: a tipo_cbte of 6 matches the "B" entry and gives
        // 21. Without a match tasa_tipo keeps its default.
        for (const auto& [codigo, tasa] : mTiposFacturas.asKeyValueRange())
            if (tasa.first == guardada->tipo_cbte)
                venta.tasa_tipo = tasa.second;
        // A stored tipo_doc of 99 becomes an empty document, so the stored nro_doc isn't passed on
        // as if the receiver had one.
        venta.documento = guardada->tipo_doc == 99 ? QString() : QString::number(guardada->nro_doc);
        if (guardada->condicion_iva_receptor_id)
            venta.condicion_iva_receptor_id = static_cast<int>(*guardada->condicion_iva_receptor_id);
    } else {
        const auto tipo = mTiposFacturas.constFind(mFactTipo->currentText());
        if (tipo == mTiposFacturas.constEnd())
            throw std::runtime_error("elegí el tipo de factura: A, B o C");
        venta.tipo_cbte = tipo->first;
        venta.tasa_tipo = tipo->second;
        venta.documento = mCliCuit->text();
    }
    venta.fecha = mFecha.value_or(QString());
    venta.nombre_cliente = mCliNom->text();
    venta.domicilio_cliente = mCliDomi->text();
    venta.localidad_cliente = mCliLoc->text();
    venta.provincia = mCliPro->currentText();
    venta.lineas = mInvData;
    venta.descuento = mDescuento.value_or(0);
    // What the customer paid, discount and surcharge included, and how; and what it paid for the
    // lines, which the invoice's lines add up to.
    const Rows vendida =
        mDb.consultar(u"SELECT total, met_pago, subtotal FROM ventas WHERE n_venta = ?"_s, {venta.n_venta});
    if (!vendida.isEmpty()) {
        // Nulls are skipped so that an amount the sale never stored isn't taken for a charge of 0.
        if (!vendida.first().value(0).isNull())
            venta.total = vendida.first().value(0).toDouble();
        venta.forma_pago = vendida.first().value(1).toString();
        if (!vendida.first().value(2).isNull())
            venta.subtotal = vendida.first().value(2).toDouble();
    }
    // The rate and unit stored with each line at the moment of the sale; a line stored without them
    // takes its product's current ones, the best data at hand.
    const Rows guardadas = mDb.consultar(
        u"SELECT l.codigo_producto, "
        u"COALESCE(l.iva, (SELECT p.iva FROM productos p WHERE p.codigo = l.codigo_producto ORDER BY p.id LIMIT 1)), "
        u"COALESCE(l.unidad, (SELECT p.unidad FROM productos p WHERE p.codigo = l.codigo_producto ORDER BY p.id "
        u"LIMIT 1)) FROM registros_ventas l WHERE l.venta_num = ? ORDER BY l.id"_s,
        {venta.n_venta});
    // Rates and units are kept per product code, and the first non-null value in line order wins.
    // If a code appears with 10.5 and later with 21, 10.5 is kept; a null in the first line
    // doesn't stop a later line from supplying the value.
    for (const Row& linea : guardadas) {
        const QString codigo = linea.value(0).toString();
        if (!linea.value(1).isNull() && !venta.tasas.contains(codigo))
            venta.tasas.insert(codigo, linea.value(1).toDouble());
        if (!linea.value(2).isNull() && !venta.unidades.contains(codigo))
            venta.unidades.insert(codigo, linea.value(2).toString());
    }
    return venta;
}

// Offers to write again the PDF of an authorised invoice, without asking for a new CAE. Returns
// false when the user declines, which makes the caller keep the form open and filled; a failure
// leaves as an exception.
bool invoiceDialog::ofrecerPdf(const FacturaElectronica& guardada, const korvent::Registro& registro)
{
    const int respuesta = prompts::current().choose(
        this, prompts::Kind::Question, kFacturacion,
        Facturar::ya_facturada(guardada) + u". ¿Querés generar su PDF nuevamente?"_s, {u"Sí"_s, u"No"_s}, 1, 1);
    // The answer is a position in the button list, so 0 is "Sí" and anything else counts as a
    // refusal.
    if (respuesta != 0)
        return false;
    // The record is captured by value and Facturar is built inside the task, so its database
    // connection belongs to the thread that uses it.
    const std::string ruta = segundoplano::ejecutar(
        this, kFacturacion, u"Generando el PDF de la factura…"_s, Facturar::plazo_segundos(),
        [registro] {
            Facturar corrida;
            return corrida.rehacer_pdf(registro);
        },
        segundoplano::Otras::inactivas);
    prompts::information(this, kFacturacion, u"PDF de la factura generado: "_s + QString::fromStdString(ruta));
    return true;
}

// Authorises the sale's invoice in the background and then shows its number, CAE and PDF path. It
// serves new and pending invoices alike, since Facturar settles a pending one itself.
void invoiceDialog::emitir(const korvent::Registro& registro)
{
    // The run makes its own Database on its own thread; only the record travels. The other windows
    // are only disabled meanwhile, so that a close of the main window reaches it and is answered.
    const std::vector<FacturaEmitida> emitidas = segundoplano::ejecutar(
        this, kFacturacion, u"Autorizando la factura en AFIP…"_s, Facturar::plazo_segundos(),
        [registro] {
            Facturar corrida;
            corrida.facturar({registro});
            return corrida.emitidas();
        },
        segundoplano::Otras::inactivas);
    if (emitidas.empty())
        return;
    // A single record was sent, so the first entry is this sale's invoice.
    const FacturaEmitida& f = emitidas.front();
    const QString texto =
        u"Factura electrónica generada correctamente.\n\nFactura %1 N° %2\nCAE: %3 (vence el %4)\n"
        u"PDF: %5"_s.arg(textos_factura::letra(f.tipo_cbte), textos_factura::numero(f.punto_vta, f.cbte_nro), f.cae,
                         textos_factura::fecha(f.fch_venc_cae), QDir::toNativeSeparators(f.ruta_pdf));
    const int boton = prompts::current().choose(this, prompts::Kind::Information, kFacturacion, texto,
                                                {u"Abrir PDF"_s, u"Cerrar"_s}, 1, 1);
    // By now the invoice is authorised and stored, so a PDF that won't open only earns a warning.
    // Throwing here would make the caller report the invoice itself as failed.
    if (boton == 0 && !desktop::openUrl(QUrl::fromLocalFile(f.ruta_pdf)))
        prompts::warning(this, kFacturacion, u"No se pudo abrir el PDF: "_s + QDir::toNativeSeparators(f.ruta_pdf));
}

// Looks up the sale's stored invoice, builds the record, then either offers the PDF again
// (authorised) or asks for the CAE (none stored, or pending). Failures of both stages end in
// informarFalla(), but only the second stage goes on to emit facturaTerminada.
void invoiceDialog::factura_electronica_afip()
{
    if (mEnCurso)
        return;
    // An invoice that cannot be built sends nothing and keeps what the user typed.
    std::optional<FacturaElectronica> guardada;
    korvent::Registro registro;
    try {
        // The search is limited to the configured environment, so an invoice made in homologation
        // doesn't count as the sale's invoice in production.
        if (!mNVenta.isNull())
            guardada =
                mDb.factura_electronica(mDb.get_config_afip().value_or(AjustesAfip{}).entorno, mNVenta.toLongLong());
        // An invoice stored with its lines is printed, or asked for again, as it was asked for: from
        // what is stored alone.
        if (guardada && !guardada->lineas.isEmpty())
            registro = korvent::Registro{{"n_venta", guardada->venta_num}};
        else
            registro = registro_factura(ventaAFacturar(guardada));
    } catch (const std::exception& e) {
        informarFalla(e);
        return;
    }
    const qint64 venta = mNVenta.toLongLong();
    bool hecho = false;
    try {
        // The guard's scope ends with the try block. It must be gone before close() below, because
        // closeEvent() ignores the request while mEnCurso is set; it is also released before the
        // catch shows its message.
        const EnCurso enCurso(mEnCurso, mFacturar);
        if (guardada && guardada->autorizada()) {
            hecho = ofrecerPdf(*guardada, registro);
        } else {
            emitir(registro);
            hecho = true;
        }
    } catch (const std::exception& e) {
        // Nothing typed is lost: the user may try again (a pending invoice is settled then).
        informarFalla(e);
    }
    // Stays false after a failure or a declined PDF, and then the form keeps its contents and
    // remains open.
    if (hecho) {
        clearData();
        mInvData.clear();
        close();
    }
    // Authorised, refused or left pending: what is stored now is what the sales page shows.
    emit facturaTerminada(venta);
}

// Resumes an invoice whose answer never arrived, without the user pressing the button. It acts
// only on a stored invoice that isn't authorised: with none stored it must not start a new one,
// and with an authorised one there is nothing to settle. init_dialog() must have set the sale
// first.
void invoiceDialog::completar_pendiente()
{
    if (mEnCurso || mNVenta.isNull())
        return;
    std::optional<FacturaElectronica> guardada;
    try {
        guardada = mDb.factura_electronica(mDb.get_config_afip().value_or(AjustesAfip{}).entorno, mNVenta.toLongLong());
    } catch (const std::exception& e) {
        informarFalla(e);
        return;
    }
    // The call reads the stored row again and goes through the same guard, error box and signal as
    // the button.
    if (guardada && !guardada->autorizada())
        factura_electronica_afip();
}

/*
 * Runs the voucher dialog in two modes: a sales voucher saved as a PDF, or an electronic invoice.
 * init_dialog() must come first, as it sets the mode and stores the sale's lines, date, discount
 * and number, which the later steps read. factura_offline() draws and saves the voucher.
 * factura_electronica_afip() has ventaAFacturar() join the form, the stored sale and any earlier
 * invoice into one record, then passes it to Facturar or, for an invoice already authorised,
 * offers its PDF again. Finishing clears the form and the lines.
 */
#include "tools/invoice/invoicedialog.h"

#include "contacts/campos.h"
#include "korvent/pdf/documento.h"
#include "platform/lienzos.h"
#include "platform/prompts.h"
#include "startup/utils.h"
#include "tools/documentos/documentos.h"
#include "tools/invoice/comprobante_pdf.h"
#include "tools/invoice/facturar.h"
#include "tools/invoice/registro_factura.h"
#include "tools/module.h"
#include "ui/formloader.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

invoiceDialog::invoiceDialog()
{
    forms::loadInto(this, u"invoice.ui"_s);
    mFactTipo = forms::find<QComboBox>(this, u"facTipo"_s);
    mFactNum = forms::find<QLineEdit>(this, u"factNum"_s);
    mCliNom = forms::find<QLineEdit>(this, u"cliNom"_s);
    mCliDomi = forms::find<QLineEdit>(this, u"cliDomi"_s);
    mCliLoc = forms::find<QLineEdit>(this, u"cliLoc"_s);
    mCliPro = forms::find<QComboBox>(this, u"cliPro"_s);
    mCliCuit = forms::find<QLineEdit>(this, u"cliCuit"_s);
    mCliIva = forms::find<QLineEdit>(this, u"cliIva"_s);
    mGroupBox2 = forms::find<QGroupBox>(this, u"groupBox_2"_s);
    mAceptar = forms::find<QPushButton>(this, u"aceptarButton"_s);
    mFacturar = forms::find<QPushButton>(this, u"facturarButton"_s);
    // Shown only by init_dialog() in "factura" mode, which hides the accept button in its place.
    mFacturar->hide();
    crearCombo();
    // The user's choice of type only: a type set by the program writes nothing.
    connect(mFactTipo, &QComboBox::activated, this, [this] { comboTipo(); });
    connect(mFacturar, &QPushButton::clicked, this, [this] { factura_electronica_afip(); });
}

void invoiceDialog::crearCombo()
{
    // Each letter maps to its voucher type number and its VAT rate: B gives 6 and 21. comboTipo()
    // shows the second; ventaAFacturar() uses both and also searches by the first.
    mTiposFacturas = {{u"A"_s, {1, 21}}, {u"B"_s, {6, 21}}, {u"C"_s, {11, 0}}};
    mFactTipo->addItems({u"A"_s, u"B"_s, u"C"_s});
    mCliPro->addItems(campos::provincias());
}

void invoiceDialog::init_dialog(const QString& fecha, const Rows& lineas, double descuento, const QString& tag,
                                const QVariant& n_venta)
{
    // A tag other than these two leaves the widgets as they were, but the sale data below is
    // stored all the same.
    if (tag == u"comprobante"_s) {
        setWindowTitle(u"Comprobante"_s);
        mGroupBox2->setTitle(u"Comprobante de venta"_s);
        mFactTipo->setItemText(0, u"X"_s);
        mFactTipo->setEnabled(false);
        mCliIva->setText(u"Consumidor final"_s);
        mCliIva->setEnabled(false);
        mFactNum->setEnabled(false);
        mFacturar->hide();
        mAceptar->show();
    } else if (tag == u"factura"_s) {
        setWindowTitle(u"Factura electrónica"_s);
        mGroupBox2->setTitle(u"Factura electrónica AFIP"_s);
        // The voucher mode may have shown the first type as "X".
        mFactTipo->setItemText(0, u"A"_s);
        mFactTipo->setEnabled(true);
        // The activated signal fires only on the user's choice, so the rate for the type now
        // selected has to be written by this call.
        comboTipo();
        mCliIva->setEnabled(false);
        mFactNum->setEnabled(false);
        mAceptar->hide();
        mFacturar->show();
    }
    mInvData = lineas;
    mFecha = fecha;
    mDescuento = descuento;
    mNVenta = n_venta;
}

void invoiceDialog::comboTipo()
{
    // The voucher mode's X is not in the map, so the field then keeps its text.
    const auto it = mTiposFacturas.constFind(mFactTipo->currentText());
    if (it != mTiposFacturas.constEnd())
        mCliIva->setText(QString::number(it->second));
}

void invoiceDialog::clearData()
{
    mFactTipo->setCurrentIndex(0);
    mFactNum->clear();
    mCliNom->clear();
    mCliDomi->clear();
    mCliLoc->clear();
    // Index -1 selects no province, so currentText() reads as empty afterwards.
    mCliPro->setCurrentIndex(-1);
    mCliIva->clear();
    mCliCuit->clear();
}

void invoiceDialog::closeEvent(QCloseEvent* event)
{
    clearData();
    // Only the lines go; date, discount and sale number stay until the next init_dialog().
    mInvData.clear();
    QDialog::closeEvent(event);
}

bool invoiceDialog::factura_offline()
{
    const Rows ajustes = mDb.get_config();
    using documentos::ajuste;
    // Settings are taken by position and not in ascending order: 7 comes before 6. A missing one
    // arrives as "-".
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
    };
    const QString logo = executable_dir_path(u"assets/img/logo_empresa.png"_s);
    if (QFileInfo::exists(logo))
        datos.logo = logo;
    // Positions 1, 2 and 3 hold description, price and quantity. A price or quantity that is not a
    // number throws here, before the folder is asked for.
    for (const Row& linea : mInvData)
        datos.lineas.append({documentos::textoPlano(linea.value(1)),
                             documentos::numero(linea.value(2), u"El precio de "_s + linea.value(1).toString()),
                             documentos::numero(linea.value(3), u"La cantidad de "_s + linea.value(1).toString())});
    // The customer paid the surcharge too: it is read from the stored sale.
    if (!mNVenta.isNull()) {
        const Rows venta = mDb.consultar(u"SELECT recargo FROM ventas WHERE n_venta = ?"_s, {mNVenta});
        if (!venta.isEmpty() && !venta.first().value(0).isNull())
            datos.recargo = documentos::numero(venta.first().value(0), u"El recargo de la venta"_s);
    }

    korvent::pdf::Documento doc(lienzos::nuevo());
    comprobante::dibujar(doc, datos);

    const QString carpeta = prompts::current().existingDirectory(this, u"Seleccionar carpeta para guardar el PDF"_s,
                                                                 ruta_predeterminada() + u"/Brantel"_s);
    // An empty path means no folder was chosen: no file is written, and the form is cleared as
    // after a save.
    if (!carpeta.isEmpty()) {
        const QString base = u"factura_"_s + QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s);
        documentos::escribir(doc, documentos::rutaLibre(carpeta, base, u".pdf"_s));
        prompts::information(this, u"Factura Generado"_s, u"La factura se ha generado correctamente"_s);
    }
    clearData();
    mInvData.clear();
    return true;
}

namespace {

const QString kFacturacion = u"Facturación"_s;

void mostrarError(QWidget* parent, const std::exception& e)
{
    // what() is read as UTF-8, the encoding toStdString() gives ErrorDocumento's Spanish text.
    const QString texto = u"Error al generar la factura: "_s + QString::fromUtf8(e.what());
    std::cout << texto.toStdString() << std::endl;
    prompts::critical(parent, u"Error"_s, texto);
}

} // namespace

VentaAFacturar invoiceDialog::ventaAFacturar(const std::optional<FacturaElectronica>& guardada)
{
    bool numerico = false;
    VentaAFacturar venta;
    venta.n_venta = mNVenta.toLongLong(&numerico);
    // A sale number that is null or does not convert to an integer stops the invoice before the
    // queries below run.
    if (mNVenta.isNull() || !numerico)
        throw std::runtime_error("la venta no tiene número");
    // An earlier invoice of this sale decides type and document number, so the form's choice
    // counts only when there is none. The rate is found by searching the map backwards: a stored
    // type 6 gives 21.
    if (guardada) {
        venta.tipo_cbte = guardada->tipo_cbte;
        for (const auto& [codigo, tasa] : mTiposFacturas.asKeyValueRange())
            if (tasa.first == guardada->tipo_cbte)
                venta.tasa_tipo = tasa.second;
        venta.documento = guardada->tipo_doc == 99 ? QString() : QString::number(guardada->nro_doc);
    } else {
        const auto tipo = mTiposFacturas.constFind(mFactTipo->currentText());
        if (tipo == mTiposFacturas.constEnd())
            throw std::runtime_error("elija el tipo de factura: A, B o C");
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
    // What the customer paid, discount and surcharge included, and how.
    const Rows vendida = mDb.consultar(u"SELECT total, met_pago FROM ventas WHERE n_venta = ?"_s, {venta.n_venta});
    // If the sale is not found, total and payment method keep their defaults; a null total leaves
    // just the total at its default.
    if (!vendida.isEmpty()) {
        if (!vendida.first().value(0).isNull())
            venta.total = vendida.first().value(0).toDouble();
        venta.forma_pago = vendida.first().value(1).toString();
    }
    for (const Row& linea : mInvData) {
        const QString codigo = linea.value(0).toString();
        // A product repeated on several lines needs its rate only once. One without a stored rate
        // gets no entry in tasas.
        if (venta.tasas.contains(codigo))
            continue;
        const Rows producto = mDb.consultar(u"SELECT iva FROM productos WHERE codigo = ? LIMIT 1"_s, {codigo});
        if (!producto.isEmpty() && !producto.first().value(0).isNull())
            venta.tasas.insert(codigo, producto.first().value(0).toDouble());
    }
    return venta;
}

void invoiceDialog::ofrecerPdf(Facturar& corrida, const FacturaElectronica& guardada, const korvent::Registro& registro)
{
    const int respuesta = prompts::current().choose(
        this, prompts::Kind::Question, kFacturacion,
        Facturar::ya_facturada(guardada) + u". ¿Desea generar su PDF nuevamente?"_s, {u"Sí"_s, u"No"_s}, 1, 1);
    // Index 0 is "Sí"; any other answer leaves without making the PDF.
    if (respuesta != 0)
        return;
    const std::string ruta = corrida.rehacer_pdf(registro);
    prompts::information(this, kFacturacion, u"PDF de la factura generado: "_s + QString::fromStdString(ruta));
}

void invoiceDialog::factura_electronica_afip()
{
    // An invoice that cannot be built sends nothing and keeps what the user typed.
    std::optional<FacturaElectronica> guardada;
    korvent::Registro registro;
    try {
        // Without a sale number the search is skipped and ventaAFacturar() then throws, which ends
        // in the return below. With no AFIP settings stored, a default AjustesAfip supplies the
        // environment to search in.
        if (!mNVenta.isNull())
            guardada =
                mDb.factura_electronica(mDb.get_config_afip().value_or(AjustesAfip{}).entorno, mNVenta.toLongLong());
        registro = registro_factura(ventaAFacturar(guardada));
    } catch (const std::exception& e) {
        mostrarError(this, e);
        return;
    }
    try {
        Facturar corrida;
        // A stored invoice that is not authorised goes through facturar() like a new one, with the
        // type and document taken from it.
        if (guardada && guardada->autorizada()) {
            ofrecerPdf(corrida, *guardada, registro);
        } else {
            corrida.facturar({registro});
            prompts::information(this, kFacturacion, u"Factura electrónica generada correctamente"_s);
        }
    } catch (const std::exception& e) {
        mostrarError(this, e);
    }
    // Reached after an invoice, a declined PDF and an error reported by the second try alike; only
    // the early return above keeps the form.
    clearData();
    mInvData.clear();
    close();
}

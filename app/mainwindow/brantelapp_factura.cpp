// The main window's voucher slots: the selected sale into the voucher dialog (voucher or electronic-invoice
// mode), and the voucher PDF.
#include "mainwindow/brantelapp.h"

#include "core/formato.h"
#include "data/search.h"
#include "invoice/invoicedialog.h"
#include "invoice/textos_factura.h"
#include "platform/prompts.h"
#include "ui/tablaregistros.h"
#include "ui/ventanas.h"

#include <QDate>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

/// A value of the selected row that cannot be read (a date or a discount).
class ValorIlegible : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

const QString kAtencion = u"¡Atención!"_s;

/// The sales table's columns of the sale's number and of its electronic invoice.
constexpr int kColumnaNumero = 2;
constexpr int kColumnaFactura = 9;

/// The date part of the sales table's "dd/MM/yyyy hh:mm" (or a stored "yyyy-MM-dd hh:mm:ss") as
/// "yyyyMMdd".
QString fechaDeVenta(const QString& texto)
{
    const QStringList partes = texto.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    if (partes.isEmpty())
        throw std::runtime_error("la venta no tiene fecha");
    QDate fecha = QDate::fromString(partes.first(), u"dd/MM/yyyy"_s);
    if (!fecha.isValid())
        fecha = QDate::fromString(partes.first(), u"yyyy-MM-dd"_s);
    if (!fecha.isValid())
        throw ValorIlegible("la fecha '" + partes.first().toStdString() + "' no tiene la forma año-mes-día");
    return fecha.toString(u"yyyyMMdd"_s);
}

double descuentoDeVenta(const QString& texto, const QString& moneda)
{
    const std::optional<double> valor = formato::leerImporte(texto, moneda);
    if (!valor)
        throw ValorIlegible("el descuento '" + texto.toStdString() + "' no es un número");
    return *valor;
}

} // namespace

void BrantelApp::invoice()
{
    abrir_comprobante(u"comprobante"_s);
}

void BrantelApp::factura_electronica()
{
    abrir_comprobante(u"factura"_s);
}

void BrantelApp::abrir_comprobante(const QString& tag)
{
    const QString moneda = Search::get_currency(db);
    try {
        const Rows filasAjustes = db.get_config();
        const int fila = ui.tableSells->currentRow();
        if (fila < 0) {
            // The non-fiscal voucher is never called an invoice.
            prompts::warning(this, kAtencion,
                             tag == u"comprobante"_s ? u"Elegí una venta para generar el comprobante"_s
                                                     : u"Elegí una venta para generar la factura"_s);
            return;
        }
        const QString numero = ui.tableSells->texto(fila, 2);
        const QString fecha = fechaDeVenta(ui.tableSells->texto(fila, 1));
        const double descuento = descuentoDeVenta(ui.tableSells->texto(fila, 5), moneda);
        const Rows lineas = Search::get_sells_details(db, numero);
        const QString empresa = filasAjustes.isEmpty() ? QString() : filasAjustes.first().value(1).toString();
        if (empresa.isEmpty()) {
            prompts::warning(this, kAtencion,
                             u"Faltan datos de la empresa por configurar, por favor configurá los datos de la "
                             u"empresa en ajustes, pestaña 'Facturación'"_s);
            return;
        }
        if (lineas.isEmpty())
            return;
        ventanas::alFrente(invoiceDialog.get(), invoiceDialog->cliNom());
        invoiceDialog->init_dialog(fecha, lineas, descuento, tag, numero);
        // An invoice left pending is never left silent: opening it asks the service for it.
        if (tag == u"factura"_s)
            invoiceDialog->completar_pendiente();
    } catch (const ValorIlegible& e) {
        prompts::warning(this, kAtencion, u"Error al procesar la fecha: "_s + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        prompts::warning(this, kAtencion, u"Error inesperado: "_s + QString::fromUtf8(e.what()));
    }
}

void BrantelApp::factura_terminada(qint64 n_venta)
{
    if (mCerrarAlTerminar) {
        mCerrarAlTerminar = false;
        // Once the dialog has finished with the run: the close goes its usual way then.
        QTimer::singleShot(0, this, [this] { close(); });
    }
    TablaRegistros* tabla = ui.tableSells;
    const QString numero = QString::number(n_venta);
    int fila = -1;
    for (int r = 0; r < tabla->rowCount() && fila < 0; ++r)
        if (tabla->texto(r, kColumnaNumero) == numero)
            fila = r;
    if (fila < 0)
        return;
    const std::optional<FacturaElectronica> factura =
        db.factura_electronica(db.get_config_afip().value_or(AjustesAfip{}).entorno, n_venta);
    QStringList textos;
    for (int c = 1; c < tabla->columnCount(); ++c)
        textos << tabla->texto(fila, c);
    textos[kColumnaFactura - 1] = factura ? textos_factura::celda(*factura) : QString();
    tabla->modelo()->reescribir(fila, textos);
    tabla->crecerAContenido();
}

void BrantelApp::generateInvoice()
{
    // A failure while drawing or writing leaves the dialog open with its data (the slot guard shows it).
    if (invoiceDialog->factura_offline())
        invoiceDialog->close();
}

/*
 * Draws a registered sale as a receipt and builds the name of its file. The title, the business
 * box and the customer box place themselves at fixed coordinates, and the items and totals follow
 * in the order of the calls. Amounts are taken from the sale record and not added up again, while
 * the change is computed here. Absent texts pass through a small helper, so a missing value shows
 * as a dash instead of a bare label.
 */
#include "sales/reciboventa.h"

#include "core/formato.h"
#include "korvent/pdf/documento.h"
#include "tools/documentos/documentos.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace reciboventa {

namespace {

std::string utf8(const QString& texto)
{
    return texto.toStdString();
}

/// A stored value as printed: "-" for an absent or empty one.
QString valor(const QVariant& v)
{
    const QString texto = v.isNull() ? QString() : v.toString();
    return texto.isEmpty() ? u"-"_s : texto;
}

QString valor(const QString& texto)
{
    return texto.isEmpty() ? u"-"_s : texto;
}

// Reads the settings row by column position, so the query behind it must keep its column order: 1
// is the name, 3 the address and 6 to 9 the tax details.
void negocio(korvent::pdf::Documento& doc, const Row& fila, const QString& logo)
{
    doc.rect(10, 20, 95, 50);
    // The logo covers x 12 to 32, so the text beside it starts at 32.5; without a logo it moves
    // back to 12.
    const double x = logo.isEmpty() ? 12 : 32.5;
    if (!logo.isEmpty())
        doc.image(utf8(logo), 12, 22, 20, 20);
    doc.set_font("Arial", "B", 10);
    doc.set_xy(x, 22);
    doc.cell(0, 5, utf8(valor(fila.value(1))), 0, 1);
    doc.set_font("Arial", "", 8);
    doc.set_xy(x, 28);
    doc.multi_cell(0, 5, utf8(u"Dirección: "_s + valor(fila.value(3))), 0, 'L');
    const std::pair<double, QString> lineas[] = {
        {34, u"CUIT: "_s + valor(fila.value(7))},
        {40, u"IVA: "_s + valor(fila.value(6))},
        {46, u"Inicio de actividades: "_s + formato::fechaGuardada(valor(fila.value(8)))},
        {52, u"IIBB: "_s + valor(fila.value(9))}};
    for (const auto& [y, texto] : lineas) {
        doc.set_xy(x, y);
        doc.cell(0, 5, utf8(texto), 0, 1);
    }
}

/// The title row: the sale's number on the left, its date and time on the right.
void titulo(korvent::pdf::Documento& doc, const InvoiceData& data)
{
    doc.set_font("Arial", "B", 14);
    doc.cell(0, 10, "Comprobante de venta", 0, 1, 'C');
    doc.set_font("Arial", "", 9);
    // The number covers x 10 to 70 and the date 140 to 200, which leaves the middle free for the
    // centred title.
    doc.set_xy(10, 10);
    doc.cell(60, 10, utf8(u"Venta Nº "_s + QString::number(data.n_venta)));
    doc.set_xy(140, 10);
    doc.cell(60, 10, utf8(u"Fecha: "_s + formato::fechaHora(data.momento)), 0, 1, 'R');
}

void cliente(korvent::pdf::Documento& doc, const InvoiceData& data)
{
    // A walk-in sale gets neither frame nor detail rows, just one line where the box heading would
    // stand.
    if (!data.con_cliente) {
        doc.set_font("Arial", "B", 10);
        doc.set_xy(107, 22);
        doc.cell(0, 6, "Consumidor final", 0, 1);
        return;
    }
    doc.rect(105, 20, 95, 50);
    doc.set_font("Arial", "B", 10);
    doc.set_xy(107, 22);
    doc.cell(0, 6, "Datos del Cliente:", 0, 1);
    doc.set_font("Arial", "", 8);
    const std::pair<double, QString> lineas[] = {{28, u"Nombre: "_s + valor(data.nombre_cliente)},
                                                 {33, u"Domicilio: "_s + valor(data.domicilio_cliente)},
                                                 {38, u"Localidad: "_s + valor(data.localidad_cliente)},
                                                 {43, u"Provincia: "_s + valor(data.provincia)},
                                                 {48, u"CUIT/DNI: "_s + valor(data.nro_doc)},
                                                 {53, u"Condición IVA: "_s + valor(data.iva)}};
    for (const auto& [y, texto] : lineas) {
        doc.set_xy(107, y);
        doc.cell(0, 5, utf8(texto), 0, 1);
    }
}

/// The items table; its rows flow onto further pages.
void items(korvent::pdf::Documento& doc, const InvoiceData& data)
{
    QList<documentos::LineaVenta> lineas;
    lineas.reserve(data.items.size());
    // The per-item discount share is not passed on: lines show the plain unit price, and the
    // discount appears once, among the totals.
    for (const ItemRecibo& item : data.items)
        lineas.append({item.descripcion, item.precio, item.cantidad});
    documentos::tablaVenta(doc, lineas, data.simbolo);
}

void totales(korvent::pdf::Documento& doc, const InvoiceData& data)
{
    // The label is bold in every row; the flag only decides whether the amount stays bold or drops
    // to the small regular font.
    const auto fila = [&doc](const char* etiqueta, const QString& valor, bool negrita) {
        doc.set_font("Arial", "B", 10);
        doc.cell(155, 8, etiqueta, 1);
        if (!negrita)
            doc.set_font("Arial", "", 8);
        doc.cell(35, 8, utf8(valor), 1);
        doc.ln();
    };
    // The discount is stored as a positive amount and negated for print, so 50 appears as -50.
    fila("Descuento:", formato::dinero(-data.descuento, data.simbolo), false);
    fila("Recargo:", formato::dinero(data.recargo, data.simbolo), false);
    // The total printed is the amount charged, so the receipt never disagrees with the sale.
    fila("Total:", formato::dinero(data.imp_total, data.simbolo), true);
    fila("Forma de pago:", valor(data.metodo_pago), false);
    // Tests whether an amount was recorded, not whether it is above 0. For a total of 1250.50 and
    // 1300 handed over, the change is 49.50.
    if (data.entregado) {
        fila("Entregado:", formato::dinero(*data.entregado, data.simbolo), false);
        fila("Vuelto:", formato::dinero(formato::centavos(*data.entregado - data.imp_total), data.simbolo), false);
    }
    doc.set_font("Arial", "I", 8);
    doc.cell(0, 10, "Este comprobante no tiene validez fiscal. Es solo para fines internos.", 0, 1, 'C');
}

} // namespace

void dibujar(korvent::pdf::Documento& doc, const InvoiceData& data, const Row& fila, const QString& logo)
{
    // Comes before add_page so that the mark is already set up when the first page opens.
    documentos::marcarNoFiscal(doc);
    doc.add_page();
    titulo(doc, data);
    negocio(doc, fila, logo);
    cliente(doc, data);
    items(doc, data);
    totales(doc, data);
}

QString nombre_archivo(qint64 n_venta, const QDateTime& momento)
{
    // Sale 15 stored on 17/12/2026 at 09:05:03 gives "comprobante_venta_15_20261217-090503".
    return u"comprobante_venta_"_s + QString::number(n_venta) + u"_"_s + momento.toString(u"yyyyMMdd-HHmmss"_s);
}

} // namespace reciboventa

/*
 * Draws a sale's voucher from top to bottom on a document the caller supplies. dibujar() fixes the
 * order: the page mark and heading come first, then the customer box, the sale's number and date,
 * the table of lines and the total rows. The boxes and the sale line sit at fixed positions, while
 * the total rows start wherever the table leaves the cursor, so those calls cannot be reordered.
 */
#include "invoice/comprobante_pdf.h"

#include "core/formato.h"
#include "korvent/pdf/documento.h"

using namespace Qt::StringLiterals;
using korvent::pdf::Documento;

namespace comprobante {

namespace {

void cajaCliente(Documento& doc, const Datos& d)
{
    doc.rect(105, 20, 95, 50);
    doc.set_xy(107, 22);
    doc.set_font("Arial", "B", 10);
    doc.cell(0, 6, "Datos del Cliente:", 0, 1);
    doc.set_font("Arial", "", 8);
    const std::pair<QString, QString> filas[] = {
        {u"Nombre: "_s, d.nombre},       {u"Domicilio: "_s, d.domicilio},  {u"Localidad: "_s, d.localidad},
        {u"Provincia: "_s, d.provincia}, {u"CUIT/DNI: "_s, d.cuitCliente}, {u"Condición IVA: "_s, d.ivaCliente},
    };
    // Six rows of 5 mm run from y 28 to 58, inside the box that ends at 70; a further row must
    // keep within that.
    double y = 28;
    for (const auto& [etiqueta, valor] : filas) {
        doc.set_xy(107, y);
        doc.cell(0, 5, (etiqueta + (valor.isEmpty() ? u"-"_s : valor) + u" "_s).toStdString(), 0, 1);
        y += 5;
    }
}

// The sale's number and date, between the boxes and the lines.
void venta(Documento& doc, const Datos& d)
{
    doc.set_font("Arial", "B", 9);
    doc.set_xy(10, 70.5);
    // An empty number still takes its 95 mm cell, which keeps the date in the right half.
    doc.cell(95, 4.5, d.venta.isEmpty() ? std::string() : (u"Venta N° "_s + d.venta).toStdString());
    doc.cell(0, 4.5, d.fecha.isEmpty() ? std::string() : (u"Fecha: "_s + d.fecha).toStdString(), 0, 0, 'R');
}

void filaTotal(Documento& doc, const char* etiqueta, const QString& valor, bool valorEnNegrita)
{
    doc.set_font("Arial", "B", 10);
    doc.cell(155, 8, etiqueta, 1);
    if (!valorEnNegrita)
        doc.set_font("Arial", "", 8);
    doc.cell(35, 8, valor.toStdString(), 1);
    doc.ln();
}

} // namespace

void dibujar(Documento& doc, const Datos& d)
{
    documentos::marcarNoFiscal(doc);
    documentos::cabecera(doc, "Comprobante de venta", 95, 50, d.logo, d.empresa);
    cajaCliente(doc, d);
    venta(doc, d);
    const double suma = documentos::tablaVenta(doc, d.lineas, d.simbolo);
    filaTotal(doc, "Descuento:", formato::dinero(-d.descuento, d.simbolo), false);
    if (d.recargo != 0)
        filaTotal(doc, "Recargo:", formato::dinero(d.recargo, d.simbolo), false);
    // With lines of 1000, a discount of 100 and a surcharge of 50 this prints 950.
    filaTotal(doc, "Total:", formato::dinero(suma - d.descuento + d.recargo, d.simbolo), true);
    doc.set_font("Arial", "I", 8);
    doc.cell(0, 10, "Este comprobante no tiene validez fiscal. Es solo para fines internos.", 0, 1, 'C');
}

} // namespace comprobante

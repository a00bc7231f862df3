/*
 * Lays out a quote from top to bottom: a boxed row with date and validity, the table of lines,
 * then the total. That total is the sum the table hands back, so callers supply only the lines.
 */
#include "sales/presupuesto_pdf.h"

#include "core/formato.h"
#include "korvent/pdf/documento.h"

using namespace Qt::StringLiterals;
using korvent::pdf::Documento;

namespace documento_presupuesto {

void dibujar(Documento& doc, const Datos& d)
{
    documentos::marcarNoFiscal(doc);
    documentos::cabecera(doc, "Presupuesto", 190, 55, d.logo, d.empresa);
    doc.rect(10, 65, 190, 10);
    doc.set_font("Arial", "", 10);
    doc.set_xy(12, 67);
    doc.cell(90, 6, (u"Fecha: "_s + d.fecha).toStdString());
    doc.cell(90, 6, (u"Días de validez: "_s + QString::number(d.diasValidez)).toStdString(), 0, 1, 'R');

    const double total = documentos::tablaVenta(doc, d.lineas, d.simbolo);
    doc.set_font("Arial", "B", 10);
    // Together, 155 + 35 match the 190 width of the box above.
    doc.cell(155, 8, "Total:", 1);
    doc.cell(35, 8, formato::dinero(total, d.simbolo).toStdString(), 1);
    doc.ln();
    doc.set_font("Arial", "I", 8);
    doc.cell(0, 10, "Este comprobante no tiene validez fiscal. Es solo para fines internos.", 0, 1, 'C');
}

} // namespace documento_presupuesto

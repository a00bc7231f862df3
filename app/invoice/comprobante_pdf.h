#pragma once

#include "tools/documentos/documentos.h"

#include <QString>

namespace korvent::pdf {
class Documento;
}

/// The non-fiscal voucher of a sale on A4: "DOCUMENTO NO VÁLIDO COMO FACTURA" atop every page, heading,
/// business box, customer box, the sale's number and date, its lines, discount, surcharge, total and
/// the legend that it has no fiscal value.
namespace comprobante {

/// What the voucher prints. Every text is printed as given, except the customer's, where an empty
/// text prints as "-".
struct Datos
{
    documentos::DatosEmpresa empresa;
    QString venta; ///< the sale's number, printed above the lines ("Venta N° 12"); empty for none
    QString fecha; ///< the sale's date as printed ("03/05/2024"); empty for none
    /// The business logo drawn at (12, 22), 20 × 20 mm; empty for none (the text column then starts
    /// at x 12 instead of 32.5).
    QString logo;
    QString nombre;
    QString domicilio;
    QString localidad;
    QString provincia;
    QString cuitCliente;
    QString ivaCliente;
    QList<documentos::LineaVenta> lineas;
    double descuento = 0;
    /// The sale's surcharge: a "Recargo:" row when it is not zero; the total includes it.
    double recargo = 0;
    QString simbolo = QStringLiteral("$"); ///< the shop's currency symbol
};

/// @brief Draws the voucher on @p doc (a new document: margins 10 mm, automatic page break). Lines
/// that do not fit continue on the next pages; the totals and the legend follow the last line.
/// @throw korvent::Error when the logo cannot be read.
void dibujar(korvent::pdf::Documento& doc, const Datos& datos);

} // namespace comprobante

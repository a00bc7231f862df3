#pragma once

#include "tools/documentos/documentos.h"

#include <QString>

namespace korvent::pdf {
class Documento;
}

/// The quote document of the quote window on A4: "DOCUMENTO NO VÁLIDO COMO FACTURA" atop every page,
/// title, business box with the logo, date and validity, the lines, the total and the note that it
/// has no fiscal value.
namespace documento_presupuesto {

struct Datos
{
    /// The CUIT as stored: an empty one leaves its label alone.
    documentos::DatosEmpresa empresa;
    QString logo;  ///< the logo file, drawn at (12, 22), 20 × 20 mm; empty for none
    QString fecha; ///< as printed ("17/12/2026")
    int diasValidez = 0;
    QString simbolo = QStringLiteral("$"); ///< the shop's currency symbol
    QList<documentos::LineaVenta> lineas;
};

/// @brief Draws the quote on @p doc (margins 10 mm, automatic page break: 32 lines on the first
/// page, 44 on each further one; the total and the note follow the last line).
/// @throw korvent::Error when the logo cannot be read.
void dibujar(korvent::pdf::Documento& doc, const Datos& datos);

} // namespace documento_presupuesto

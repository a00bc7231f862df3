#pragma once

#include "data/rows.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace korvent::pdf {
class Documento;
}

/// What the program's PDF documents (quotes, vouchers, receipts) share: their failure, file names
/// made from record texts, whole-file writing and the number texts they print.
namespace documentos {

/// A document that cannot be made or written; the text, in Spanish, says why.
class ErrorDocumento : public std::runtime_error
{
public:
    explicit ErrorDocumento(const QString& texto) : std::runtime_error(texto.toStdString()) {}
};

/// @brief Whether @p nombre can stand alone as a file name on every system the program runs on:
/// not empty, not "." or "..", and free of path separators, control characters and <>:"|?*.
bool nombreValido(const QString& nombre);

/// @brief The path of @p nombre in @p carpeta.
/// @throw ErrorDocumento when the name is not valid (nombreValido()) or would leave the folder.
QString rutaEn(const QString& carpeta, const QString& nombre);

/// @brief A path in @p carpeta for @p base + @p extension that no file takes yet: the name itself, else
/// base_2, base_3, ... (so documents made in the same second never replace each other).
/// @throw ErrorDocumento as rutaEn().
QString rutaLibre(const QString& carpeta, const QString& base, const QString& extension);

/// @brief Creates @p carpeta with every missing folder above it.
/// @throw ErrorDocumento when it cannot be created.
void crearCarpeta(const QString& carpeta);

/// @brief Writes the finished @p doc to @p ruta whole (a temporary file renamed over it), or not at all.
/// @throw ErrorDocumento with the system's reason when the file cannot be written.
void escribir(korvent::pdf::Documento& doc, const QString& ruta);

/// The plain text of a stored or given value: a text unchanged, an integer in decimal digits, a real
/// as the shortest text that reads back as the same real, always with a point (2 → "2.0", 0.25 →
/// "0.25"), no value as the empty text.
QString textoPlano(const QVariant& valor);
/// @brief The number @p valor holds: a number as it is, or a text holding a decimal number written with
/// a point (blanks around it allowed).
/// @throw ErrorDocumento naming @p que when it holds none.
double numero(const QVariant& valor, const QString& que);

/// The settings value at @p posicion of the first settings row (Database::get_config()), "-" when the
/// row or the value is missing or empty.
QString ajuste(const Rows& filas, int posicion);

/// The legend that a paper which is not an invoice carries, as the tax authority writes it.
inline constexpr const char* kNoValidoComoFactura = "DOCUMENTO NO VÁLIDO COMO FACTURA";

/// @brief From the next page on, every page of @p doc opens with kNoValidoComoFactura (bold 9, centred
/// in the 5 mm above the top margin), so no page of a voucher, receipt or quote passes for an invoice.
/// The cursor is left where the new page puts it.
void marcarNoFiscal(korvent::pdf::Documento& doc);

/// The business lines of the sale documents (receipt, voucher, quote).
struct DatosEmpresa
{
    QString empresa;
    QString direccion;
    QString cuit;
    QString iva;
    QString inicioActividades;
    QString iibb;
};

/// One line of a sale or a quote.
struct LineaVenta
{
    QString descripcion;
    double precio = 0;
    double cantidad = 0;
};

/// @brief The business name (bold 10 at (@p x, 22)), the address (regular 8, wrapped to the right
/// margin from (@p x, 28)) and the "CUIT: ", "IVA: ", "Inicio de actividades: " and "IIBB: " lines,
/// each 2 mm below the previous one; every text as given, except a stored start of activities
/// ("2015-03-01"), which prints as dd/mm/aaaa.
void lineasEmpresa(korvent::pdf::Documento& doc, double x, const DatosEmpresa& empresa);

/// @brief The top of a sale document's first page: a new page, @p titulo (bold 14, centred, 10 mm
/// high), the business box from (10, 20) of @p ancho × @p alto mm, the @p logo file at (12, 22),
/// 20 × 20 mm, when there is one, and lineasEmpresa() beside it (x 32.5, or 12 without a logo).
void cabecera(korvent::pdf::Documento& doc, const char* titulo, double ancho, double alto, const QString& logo,
              const DatosEmpresa& empresa);

/// @brief The line table of a sale document from (10, 75): the framed heading "Cant.", "Descripción",
/// "Precio Unit.", "Subtotal" (bold 9, 20/100/35/35 × 7), then one framed row of 6 mm a line (regular 8):
/// the quantity without needless decimals ("2,5"), the description, the unit price and the line amount
/// as dinero() with @p simbolo. Rows that do not fit continue on the next page through the automatic
/// page break.
/// @return the sum of the line amounts, unrounded.
double tablaVenta(korvent::pdf::Documento& doc, const QList<LineaVenta>& lineas, const QString& simbolo);

} // namespace documentos

#pragma once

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

/// "$" and the amount with exactly two decimals and a point, no grouping: 1234.5 → "$1234.50", -5 → "$-5.00".
QString dinero(double valor);
/// @p valor with exactly two decimals and a point: "1234.50".
QString dosDecimales(double valor);
/// The shortest text that reads back as the same real, always with a point: 2 → "2.0", 0.25 → "0.25".
QString real(double valor);
/// The plain text of a stored or given value: a text unchanged, an integer in decimal digits, a real
/// by real(), no value as the empty text.
QString textoPlano(const QVariant& valor);
/// @brief The number @p valor holds: a number as it is, or a text holding a decimal number written with
/// a point (blanks around it allowed).
/// @throw ErrorDocumento naming @p que when it holds none.
double numero(const QVariant& valor, const QString& que);

} // namespace documentos

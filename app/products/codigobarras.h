#pragma once

#include <QImage>
#include <QString>

#include <stdexcept>

/// Product codes and their Code 128 pictures, shared by the add and edit product dialogs.
namespace codigobarras {

/// A picture that could not be made; what() says why, in Spanish.
class BarcodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The folder of the pictures, "data/barcodes", under the program's base folder.
QString carpeta();

/// The caption font shipped with the program, "assets/fonts/DejaVuSans.ttf" under its base folder.
QString fuente();

/// A new random product code: 15 characters, each drawn uniformly from the 62 ASCII letters and
/// digits, then upper-cased (so a letter is twice as likely as a digit on each position).
QString generar();

/// @brief The picture of the Code 128 barcode of @p codigo (bars from zint, the code as caption
/// below in the TrueType font @p fuente), drawn in memory: nothing is written.
/// @throw BarcodeError when the code holds characters outside printable ASCII or the font is missing
/// or unreadable.
QImage imagen(const QString& codigo, const QString& fuente);

/// @brief Draws the Code 128 barcode of @p codigo (bars from zint, the code as caption below in the
/// TrueType font @p fuente) and writes it as the PNG "<carpeta>/<codigo>.png", replacing an older
/// picture of that code. The folder is made when missing; the file is written whole (a temporary
/// file, then a rename) and only inside @p carpeta.
/// @return the path of the written picture.
/// @throw BarcodeError when the code is not a plain file name (it holds "/", "\", "..", a control
/// character or one of <>:"|?*), holds characters outside printable ASCII (Code 128 cannot encode
/// them), the font is missing or unreadable, or the folder or file cannot be written.
QString escribir(const QString& codigo, const QString& carpeta, const QString& fuente);

} // namespace codigobarras

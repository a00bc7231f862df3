#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace checks {

/// @brief Whether @p texto is a tax number (CUIT/CUIL): eleven digits, optionally written with "-",
/// ".", "/" or blanks between them ("20-12345678-6"), whose last digit is the modulo-11 check digit
/// of the first ten (weights 5, 4, 3, 2, 7, 6, 5, 4, 3, 2; 11 stands for 0, and 10 is never
/// valid). The one CUIT check of the program: settings, suppliers, customers and invoices use it.
bool cuit_valido(QStringView texto);

/// @brief The digits of a document or tax number as a shopkeeper types it: the digits, with the
/// separators people write between them ("-", ".", "/", blanks) removed. No value when the text
/// holds anything else (letters, signs). "" gives "".
std::optional<QString> digitos_documento(QStringView texto);

} // namespace checks

#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class Database;

/// The input checks behind Tools::check_inputs.
namespace checks {

/// Whether @p text is one or more characters, each a Unicode digit (decimal digits of any script
/// and digit forms such as superscripts). Signs, "." and ",", blanks and separators are not.
bool es_numero(QStringView text);

/// Whether @p text holds both "@" and ".", anywhere and in any order; nothing else is checked.
bool es_email(QStringView text);

/// Whether @p text is a CUIT (or CUIL): 11 digits, written together or as "NN-NNNNNNNN-N", whose
/// last digit is the check digit of the first ten (weights 5 4 3 2 7 6 5 4 3 2, modulo 11).
bool es_cuit(QStringView text);

/// @p text read as a decimal number, as a shopkeeper types one: optional blanks around, an optional
/// "-", digits with at most one decimal sign, a point or a comma ("12", "2,5", "0.75", ",5").
/// Nothing for anything else: the empty text, thousands separators ("1.234,5"), exponents, "inf".
std::optional<double> numero_decimal(QStringView text);

/// Whether no product has the code @p codigo in upper case (full Unicode upper-casing; the stored
/// codes are compared exactly, so a code stored in lower case is not found).
/// @return no value when the lookup fails (the database cannot be opened or read; the error is on
///         standard output). The lookup's statement and connection are closed before it returns.
std::optional<bool> codigo_libre(Database& db, const QString& codigo);

} // namespace checks

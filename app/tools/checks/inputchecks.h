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

/// Whether @p text is a telephone number as people write one: 7 to 15 digits, with blanks, "-", "."
/// and parentheses between them and at most one "+", before the first digit ("011 4555-1234",
/// "+54 9 341 555-1234", "(0341) 455-1234"). Letters and any other sign are refused. The CUIT has
/// its own check (tools/checks/cuit.h).
bool telefono_valido(QStringView text);

/// The digits of @p text when it is a telephone number (telefono_valido), as a link to the number
/// needs them; nothing otherwise.
std::optional<QString> digitos_telefono(QStringView text);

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

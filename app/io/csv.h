#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stdexcept>

/// The CSV text of the product files: comma-separated values; a value may be enclosed in double
/// quotes, inside which a doubled quote stands for one and commas and line breaks belong to the
/// value. The files are UTF-8 text, with or without a byte-order mark.
namespace csv {

/// A file that cannot be read as CSV text; the message is in Spanish and names the line.
class ErrorCsv : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One record of the file.
struct Registro
{
    /// The values as read: not trimmed, not converted. A blank line gives no value at all, which
    /// differs from a line holding one empty value ("").
    QStringList valores;
    /// The line of the file where the record starts (the first line is 1). A value with line
    /// breaks makes its record span several lines.
    int linea = 0;
};

/// Decodes a file's bytes as UTF-8; a leading byte-order mark is dropped.
/// @throw ErrorCsv naming the first line that is not UTF-8 text.
QString decodificar(const QByteArray& bytes);

/// The most values one record may hold: far more than any product file has, short of a line that
/// would tie the import up for minutes.
inline constexpr int kMaximoColumnas = 1000;

/// Splits @p texto into its records, blank lines included. A record ends at CR LF, LF or CR
/// outside quotes; a line break inside quotes belongs to the value as it stands. Spaces around values are kept; a
/// quote inside an unquoted value, or after the closing quote, is taken as it stands. The time
/// taken grows with the length of the text only, however long a line is.
/// @param avance called after every 64 Ki characters read, inside a long line too: a caller keeps
/// its window alive there, and stops the reading by throwing.
/// @throw ErrorCsv, before the rest of the text is read, when the text ends inside a quoted value,
/// a value is longer than 64 Ki characters, a record has more than kMaximoColumnas values (these
/// three naming the record's line) or the text holds a NUL character (naming its line).
QList<Registro> leer(QStringView texto, const std::function<void()>& avance = {});

/// The records of a UTF-8 file (a leading byte-order mark dropped), read from @p archivo a piece at
/// a time, as leer() reads a text: the first record whatever it is, then every record but the blank
/// lines, which are not kept. Memory grows with the records kept and the longest record, never with
/// the rest of the file.
/// @throw ErrorCsv as leer() and decodificar() do, and when @p archivo cannot be read.
QList<Registro> leer(QIODevice& archivo, const std::function<void()>& avance = {});

/// One line of a file: the values separated by commas, each enclosed in double quotes only when it
/// holds a comma, a double quote, a carriage return or a line feed (a quote inside is doubled),
/// ended by CR LF.
QString linea(const QStringList& valores);

/// A text value as a file written for spreadsheets holds it: a text that a spreadsheet would take
/// for a formula (it begins with "=", "+", "-", "@", a tab or a carriage return) gets a leading
/// "'", which spreadsheets show as a text marker. So does such a text that already begins with
/// "'", so that sinResguardo gives every text back exactly. Numbers are never passed here.
QString resguardar(const QString& texto);

/// A value read from a file as its text: the leading "'" that resguardar added is dropped.
QString sinResguardo(const QString& valor);

} // namespace csv

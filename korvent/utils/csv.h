#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// CSV text as RFC 4180 and the "excel" dialect write it.
namespace korvent::csv {

/// @brief One row: the fields joined by @p separador, each enclosed in double quotes only when it
/// holds the separator, a double quote, a carriage return or a line feed (a double quote inside
/// is doubled), ended by CR LF. A row of one empty field is written as "" so that it is no blank
/// line.
std::string fila(const std::vector<std::string>& campos, char separador = ',');

/// @brief Reads the rows of CSV text from a stream, one at a time: fields separated by
/// @p separador; a field may be enclosed in double quotes, inside which separators and line
/// breaks are literal and a doubled double quote stands for one. Rows end at CR LF, LF or a lone
/// CR (a line break inside quotes is read as LF). Lenient where spreadsheets are: a double quote
/// inside a bare field is literal, and text after a closing quote is kept in the field.
class Lector
{
public:
    explicit Lector(std::istream& entrada, char separador = ',');

    /// @brief The next row; no value at the end of the input. A blank line is a row without fields.
    /// @throw ValueError when the input ends inside a quoted field (the row it began is lost).
    std::optional<std::vector<std::string>> siguiente();
    /// The line the next row begins on (from 1).
    [[nodiscard]] int linea() const noexcept { return mLinea; }

private:
    /// Takes the line break that begins with @p c (CR LF counts as one).
    void finDeLinea(char c);

    std::istream& mEntrada;
    char mSeparador;
    int mLinea = 1;
};

} // namespace korvent::csv

/*
 * Writes and reads CSV records. fila() builds one record ended by CRLF, quoting fields that hold
 * special characters; Lector::siguiente() walks the stream character by character and returns one
 * record per call, or nullopt once the input has ended. The reader takes CR, LF or CRLF as a line
 * end and turns one inside quotes into a single \n, so a field holding CRLF does not read back
 * byte for byte.
 */
#include "korvent/utils/csv.h"

#include "korvent/utils/errores.h"

namespace korvent::csv {

namespace {

std::string campo(const std::string& texto, char separador)
{
    const char especiales[] = {separador, '"', '\r', '\n', '\0'};
    if (texto.find_first_of(especiales) == std::string::npos)
        return texto;
    std::string out = "\"";
    for (const char c : texto) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

bool esFinDeLinea(int c)
{
    return c == '\r' || c == '\n';
}

} // namespace

std::string fila(const std::vector<std::string>& campos, char separador)
{
    // A lone empty field is quoted because a blank line reads back as a record with no fields.
    if (campos.size() == 1 && campos.front().empty())
        return "\"\"\r\n";
    std::string out;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i > 0)
            out += separador;
        out += campo(campos[i], separador);
    }
    return out + "\r\n";
}

Lector::Lector(std::istream& entrada, char separador) : mEntrada(entrada), mSeparador(separador) {}

// Called after c has been read; it takes the \n of a CRLF too, so the pair counts as one line.
void Lector::finDeLinea(char c)
{
    if (c == '\r' && mEntrada.peek() == '\n')
        mEntrada.get();
    ++mLinea;
}

std::optional<std::vector<std::string>> Lector::siguiente()
{
    using Traits = std::istream::traits_type;
    int c = mEntrada.get();
    if (c == Traits::eof())
        return std::nullopt;
    std::vector<std::string> campos;
    if (esFinDeLinea(c)) {
        finDeLinea(static_cast<char>(c));
        return campos;
    }
    // Saved before the loop because line ends inside quotes advance mLinea.
    const int inicio = mLinea;
    std::string actual;
    bool entreComillas = false;
    for (;; c = mEntrada.get()) {
        // Input without a final line end still gives its last record: "a," ends as "a" and an
        // empty field.
        if (c == Traits::eof()) {
            if (entreComillas)
                throw ValueError("CSV: el archivo termina dentro de un campo entre comillas abierto en la línea "
                                 + std::to_string(inicio));
            campos.push_back(std::move(actual));
            return campos;
        }
        const char ch = static_cast<char>(c);
        if (entreComillas) {
            if (ch != '"') {
                if (esFinDeLinea(ch))
                    finDeLinea(ch);
                actual += esFinDeLinea(ch) ? '\n' : ch;
            } else if (mEntrada.peek() == '"') {
                mEntrada.get();
                actual += '"';
            } else {
                entreComillas = false;
            }
        } else if (ch == mSeparador) {
            campos.push_back(std::move(actual));
            // A moved-from string has an unspecified value, so it is emptied before reuse.
            actual.clear();
        } else if (esFinDeLinea(ch)) {
            finDeLinea(ch);
            campos.push_back(std::move(actual));
            return campos;
        } else if (ch == '"' && actual.empty()) {
            // A quote opens a quoted part only while the field is empty; in a"b it is kept as
            // text.
            entreComillas = true;
        } else {
            actual += ch;
        }
    }
}

} // namespace korvent::csv

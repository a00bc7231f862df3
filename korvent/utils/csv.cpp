#include "korvent/utils/csv.h"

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

} // namespace

std::string fila(const std::vector<std::string>& campos, char separador)
{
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

} // namespace korvent::csv

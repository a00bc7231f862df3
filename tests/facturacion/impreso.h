#pragma once

// What an invoice says, read back: the item rows of its PDF column by column, the figure beside a
// label, and the amounts of the request the service received.

#include "testkit/pdftools.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace impreso {

/// The texts of one printed item row, column by column (the words of a column joined by a blank).
struct Fila
{
    std::string cantidad, unidad, precio, bonif, importe;
};

/// The row of the first page whose description is the word @p descripcion (an empty row when none).
Fila fila(const std::vector<testkit::PalabraPdf>& palabras, const std::string& descripcion);

/// The words right of the word @p etiqueta on its line, joined by a blank ("" when there is none).
std::string junto(const std::vector<testkit::PalabraPdf>& palabras, const std::string& etiqueta);

/// An amount as the invoice prints it ("120.077,28", "-5,00") in cents; none for another text.
std::optional<std::int64_t> centavos(const std::string& texto);

/// The amounts of every element @p etiqueta of a request ("ImpTotal", "BaseImp"), in cents.
std::vector<std::int64_t> enPedido(const std::string& cuerpo, const std::string& etiqueta);

} // namespace impreso

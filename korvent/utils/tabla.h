#pragma once

#include "korvent/utils/valor.h"

#include <string>
#include <vector>

namespace korvent {

/// @brief A plain-text table: the headers, a line of dashes under each column, then one line per
/// row; columns are two blanks apart, as wide as their widest cell. A column whose cells are all
/// numbers (or empty) is aligned to the right, any other to the left. Reals (and decimals) are
/// shown with @p decimalesReales decimals, whole numbers in decimal, no value as an empty cell,
/// anything else by its text form. Lines have no trailing blanks; the text ends without a line end.
std::string tablaDeTexto(const std::vector<std::vector<Valor>>& filas, const std::vector<std::string>& encabezados,
                         int decimalesReales = 2);

} // namespace korvent

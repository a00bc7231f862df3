#pragma once

#include "korvent/utils/registros_fijos.h"

#include <string>
#include <vector>

/// Whole lists of fixed-width records: record text files (a header line followed by its child
/// lines), CSV files and plain-text tables. Files are UTF-8 text.
namespace korvent::utils {

/// @brief Reads a record text file: each line's first character is its record-type code, which
/// @p registros turns into a layout name; lines of the layout "encabezado" are headers, every
/// other line is a child appended to the current header's list under its layout name (the list
/// is created with its first child). CR LF, LF and CR all end a line; a last line without one
/// counts too.
/// @return the header records in file order.
/// @throw OSError when the file cannot be read; ValueError for text that is not UTF-8, an unknown
/// record-type code (an empty line included), a child line before the first header, or a line
/// leer() cannot read; KeyError for a layout name missing from @p formatos.
std::vector<Registro> leer_txt(const Formatos& formatos, const TiposRegistro& registros,
                               const std::string& nombre_archivo);

/// @brief Writes header records with their children: each header's line (its "tipo_reg" set to
/// "0"), then its children grouped by kind in ascending order of record-type code, each child's
/// "tipo_reg" set to its code. A child list element is a record or a list of records. The
/// caller's records keep the "tipo_reg" values set here.
///
/// Every line is formed before the file is touched. Without @p agrega the file is replaced as a
/// whole (a failure keeps the old file); with it the lines are appended in one write.
/// @throw KeyError for a missing layout; TypeError for a child element that is no record;
/// OSError when the file cannot be written.
void grabar_txt(const Formatos& formatos, const TiposRegistro& registros, const std::string& nombre_archivo,
                std::vector<Registro>& dicts, bool agrega = false);

/// @brief Writes @p filas as a CSV file ("excel" dialect, CR LF rows, @p delimiter between fields):
/// a header row of the layout's field names, then each record's values in that order (an empty
/// field where the record lacks the key or holds no value). The file is replaced as a whole.
/// @throw ValueError when @p fn's extension is not ".csv" (in any case) or a record holds a key
/// that is not a field of the layout (nothing is written then); OSError when the file cannot
/// be written.
void generar_csv(const std::vector<Registro>& filas, const Formato& formato, const std::string& fn = "planilla.csv",
                 char delimiter = ';');

/// @brief @p filas as a plain-text table with the layout's field names as columns ("tipo_reg" left
/// out) and reals shown with two decimals.
std::string tabular(const std::vector<Registro>& filas, const Formato& formato);

} // namespace korvent::utils

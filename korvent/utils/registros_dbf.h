#pragma once

#include "korvent/utils/registros_fijos.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Lists of fixed-width records kept in dBase tables, one table per record kind, with the fields
/// of the kind's layout. With DEBUG (korvent::DEBUG) on, each step prints a line on the standard
/// output.
namespace korvent::utils {

/// @brief One table entry: the record kind's name (it names the table file), its layout and its
/// records. For guardar_dbf() the records are a list (text items are skipped); for leer_dbf() a
/// list to which every record read is appended, or a record that every record read updates.
struct TablaDbf
{
    std::string nombre;
    Formato formato;
    Valor registros;
};

/// Table file names by the lower-case name of their record kind; a kind without one uses the
/// first 8 characters of its name followed by ".dbf", in the working folder.
using ConfDbf = std::map<std::string, std::string>;

/// @brief Writes each entry's records into its table, in order.
///
/// With @p agrega every table is created anew from the layout (a text field as C, or M when wider
/// than 250; N as N(w,0); I as N(w,d)) and every record appended; without it every table must
/// exist and the records are written over its records from the first on, those beyond its last
/// record being appended. Text keeps its characters (code page 850) and is cut to its field's
/// width; a missing number is stored as 0.
/// @throw ValueError naming the field when a value cannot be stored (a character the code page
/// lacks, a number wider than its column) or the decimals of an amount are no whole number;
/// OSError when a table cannot be opened or written; TypeError for records that are not records.
/// The tables completed before stay as written.
void guardar_dbf(const std::vector<TablaDbf>& formatos, bool agrega = false, const ConfDbf& conf_dbf = {});

/// @brief Reads each entry's table into its records (a missing table file leaves them as they
/// are): every key of the layout gets the value of the field of its name (no value when the table
/// has no such field); a repeated key keeps its first field's value unless that is no value.
/// @throw ValueError for a file that is no dBase table or a stored value that cannot be read.
void leer_dbf(std::vector<TablaDbf>& formatos, const ConfDbf& conf_dbf = {});

/// @brief The dBase field name of @p clave: without underscores, cut to 10 characters, in lower
/// case; when @p claves already holds it, a counter replaces its last characters (abcdefghij,
/// abcdefghi1, abcdefghi2, …; nrodoc, nrodoc1, nrodoc12, …), so it never exceeds 10 characters.
/// @p claves is not changed.
std::string dar_nombre_campo_dbf(std::string_view clave, const std::vector<std::string>& claves);

} // namespace korvent::utils

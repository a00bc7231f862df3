#pragma once

#include "korvent/utils/valor.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// dBase III tables: the .dbf file through shapelib, memo text in a .dbt file beside it.
///
/// New tables are written in code page 850 (language-driver byte 0x02); a table is read in the
/// code page its language-driver byte names (437 when it is 0 or unknown, 850, or Windows-1252).
/// Text that the code page cannot hold, and values wider than their column, are refused with an
/// error naming the field: nothing is cut or replaced silently.
namespace korvent::dbase {

/// @brief One column: name (at most 10 characters), type C, N, F, M, D or L, width and decimals.
struct Campo
{
    std::string nombre;
    char tipo = 'C';
    int longitud = 0;
    int decimales = 0;

    /// The column's description: "nombre C(30)", "nombre N(15,2)", "nombre M", "nombre D".
    [[nodiscard]] std::string especificacion() const;
    friend bool operator==(const Campo&, const Campo&) = default;
};

/// @brief The column of a description "nombre TIPO", where TIPO is C(n), N(w,d), N(w), F(w,d),
/// M, D or L (the name may hold blanks: the type is what follows the last one).
/// @throw ValueError naming the description when it is not of that form or its sizes do not fit
/// a dBase column (C 1 to 254, N and F 1 to 255 with decimals at most width − 2).
Campo campoDe(std::string_view especificacion);

/// @brief An open dBase table. Values go in and come out as the package's values:
///
/// | type | written from | read as |
/// |---|---|---|
/// | C | text (other values by their text form), no value as blanks | text without trailing blanks |
/// | M | the same, kept in the .dbt file (an empty text keeps no block) | text |
/// | N, F | whole number, real, decimal, or a text holding one; no value as blanks | whole number (no decimals) or
/// real; blanks as no value | | D | "YYYY-MM-DD" or "YYYYMMDD"; no value as blanks | "YYYY-MM-DD"; blanks as no value |
/// | L | true or false; no value as "?" | true or false; anything else as no value |
///
/// Values are given and read by lower-case field name.
class Tabla
{
public:
    /// @brief A new table with these columns and no records. It is written beside @p ruta and
    /// takes the place of an existing table of that name (and of its .dbt) only at cerrar(); a
    /// table dropped without cerrar() leaves the old files as they were.
    /// @throw ValueError for a column list that dBase cannot hold (a repeated name included);
    /// OSError when the files cannot be created.
    static Tabla crear(const std::string& ruta, const std::vector<Campo>& campos);

    /// @brief An existing table, for reading or for writing its records in place.
    /// @throw OSError when the file cannot be opened; ValueError when it is no dBase table.
    static Tabla abrir(const std::string& ruta, bool escritura = false);

    Tabla(Tabla&&) noexcept;
    Tabla& operator=(Tabla&&) noexcept;
    ~Tabla();

    [[nodiscard]] const std::vector<Campo>& campos() const noexcept;
    /// The number of records (deleted ones included; records are numbered from 0).
    [[nodiscard]] std::size_t registros() const;
    [[nodiscard]] bool borrado(std::size_t numero) const;
    /// The code page the table's text is read and written in ("ibm-850", "ibm-437", "windows-1252").
    [[nodiscard]] const std::string& paginaDeCodigos() const noexcept;

    /// @brief Every field of record @p numero by lower-case name.
    /// @throw IndexError when there is no such record; ValueError naming the field for a stored
    /// value that cannot be read (a number that is none, a memo block that is not in the .dbt).
    [[nodiscard]] Registro leer(std::size_t numero) const;

    /// @brief Appends a record holding @p valores; the fields they do not name stay blank.
    /// @throw ValueError naming the field when a value cannot be stored (see the class) or names no
    /// field of the table; nothing is written then.
    void agregar(const Registro& valores);
    /// @brief Stores @p valores in record @p numero; the fields they do not name keep their values.
    /// @throw IndexError, or ValueError as agregar().
    void escribir(std::size_t numero, const Registro& valores);

    /// @brief Completes the files (a new table takes its final name here).
    /// @throw OSError when they cannot be completed.
    void cerrar();

private:
    struct Datos;
    explicit Tabla(std::unique_ptr<Datos> datos);
    std::unique_ptr<Datos> d;
};

} // namespace korvent::dbase

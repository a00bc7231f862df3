#pragma once

#include "korvent/utils/paquete.h"
#include "korvent/utils/valor.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Fixed-width records: one line of text whose fields sit at fixed character positions given by
/// a layout. Positions count characters (code points) of the text, never UTF-8 bytes.
namespace korvent::utils {

/// @brief One field of a fixed-width layout: name, width in characters, type code (N, I, or any
/// other text for a text field, normally A) and an optional fourth element.
struct CampoFijo
{
    CampoFijo(std::string nombre_, int longitud_, std::string_view tipo_, Valor extra_ = {})
        : nombre(std::move(nombre_)), longitud(longitud_), tipo(tipo_), extra(std::move(extra_))
    {}

    std::string nombre;
    int longitud = 0;
    std::string tipo;
    /// The fourth element as the layout gives it (no value when absent): the decimals of an
    /// amount, or any note (the registry layout keeps a description here).
    Valor extra;

    /// Decimals of an amount: the fourth element when it is a whole number other than 0, else 2.
    [[nodiscard]] int decimales() const;
};

/// A layout: the fields in the order in which they stand on the line.
using Formato = std::vector<CampoFijo>;
/// Layouts by name.
using Formatos = std::map<std::string, Formato>;
/// Layout name by record-type code (the first character of a line), in ascending order of code.
using TiposRegistro = std::map<std::string, std::string>;

/// @brief Analiza una linea de texto dado un formato, devuelve un diccionario.
///
/// One key per distinct field name, in the order of first occurrence: N gives a whole number,
/// I a real, other fields text (YYYY-MM-DD for a date field when @p expandir_fechas is on), or no
/// value for blanks in N and I, "NULL" in N and I, a text of "~" only, or a field holding DEL,
/// backspace or U+00FF. A later field of a repeated name replaces the earlier value, unless it is
/// empty and the line ends before it.
/// @throw ValueError "Error al leer campo %s pos %s val '%s': %s" on the first field that cannot
/// be read (an amount adds "Campo invalido: %s = '%s'"); ValueError for a negative width.
Registro leer(std::string_view linea, const Formato& formato, bool expandir_fechas = false);

/// @brief Genera una cadena dado un formato y un diccionario de claves/valores.
///
/// The line is exactly as wide as the layout, followed by a line feed. No value is written as
/// DEL; N is zero-filled (-12 in 4 gives -012), I is zero-filled with implied decimals (0.05 in
/// 3 gives 005), text is blank-filled, and line breaks become vertical tabs. A value that cannot
/// be written, or whose rendering is wider than its field, leaves the field blank and prints the
/// warning "Error al escribir campo %s pos %s val '%s': %s" on the standard error; later fields
/// keep their positions. A key written with its first letter in upper case wins over the plain one.
/// @throw ValueError for a negative width.
std::string escribir(const Registro& dic, const Formato& formato, bool contraer_fechas = false);

/// @brief Prints the layouts of @p registros (in ascending order of record-type code) on the
/// standard output: name, position, width, type, decimals, and the code beside "tipo_reg".
/// @throw KeyError when a layout named in @p registros is not in @p formatos (the lines printed
/// so far stay printed).
void formato_txt(const Formatos& formatos, const TiposRegistro& registros);

} // namespace korvent::utils

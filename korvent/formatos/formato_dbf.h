#pragma once

#include "korvent/formatos/formato_txt.h"
#include "korvent/utils/valor.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Invoice interchange records as seven dBase tables, one per record kind (Encabeza.dbf,
/// Detalle.dbf, Iva.dbf, Tributo.dbf, Permiso.dbf, Comproba.dbf, Dato.dbf); every child row carries
/// its invoice's "id". Optional data are not kept.
namespace korvent::formatos::formato_dbf {

using formato_txt::A;
using formato_txt::CampoTxt;
using formato_txt::Formato;
using formato_txt::I;
using formato_txt::N;

/// The code page of the tables written (language-driver byte 0x02); a table is read in the code
/// page its own language-driver byte names.
inline constexpr std::string_view CODEPAGE = "cp850";
inline constexpr std::string_view CHARSET = "latin1";
/// Progress lines on the standard output; on until a caller turns it off.
inline bool DEBUG = true;

/// Fixed column names of the four header keys the general rule would all turn into "datoadicio".
extern const std::map<std::string, std::string> CLAVES_ESPECIALES;

namespace campos {

/// @p campos with an "id" N(15) field in front.
template <std::size_t Largo>
constexpr std::array<CampoTxt, Largo + 1> conId(const std::array<CampoTxt, Largo>& campos)
{
    std::array<CampoTxt, Largo + 1> out{CampoTxt{"id", 15, N}};
    for (std::size_t i = 0; i < Largo; ++i)
        out[i + 1] = campos[i];
    return out;
}

inline constexpr auto DETALLE = conId(formato_txt::campos::DETALLE);
inline constexpr auto IVA = conId(formato_txt::campos::IVA);
inline constexpr auto TRIBUTO = conId(formato_txt::campos::TRIBUTO);
inline constexpr auto PERMISO = conId(formato_txt::campos::PERMISO);
inline constexpr auto CMP_ASOC = conId(formato_txt::campos::CMP_ASOC);
inline constexpr auto DATO = conId(formato_txt::campos::DATO);

} // namespace campos

/// The header layout, and the child layouts with a leading "id" N(15).
using formato_txt::ENCABEZADO;
inline constexpr Formato DETALLE{campos::DETALLE};
inline constexpr Formato IVA{campos::IVA};
inline constexpr Formato TRIBUTO{campos::TRIBUTO};
inline constexpr Formato PERMISO{campos::PERMISO};
inline constexpr Formato CMP_ASOC{campos::CMP_ASOC};
inline constexpr Formato DATO{campos::DATO};

/// File names by lower-case table name ("encabezado", "detalle", "iva", "tributo", "permiso",
/// "comprobante asociado", "dato"); a blank name leaves that table out.
using Archivos = std::map<std::string, std::string>;
/// The invoices read, by "id", in the order of the header table.
using Facturas = std::vector<std::pair<Valor, Registro>>;

/// @brief The column name of a key: CLAVES_ESPECIALES, else the key without "_", cut to 10
/// characters, in lower case.
std::string dar_nombre_campo(std::string_view clave);

/// @brief The distinct column names of @p formato in order of first appearance, and one field
/// specification per column ("nombre C(30)", "nombre N(15,3)", "nombre M" for a width over 250);
/// a repeated key keeps its place and takes the type of its later entry.
/// @throw RuntimeError "Tipo desconocido: %s %s %s %s" for a type code other than N, A and I.
std::pair<std::vector<std::string>, std::vector<std::string>> definir_campos(const Formato& formato);

/// @brief Writes the invoices @p regs: each table is created once, with the rows of every invoice
/// (a child row's "id" is its invoice's). Every table is filled before any replaces the one on disk,
/// so a failure leaves the old tables as they were.
/// @throw KeyError for an invoice without "id"; ValueError naming the column for a value that does
/// not fit it (a character the code page lacks, a number wider than its column); TypeError for a
/// child list that is no list of records; OSError when a table cannot be written.
void escribir(const std::vector<Registro>& regs, const Archivos& archivos = {},
              const std::optional<std::string>& carpeta = std::nullopt);

/// @brief Reads the tables back: one invoice per header row (a later row of the same "id" replaces
/// the earlier one in its place), each with its lists "detalles", "ivas", "tributos", "permisos",
/// "cbtes_asoc" and "datos".
/// @throw OSError when a table is missing; KeyError for a child row whose "id" has no header;
/// ValueError for a file that is no dBase table.
Facturas leer(const Archivos& archivos = {}, const std::optional<std::string>& carpeta = std::nullopt);

/// Prints the table definitions on the standard output.
void ayuda();

} // namespace korvent::formatos::formato_dbf

#pragma once

#include "korvent/utils/paquete.h"
#include "korvent/utils/valor.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Invoice interchange records as a fixed-width text file: one line per record, its kind's digit
/// first (0 header, 1 item, 2 export permit, 3 associated voucher, 4 VAT, 5 other tax, 6 optional
/// datum, 9 template datum). Files are Latin-1 text; positions count characters (one per byte).
namespace korvent::formatos::formato_txt {

inline constexpr std::string_view N = korvent::utils::N;
inline constexpr std::string_view A = korvent::utils::A;
inline constexpr std::string_view I = korvent::utils::I;
/// The character set of the interchange text files, both ways.
inline constexpr std::string_view CHARSET = "latin1";

/// @brief One field of an interchange layout: key, width (with the amount's decimals when given as
/// a pair; 2 otherwise) and type code N, A or I.
struct CampoTxt
{
    constexpr CampoTxt() = default;
    constexpr CampoTxt(std::string_view clave_, int longitud_, std::string_view tipo_)
        : clave(clave_), longitud(longitud_), tipo(tipo_)
    {}
    constexpr CampoTxt(std::string_view clave_, std::pair<int, int> ancho, std::string_view tipo_)
        : clave(clave_), longitud(ancho.first), decimales(ancho.second), tipo(tipo_)
    {}

    std::string_view clave;
    int longitud = 0;
    int decimales = 2;
    std::string_view tipo;
};
/// A layout: the fields in the order they stand on the line (a view of constant data).
using Formato = std::span<const CampoTxt>;

/// The fields of the eight record kinds, fixed at compile time so that every module can build on
/// them whatever the order in which the program sets up its globals.
namespace campos {

inline constexpr auto ENCABEZADO = std::to_array<CampoTxt>({
    {"tipo_reg", 1, N},
    {"webservice", 6, A},
    {"fecha_cbte", 8, A},
    {"tipo_cbte", 2, N},
    {"punto_vta", 4, N},
    {"cbte_nro", 8, N},
    {"tipo_expo", 1, N},
    {"permiso_existente", 1, A},
    {"pais_dst_cmp", 3, N},
    {"nombre_cliente", 200, A},
    {"tipo_doc", 2, N},
    {"nro_doc", 11, N},
    {"domicilio_cliente", 300, A},
    {"id_impositivo", 50, A},
    {"imp_total", {15, 3}, I},
    {"imp_tot_conc", {15, 3}, I},
    {"imp_neto", {15, 3}, I},
    {"impto_liq", {15, 3}, I},
    {"impto_liq_nri", {15, 3}, I},
    {"imp_op_ex", {15, 3}, I},
    {"impto_perc", 15, I},
    {"imp_iibb", {15, 3}, I},
    {"impto_perc_mun", {15, 3}, I},
    {"imp_internos", {15, 3}, I},
    {"imp_trib", {15, 3}, I},
    {"moneda_id", 3, A},
    {"moneda_ctz", {10, 6}, I},
    {"obs_comerciales", 1000, A},
    {"obs_generales", 1000, A},
    {"forma_pago", 50, A},
    {"incoterms", 3, A},
    {"incoterms_ds", 20, A},
    {"idioma_cbte", 1, A},
    {"zona", 5, A},
    {"fecha_venc_pago", 8, A},
    {"presta_serv", 1, N},
    {"fecha_serv_desde", 8, A},
    {"fecha_serv_hasta", 8, A},
    {"cae", 14, A},
    {"fecha_vto", 8, A},
    {"resultado", 1, A},
    {"reproceso", 1, A},
    {"motivos_obs", 1000, A},
    {"id", 15, N},
    {"telefono_cliente", 50, A},
    {"localidad_cliente", 50, A},
    {"provincia_cliente", 50, A},
    {"formato_id", 10, N},
    {"email", 100, A},
    {"pdf", 100, A},
    {"err_code", 6, A},
    {"err_msg", 1000, A},
    {"Dato_adicional1", 30, A},
    {"Dato_adicional2", 30, A},
    {"Dato_adicional3", 30, A},
    {"Dato_adicional4", 30, A},
    {"descuento", {15, 3}, I},
    {"cbt_desde", 8, N},
    {"cbt_hasta", 8, N},
    {"concepto", 1, N},
    {"no_usar", {15, 3}, I},
    {"imp_iva", {15, 3}, I},
    {"emision_tipo", 4, A},
    {"imp_subtotal", {15, 3}, I},
    {"cat_iva", 2, N},
    {"tipo_cbte", 3, N},
    {"punto_vta", 5, N},
    {"tipo_cod_aut", 1, A},
});

inline constexpr auto DETALLE = std::to_array<CampoTxt>({
    {"tipo_reg", 1, N},      {"codigo", 30, A},  {"qty", {12, 2}, I}, {"umed", 2, N},    {"precio", {12, 3}, I},
    {"importe", {14, 3}, I}, {"iva_id", 5, N},   {"ds", 4000, A},     {"ncm", 15, A},    {"sec", 15, A},
    {"bonif", 15, I},        {"imp_iva", 15, I}, {"despacho", 20, A}, {"u_mtx", 10, N},  {"cod_mtx", 30, N},
    {"dato_a", 15, A},       {"dato_b", 15, A},  {"dato_c", 15, A},   {"dato_d", 15, A}, {"dato_e", 15, A},
});

inline constexpr auto PERMISO =
    std::to_array<CampoTxt>({{"tipo_reg", 1, N}, {"id_permiso", 16, A}, {"dst_merc", 3, N}});

inline constexpr auto CMP_ASOC = std::to_array<CampoTxt>({{"tipo_reg", 1, N},
                                                          {"cbte_tipo", 3, N},
                                                          {"cbte_punto_vta", 4, N},
                                                          {"cbte_nro", 8, N},
                                                          {"cbte_fecha", 8, N},
                                                          {"cbte_cuit", 11, N}});

inline constexpr auto IVA =
    std::to_array<CampoTxt>({{"tipo_reg", 1, N}, {"iva_id", 5, N}, {"base_imp", {15, 3}, I}, {"importe", {15, 3}, I}});

inline constexpr auto TRIBUTO = std::to_array<CampoTxt>({{"tipo_reg", 1, N},
                                                         {"tributo_id", 5, N},
                                                         {"desc", 100, A},
                                                         {"base_imp", {15, 3}, I},
                                                         {"alic", 15, I},
                                                         {"importe", {15, 3}, I}});

inline constexpr auto OPCIONAL =
    std::to_array<CampoTxt>({{"tipo_reg", 1, N}, {"opcional_id", 4, A}, {"valor", 250, A}});

inline constexpr auto DATO =
    std::to_array<CampoTxt>({{"tipo_reg", 1, N}, {"campo", 30, A}, {"valor", 1000, A}, {"pagina", 3, A}});

} // namespace campos

/// The layouts of the eight record kinds (lengths 5496, 4271, 20, 35, 36, 151, 255, 1034).
inline constexpr Formato ENCABEZADO{campos::ENCABEZADO};
inline constexpr Formato DETALLE{campos::DETALLE};
inline constexpr Formato PERMISO{campos::PERMISO};
inline constexpr Formato CMP_ASOC{campos::CMP_ASOC};
inline constexpr Formato IVA{campos::IVA};
inline constexpr Formato TRIBUTO{campos::TRIBUTO};
inline constexpr Formato OPCIONAL{campos::OPCIONAL};
inline constexpr Formato DATO{campos::DATO};

/// Prints the layouts (all but OPCIONAL) on the standard output.
void ayuda();

/// @brief One line read by @p formato: N a whole number, I a real (implied decimals unless the
/// text has a point), A text with vertical tabs turned into line feeds; blanks in N and I give no
/// value. A later field of the same key replaces the earlier value.
/// @throw ValueError "Error al leer campo %s pos %s val '%s': %s".
Registro leer_linea_txt(std::string_view linea, const Formato& formato);

/// @brief One line formed from @p dic by @p formato, at least 335 characters, ended by a line feed.
/// N is zero-filled, I zero-filled with implied decimals (prints "valor <digits>"), text blank-
/// filled with each line feed and carriage return as a vertical tab. A key with its first letter in
/// upper case wins over the plain one; a missing key, no value and "None" are empty.
/// @throw ValueError "Error al escribir campo %s val '%s': %s" for a value that is no number where
/// one is wanted, does not fit its field (a number may, when its key comes again later in the
/// layout with a wider field), or holds a character outside Latin-1.
std::string escribir_linea_txt(const Registro& dic, const Formato& formato);

/// @brief The invoices of a file: each header with "cbt_numero" and its seven child lists; each
/// child carries its header's "id". A line of an unknown kind is reported on the standard output
/// and skipped.
/// @throw OSError when the file cannot be read; ValueError for a field that cannot be read or a
/// child line before the first header.
std::vector<Registro> leer(const std::string& fn = "entrada.txt");

/// @brief Appends the lines of every invoice to @p archivo (created when missing): header, then
/// items, permits, associated vouchers ("cbtasocs" before "cbtes_asoc"), VAT, other taxes,
/// optional data and template data. Sets "tipo_reg" in every record written, and "cbte_nro" from
/// "cbt_numero" where it is empty. Every record is checked and every line formed before the one
/// write, so a failure leaves the file as it was.
/// @throw KeyError for an invoice without "detalles" or without a voucher number; ValueError
/// (escribir_linea_txt) or TypeError (a child that is no record); OSError when the file cannot be
/// written.
void escribir(std::vector<Registro>& regs, const std::string& archivo);

} // namespace korvent::formatos::formato_txt

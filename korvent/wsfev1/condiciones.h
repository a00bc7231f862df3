#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvent::wsfev1 {

/// One receiver VAT condition of the invoice service: the value of CondicionIVAReceptorId.
struct CondicionIvaReceptor
{
    int id;
    std::string_view descripcion; ///< the service's Desc
    std::string_view clases;      ///< the voucher classes it may receive (Cmp_Clase: "A/M/C", "B/C")
};

/// @brief The receiver VAT conditions, as FEParamGetCondicionIvaReceptor publishes them. The service
/// refuses an invoice whose detail lacks CondicionIVAReceptorId, or carries one it does not list for
/// the voucher's class.
inline constexpr std::array<CondicionIvaReceptor, 11> CONDICIONES_IVA_RECEPTOR{{
    {1, "IVA Responsable Inscripto", "A/M/C"},
    {4, "IVA Sujeto Exento", "B/C"},
    {5, "Consumidor Final", "B/C"},
    {6, "Responsable Monotributo", "A/M/C"},
    {7, "Sujeto No Categorizado", "B/C"},
    {8, "Proveedor del Exterior", "B/C"},
    {9, "Cliente del Exterior", "B/C"},
    {10, "IVA Liberado – Ley N° 19.640", "B/C"},
    {13, "Monotributista Social", "A/M/C"},
    {15, "IVA No Alcanzado", "B/C"},
    {16, "Monotributo Trabajador Independiente Promovido", "A/M/C"},
}};

/// The condition @p id of the table; nullptr when the service lists none of that id.
constexpr const CondicionIvaReceptor* condicionIvaReceptor(std::int64_t id)
{
    for (const auto& c : CONDICIONES_IVA_RECEPTOR) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

/// The id of Consumidor Final, the condition of a sale to nobody in particular.
inline constexpr int CONSUMIDOR_FINAL = 5;

} // namespace korvent::wsfev1

#pragma once

// Helpers shared by the invoice client's operations (internal to the module).

#include "korvent/utils/valor.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvent::wsfev1::detalle {

/// How an invoice detail is sent: alone (FECAEDetRequest with buyers), in a batch (no buyers, the
/// six lists must be lists) or as an advance-code report (no buyers, plus CAEA and CbteFchHsGen).
enum class Forma { Unica, Lote, Caea };

/// @brief The service's invoice detail built from a pending record: required keys must be there
/// (KeyError otherwise), optional ones give no value, empty lists give no value (no wrapper element).
Registro detalleFactura(const Registro& factura, Forma forma);
/// @brief The invoices part of a request (FeCabReq with CantReg, PtoVta and CbteTipo; FeDetReq with
/// one detail per record, FECAEADetRequest for an advance-code report, else FECAEDetRequest).
Registro pedido(const std::vector<std::shared_ptr<Registro>>& facturas, const Valor& ptoVta, const Valor& tipo,
                Forma forma);

/// The member @p clave of an answer record. @throw KeyError when missing, TypeError for no record.
const Valor& requerido(const Valor& registro, std::string_view clave);
/// The member @p clave of an answer record, or no value when missing.
Valor opcional(const Valor& registro, std::string_view clave);
/// The items of an answer list under @p clave (an empty list when missing).
const Valor::Lista& items(const Valor& registro, std::string_view clave);
/// The inner record of a one-key list item ({'Obs': {...}} gives {...}). @throw KeyError when missing.
const Valor& item(const Valor& elemento, std::string_view nombre);

/// "Code: Msg" of an Obs, Err or Evt record (code and message in their text form).
std::string codigoYMensaje(const Valor& registro, std::string_view code = "Code", std::string_view msg = "Msg");

/// @p textos joined with @p sep.
std::string unir(const std::vector<std::string>& textos, std::string_view sep);

} // namespace korvent::wsfev1::detalle

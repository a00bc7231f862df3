#pragma once

// Shared fixtures of the invoice-client tests: a client connected to the loopback tax authority,
// the invoice most tests send, and the service's answers to it in the real service's shape.

#include "fakes/fakeafip.h"
#include "korvent/wsfev1/wsfev1.h"

#include <string>

namespace apoyo {

/// The issuer's tax number the tests use.
inline const long long CUIT = 20267565393LL;

/// Today as the service dates a voucher: "yyyymmdd" (the service takes a date of goods only within
/// five days of the day of the request).
std::string hoy();

/// Connects @p ws to the fake's invoice service and gives it credentials and Cuit.
void conectar(korvent::wsfev1::WSFEv1& ws, const fakes::FakeAfip& afip);

/// The pending invoice of most tests: type 1, point of sale 4002, number 42, 121.0 = 100.0 + 21.0
/// of VAT id 5, dated today (hoy()), for the buyer 30500010912, a registered taxpayer (condition 1).
void crearFactura(korvent::wsfev1::WSFEv1& ws);

/// FECAESolicitarResult of that invoice: header and detail with @p resultado, the detail's
/// @p observaciones (inner XML of Observaciones, "" for none), dated today, the CAE element as given
/// ("<CAE>...</CAE>" or "<CAE />") and "<CAEFchVto>20261227</CAEFchVto>", then @p errores
/// (inner XML of Errors, "" for none).
std::string respuestaCae(const std::string& resultado, const std::string& observaciones, const std::string& cae,
                         const std::string& errores = "");

/// FECompConsultarResult with the service's copy of that invoice (dated today), registered under @p cae with
/// the given total and VAT lines (inner XML of Iva) and emission type.
std::string respuestaConsulta(const std::string& cae, const std::string& impTotal = "121",
                              const std::string& iva = "<AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21</Importe>"
                                                       "</AlicIva>",
                              const std::string& emisionTipo = "CAE");

/// An Err (or Obs) list item.
std::string err(int code, const std::string& msg);
std::string obs(int code, const std::string& msg);

bool contiene(const std::string& texto, const std::string& parte);

} // namespace apoyo

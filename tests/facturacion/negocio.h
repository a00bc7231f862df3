#pragma once

// Shared fixtures of the electronic-invoice tests: a shop whose settings, certificate and key are
// in place and whose services are the loopback tax authority, one sale, and the service's answers
// about that sale's invoice.

#include "fakes/fakeafip.h"
#include "invoice/registro_factura.h"
#include "korvent/utils/valor.h"

#include <QString>

#include <string>

namespace negocio {

/// The business's CUIT as the settings row holds it (digits 20267565393, the login tests' issuer).
inline const QString kCuit = QStringLiteral("20-26756539-3");
/// The point of sale of the settings.
inline constexpr int kPuntoVenta = 3;

/// The tax authority's addresses and CA pointed at @p afip (environment values) while it lives.
class Direcciones
{
public:
    explicit Direcciones(const fakes::FakeAfip& afip);
    ~Direcciones();
    Direcciones(const Direcciones&) = delete;
    Direcciones& operator=(const Direcciones&) = delete;
};

/// A database with the schema and the business's settings (environment @p entorno, point of sale
/// kPuntoVenta unless @p puntoVenta says otherwise), and the certificate and key loaded as the
/// settings dialog loads them.
void preparar(const QString& entorno = QStringLiteral("homologacion"), const QVariant& puntoVenta = kPuntoVenta);

/// Stores the sale of two "Alfajor" at 121.00 (total 242.00, paid in cash) and returns its number.
qint64 venta();

/// The record the voucher dialog makes of sale @p n_venta: type B (6), its line at 21 %, date
/// 20261217, no customer document, a final consumer.
korvent::Registro registro(qint64 n_venta);

/// Today as an invoice is dated: "yyyymmdd".
std::string hoy();

/// FECAESolicitarResult for type 6, point of sale kPuntoVenta, number @p numero dated today: result
/// @p resultado, the CAE element @p cae ("<CAE>…</CAE>" or "<CAE />").
std::string respuestaCae(long long numero, const std::string& resultado, const std::string& cae);

/// FECompConsultarResult with the service's copy of that sale's invoice number @p numero under @p cae,
/// dated @p fecha ("yyyymmdd"; today when empty).
std::string respuestaConsulta(long long numero, const std::string& cae, const std::string& fecha = {});

/// FECompConsultarResult with the service's copy of the invoice asked for by @p pedido (the body of
/// an FECAESolicitar the fake received), authorised under @p cae: what was sent, as it was sent.
std::string respuestaConsultaDe(const std::string& pedido, const std::string& cae);

/// FECompUltimoAutorizadoResult for type 6 and kPuntoVenta.
std::string ultimo(long long numero);

} // namespace negocio

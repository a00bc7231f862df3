#pragma once

#include <QString>

struct FacturaElectronica;

/// How an electronic invoice is named to the shopkeeper.
namespace textos_factura {

/// The letter of voucher type @p tipo_cbte ("A" for 1, "B" for 6, "C" for 11); the type's number for
/// a type without a letter.
QString letra(qint64 tipo_cbte);

/// "00003-00000124": point of sale and number as the invoice prints them.
QString numero(qint64 punto_vta, qint64 cbte_nro);

/// "B 00003-00000124": the letter and the number of @p f.
QString identificacion(const FacturaElectronica& f);

/// What the sales page's "Factura" column says of @p f: its letter and number once authorised
/// ("B 00003-00000124"); "B pendiente" while the tax authority's answer is not known (its number
/// may still change).
QString celda(const FacturaElectronica& f);

/// "yyyyMMdd" as "dd/MM/yyyy"; any other text unchanged.
QString fecha(const QString& yyyymmdd);

} // namespace textos_factura

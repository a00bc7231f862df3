#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

/// The receiver's VAT condition of an electronic invoice, as the invoice service requires it
/// (CondicionIVAReceptorId) and as the voucher dialog lists it.
namespace condicion_iva {

/// The service's conditions, (id, name), in the order of its table.
QList<QPair<int, QString>> lista();

/// The name of condition @p id ("Consumidor Final" for 5); empty for an id the service does not list.
QString nombre(qint64 id);

/// @brief The condition a customer's "IVA" field names: the service's name of it, compared with
/// letter case and accents folded and blanks around ignored ("iva responsable inscripto" → 1,
/// "CONSUMIDOR FINAL" → 5). None for an empty field or a name the service does not list (the
/// categories it no longer has, such as "IVA Responsable no Inscripto"): the user then picks one.
std::optional<int> de_cliente(const QString& iva);

} // namespace condicion_iva

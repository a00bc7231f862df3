#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

/// Whether condition @p id is a monotributista's (Responsable Monotributo, Monotributista Social,
/// Monotributo Trabajador Independiente Promovido): 6, 13 and 16.
bool monotributista(qint64 id);

/// The issuer's VAT condition, as the business's settings name it.
enum class Emisor {
    ResponsableInscripto,
    Monotributo, ///< also an exempt issuer: both issue invoices C only
    Desconocido, ///< the settings name none of them
};

/// @brief The issuer condition the settings' "IVA" names, letter case and accents folded:
/// "Responsable Inscripto" (not "no inscripto") → ResponsableInscripto; "Monotributo",
/// "Responsable Monotributo", "Exento" → Monotributo; anything else → Desconocido.
Emisor emisor(const QString& iva);

/// The invoice letters @p e may issue: A and B for a Responsable Inscripto, C for a Monotributo
/// (or exempt) issuer, A, B and C when the condition is not known.
QStringList letras(Emisor e);

/// The voucher letters a receiver of condition @p id may receive, as the service's table gives them
/// ("A", "M", "C" for a Responsable Inscripto or a monotributista; "B", "C" for everyone else); none
/// for an id the table lacks.
QStringList letras_admitidas(qint64 id);

/// @brief Why a receiver of condition @p id may not receive an invoice of letter @p letra, naming
/// the condition and the letters it may receive ("Un cliente «Consumidor Final» no puede recibir una
/// factura A: solo puede recibir facturas B o C"); empty when it may, or when the id is not one of
/// the table's.
QString letra_no_admitida(qint64 id, const QString& letra);

/// @brief The letter offered first to the receiver of condition @p receptor (an id of the service's
/// table; none when not chosen): C for a Monotributo issuer; otherwise A for every receiver the
/// table allows A (a Responsable Inscripto, a monotributista) and B for every other.
QString letra_sugerida(Emisor e, std::optional<int> receptor);

} // namespace condicion_iva

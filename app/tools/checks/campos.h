#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QLineEdit;

/// What the customer and supplier dialogs share: the live marks of their checked fields, the checks
/// themselves as the saves apply them, and the choice of a stored value in a list.
namespace campos {

/// The kinds of checked field. Documento is a customer's "DNI / CUIT" field.
enum class Tipo { Telefono, Email, Cuit, Documento };

/// Whether @p texto is acceptable for a field of kind @p tipo: an empty field is (the fields are
/// optional unless a dialog requires them); otherwise a telephone is 7 to 15 digits as people write
/// them (checks::telefono_valido), an e-mail holds "@" and ".", a CUIT is 11 digits with their
/// check digit (checks::cuit_valido). A document whose digits make a CUIT (11 digits, with or
/// without separators) must pass the CUIT check; any other document (a DNI, a foreign one) is
/// taken as typed.
bool valido(Tipo tipo, const QString& texto);

/// The field's mark: no style sheet while it is empty, "color: green;" when its text is acceptable,
/// "color: red;" when it is not.
void marcar(QLineEdit* campo, Tipo tipo);

/// Selects the item of @p combo that stands for the stored @p valor: the same text regardless of
/// letter case ("CÓRDOBA" selects "Córdoba"), else the same letters regardless of accents too
/// ("CORDOBA"). A value that no item matches is added and selected, so the dialog always shows what
/// is stored; a missing or empty value selects the first item.
void elegir(QComboBox* combo, const QVariant& valor);

/// The VAT conditions of the customer dialogs, in their order ("Consumidor Final" first).
const QStringList& condiciones_cliente();
/// The VAT conditions of the supplier dialogs, in their order ("IVA Responsable Inscripto" first).
const QStringList& condiciones_proveedor();
/// The 24 jurisdictions (the 23 provinces and the Ciudad Autónoma de Buenos Aires), in
/// alphabetical order ("Buenos Aires" first).
const QStringList& provincias();

} // namespace campos

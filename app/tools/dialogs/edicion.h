#pragma once

#include "data/rows.h"

#include <QString>
#include <QVariant>

class Database;
class QDialog;
class QDialogButtonBox;

/// What the record edit dialogs (products, customers, suppliers) share.
namespace edicion {

/// The form's button box @p nombre of @p dialog, its OK button labelled "Aceptar" and its Cancel
/// button "Cancelar" (through the translations).
/// @throw FormError when the form has no such button box.
QDialogButtonBox* botones(QDialog* dialog, const QString& nombre);

/// The detail row of the record @p id of @p tabla (Database::get_data_by_id). When there is none
/// (deleted meanwhile, or no id) the warning "¡Atención!" / @p ausente is shown over @p dialog, the
/// dialog is closed and an empty list comes back.
Rows cargar(QDialog* dialog, Database& db, const QString& tabla, const QVariant& id, const QString& ausente);

} // namespace edicion

#include "tools/dialogs/edicion.h"

#include "data/conexion.h"
#include "platform/prompts.h"
#include "ui/formloader.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace edicion {

QDialogButtonBox* botones(QDialog* dialog, const QString& nombre)
{
    auto* box = forms::find<QDialogButtonBox>(dialog, nombre);
    box->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("QDialogButtonBox", "Aceptar"));
    box->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("QDialogButtonBox", "Cancelar"));
    return box;
}

Rows cargar(QDialog* dialog, Database& db, const QString& tabla, const QVariant& id, const QString& ausente)
{
    const Rows rows = id.isNull() ? Rows() : db.get_data_by_id(tabla, id);
    if (rows.isEmpty()) {
        prompts::warning(dialog, u"¡Atención!"_s, ausente);
        dialog->close();
    }
    return rows;
}

} // namespace edicion

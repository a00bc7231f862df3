// Removal of a table widget's current row after a yes/no question.
#include "tools/tools.h"

#include <QTableWidget>

using namespace Qt::StringLiterals;

bool Tools::actions(QTableWidget* table)
{
    if (table == nullptr || table->currentRow() < 0)
        return false;
    const QTableWidgetItem* item = table->item(table->currentRow(), 1);
    const QString nombre = item != nullptr ? item->text() : QString();
    if (mTraducir.traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Estás seguro de eliminar "_s + nombre + u"?"_s).exec() != 0)
        return false;
    // Read again once the question is answered: the row that was named, as the modal box kept
    // the table as it was.
    table->removeRow(table->currentRow());
    return true;
}

#include "ui/listanombres.h"

#include <QListWidget>
#include <QSignalBlocker>

namespace listanombres {

void llenar(QListWidget* list, const Rows& rows, int texto, int dato)
{
    list->clear();
    // Every entry is one line of the same font: the view sizes one and not each of them.
    list->setUniformItemSizes(true);
    QStringList textos;
    textos.reserve(rows.size());
    for (const Row& row : rows)
        textos << row.value(texto).toString();
    list->addItems(textos);
    // The id is no role the view shows: the view need not hear of each one.
    const QSignalBlocker blocker(list->model());
    for (int i = 0; i < rows.size(); ++i)
        list->item(i)->setData(Qt::UserRole, rows[i].value(dato));
}

} // namespace listanombres

// The CSV import and export of Tools. Minimal for now: the CSV tools complete them in place.
#include "tools/tools.h"

void Tools::exportar(const QString& Flag, const QString& client_name, const QVariant& client_id)
{
    Q_UNUSED(Flag)
    Q_UNUSED(client_name)
    Q_UNUSED(client_id)
}

bool Tools::importar(const QString& Flag)
{
    Q_UNUSED(Flag)
    return false;
}

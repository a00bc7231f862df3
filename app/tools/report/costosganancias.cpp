#include "tools/report/costosganancias.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

CostosGanancias::CostosGanancias()
{
    standin::preparar(this, u"Costos y ganancias"_s);
    // Each opening makes a new report; a closed one is not needed again.
    setAttribute(Qt::WA_DeleteOnClose);
}

void CostosGanancias::inicio_ventana() {}

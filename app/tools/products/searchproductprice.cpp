/*
 * Sets up the price lookup dialog through the shared standin helper, title only.
 */
#include "tools/products/searchproductprice.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

SearchProductPrice::SearchProductPrice()
{
    standin::preparar(this, u"Consultar precio"_s);
}

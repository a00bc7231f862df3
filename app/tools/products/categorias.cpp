/*
 * Sets up the category dialog through the shared standin helper, with its title alone.
 */
#include "tools/products/categorias.h"

#include "ui/standin.h"

using namespace Qt::StringLiterals;

Categorias::Categorias()
{
    standin::preparar(this, u"Categorías"_s);
}

/*
 * Registers a captureless observer that passes each database fault's technical text to the error
 * log.
 */
#include "startup/vigilancia.h"

#include "data/averias.h"
#include "startup/errorlog.h"

namespace vigilancia {

void instalar()
{
    averias::observar([](const averias::Averia& averia) { errorlog::error(averia.tecnico); });
}

} // namespace vigilancia

/*
 * Holds one process-wide factory that nuevo() calls afresh each time.
 */
#include "platform/lienzos.h"

#include "korvent/pdf/lienzo.h"

namespace lienzos {

namespace {

Fabrica& instalada()
{
    static Fabrica fabrica;
    return fabrica;
}

} // namespace

std::shared_ptr<korvent::pdf::Lienzo> nuevo()
{
    // An empty std::function throws when called.
    return instalada() ? instalada()() : nullptr;
}

void install(Fabrica fabrica)
{
    instalada() = std::move(fabrica);
}

} // namespace lienzos

#include "core/slotguard.h"

#include "platform/prompts.h"

#include <iostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace slotguard {

void mostrar(QWidget* parent, const std::exception_ptr& error)
{
    QString texto;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        texto = QString::fromUtf8(e.what());
    } catch (...) {
        texto = u"error desconocido"_s;
    }
    const QString mensaje = u"Error inesperado: "_s + texto;
    std::cerr << mensaje.toStdString() << std::endl;
    try {
        prompts::warning(parent, u"¡Atención!"_s, mensaje);
    } catch (...) {
        // The box itself failed: the line on standard error is all that can be reported.
        std::cerr << "No se pudo mostrar el mensaje de error." << std::endl;
    }
}

} // namespace slotguard

/*
 * Backs the contact dialogs with live field marks and with the gate a save passes before it
 * writes. A save builds its record first and hands it to rechazar together with its ordered
 * checks, and goes on to write only when the result is empty.
 */
#include "contacts/formulariocontacto.h"

#include "core/slotguard.h"
#include "platform/prompts.h"
#include "ui/formloader.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

FormularioContacto::FormularioContacto(const QString& formulario, const QString& titulo)
{
    forms::loadInto(this, formulario);
    setWindowTitle(titulo);
}

void FormularioContacto::marcar_en_vivo(const QList<std::pair<QLineEdit*, campos::Tipo>>& marcados)
{
    for (const auto& [campo, tipo] : marcados)
        connect(campo, &QLineEdit::textChanged, this,
                [this, campo, tipo] { slotguard::run(this, [campo, tipo] { campos::marcar(campo, tipo); }); });
}

bool FormularioContacto::avisar_invalido(const QList<Revision>& orden)
{
    for (const Revision& r : orden)
        if (!campos::valido(r.tipo, r.campo->text())) {
            prompts::warning(this, u"¡Error!"_s, r.aviso);
            return true;
        }
    return false;
}

std::optional<Guardado> FormularioContacto::rechazar(const std::optional<QVariantMap>& registro,
                                                     const QList<Revision>& orden, const QString& faltante)
{
    if (avisar_invalido(orden))
        return Guardado::avisado();
    // Reached only when no field was warned about: if both tests fail, the user sees the field's
    // warning and not this refusal.
    if (!registro)
        return Guardado::rechazado(faltante);
    return std::nullopt;
}

#pragma once

#include <QString>

#include <utility>

/// What a record dialog's save or update gave its owner (the main window's record actions, the
/// sale and quote windows):
/// - Hecho: the record is stored; the owner closes the dialog and refreshes its lists;
/// - Avisado: refused, and the dialog has already shown its own warning; the owner only raises it;
/// - Rechazado: refused, or the data store failed; `mensaje` says why, in Spanish, for the owner
///   to show. Nothing was written.
struct Guardado
{
    enum class Estado { Hecho, Avisado, Rechazado };

    Estado estado = Estado::Hecho;
    QString mensaje;

    [[nodiscard]] static Guardado hecho() { return {}; }
    [[nodiscard]] static Guardado avisado() { return {Estado::Avisado, {}}; }
    [[nodiscard]] static Guardado rechazado(QString mensaje) { return {Estado::Rechazado, std::move(mensaje)}; }

    [[nodiscard]] bool ok() const noexcept { return estado == Estado::Hecho; }
};

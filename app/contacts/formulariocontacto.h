#pragma once

#include "data/conexion.h"
#include "tools/checks/campos.h"
#include "tools/dialogs/guardado.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class QLineEdit;

/// What the customer and supplier dialogs share: the form loaded onto the dialog, the live marks
/// of the checked fields, the checks as the saves apply them, and the save itself. Each dialog
/// keeps its own fields, the order of its checks and its texts. GUI thread only.
class FormularioContacto : public QDialog
{
    Q_OBJECT

protected:
    /// One checked field and the warning its save shows when the field's text fails the check.
    struct Revision
    {
        QLineEdit* campo;
        campos::Tipo tipo;
        QString aviso;
    };

    /// Loads the form @p formulario onto the dialog and titles it @p titulo.
    /// @throw FormError when the form is missing.
    FormularioContacto(const QString& formulario, const QString& titulo);

    /// Marks each of @p marcados whenever its text changes (campos::marcar), typed or set by the
    /// program, so a mark always shows the field's current text.
    void marcar_en_vivo(const QList<std::pair<QLineEdit*, campos::Tipo>>& marcados);

    /// What every contact save checks before it writes: a field of @p orden that fails its check
    /// is shown (Avisado); then a missing @p registro is refused with @p faltante. Nothing when the
    /// record may be written.
    [[nodiscard]] std::optional<Guardado> rechazar(const std::optional<QVariantMap>& registro,
                                                   const QList<Revision>& orden, const QString& faltante);

    Database db;

private:
    /// The first field of @p orden whose text fails its check, shown in a "¡Error!" warning with
    /// its text: true when one was found and shown.
    bool avisar_invalido(const QList<Revision>& orden);
};

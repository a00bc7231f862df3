/*
 * Folds text for searching by decomposing it so that marks can be dropped, and applies that
 * folding to both sides of a comparison.
 */
#include "data/plegado.h"

namespace plegado {

QString plegar(QStringView text)
{
    const QString descompuesto = text.toString().toCaseFolded().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(descompuesto.size());
    for (const QChar c : descompuesto)
        if (!c.isMark())
            out.append(c);
    return out;
}

bool contiene(QStringView texto, QStringView buscado)
{
    return plegar(texto).contains(plegar(buscado));
}

} // namespace plegado

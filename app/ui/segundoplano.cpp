#include "ui/segundoplano.h"

using namespace Qt::StringLiterals;

namespace segundoplano {

QString etiqueta(const QString& texto, int segundos, int limiteSegundos)
{
    // The time counts the whole operation; the limit holds for each exchange, and there may be several.
    return texto
           + u"\n\nTiempo transcurrido: %1 s\nCada consulta espera hasta %2 s su respuesta (puede haber varias)."_s
                 .arg(segundos)
                 .arg(limiteSegundos);
}

void esperar(QWidget* parent, const QString& titulo, const QString& texto, int limiteSegundos,
             const std::function<void()>& trabajo, Otras otras)
{
    ::trabajo::enSegundoPlano(
        parent, titulo, etiqueta(texto, 0, limiteSegundos), trabajo,
        [&](int segundos) { return etiqueta(texto, segundos, limiteSegundos); }, otras);
}

} // namespace segundoplano

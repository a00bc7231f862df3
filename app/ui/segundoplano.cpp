#include "ui/segundoplano.h"

#include "platform/trabajo.h"

using namespace Qt::StringLiterals;

namespace segundoplano {

QString etiqueta(const QString& texto, int segundos, int limiteSegundos)
{
    return texto + u"\n\nEsperando: %1 s (cada consulta espera hasta %2 s)"_s.arg(segundos).arg(limiteSegundos);
}

void esperar(QWidget* parent, const QString& titulo, const QString& texto, int limiteSegundos,
             const std::function<void()>& trabajo)
{
    ::trabajo::enSegundoPlano(parent, titulo, etiqueta(texto, 0, limiteSegundos), trabajo,
                              [&](int segundos) { return etiqueta(texto, segundos, limiteSegundos); });
}

} // namespace segundoplano

#include "ui/segundoplano.h"

#include "platform/prompts.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace segundoplano {

QString etiqueta(const QString& texto, int segundos, int limiteSegundos)
{
    return texto + u"\n\nEsperando: %1 s (cada consulta espera hasta %2 s)"_s.arg(segundos).arg(limiteSegundos);
}

void esperar(QWidget* parent, const QString& titulo, const QString& texto, int limiteSegundos,
             const std::function<void()>& trabajo)
{
    std::exception_ptr falla;
    const std::unique_ptr<QThread> hilo(QThread::create([&trabajo, &falla] {
        try {
            trabajo();
        } catch (...) {
            falla = std::current_exception();
        }
    }));
    const auto caja = prompts::current().progress(parent, titulo, etiqueta(texto, 0, limiteSegundos), QString(), 0, 0);
    QEventLoop espera;
    QObject::connect(hilo.get(), &QThread::finished, &espera, &QEventLoop::quit);
    int segundos = 0;
    QTimer reloj;
    reloj.setInterval(1000);
    QObject::connect(&reloj, &QTimer::timeout, &espera,
                     [&] { caja->setLabelText(etiqueta(texto, ++segundos, limiteSegundos)); });
    hilo->start();
    reloj.start();
    // The thread's end is queued to this loop: an end before exec() still stops it.
    espera.exec();
    hilo->wait();
    if (falla)
        std::rethrow_exception(falla);
}

} // namespace segundoplano

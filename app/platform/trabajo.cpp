#include "platform/trabajo.h"

#include "platform/prompts.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace trabajo {

void enSegundoPlano(QWidget* parent, const QString& titulo, const QString& texto, const std::function<void()>& tarea,
                    const std::function<QString(int)>& cadaSegundo)
{
    std::exception_ptr falla;
    const std::unique_ptr<QThread> hilo(QThread::create([&tarea, &falla] {
        try {
            tarea();
        } catch (...) {
            falla = std::current_exception();
        }
    }));
    const auto caja = prompts::current().progress(parent, titulo, texto, QString(), 0, 0);
    QEventLoop espera;
    QObject::connect(hilo.get(), &QThread::finished, &espera, &QEventLoop::quit);
    int segundos = 0;
    QTimer reloj;
    reloj.setInterval(1000);
    QObject::connect(&reloj, &QTimer::timeout, &espera, [&] { caja->setLabelText(cadaSegundo(++segundos)); });
    hilo->start();
    if (cadaSegundo)
        reloj.start();
    // The thread's end is queued to this loop: an end before exec() still stops it.
    espera.exec();
    hilo->wait();
    if (falla)
        std::rethrow_exception(falla);
}

} // namespace trabajo

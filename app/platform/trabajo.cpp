#include "platform/trabajo.h"

#include "platform/prompts.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace trabajo {

namespace {

/// A box being shown: its text as the wait gives it, and the note added to it.
struct Espera
{
    prompts::Progress* caja = nullptr;
    QString texto;
    QString nota;

    void mostrar() const { caja->setLabelText(nota.isEmpty() ? texto : texto + u"\n\n"_s + nota); }
};

/// The boxes shown now, the innermost last (a wait can start inside another's loop).
std::vector<Espera*>& esperas()
{
    static std::vector<Espera*> lista;
    return lista;
}

/// Keeps @p espera in the list of the boxes shown for its lifetime.
class EnLista
{
public:
    explicit EnLista(Espera& espera) { esperas().push_back(&espera); }
    ~EnLista() { esperas().pop_back(); }
    EnLista(const EnLista&) = delete;
    EnLista& operator=(const EnLista&) = delete;
};

/// The other windows shown, disabled while it lives and enabled again after. A window brought to
/// the front meanwhile gives the front back to the waiting window, over which the box stands.
class Inactivas final : public QObject
{
public:
    explicit Inactivas(QWidget* activa) : mActiva(activa != nullptr ? activa->window() : nullptr)
    {
        for (QWidget* ventana : QApplication::topLevelWidgets()) {
            if (ventana == mActiva || !ventana->isVisible() || !ventana->isEnabled())
                continue;
            ventana->setEnabled(false);
            ventana->installEventFilter(this);
            mApagadas.append(ventana);
        }
    }
    ~Inactivas() override
    {
        for (const QPointer<QWidget>& ventana : std::as_const(mApagadas))
            if (ventana) {
                ventana->removeEventFilter(this);
                ventana->setEnabled(true);
            }
    }
    Inactivas(const Inactivas&) = delete;
    Inactivas& operator=(const Inactivas&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && mActiva)
            mActiva->raise();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> mActiva;
    QList<QPointer<QWidget>> mApagadas;
};

} // namespace

void enSegundoPlano(QWidget* parent, const QString& titulo, const QString& texto, const std::function<void()>& tarea,
                    const std::function<QString(int)>& cadaSegundo, Otras otras)
{
    std::exception_ptr falla;
    const std::unique_ptr<QThread> hilo(QThread::create([&tarea, &falla] {
        try {
            tarea();
        } catch (...) {
            falla = std::current_exception();
        }
    }));
    // Before the box: the box itself is never among the windows put out of use.
    std::unique_ptr<Inactivas> inactivas;
    if (otras == Otras::inactivas)
        inactivas = std::make_unique<Inactivas>(parent);
    const auto caja = otras == Otras::inactivas
                          ? prompts::current().progressModal(parent, titulo, texto, QString(), 0, 0, Qt::WindowModal)
                          : prompts::current().progress(parent, titulo, texto, QString(), 0, 0);
    Espera espera{caja.get(), texto, {}};
    const EnLista enLista(espera);
    QEventLoop loop;
    QObject::connect(hilo.get(), &QThread::finished, &loop, &QEventLoop::quit);
    int segundos = 0;
    QTimer reloj;
    reloj.setInterval(1000);
    QObject::connect(&reloj, &QTimer::timeout, &loop, [&] {
        espera.texto = cadaSegundo(++segundos);
        espera.mostrar();
    });
    hilo->start();
    if (cadaSegundo)
        reloj.start();
    // The thread's end is queued to this loop: an end before exec() still stops it.
    loop.exec();
    hilo->wait();
    if (falla)
        std::rethrow_exception(falla);
}

bool enCurso()
{
    return !esperas().empty();
}

void anotar(const QString& nota)
{
    if (esperas().empty())
        return;
    Espera& espera = *esperas().back();
    espera.nota = nota;
    espera.mostrar();
}

} // namespace trabajo

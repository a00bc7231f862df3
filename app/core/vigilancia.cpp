#include "core/vigilancia.h"

#include "core/errorlog.h"
#include "core/formato.h"
#include "data/averias.h"
#include "data/conexion.h"
#include "platform/prompts.h"
#include "platform/trabajo.h"
#include "platform/utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;

namespace vigilancia {

namespace {

const QString kTitulo = u"Base de datos dañada"_s;
const QString kRestaurar = u"Restaurar respaldo"_s;
/// How many backups the box lists.
constexpr qsizetype kListados = 10;

struct Estado
{
    /// The offer has been shown and no restore has mended the file since: the damage is told once.
    std::atomic<bool> ofrecida{false};
    /// An offer waits for the event loop.
    std::atomic<bool> pendiente{false};
    /// A condition that no window told waits for the event loop, or its box is open.
    std::atomic<bool> avisoPendiente{false};
    /// Restores made from the offer: a check begun before one looked at the file it replaced.
    std::atomic<int> restauraciones{0};
    QPointer<QWidget> ventana;
    std::function<void()> recargar;
};

Estado& estado()
{
    static Estado e;
    return e;
}

QString situacionDanada()
{
    return u"La base de datos del negocio (%1) está dañada."_s.arg(QDir::toNativeSeparators(Database::ruta_archivo()));
}

/// What a new connection's PRAGMA quick_check finds wrong with the live file; nothing when it cannot
/// run (the reason is in @p error).
std::optional<QString> comprobarDeNuevo(QString& error)
{
    try {
        return Database::comprobar_integridad();
    } catch (const std::exception& ex) {
        error = QString::fromUtf8(ex.what());
    }
    return std::nullopt;
}

void avisarMasTarde(const QString& mensaje);

/// What a check of the damage an operation met found: the offer only when the file is damaged.
void trasComprobar(const std::optional<QString>& problemas, const QString& error)
{
    Estado& s = estado();
    s.pendiente = false;
    if (problemas) {
        errorlog::error(u"PRAGMA quick_check de "_s + Database::ruta_archivo() + u": "_s + *problemas);
        if (!s.ofrecida)
            ofrecerRespaldo(s.ventana, situacionDanada());
        return;
    }
    // A page read badly once (a failing disk, a pendrive pulled out) looks damaged to SQLite; the
    // file itself is sound, and a backup is no cure.
    errorlog::error(u"La base de datos "_s + Database::ruta_archivo() + u" se leyó mal, pero revisada de nuevo "_s
                    + (error.isEmpty() ? u"está sana"_s : u"no se pudo comprobar: "_s + error));
    avisarMasTarde(averias::mensaje(averias::Tipo::ErrorDeDisco));
}

void ofrecerMasTarde(bool comprobada)
{
    Estado& e = estado();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || e.ofrecida || e.pendiente.exchange(true))
        return;
    if (comprobada) {
        QMetaObject::invokeMethod(
            app,
            [] {
                Estado& s = estado();
                s.pendiente = false;
                if (!s.ofrecida)
                    ofrecerRespaldo(s.ventana, situacionDanada());
            },
            Qt::QueuedConnection);
        return;
    }
    // SQLite takes a page it could not read whole for a damaged one: a new connection checks the
    // whole file first, off the window's thread.
    QThreadPool::globalInstance()->start([] {
        QString error;
        const std::optional<QString> problemas = comprobarDeNuevo(error);
        if (QCoreApplication* a = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                a, [problemas, error] { trasComprobar(problemas, error); }, Qt::QueuedConnection);
    });
}

/// Tells @p mensaje in a box of its own as soon as the event loop is free; conditions met while
/// one waits or shows are not told again.
void avisarMasTarde(const QString& mensaje)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || estado().avisoPendiente.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [mensaje] {
            Estado& s = estado();
            prompts::critical(s.ventana, u"Error"_s, mensaje);
            s.avisoPendiente = false;
        },
        Qt::QueuedConnection);
}

void alOir(const averias::Averia& averia)
{
    errorlog::error(averia.tecnico);
    if (averia.tipo == averias::Tipo::Danada)
        ofrecerMasTarde(averia.comprobada);
    else if (averia.callada) // the operation showed nothing of it, an empty list at most
        avisarMasTarde(averia.mensaje);
}

/// How the box names the backup @p ruta: its file name in the backup folder, else its whole path.
QString nombreDeRespaldo(const QString& ruta)
{
    const QFileInfo info(ruta);
    return info.absolutePath() == QFileInfo(QDir::current().filePath(u"data/backup"_s)).absoluteFilePath()
               ? info.fileName()
               : QDir::toNativeSeparators(ruta);
}

/// One line of the list of backups.
QString renglon(const Respaldo& r, const QString& estadoDelRespaldo = {})
{
    QString linea = u"• "_s + QFileInfo(r.ruta).fileName() + u", datos del "_s + formato::fechaHora(r.fecha);
    if (!estadoDelRespaldo.isEmpty())
        linea += u": "_s + estadoDelRespaldo;
    return linea;
}

/// The file's path, size and modification time, recorded with the time of each clean check.
QString sello()
{
    const QFileInfo info(Database::ruta_archivo());
    if (!info.isFile())
        return {};
    return info.absoluteFilePath() + u'|' + QString::number(info.size()) + u'|'
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

const QString kSelloSano = u"base_comprobada"_s;

/// The whole check after the window's first drawing (see revisarTrasDibujar).
class Revision : public QObject
{
public:
    explicit Revision(QWidget* ventana) : QObject(ventana) { ventana->installEventFilter(this); }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::Paint) {
            objeto->removeEventFilter(this);
            // After this drawing is done.
            QTimer::singleShot(0, this, [this] { empezar(); });
        }
        return false;
    }

private:
    struct Resultado
    {
        bool hecha = false;
        std::optional<QString> problemas;
        QString error;
    };

    void empezar()
    {
        mSello = sello();
        mRestauraciones = estado().restauraciones;
        // Every start: damage of a failing disk keeps the file's size and time.
        if (mSello.isEmpty())
            return;
        mResultado = std::async(std::launch::async, [] {
            try {
                return Resultado{true, Database::comprobar_integridad(), {}};
            } catch (const std::exception& e) {
                return Resultado{false, std::nullopt, QString::fromUtf8(e.what())};
            }
        });
        connect(&mEspera, &QTimer::timeout, this, [this] { mirar(); });
        mEspera.start(50);
    }

    void mirar()
    {
        if (mResultado.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        mEspera.stop();
        const Resultado r = mResultado.get();
        if (estado().restauraciones != mRestauraciones)
            return; // the file checked was replaced by a backup meanwhile
        if (!r.hecha) {
            errorlog::error(u"No se pudo comprobar la base de datos: "_s + r.error);
        } else if (!r.problemas) {
            user_settings().setValue(kSelloSano, mSello + u'|' + QDateTime::currentDateTime().toString(Qt::ISODate));
        } else {
            averias::avisar({averias::Tipo::Danada, averias::mensaje(averias::Tipo::Danada),
                             u"PRAGMA quick_check de "_s + Database::ruta_archivo() + u": "_s + *r.problemas, false,
                             true});
        }
    }

    QString mSello;
    int mRestauraciones = 0;
    QTimer mEspera;
    /// Going with the window, it waits for a check still running.
    std::future<Resultado> mResultado;
};

} // namespace

void instalar()
{
    // A new start tells the damage afresh: an offer declined in an earlier start in this process
    // (the program's tests start it many times) must not silence this one.
    Estado& e = estado();
    e.ofrecida = false;
    e.pendiente = false;
    e.avisoPendiente = false;
    averias::observar(alOir);
}

void alRestaurar(QWidget* ventana, std::function<void()> recargar)
{
    Estado& e = estado();
    e.ventana = ventana;
    e.recargar = std::move(recargar);
}

namespace {

/// How an offer of a backup ended.
enum class Respuesta {
    Restaurada,
    Declinada,   ///< "No restaurar", Escape or the box closed
    SinRespaldo, ///< no sound backup: the box said what to do
    Fallida,     ///< the restore failed, and its box said so
};

/// Prepares the backup @p ruta into @p elegida; what makes it unusable, if anything.
QString preparar(const QString& ruta, std::unique_ptr<Restauracion>& elegida)
{
    try {
        elegida = Database().preparar_restauracion(ruta);
    } catch (const DatabaseError& error) {
        return u"no se puede usar ("_s + QString::fromUtf8(error.what()) + u")"_s;
    }
    return {};
}

/// What the box without a sound backup to offer says to do, when the shop's data cannot be opened.
const QString kSinRespaldo = u"Qué hacer: no borres el archivo; cerrá Brantel y pedí ayuda al soporte técnico."_s;

/// The offer; @p interrumpida, the backup a restore cut short was restoring, is offered first when
/// it can be used (the shopkeeper chose it), else the newest sound backup. @p queHacer is what the
/// box says to do when there is no sound backup.
Respuesta ofrecer(QWidget* parent, const QString& situacion, const QString& interrumpida = {},
                  const QString& queHacer = kSinRespaldo)
{
    Estado& e = estado();
    e.ofrecida = true;
    const QList<Respaldo> respaldos = Database::respaldos();
    QStringList lista;
    std::unique_ptr<Restauracion> elegida;
    // Each backup is checked whole until a sound one is found: off the window's thread, as the
    // settings' restore checks its backup, so the windows keep repainting.
    const auto revisar = [&respaldos, &lista, &elegida, &interrumpida] {
        QString problemaDeLaInterrumpida;
        if (!interrumpida.isEmpty()) {
            problemaDeLaInterrumpida = preparar(interrumpida, elegida);
            const bool listada = std::any_of(respaldos.begin(), respaldos.end(),
                                             [&interrumpida](const Respaldo& r) { return r.ruta == interrumpida; });
            if (!listada && !problemaDeLaInterrumpida.isEmpty())
                lista << u"• "_s + QDir::toNativeSeparators(interrumpida) + u": "_s + problemaDeLaInterrumpida;
        }
        for (const Respaldo& r : respaldos) {
            const bool esLaInterrumpida = r.ruta == interrumpida;
            QString problema = esLaInterrumpida ? problemaDeLaInterrumpida : QString();
            if (!elegida && !esLaInterrumpida)
                problema = preparar(r.ruta, elegida);
            if (lista.size() < kListados)
                lista << renglon(r, problema);
        }
    };
    if (respaldos.isEmpty() && interrumpida.isEmpty())
        revisar();
    else
        trabajo::enSegundoPlano(parent, kRestaurar, u"Revisando los respaldos…"_s, revisar);
    if (respaldos.size() > kListados)
        lista << u"… y %1 más"_s.arg(respaldos.size() - kListados);
    const QString respaldosEn = u"Respaldos en %1, del más reciente al más antiguo:\n"_s.arg(
        QDir::toNativeSeparators(QDir::current().filePath(u"data/backup"_s)));
    if (!elegida) {
        prompts::critical(parent, kTitulo,
                          situacion + u"\n\nNo hay ningún respaldo sano para restaurarla."_s
                              + (lista.isEmpty() ? QString() : u"\n\n"_s + respaldosEn + lista.join(u'\n')) + u"\n\n"_s
                              + queHacer);
        return Respuesta::SinRespaldo;
    }
    const QString cual = elegida->origen() == interrumpida
                             ? u"¿Restaurar de nuevo %1, el respaldo que se estaba restaurando?"_s
                             : u"¿Restaurar %1, el respaldo sano más reciente?"_s;
    const QString pregunta = situacion + u"\n\n"_s + respaldosEn + lista.join(u'\n') + u"\n\n"_s
                             + cual.arg(nombreDeRespaldo(elegida->origen()))
                             + u" Antes se guarda una copia de la base actual en la carpeta data/backup."_s
                             + (elegida->conservadas() > 0 ? u"\n\n"_s + elegida->avisoConservadas() : QString());
    if (prompts::current().choose(parent, prompts::Kind::Critical, kTitulo, pregunta,
                                  {u"Restaurar"_s, u"No restaurar"_s}, 1, 1)
        != 0)
        return Respuesta::Declinada;
    try {
        // Off the window's thread, as the settings' restore: the windows keep repainting. At start
        // there is no window yet, and the busy box stands alone.
        trabajo::enSegundoPlano(parent, kRestaurar, u"Restaurando la base de datos…"_s,
                                [&elegida] { Database().restaurar(*elegida); });
    } catch (const std::exception& error) {
        prompts::critical(parent, kRestaurar,
                          u"Error al restaurar la base de datos: "_s + QString::fromUtf8(error.what()));
        return Respuesta::Fallida;
    }
    ++e.restauraciones;
    e.ofrecida = false;
    prompts::information(parent, kRestaurar, u"Base de datos restaurada exitosamente."_s);
    if (e.ventana && e.recargar) // a window gone has nothing to reload
        e.recargar();
    return Respuesta::Restaurada;
}

/// The offer at start: the start goes on only on a restore. Declined, the program cannot open the
/// shop's data, so one box says that it closes and what to do; a missing sound backup and a failed
/// restore have said so in their own boxes.
Inicio ofrecerAlIniciar(const QString& situacion, const QString& interrumpida = {})
{
    const Respuesta respuesta = ofrecer(nullptr, situacion, interrumpida);
    if (respuesta == Respuesta::Restaurada)
        return Inicio::Seguir;
    if (respuesta == Respuesta::Declinada)
        prompts::critical(
            nullptr, kTitulo,
            u"Brantel se va a cerrar sin abrir la base de datos del negocio. No se cambió nada, ni la base de "
            u"datos ni los respaldos.\n\nQué hacer: para restaurar el respaldo más adelante, "
            u"volvé a abrir Brantel, que te lo va a ofrecer de nuevo. Si no querés restaurarlo, no borres ni "
            u"cambies nada en la carpeta %1 (la base de datos y sus respaldos) y pedí ayuda al soporte técnico."_s.arg(
                QDir::toNativeSeparators(QDir::current().absoluteFilePath(u"data"_s))));
    return Inicio::Terminar;
}

/// The offer at start after a restore that did not finish, of the backup @p origen it was restoring
/// (empty when unknown).
Inicio ofrecerInterrumpida(const QString& origen)
{
    const QString ruta = QDir::toNativeSeparators(Database::ruta_archivo());
    const QString situacion =
        (origen.isEmpty() ? u"La restauración de un respaldo no terminó"_s
                          : u"La restauración del respaldo %1 no terminó"_s.arg(nombreDeRespaldo(origen)))
        + u": Brantel se cerró mientras lo copiaba en la base de datos del negocio (%1), que quedó a "
          u"medias."_s.arg(ruta);
    errorlog::error(situacion);
    return ofrecerAlIniciar(situacion, origen);
}

/// The offer at start after a restore that did not finish and left the live file whole (see
/// Database::restauracion_a_medias), with the data from before it or already the backup's: the
/// restore of @p origen is offered again, and declined, the shop opens on the file as it is.
Inicio ofrecerDeNuevo(const QString& origen)
{
    const QString situacion =
        (origen.isEmpty() ? u"La restauración de un respaldo no terminó"_s
                          : u"La restauración del respaldo %1 no terminó"_s.arg(nombreDeRespaldo(origen)))
        + u": Brantel se cerró antes de terminarla. La base de datos del negocio (%1) está entera, pero "
          u"puede tener todavía los datos de antes de la restauración."_s.arg(
              QDir::toNativeSeparators(Database::ruta_archivo()));
    errorlog::error(situacion);
    if (!QFileInfo(origen).isFile()) {
        // The backup chosen is gone (a memory stick taken out): there is nothing to do again.
        prompts::warning(nullptr, kTitulo,
                         situacion
                             + u"\n\nEse respaldo ya no está: Brantel abre la base de datos del negocio como "
                               u"está. Si todavía querés restaurar un respaldo, hacelo desde Configuración."_s);
        Database::olvidar_restauracion_interrumpida();
        return Inicio::Seguir;
    }
    const Respuesta respuesta =
        ofrecer(nullptr, situacion, origen,
                u"Brantel abre la base de datos del negocio como está: revisá que tenga los datos que esperás."_s);
    if (respuesta == Respuesta::Fallida)
        return Inicio::Terminar;
    if (respuesta != Respuesta::Restaurada)
        Database::olvidar_restauracion_interrumpida();
    return Inicio::Seguir;
}

} // namespace

bool ofrecerRespaldo(QWidget* parent, const QString& situacion)
{
    return ofrecer(parent, situacion) == Respuesta::Restaurada;
}

Inicio revisarAlIniciar()
{
    const QString ruta = QDir::toNativeSeparators(Database::ruta_archivo());
    // Before anything reads the file: reading it would roll back, a write, what the restore wrote.
    const std::optional<QString> interrumpida = Database::restauracion_interrumpida();
    if (interrumpida && Database::restauracion_a_medias())
        return ofrecerInterrumpida(*interrumpida);
    // The backup a restore was restoring, when one did not finish, is offered first.
    const QString preferido = interrumpida.value_or(QString());
    const QFileInfo info(Database::ruta_archivo());
    // SQLite takes a file shorter than its smallest page for an empty database, and would write a
    // new one over it.
    constexpr qint64 kMenorBase = 512;
    if (!info.isFile() || info.size() < kMenorBase) {
        // Beside backups, a missing, empty or cut-short file is a shop's database lost, not a new
        // shop: nothing is written until the shopkeeper answers.
        if (Database::respaldos().isEmpty() && preferido.isEmpty())
            return Inicio::Seguir;
        const QString situacion =
            !info.isFile()
                ? u"No se encuentra el archivo de la base de datos del negocio (%1): se perdieron sus datos."_s.arg(
                    ruta)
            : info.size() == 0
                ? u"El archivo de la base de datos del negocio (%1) está vacío: se perdieron sus datos."_s.arg(ruta)
                : u"El archivo de la base de datos del negocio (%1) está cortado (%2 bytes): se perdieron sus "
                  u"datos."_s.arg(ruta)
                      .arg(info.size());
        errorlog::error(situacion);
        return ofrecerAlIniciar(situacion, preferido);
    }
    std::optional<QString> problemas;
    try {
        problemas = Database::comprobar_apertura();
        // What one read took for damage is checked whole on a new connection: a read error is none.
        if (problemas && !Database::comprobar_integridad())
            problemas.reset();
    } catch (const DatabaseError&) {
        return Inicio::Seguir; // not damage: the start meets it and says what it is
    }
    if (!problemas)
        return interrumpida ? ofrecerDeNuevo(*interrumpida) : Inicio::Seguir;
    errorlog::error(u"Base de datos "_s + Database::ruta_archivo() + u" dañada al iniciar: "_s + *problemas);
    return ofrecerAlIniciar(situacionDanada(), preferido);
}

void revisarTrasDibujar(QWidget* ventana)
{
    new Revision(ventana);
}

} // namespace vigilancia

/*
 * Writes error records to a log file, or to standard error while no file is open. configure()
 * opens the file and then routes Qt's critical and fatal messages and the windows' error boxes
 * into it. Those two routes and the direct calls all end in writeRecord, where a mutex keeps
 * records from mixing. YaAnotado mutes the box route while a caller shows an error it has logged
 * already.
 */
#include "core/errorlog.h"

#include "core/trace.h"
#include "platform/prompts.h"
#include "platform/utils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace errorlog {

namespace {

// The mutex covers file alone; previous and handlerInstalled are set by configure(), and anotados
// is counted on the GUI thread. QMutex is not recursive, so nothing that writes a record may run
// while it is held.
struct State
{
    QMutex mutex;
    std::unique_ptr<QFile> file;
    QtMessageHandler previous = nullptr;
    bool handlerInstalled = false;
    /// How many YaAnotado live: boxes shown meanwhile are not recorded again.
    int anotados = 0;
};

State& state()
{
    // Built on first use, so a record written before configure() already finds a usable state.
    static State s;
    return s;
}

void writeRecord(const QString& level, const QString& logger, const QString& message)
{
    const QByteArray record = (level + u':' + logger + u':' + message + u'\n').toUtf8();
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    if (s.file) {
        s.file->write(record);
        // Each record leaves the program's buffer at once. This matters most for a fatal message,
        // since Qt ends the process when the handler returns.
        s.file->flush();
    } else {
        std::fwrite(record.constData(), 1, static_cast<size_t>(record.size()), stderr);
    }
}

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QString category = QString::fromUtf8(context.category != nullptr ? context.category : "default");
        writeRecord(type == QtFatalMsg ? u"CRITICAL"_s : u"ERROR"_s, category == u"default"_s ? u"root"_s : category,
                    message);
        return;
    }
    // Messages below critical go on to the handler that was active before configure().
    if (state().previous != nullptr) {
        state().previous(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

/// Warnings and critical boxes are the errors the windows show; information boxes are news.
void registrarAviso(QWidget* parent, prompts::Kind kind, const QString& title, const QString& text)
{
    if ((kind == prompts::Kind::Warning || kind == prompts::Kind::Critical) && state().anotados == 0)
        mostrado(parent, title, text);
}

} // namespace

QString configure()
{
    auto file = std::make_unique<QFile>(executable_dir_path(QString::fromUtf16(kFileName)));
    QString fallos;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        // A program folder that cannot be written (a write-protected pendrive, a failing disk
        // mounted read-only): the log goes to the user's own folder, so the start can still say why.
        fallos = file->fileName() + u": "_s + file->errorString();
        // An exception while finding the second folder is added to fallos instead of leaving
        // configure(), so the handlers below are still installed and records go to standard error.
        try {
            file = std::make_unique<QFile>(resource_path(QString::fromUtf16(kFileName)));
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
                fallos += u"; "_s + file->fileName() + u": "_s + file->errorString();
                file.reset();
            }
        } catch (const std::exception& e) {
            fallos += u"; "_s + QString::fromUtf8(e.what());
            file.reset();
        }
    }
    State& s = state();
    {
        const QMutexLocker lock(&s.mutex);
        // Replacing the pointer destroys an earlier QFile, which closes it. A null pointer is
        // valid and selects standard error in writeRecord.
        s.file = std::move(file);
    }
    // Installed once only: a second installation would return qtMessage itself as the previous
    // handler, and a lower-level message would then call itself without end.
    if (!s.handlerInstalled) {
        s.previous = qInstallMessageHandler(qtMessage);
        s.handlerInstalled = true;
    }
    prompts::observar(registrarAviso);
    // The lock taken in this block must end with it, because the function locks the same mutex
    // again just below and would otherwise wait for itself.
    if (!fallos.isEmpty()) {
        const QMutexLocker lock(&s.mutex);
        const QByteArray linea = ((s.file ? u"El registro de errores está en "_s + s.file->fileName()
                                          : u"No se pudo abrir el registro de errores"_s)
                                  + u" (no se pudo abrir "_s + fallos + u")\n"_s)
                                     .toLocal8Bit();
        std::fwrite(linea.constData(), 1, static_cast<size_t>(linea.size()), stderr);
    }
    const QMutexLocker lock(&s.mutex);
    return s.file ? s.file->fileName() : QString();
}

void error(const QString& message)
{
    writeRecord(u"ERROR"_s, u"root"_s, message);
}

void mostrado(const QWidget* ventana, const QString& titulo, const QString& texto)
{
    // The parent may be a widget inside a window, so window() climbs to the one with the title. A
    // warning in the add-supplier dialog gives "[Agregar Proveedor] ¡Error!: El CUIT no es
    // válido".
    const QString nombre = ventana != nullptr ? ventana->window()->windowTitle() : QString();
    error((nombre.isEmpty() ? QString() : u"["_s + nombre + u"] "_s) + titulo + u": "_s + texto);
}

YaAnotado::YaAnotado()
{
    // A count and not a flag, so that when two of these overlap, the end of one does not turn
    // recording back on for the other.
    ++state().anotados;
}

YaAnotado::~YaAnotado()
{
    --state().anotados;
}

} // namespace errorlog

int fatalStartupError(const std::exception_ptr& error, bool showBox)
{
    const QString text = u"Error crítico: "_s + errorMessage(error);
    // Logged before the modal box opens, so the record exists even if the process ends while the
    // box waits.
    errorlog::error(text + u"\n\nTraceback:\n"_s + traceText(error));
    // The box shows the error's text only; its trace is for the log, which has the error already.
    if (showBox) {
        const errorlog::YaAnotado anotado;
        prompts::critical(nullptr, u"Error crítico"_s, text);
    }
    return 1;
}

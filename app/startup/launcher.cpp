/*
 * Decides, before the normal start, whether a launcher in the program's folder takes over.
 * handOffToLauncher tests for two files: launcher and marker together run the launcher and give
 * true, a launcher alone is deleted, and no launcher changes nothing. The two file helpers report
 * failure by throwing; the one catch turns it into a log entry and a warning, after which the
 * result is false.
 */
#include "startup/launcher.h"

#include "core/errorlog.h"
#include "core/trace.h"
#include "platform/process.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

void runLauncher(const QString& launcher)
{
    const TraceStep step(u"handOffToLauncher: ejecutar "_s + launcher);
    // Its own exit status is not looked at; -1 means it could not be started or did not end normally.
    if (process::current().execute(launcher, {}, QDir::currentPath()) == -1)
        throw std::runtime_error("No se pudo ejecutar el lanzador " + launcher.toStdString()
                                 + " o terminó de forma anormal");
}

void removeLauncher(const QString& launcher)
{
    const TraceStep step(u"handOffToLauncher: borrar "_s + launcher);
    // A QFile object, not the static remove, so that errorString() can give the reason for a
    // failure.
    QFile file(launcher);
    if (!file.remove())
        throw std::runtime_error("No se pudo borrar el lanzador " + launcher.toStdString() + ": "
                                 + file.errorString().toStdString());
}

// argc is a reference because QApplication may take out the options it recognizes and lower the
// count.
void warnHandOffFailure(int& argc, char** argv, const std::exception_ptr& error)
{
    const QString text = u"Error inesperado: "_s + errorMessage(error);
    // Logged before any application object or box is made, so the record does not depend on a
    // window.
    errorlog::error(text + u"\n\nTraceback:\n"_s + traceText(error));
    // The box needs an application object; the program's own is made only later, by run_app.
    std::optional<QApplication> shortLived;
    if (QCoreApplication::instance() == nullptr)
        shortLived.emplace(argc, argv);
    const errorlog::YaAnotado anotado;
    prompts::warning(nullptr, u"¡Atención!"_s, text);
}

} // namespace

bool handOffToLauncher(int& argc, char** argv, const QString& programFolder)
{
    // QDir reads an empty path as the working folder, so this test must come before folder is
    // built.
    if (programFolder.isEmpty())
        return false;
    beginTrace();
    try {
        const QDir folder(programFolder);
        const QString launcher = folder.absoluteFilePath(u"Brantel_Init.exe"_s);
        if (!QFileInfo::exists(launcher))
            return false;
        if (QFileInfo::exists(folder.absoluteFilePath(u".env.encrypted"_s))) {
            runLauncher(launcher);
            return true;
        }
        removeLauncher(launcher);
    } catch (...) {
        warnHandOffFailure(argc, argv, std::current_exception());
    }
    return false;
}

#pragma once

// Helpers of the start-up tests: the per-user protected files, the program run as a child process,
// and polling for what a start shows.

#include "core/errorlog.h"
#include "data/conexion.h"
#include "platform/utils.h"
#include "startup/provision.h"
#include "startup/run_app.h"
#include "testkit/workdir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace startuptest {

using namespace Qt::StringLiterals;

inline QString qpath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

/// The per-user folder's file @p name.
inline QString userFile(const QString& name)
{
    return resource_path(name);
}

/// Puts the per-user key files and protected environment in place, as the install step does.
inline void provisionUser()
{
    ASSERT_EQ(provision::provisionar().size(), 3);
}

/// The text of the working folder's error log (empty when missing).
inline QString errorLog()
{
    QFile file(u"error_log.txt"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// Polls @p done while the event loop runs, for at most @p timeoutMs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

/// Runs the event loop until @p done holds, with no time limit of its own: for an outcome that comes
/// as an event (a box shown when a job in the background ends), however long a busy machine takes.
/// A hang is the test run's own time limit to catch.
inline void hastaQue(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

/// The visible top-level window of class T, or nullptr.
template <class T>
T* visibleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(widget); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

/// From the event loop, closes the window of class T as soon as it is shown, after handing it to
/// @p inspect; @p seen tells whether it was shown.
template <class T>
void closeWhenShown(bool& seen, std::function<void(T*)> inspect = {})
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &seen, inspect] {
        if (T* window = visibleWindow<T>()) {
            seen = true;
            timer->deleteLater();
            timer->stop();
            if (inspect)
                inspect(window);
            window->close();
        }
    });
    timer->start();
}

/// A stand-in program: a shell script with the run bit.
inline void writeScript(const QString& path, const std::string& body)
{
    testkit::writeFile(path.toStdString(), "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// The real program started as a child process in the working folder, with the test's environment
/// (offscreen platform, the test's HOME and XDG folders) plus @p extraEnv ("NAME=value").
class Program
{
public:
    explicit Program(const QString& executable = qpath(testkit::programDir() / "brantel"),
                     const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        for (const QString& pair : extraEnv)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        mProcess.setProcessEnvironment(env);
        mProcess.setWorkingDirectory(QDir::currentPath());
        mProcess.start(executable, {});
        EXPECT_TRUE(mProcess.waitForStarted(10000)) << mProcess.errorString().toStdString();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { stop(); }

    /// Waits for the end; the exit status, or -1 when it did not end in time or crashed.
    int finish(int timeoutMs = 60000)
    {
        if (!mProcess.waitForFinished(timeoutMs) || mProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        return mProcess.exitCode();
    }

    [[nodiscard]] bool running() const { return mProcess.state() != QProcess::NotRunning; }

    /// Ends the child (it waits in a window or a box that nobody will close).
    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.kill();
        mProcess.waitForFinished(10000);
    }

    QString standardError() { return QString::fromUtf8(mProcess.readAllStandardError()); }
    QString standardOutput() { return QString::fromUtf8(mProcess.readAllStandardOutput()); }

private:
    QProcess mProcess;
};

/// Starts the program in this process, as main() does, on the test's application object. A start
/// still running after @p plazoMs fails the test and is ended (every event loop left, again each
/// second until it returns), so a start that waits for what never comes does not hold the run.
inline int startProgram(int plazoMs = 60000)
{
    errorlog::configure();
    bool vencido = false;
    QTimer guardia;
    QObject::connect(&guardia, &QTimer::timeout, [&] {
        vencido = true;
        guardia.setInterval(1000);
        QCoreApplication::exit(-1);
    });
    guardia.start(plazoMs);
    const int estado = start_program(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    EXPECT_FALSE(vencido) << "the start did not end within " << plazoMs << " ms";
    return estado;
}

/// Runs @p executable to its end in the working folder; its exit status.
inline int runToEnd(const QString& executable, const QStringList& extraEnv = {})
{
    Program program(executable, extraEnv);
    return program.finish();
}

} // namespace startuptest

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

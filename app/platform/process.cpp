/*
 * Runs child programs through a replaceable runner, looked up on each current() call; the default
 * one uses QProcess, either blocking until exit or detached.
 */
#include "platform/process.h"

#include <QProcess>

namespace process {

namespace {

class QtRunner final : public Runner
{
public:
    int execute(const QString& program, const QStringList& arguments, const QString& workingDirectory) override
    {
        QProcess child;
        child.setProgram(program);
        child.setArguments(arguments);
        child.setWorkingDirectory(workingDirectory);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start();
        // The -1 lifts the default 30-second limit, so a long-running child is waited for to its
        // end; the calling thread blocks meanwhile.
        if (!child.waitForStarted() || !child.waitForFinished(-1))
            return -1;
        // exitCode() is meaningful only after a normal exit.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) override
    {
        return QProcess::startDetached(program, arguments, workingDirectory);
    }
};

Runner* installed = nullptr;

} // namespace

Runner& current()
{
    static QtRunner qtRunner;
    return installed != nullptr ? *installed : qtRunner;
}

void install(Runner* runner)
{
    installed = runner;
}

} // namespace process

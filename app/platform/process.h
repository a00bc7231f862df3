#pragma once

#include <QString>
#include <QStringList>

/// Starting child processes (the launcher, the update installer). Programs are always given by
/// path with their arguments as a list: no shell ever parses a command line.
namespace process {

class Runner
{
public:
    virtual ~Runner() = default;
    /// Runs @p program and waits for it. Returns its exit status, or -1 when it could not start
    /// or crashed.
    virtual int execute(const QString& program, const QStringList& arguments, const QString& workingDirectory) = 0;
    /// Starts @p program without waiting. Returns false when it could not start.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory) = 0;
};

/// The runner in force: the one installed, else QProcess.
Runner& current();

/// Installs @p runner (not owned). nullptr restores QProcess.
void install(Runner* runner);

} // namespace process

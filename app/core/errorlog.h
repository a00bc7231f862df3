#pragma once

#include <QString>

#include <exception>

class QWidget;

/// The program's error log: the file "error_log.txt" in the working folder, threshold ERROR.
/// Each record is the level name, a colon, the logger's name ("root" for the program's own records),
/// a colon and the message; a message of several lines keeps its line breaks. Records are appended
/// and written out at once; the file is never truncated, rotated or limited.
/// Qt's own error messages (qCritical, qFatal) reach the same file under their category's name
/// ("root" for the default category); lower levels go to Qt's usual output as before.
namespace errorlog {

/// The log's file name, relative to the working folder.
inline constexpr char16_t kFileName[] = u"error_log.txt";

/// Opens (creating it when missing) "error_log.txt" in the working folder for appending; a log
/// opened before is closed. When the working folder cannot take it (write-protected, a failing
/// disk mounted read-only), the log is "error_log.txt" in the per-user folder (resource_path), and
/// where it went is said on standard error; when neither can, records go to standard error. From
/// then on every warning and critical box that a window shows through platform/prompts.h is
/// recorded as well (see mostrado). Safe to call again: the program does it once per start.
/// @return the path of the log file opened; empty when none could be.
QString configure();

/// Appends @p message as one record of level ERROR under the logger "root". Before configure()
/// the record goes to standard error instead.
void error(const QString& message);

/// Appends an error that a window showed the user, as one ERROR record: "[<window title>] " (the
/// title of @p ventana's window, when there is one), @p titulo, ": " and @p texto. configure() makes
/// every warning and critical box reach this; call it for an error shown some other way (a label,
/// a status line). Thread-safe.
void mostrado(const QWidget* ventana, const QString& titulo, const QString& texto);

/// While one of these lives (on the GUI thread), boxes are not recorded: for a caller that has just
/// written the error itself, with its trace, and then shows it.
class YaAnotado
{
public:
    YaAnotado();
    ~YaAnotado();
    YaAnotado(const YaAnotado&) = delete;
    YaAnotado& operator=(const YaAnotado&) = delete;
};

} // namespace errorlog

/// The fatal start-up path: writes "Error crítico: " + the error's message + "\n\nTraceback:\n" +
/// its trace to the error log as one ERROR record, then shows "Error crítico: " + the message (no
/// trace) in the modal critical box "Error crítico" with no parent, when @p showBox.
/// @return 1, the exit status the process ends with.
int fatalStartupError(const std::exception_ptr& error, bool showBox = true);

#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Work on the database file as a whole (a backup, a restore) off the window's thread.
namespace trabajo {

/// @brief Runs @p tarea on a thread of its own and waits for it with the calling thread's event
/// loop running, so the windows keep repainting; meanwhile a modal busy box (no cancel button)
/// titled @p titulo shows @p texto and keeps every other window from taking input.
///
/// @p tarea must touch no widget and no object of the calling thread: a Database it needs it makes
/// itself, so it reads and writes through a connection of its own. @p cadaSegundo, when given, gives
/// the box's text after each further second waited (1, 2, …).
/// @throw whatever @p tarea threw, rethrown on the calling thread once it has ended.
void enSegundoPlano(QWidget* parent, const QString& titulo, const QString& texto, const std::function<void()>& tarea,
                    const std::function<QString(int)>& cadaSegundo = {});

} // namespace trabajo

#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Work on the database file as a whole (a backup, a restore) off the window's thread.
namespace trabajo {

/// How the program's other windows wait while the work runs.
enum class Otras {
    /// The box is modal to the whole program: no other window takes input, and a request to close
    /// one (its title bar's button) does not even reach it.
    bloqueadas,
    /// The box is modal to @p parent's window only; every other window shown is disabled until the
    /// work ends, so it takes no input but still receives the requests to close it, which its owner
    /// may answer. Activating one of them brings @p parent's window (and the box) back to the front.
    inactivas,
};

/// @brief Runs @p tarea on a thread of its own and waits for it with the calling thread's event
/// loop running, so the windows keep repainting; meanwhile a modal busy box (no cancel button)
/// titled @p titulo shows @p texto and keeps the other windows from taking input (@p otras).
///
/// @p tarea must touch no widget and no object of the calling thread: a Database it needs it makes
/// itself, so it reads and writes through a connection of its own. @p cadaSegundo, when given, gives
/// the box's text after each further second waited (1, 2, …).
/// @throw whatever @p tarea threw, rethrown on the calling thread once it has ended.
void enSegundoPlano(QWidget* parent, const QString& titulo, const QString& texto, const std::function<void()>& tarea,
                    const std::function<QString(int)>& cadaSegundo = {}, Otras otras = Otras::bloqueadas);

/// Whether a box of enSegundoPlano is shown now. GUI thread only.
[[nodiscard]] bool enCurso();

/// Adds @p nota as a paragraph under the text of the box shown now (the innermost), at once and
/// for the rest of its wait; nothing when no box is shown. GUI thread only.
void anotar(const QString& nota);

} // namespace trabajo

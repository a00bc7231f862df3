#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

/// The guard of the program's slots: no exception may escape into Qt's event loop.
namespace slotguard {

/// Shows @p error as "Error inesperado: " followed by its text, in a warning box titled
/// "¡Atención!" over @p parent, and writes the same line to standard error.
void mostrar(QWidget* parent, const std::exception_ptr& error);

/// Runs @p action; an exception that leaves it is shown by mostrar() and the call returns normally,
/// so the window stays open.
template <class Action>
void run(QWidget* parent, Action&& action) noexcept
{
    try {
        std::forward<Action>(action)();
    } catch (...) {
        mostrar(parent, std::current_exception());
    }
}

} // namespace slotguard

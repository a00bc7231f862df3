#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>

class QWidget;

/// A form file that cannot be loaded, or a widget that a form lacks.
class FormError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace forms {

/// @brief Loads the Qt Designer form "assets/ui/<fileName>" (under the program's base folder) into
/// @p host: the host plays the form's top-level widget, so it receives the form's properties,
/// layout and children (for a main window: central widget, menu bar, status bar).
/// The host must be of the form's top-level class or derived from it.
/// Signal connections stored in the form are not made: the owner makes them in code.
/// @throw FormError when the file is missing or unreadable, or the classes do not match.
void loadInto(QWidget* host, const QString& fileName);

[[noreturn]] void throwMissing(const QObject* root, const QString& objectName, const char* type);

/// @brief The descendant of @p root named @p objectName and of type T.
/// @throw FormError naming the widget and the form when there is none.
template <class T>
T* find(const QObject* root, const QString& objectName)
{
    if (auto* found = root->findChild<T*>(objectName))
        return found;
    throwMissing(root, objectName, T::staticMetaObject.className());
}

} // namespace forms

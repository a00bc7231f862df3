#pragma once

#include <QDialogButtonBox>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

/// Modal prompts (message boxes, choices, file and folder choosers, progress dialogs) go through
/// one seam: the production prompter shows the real Qt dialogs; tests install one that records
/// what would be shown and answers from a script.
namespace prompts {

/// The kind of a box: its symbol and its buttons' roles. A Question is a Sí/No box, shown with no
/// symbol of its kind.
enum class Kind { Information, Warning, Critical, Question };

/// A modal progress dialog in use. Destroying it closes the dialog.
class Progress
{
public:
    virtual ~Progress() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual void setLabelText(const QString& text) = 0;
    [[nodiscard]] virtual bool wasCanceled() const = 0;
    /// The dialog's window icon; a null icon leaves the platform's.
    virtual void setWindowIcon(const QIcon& icon) { static_cast<void>(icon); }
    virtual void setMinimumWidth(int width) { static_cast<void>(width); }
};

class Prompter
{
public:
    virtual ~Prompter() = default;

    /// A message box with a single OK button.
    virtual void message(QWidget* parent, Kind kind, const QString& title, const QString& text) = 0;

    /// A box offering @p buttons (texts, left to right). Returns the index of the clicked button;
    /// Escape or closing the window gives @p escapeButton, or -1 when that is -1. A null
    /// @p windowIcon leaves the platform's window icon.
    virtual int choose(QWidget* parent, Kind kind, const QString& title, const QString& text,
                       const QStringList& buttons, int defaultButton = 0, int escapeButton = -1,
                       const QIcon& windowIcon = QIcon()) = 0;

    /// File and folder choosers: the chosen path, or an empty text when the user cancels. @p dir is
    /// the folder to start in (for a save, a proposed file in it); a folder that is not there
    /// starts the chooser in the nearest one above it.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;

    /// As openFileName, listing the folder's files newest first (by their last change, which the
    /// list shows): a chooser of dated copies, where the latest is the one usually wanted.
    virtual QString openNewestFirst(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
    {
        return openFileName(parent, caption, dir, filter);
    }

    /// A modal progress dialog, shown at once. An empty @p cancelText shows no cancel button, and
    /// the dialog cannot be closed (Escape and the window's close button do nothing): it blocks the
    /// other windows until it is destroyed.
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& label,
                                               const QString& cancelText, int minimum, int maximum) = 0;

    /// As progress(), modal with @p modality: Qt::WindowModal leaves every window outside @p parent's
    /// own free to take input and to be asked to close (its owner decides what they may do). A
    /// prompter that shows no real box may treat it as progress().
    virtual std::unique_ptr<Progress> progressModal(QWidget* parent, const QString& title, const QString& label,
                                                    const QString& cancelText, int minimum, int maximum,
                                                    Qt::WindowModality modality)
    {
        static_cast<void>(modality);
        return progress(parent, title, label, cancelText, minimum, maximum);
    }
};

/// The prompter in force: the one installed, else the one that shows the real Qt dialogs.
Prompter& current();

/// Installs @p prompter (not owned; it must outlive its use). nullptr restores the real dialogs.
void install(Prompter* prompter);

/// Told of every message box shown through the shorthands below, just before it is shown (the
/// error log records the warning and critical ones). GUI thread only.
using Observador = std::function<void(QWidget* parent, Kind kind, const QString& title, const QString& text)>;

/// Installs @p observador in place of any earlier one; an empty function removes it.
void observar(Observador observador);

/// The Spanish text of a standard button ("Aceptar", "Cancelar", "Guardar", ...), whatever Qt
/// catalogue is installed; an empty text for a button the program never shows.
QString textoBoton(QDialogButtonBox::StandardButton boton);

// Shorthands for the common boxes; every message box of the program goes through one of them.
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);

} // namespace prompts

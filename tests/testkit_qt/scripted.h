#pragma once

#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/prompts.h"

#include "korvent/pdf/grabadora.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace testkit {

/// What a prompt would have shown.
struct Shown
{
    QString op; ///< "message", "choose", "open", "save", "directory", "progress"
    prompts::Kind kind = prompts::Kind::Information;
    QString title;
    QString text;
    QStringList buttons;
    QPointer<QWidget> parent; ///< the box's parent window (message boxes and choices)
    int defaultButton = -1;   ///< the default button of a choice (-1: none)
};

/// The prompter GUI tests run with: it records every prompt and answers from a script.
/// Unscripted answers: choose → -1 (dismissed), file and folder choosers → "" (cancelled).
class ScriptedPrompter final : public prompts::Prompter
{
public:
    void message(QWidget* parent, prompts::Kind kind, const QString& title, const QString& text) override;
    int choose(QWidget* parent, prompts::Kind kind, const QString& title, const QString& text,
               const QStringList& buttons, int defaultButton, int escapeButton, const QIcon& windowIcon) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
    /// Recorded as op "open-newest" (a chooser that lists the newest files first).
    QString openNewestFirst(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
    std::unique_ptr<prompts::Progress> progress(QWidget* parent, const QString& title, const QString& label,
                                                const QString& cancelText, int minimum, int maximum) override;
    /// Recorded as progress(), with its modality (progressModalities()).
    std::unique_ptr<prompts::Progress> progressModal(QWidget* parent, const QString& title, const QString& label,
                                                     const QString& cancelText, int minimum, int maximum,
                                                     Qt::WindowModality modality) override;

    /// Queues the answer of the next choose() (a button index, -1 for a dismissed box).
    void answerChoice(int index) { mChoices.push_back(index); }
    /// Queues the answer of the next file or folder chooser ("" for cancel).
    void answerPath(const QString& path) { mPaths.push_back(path); }
    /// Progress dialogs report "cancelled" once their value reaches @p value (-1: never).
    void cancelProgressAt(int value) { mCancelAt = value; }
    /// Progress dialogs report "cancelled" from their @p check-th look at the cancel button on (0 is
    /// the first look), whatever their value: a press while work goes on between two values.
    void cancelProgressAtCheck(int check) { mCancelAtCheck = check; }
    /// Runs @p hook whenever a prompt is shown (after it is recorded).
    void onShown(std::function<void(const Shown&)> hook) { mHook = std::move(hook); }

    [[nodiscard]] const QList<Shown>& shown() const noexcept { return mShown; }
    /// The message boxes (not questions or choosers) shown so far, as "title|text".
    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] QList<int> progressValues() const { return mProgressValues; }
    /// The labels progress dialogs showed: each dialog's first label, then every change.
    [[nodiscard]] QStringList progressLabels() const { return mProgressLabels; }
    /// The modality of each progress dialog, in order (progress() is application-modal).
    [[nodiscard]] QList<Qt::WindowModality> progressModalities() const { return mProgressModalities; }
    /// The last prompt shown; fails the test when there was none.
    [[nodiscard]] Shown last() const;
    void reset();

private:
    void note(Shown shown);

    QList<Shown> mShown;
    std::deque<int> mChoices;
    std::deque<QString> mPaths;
    QList<int> mProgressValues;
    QStringList mProgressLabels;
    QList<Qt::WindowModality> mProgressModalities;
    int mCancelAt = -1;
    int mCancelAtCheck = -1;
    std::function<void(const Shown&)> mHook;

    friend class ScriptedProgress;
};

/// Records the links and files that would be opened with the desktop.
class RecordingOpener final : public desktop::Opener
{
public:
    bool openUrl(const QUrl& url) override
    {
        urls << url;
        return result;
    }
    QList<QUrl> urls;
    bool result = true;
};

/// Records the child processes that would be started.
class RecordingRunner final : public process::Runner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        bool detached = false;
    };
    int execute(const QString& program, const QStringList& arguments, const QString& workingDirectory) override
    {
        calls.push_back({program, arguments, workingDirectory, false});
        return exitCode;
    }
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) override
    {
        calls.push_back({program, arguments, workingDirectory, true});
        return started;
    }
    QList<Call> calls;
    int exitCode = 0;
    bool started = true;
};

/// The prompter and desktop opener installed for the running GUI test, reset before each test.
ScriptedPrompter& prompter();
RecordingOpener& opener();

/// Makes the program's PDF documents draw on recording back ends from now to the end of the running
/// test (each test starts with real PDFs), and returns the recordings made so far, oldest first.
std::vector<std::shared_ptr<korvent::pdf::Grabadora>>& recordPdfs();

/// Runs @p action on the next modal widget that becomes active (a dialog's exec(), a message box),
/// from the event loop; fails the test when none shows within @p timeoutMs.
void whenModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);

/// Installs the GUI test hooks (prompter, opener, settings store paths). Called by the GUI test main.
void installQtHooks();

} // namespace testkit

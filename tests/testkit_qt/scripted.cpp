/*
 * Lets GUI tests run without anyone at the screen: prompts are recorded and answered from queues
 * instead of opening windows, PDF drawing can be switched to recording back ends, and a timer can
 * act on a modal window once it shows. A question or chooser first goes through note(), which
 * stores it and runs the test's hook, and then takes its answer from the front of a queue.
 * Progress objects write back into the prompter that made them. The prompter, the opener and the
 * list of recordings live as long as the process, so installQtHooks() registers a callback that
 * puts them back to their starting state for each test.
 */
#include "testkit_qt/scripted.h"

#include "platform/lienzos.h"
#include "testkit/workdir.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace testkit {

// Keeps a reference to its prompter, which must outlive it, and reaches that object's private
// lists and cancel settings through the friend declaration.
class ScriptedProgress final : public prompts::Progress
{
public:
    explicit ScriptedProgress(ScriptedPrompter& owner) : mOwner(owner) {}
    void setMaximum(int /*maximum*/) override {}
    void setValue(int value) override
    {
        // The comparison is "at least", as values may jump past the mark: with
        // cancelProgressAt(10) a first value of 50 cancels too. A lower value later does not take
        // the cancel back.
        mOwner.mProgressValues << value;
        if (mOwner.mCancelAt >= 0 && value >= mOwner.mCancelAt)
            mCanceled = true;
    }
    void setLabelText(const QString& text) override { mOwner.mProgressLabels << text; }
    [[nodiscard]] bool wasCanceled() const override
    {
        // Looks are counted only while a check number is set. With 2, the looks numbered 0 and 1
        // leave the flag as it is, and the third, which finds mChecks at 2, sets it for good.
        if (mOwner.mCancelAtCheck >= 0 && mChecks++ >= mOwner.mCancelAtCheck)
            mCanceled = true;
        return mCanceled;
    }

private:
    ScriptedPrompter& mOwner;
    mutable bool mCanceled = false;
    mutable int mChecks = 0;
};

void ScriptedPrompter::note(Shown shown)
{
    // Recorded before the hook runs, so last() called inside the hook already returns this prompt.
    // The callers read their answer queues after note(), so a hook can still queue the answer to
    // the very prompt it is told about.
    mShown << shown;
    if (mHook)
        mHook(shown);
}

void ScriptedPrompter::message(QWidget* parent, prompts::Kind kind, const QString& title, const QString& text)
{
    note({QStringLiteral("message"), kind, title, text, {}, parent, -1});
}

int ScriptedPrompter::choose(QWidget* parent, prompts::Kind kind, const QString& title, const QString& text,
                             const QStringList& buttons, int defaultButton, int /*escapeButton*/,
                             const QIcon& /*windowIcon*/)
{
    note({QStringLiteral("choose"), kind, title, text, buttons, parent, defaultButton});
    if (mChoices.empty())
        return -1;
    const int answer = mChoices.front();
    mChoices.pop_front();
    return answer;
}

namespace {
QString popPath(std::deque<QString>& paths)
{
    if (paths.empty())
        return {};
    // Copied before the pop, which destroys the element front() refers to.
    QString path = paths.front();
    paths.pop_front();
    return path;
}
} // namespace

QString ScriptedPrompter::openFileName(QWidget* /*parent*/, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    note({QStringLiteral("open"), prompts::Kind::Question, caption, dir, {filter}, {}, -1});
    return popPath(mPaths);
}

QString ScriptedPrompter::openNewestFirst(QWidget* /*parent*/, const QString& caption, const QString& dir,
                                          const QString& filter)
{
    note({QStringLiteral("open-newest"), prompts::Kind::Question, caption, dir, {filter}, {}, -1});
    return popPath(mPaths);
}

QString ScriptedPrompter::saveFileName(QWidget* /*parent*/, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    note({QStringLiteral("save"), prompts::Kind::Question, caption, dir, {filter}, {}, -1});
    return popPath(mPaths);
}

QString ScriptedPrompter::existingDirectory(QWidget* /*parent*/, const QString& caption, const QString& dir)
{
    note({QStringLiteral("directory"), prompts::Kind::Question, caption, dir, {}, {}, -1});
    return popPath(mPaths);
}

std::unique_ptr<prompts::Progress> ScriptedPrompter::progress(QWidget* /*parent*/, const QString& title,
                                                              const QString& label, const QString& cancelText,
                                                              int /*minimum*/, int /*maximum*/)
{
    note({QStringLiteral("progress"), prompts::Kind::Information, title, label, {cancelText}, {}, -1});
    mProgressLabels << label;
    mProgressModalities << Qt::ApplicationModal;
    return std::make_unique<ScriptedProgress>(*this);
}

std::unique_ptr<prompts::Progress> ScriptedPrompter::progressModal(QWidget* parent, const QString& title,
                                                                   const QString& label, const QString& cancelText,
                                                                   int minimum, int maximum,
                                                                   Qt::WindowModality modality)
{
    auto progreso = progress(parent, title, label, cancelText, minimum, maximum);
    // progress() has just appended ApplicationModal for this dialog; overwriting that entry keeps
    // the list at one modality per dialog.
    mProgressModalities.last() = modality;
    return progreso;
}

Shown ScriptedPrompter::last() const
{
    // QList::last() needs a non-empty list. The failure is not fatal, so the caller gets an empty
    // Shown and the test runs on.
    if (mShown.isEmpty()) {
        ADD_FAILURE() << "no prompt was shown";
        return {};
    }
    return mShown.last();
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    for (const Shown& s : mShown)
        if (s.op == QStringLiteral("message"))
            out << s.title + QLatin1Char('|') + s.text;
    return out;
}

void ScriptedPrompter::reset()
{
    mShown.clear();
    mChoices.clear();
    mPaths.clear();
    mProgressValues.clear();
    mProgressLabels.clear();
    mProgressModalities.clear();
    // -1 switches both cancel settings off; 0 would cancel at the first value or the first look.
    mCancelAt = -1;
    mCancelAtCheck = -1;
    // The hook may refer to locals of the test that set it, so it must not outlast that test.
    mHook = nullptr;
}

ScriptedPrompter& prompter()
{
    static ScriptedPrompter instance;
    return instance;
}

RecordingOpener& opener()
{
    static RecordingOpener instance;
    return instance;
}

void whenModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    // Owned by the application object, so a QApplication must exist by now.
    auto* timer = new QTimer(qApp);
    // The handler is a const lambda holding copies, so the count is changed through a pointer. It
    // adds up ticks rather than clock time: 5000 ms are 500 ticks of 10.
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, timeoutMs, action = std::move(action)] {
        *elapsed += 10;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action, which may run an event loop of its own where the timer
            // would fire again. deleteLater() keeps the timer alive while its signal is still
            // being handled.
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (*elapsed >= timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window appeared within " << timeoutMs << " ms";
        }
    });
    timer->start();
}

namespace {

std::vector<std::shared_ptr<korvent::pdf::Grabadora>>& grabaciones()
{
    static std::vector<std::shared_ptr<korvent::pdf::Grabadora>> todas;
    return todas;
}

} // namespace

std::vector<std::shared_ptr<korvent::pdf::Grabadora>>& recordPdfs()
{
    // Each recording is owned by the list as well as by whoever asked for it, so a test can read
    // it after the document is gone. The returned reference is the live list: PDFs begun later
    // appear in it too.
    lienzos::install([] {
        grabaciones().push_back(std::make_shared<korvent::pdf::Grabadora>());
        return grabaciones().back();
    });
    return grabaciones();
}

void installQtHooks()
{
    onEachTestStart([] {
        // The settings store caches its folders on first use: point it at this test's folder.
        const auto config = QString::fromStdString(configHome().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        prompter().reset();
        prompts::install(&prompter());
        // An error log configured by an earlier test of the process records nothing of this one.
        prompts::observar({});
        opener().urls.clear();
        opener().result = true;
        desktop::install(&opener());
        process::install(nullptr);
        // Emptied here and not in recordPdfs(), so a second call within one test keeps the earlier
        // recordings.
        grabaciones().clear();
        lienzos::install(nullptr);
        // The main window's connectivity test stays on loopback: nothing listens on this port, so
        // every window starts offline at once and no test reaches beyond the machine.
        qputenv("BRANTEL_CONEXION_HOST", "127.0.0.1");
        qputenv("BRANTEL_CONEXION_PUERTO", "9");
    });
}

} // namespace testkit

#pragma once

#include <QString>

#include <exception>
#include <utility>

/// A diagnostic trace of where an error arose, for the error log: C++ exceptions carry no call
/// trace, so the start-up marks its steps with TraceStep, and every step that an exception leaves
/// while it unwinds notes its name. The guard that catches the exception reads the steps back with
/// traceText(), outermost first, followed by the error's kind and message.
class TraceStep
{
public:
    explicit TraceStep(QString where);
    ~TraceStep();
    TraceStep(const TraceStep&) = delete;
    TraceStep& operator=(const TraceStep&) = delete;

private:
    QString mWhere;
    int mUncaught;
};

/// Forgets the steps noted so far: a guard calls it before the steps it guards.
void beginTrace();

/// The error's own message (what()), or a fixed text for an error that is no std::exception.
QString errorMessage(const std::exception_ptr& error);

/// The trace of @p error: one line "  en <step>" per step it left (outermost first), then its kind
/// and message. The noted steps are consumed.
QString traceText(const std::exception_ptr& error);

/// Runs @p action as the step @p where (see TraceStep) and returns its result.
template <class Action>
decltype(auto) traced(QString where, Action&& action)
{
    const TraceStep step(std::move(where));
    return std::forward<Action>(action)();
}

/*
 * Each thread gathers step names in its own list: a TraceStep destroyed by unwinding adds its
 * name, and traceText() turns the list into lines and empties it. Names left by an exception
 * handled without traceText() stay there until beginTrace() clears them, so they would otherwise
 * head the next trace.
 */
#include "core/trace.h"

#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

QStringList& trail()
{
    thread_local QStringList steps;
    return steps;
}

QString demangled(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

/// The kind and message of @p error, with those of the errors nested in it.
QStringList describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        QStringList lines{demangled(typeid(e)) + u": "_s + QString::fromUtf8(e.what())};
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            // Recursion follows the whole chain, outer error first and its cause after it.
            lines << describe(std::current_exception());
        }
        return lines;
    } catch (...) {
        return {u"error desconocido"_s};
    }
}

} // namespace

TraceStep::TraceStep(QString where) : mWhere(std::move(where)), mUncaught(std::uncaught_exceptions()) {}

TraceStep::~TraceStep()
{
    // Compared with the count at construction, not with zero: a step built while another exception
    // unwinds starts at 1 and notes its name only at 2.
    if (std::uncaught_exceptions() > mUncaught)
        trail().append(mWhere);
}

void beginTrace()
{
    trail().clear();
}

QString errorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"error desconocido"_s;
    }
}

QString traceText(const std::exception_ptr& error)
{
    QStringList lines;
    // The innermost step noted its name first.
    for (auto it = trail().crbegin(); it != trail().crend(); ++it)
        lines << u"  en "_s + *it;
    trail().clear();
    lines << describe(error);
    return lines.join(u'\n');
}

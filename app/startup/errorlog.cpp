/*
 * Appends error records to a log file, or writes them to stderr until configure() has opened one.
 * Direct calls to error() and Qt's critical and fatal messages both end in writeRecord, while
 * lesser Qt messages go on to the handler that was there before. One State holds the file, the
 * mutex that guards it and that earlier handler.
 */
#include "startup/errorlog.h"

#include "startup/utils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace errorlog {

namespace {

struct State
{
    QMutex mutex;
    std::unique_ptr<QFile> file;
    QtMessageHandler previous = nullptr;
    bool handlerInstalled = false;
};

State& state()
{
    static State s;
    return s;
}

void writeRecord(const QString& level, const QString& logger, const QString& message)
{
    // For example, error("x") gives the line ERROR:root:x.
    const QByteArray record = (level + u':' + logger + u':' + message + u'\n').toUtf8();
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    if (s.file) {
        s.file->write(record);
        // Flushed per record, since Qt aborts the process once the handler returns from a fatal
        // message.
        s.file->flush();
    } else {
        std::fwrite(record.constData(), 1, static_cast<size_t>(record.size()), stderr);
    }
}

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QString category = QString::fromUtf8(context.category != nullptr ? context.category : "default");
        writeRecord(type == QtFatalMsg ? u"CRITICAL"_s : u"ERROR"_s, category == u"default"_s ? u"root"_s : category,
                    message);
        return;
    }
    if (state().previous != nullptr) {
        state().previous(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

} // namespace

void configure()
{
    // Opened before the shared state is touched, so a failure throws with the earlier file still
    // in use.
    auto file = std::make_unique<QFile>(executable_dir_path(QString::fromUtf16(kFileName)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("No se pudo abrir el registro de errores " + file->fileName().toStdString() + ": "
                                 + file->errorString().toStdString());
    State& s = state();
    {
        const QMutexLocker lock(&s.mutex);
        s.file = std::move(file);
    }
    // Installing twice would return qtMessage itself as previous, and lesser messages would then
    // recurse without end.
    if (!s.handlerInstalled) {
        s.previous = qInstallMessageHandler(qtMessage);
        s.handlerInstalled = true;
    }
}

void error(const QString& message)
{
    writeRecord(u"ERROR"_s, u"root"_s, message);
}

} // namespace errorlog

#include "DiagnosticLogger.h"

#include "Exception.h"

#include <vector>

Q_LOGGING_CATEGORY(lcDiagnostic, "tessaro.diagnostic")

DiagnosticLogger &CodeLog() {
    static DiagnosticLogger logger;
    return logger;
}

void DiagnosticLogger::Send(const QString &Msg) {
    emitLine(Msg);
}

void DiagnosticLogger::SendException(const QString &Msg, const std::exception &E) {
    emitLine(Msg + QStringLiteral(" [") + exceptionClassName(E) + QStringLiteral("] ") + exceptionMessage(E));
}

void DiagnosticLogger::SendException(const std::exception &E) {
    emitLine(QStringLiteral("[") + exceptionClassName(E) + QStringLiteral("] ") + exceptionMessage(E));
}

bool DiagnosticLogger::Enabled() const {
    QMutexLocker locker(&FLock);
    return FEnabled;
}

void DiagnosticLogger::setEnabled(bool enabled) {
    QMutexLocker locker(&FLock);
    FEnabled = enabled;
}

namespace {
// Sink calls under way on this thread: a sink that removes itself or another
// sink must not wait for its own call to end.
thread_local int sinkDepth = 0;
} // namespace

int DiagnosticLogger::addSink(Sink sink) {
    QMutexLocker locker(&FLock);
    const int handle = FNextSink++;
    FSinks.emplace(handle, std::make_shared<Entry>(Entry{std::move(sink), 0}));
    return handle;
}

void DiagnosticLogger::removeSink(int handle) {
    QMutexLocker locker(&FLock);
    const auto found = FSinks.find(handle);
    if (found == FSinks.end())
        return;
    const std::shared_ptr<Entry> entry = found->second;
    FSinks.erase(found);
    if (sinkDepth > 0)
        return;
    while (entry->running > 0)
        FIdle.wait(&FLock);
}

void DiagnosticLogger::emitLine(const QString &line) {
    std::vector<std::shared_ptr<Entry>> sinks;
    {
        QMutexLocker locker(&FLock);
        if (!FEnabled)
            return;
        sinks.reserve(FSinks.size());
        for (auto &[handle, entry] : FSinks) {
            ++entry->running;
            sinks.push_back(entry);
        }
    }
    qCDebug(lcDiagnostic).noquote() << line;
    // Outside the lock: a sink may send, add or remove sinks.
    for (const auto &entry : sinks) {
        ++sinkDepth;
        try {
            entry->sink(line);
        } catch (...) {
            // A failing sink must not take the sender down; the others still run.
        }
        --sinkDepth;
        QMutexLocker locker(&FLock);
        --entry->running;
        FIdle.wakeAll();
    }
}

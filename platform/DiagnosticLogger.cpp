/*
 * Formats messages and exceptions into one line and, while enabled, writes it to the diagnostic
 * logging category and to every registered sink. One mutex guards the enabled flag, the sink map
 * and the handle counter, and emitLine holds it while the sinks run, so sends from different
 * threads are serialized.
 */
#include "DiagnosticLogger.h"

#include "Exception.h"

Q_LOGGING_CATEGORY(lcDiagnostic, "tessaro.diagnostic")

DiagnosticLogger &CodeLog() {
    // A function-local static: built on the first call, and its construction is thread-safe by the
    // language.
    static DiagnosticLogger logger;
    return logger;
}

void DiagnosticLogger::Send(const QString &Msg) {
    emitLine(Msg);
}

void DiagnosticLogger::SendException(const QString &Msg, const std::exception &E) {
    // Gives lines like "Msg [EDatabaseError] text", with the class name and message taken from the
    // exception helpers.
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

int DiagnosticLogger::addSink(Sink sink) {
    QMutexLocker locker(&FLock);
    // Handles start at 1 and only grow, so a removed handle is not handed out again.
    const int handle = FNextSink++;
    FSinks.emplace(handle, std::move(sink));
    return handle;
}

void DiagnosticLogger::removeSink(int handle) {
    QMutexLocker locker(&FLock);
    FSinks.erase(handle);
}

void DiagnosticLogger::emitLine(const QString &line) {
    QMutexLocker locker(&FLock);
    if (!FEnabled)
        return;
    qCDebug(lcDiagnostic).noquote() << line;
    for (auto &[handle, sink] : FSinks)
        sink(line);
}

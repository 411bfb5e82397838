#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <exception>
#include <functional>
#include <map>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcDiagnostic)

// The developers' live log. When enabled, every message goes to the logging
// category "tessaro.diagnostic" and to any attached sink; when disabled, every
// send is dropped. The program body switches it off at start. Any thread.
class DiagnosticLogger {
public:
    using Sink = std::function<void(const QString &)>;

    void Send(const QString &Msg);
    void SendException(const QString &Msg, const std::exception &E);
    void SendException(const std::exception &E);

    bool Enabled() const;
    void setEnabled(bool enabled);

    // Tests read what was sent through a sink; returns a handle for removeSink.
    // Sinks run outside the logger's lock, so a sink may log itself. Once
    // removeSink returns, the sink runs no more (unless removed from inside
    // itself, where its running call ends normally).
    int addSink(Sink sink);
    void removeSink(int handle);

private:
    struct Entry {
        Sink sink;
        int running = 0;
    };
    void emitLine(const QString &line);

    mutable QMutex FLock;
    QWaitCondition FIdle;
    bool FEnabled = true;
    int FNextSink = 1;
    std::map<int, std::shared_ptr<Entry>> FSinks;
};

// The process-wide logger.
DiagnosticLogger &CodeLog();

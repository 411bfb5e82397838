#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <exception>
#include <functional>
#include <map>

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
    int addSink(Sink sink);
    void removeSink(int handle);

private:
    void emitLine(const QString &line);

    mutable QMutex FLock;
    bool FEnabled = true;
    int FNextSink = 1;
    std::map<int, Sink> FSinks;
};

// The process-wide logger.
DiagnosticLogger &CodeLog();

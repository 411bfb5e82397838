#pragma once

// Helpers shared by the TdmCStuff tests: a capture of the diagnostic logger.

#include "DiagnosticLogger.h"

#include <QMutex>
#include <QStringList>

// Collects every message sent to the diagnostic logger while it lives.
class DiagnosticCapture {
public:
    DiagnosticCapture() {
        CodeLog().setEnabled(true);
        FHandle = CodeLog().addSink([this](const QString &line) {
            QMutexLocker locker(&FLock);
            FLines.append(line);
        });
    }
    ~DiagnosticCapture() { CodeLog().removeSink(FHandle); }
    DiagnosticCapture(const DiagnosticCapture &) = delete;
    DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

    QStringList lines() const {
        QMutexLocker locker(&FLock);
        return FLines;
    }
    void clear() {
        QMutexLocker locker(&FLock);
        FLines.clear();
    }

private:
    mutable QMutex FLock;
    QStringList FLines;
    int FHandle = 0;
};

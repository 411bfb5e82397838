#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class TDataSnapConnection;

// Asks the home server for its keypad change counter on a thread of its own,
// over a connection of its own with a short time limit, so that a server
// that has stopped answering never holds up the window. One poll at a time:
// a poll asked for while one runs is not started. The result is delivered on
// the thread that owns the poller.
class TPYXUpdatePoller : public QObject {
    Q_OBJECT
public:
    // Ok, the counter (when Ok) and the error text (when not).
    using Result = std::function<void(bool Ok, int Value, const QString &Error)>;

    explicit TPYXUpdatePoller(Result OnResult, QObject *parent = nullptr);
    ~TPYXUpdatePoller() override;

    // Connection parameters of the home server ("Name=Value" lines), taken
    // over with the poll's own time limits; the next poll connects afresh.
    void SetParams(const QStringList &Params);
    // Starts a poll unless one runs; returns whether it started.
    bool Poll();
    bool Busy() const { return FBusy; }

    static constexpr int TimeLimitMs = 2000;

private:
    class Worker;
    std::unique_ptr<QThread> FThread;
    Worker *FWorker = nullptr;
    Result FOnResult;
    std::atomic<bool> FBusy{false};
};

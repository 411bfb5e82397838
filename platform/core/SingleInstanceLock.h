#pragma once

#include <QString>

// One copy of the program per logon session. On Windows a named semaphore in
// the session's namespace; elsewhere an exclusive lock on a file in the
// user's runtime folder, which the kernel drops when the process ends in any
// way (a crash included), so a dead copy never locks the user out.
class SingleInstanceLock {
public:
    enum class Result { FirstCopy, AlreadyRunning, Unavailable };

    explicit SingleInstanceLock(const QString &name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // Never waits. Unavailable means the lock could not be made at all; the
    // caller then runs without single-instance protection.
    Result acquire();
    void release();

    // Where the lock lives (file path, or the semaphore's name on Windows).
    QString location() const;
    // The name of the local socket on which the copy holding the lock can be
    // reached by later ones: beside the lock file in the user's runtime
    // folder, or a pipe named after the lock and the user on Windows.
    QString channelName() const;

private:
    QString FName;
#ifdef Q_OS_WIN
    void *FHandle = nullptr;
#else
    int FFd = -1;
#endif
};

#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

// How a second copy of the program reaches the first: the first copy listens
// on a local socket (SingleInstanceLock::channelName, private to the user);
// a second copy that finds the lock taken asks it to bring its window to the
// front, then ends. The first copy never waits on a caller: it reads
// requests as they come, on its event loop.
class TRunningCopy : public QObject {
    Q_OBJECT
public:
    explicit TRunningCopy(const QString &Channel, QObject *parent = nullptr);
    ~TRunningCopy() override;

    // First copy: listens for later copies. A socket left behind by a copy
    // that died is removed first (the caller holds the lock, so none runs).
    // False when no socket could be made; later copies then end without
    // reaching this one.
    bool Listen();
    // What a request does; BringToFront unless replaced (tests).
    std::function<void()> OnShowRequest = &TRunningCopy::BringToFront;

    // Second copy: asks the copy listening on Channel to show its window.
    // Waits at most TimeoutMs in all; false when no copy took the request.
    static bool AskToShow(const QString &Channel, int TimeoutMs = 2000);
    // Brings the program's window to the front: the main window un-minimised,
    // raised and activated, and over it the modal dialog that is open.
    static void BringToFront();

    // The request a second copy sends.
    static const QByteArray ShowRequest;

private:
    void Accept();
    void Read(QLocalSocket *Socket);

    QString FChannel;
    QLocalServer *FServer = nullptr;
};

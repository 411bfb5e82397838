/*
 * Lets the first copy serve show requests on a local socket and a later copy send one. Listen
 * creates the server once. Accept takes every waiting connection, and Read handles each as data
 * arrives, acting on at most one line per connection before hanging up. Each socket is freed on
 * disconnect or after RequestWaitMs, whichever comes first.
 */
#include "TRunningCopy.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

const QByteArray TRunningCopy::ShowRequest = QByteArrayLiteral("show\n");

namespace {
// A caller that connects and sends nothing is dropped after this long.
constexpr int RequestWaitMs = 2000;
// A request is one short line; anything longer is not ours.
constexpr qint64 MaxRequestBytes = 64;
} // namespace

TRunningCopy::TRunningCopy(const QString &Channel, QObject *parent)
    : QObject(parent)
    , FChannel(Channel) {}

TRunningCopy::~TRunningCopy() {
    if (FServer)
        FServer->close();
}

bool TRunningCopy::Listen() {
    if (!FServer) {
        FServer = new QLocalServer(this);
        // Only the same user may connect.
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer, &QLocalServer::newConnection, this, &TRunningCopy::Accept);
    }
    // Frees the name if a socket was left behind; Listen may run again on the same server.
    QLocalServer::removeServer(FChannel);
    return FServer->listen(FChannel);
}

void TRunningCopy::Accept() {
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The timer uses the socket as context, so it is dropped if the socket is deleted on
        // disconnect first.
        QTimer::singleShot(RequestWaitMs, socket, &QObject::deleteLater);
    }
}

void TRunningCopy::Read(QLocalSocket *Socket) {
    // Waits for a whole line; more than MaxRequestBytes with no newline drops the caller.
    if (!Socket->canReadLine()) {
        if (Socket->bytesAvailable() > MaxRequestBytes)
            Socket->abort();
        return;
    }
    const QByteArray line = Socket->readLine(MaxRequestBytes);
    Socket->disconnectFromServer();
    // Only the exact bytes of ShowRequest act; any other line is ignored after hanging up.
    if (line == ShowRequest && OnShowRequest)
        OnShowRequest();
}

bool TRunningCopy::AskToShow(const QString &Channel, int TimeoutMs) {
    // One deadline covers both the connect and the write, so the total wait stays within
    // TimeoutMs.
    const QDeadlineTimer deadline(TimeoutMs);
    QLocalSocket socket;
    socket.connectToServer(Channel);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(ShowRequest);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    socket.disconnectFromServer();
    // True means the request was written, not that the other copy acted on it.
    return true;
}

void TRunningCopy::BringToFront() {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow *>(window) || !window->isVisible())
            continue;
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
    // A question or dialog that is open stays in front of the window.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

/*
 * Accepts tcp/ip connections for the DataSnap dispatcher, wraps each in a TDataSnapTcpSession
 * parented to this server, and tracks it in FSessions until that session object is destroyed. A
 * new connection is turned away once MaxConnections are open in all, or MaxConnectionsPerAddress
 * from its host. close only stops listening, while stopServing also tells every open session to
 * answer what has arrived and take nothing more. unsentBytes adds up the reply bytes that the
 * sessions' sockets still hold.
 */
#include "DataSnapTcpServer.h"

#include "DataSnapTcpSession.h"
#include "Exception.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

TDataSnapTcpServer::TDataSnapTcpServer(TDataSnapDispatcher &dispatcher,
                                       std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FDispatcher(dispatcher)
    , FLog(std::move(log)) {
    connect(&FServer, &QTcpServer::newConnection, this, &TDataSnapTcpServer::accept);
    // Out of file descriptors the listener stops accepting for good; it
    // tries again once the pressure may have ended.
    connect(&FServer, &QTcpServer::acceptError, this, [this] {
        // The error is logged, and 200 ms later accepting resumes, which gives other connections
        // time to close and free descriptors.
        FLog(QStringLiteral("tcp/ip: cannot accept a connection (%1); trying again")
                 .arg(FServer.errorString()));
        // Not after close: a closed listener has nothing to resume.
        QTimer::singleShot(200, this, [this] {
            if (FServer.isListening())
                FServer.resumeAccepting();
        });
    });
}

qint64 TDataSnapTcpServer::unsentBytes() const {
    qint64 bytes = 0;
    for (const TDataSnapTcpSession *session : FSessions)
        bytes += session->unsentBytes();
    return bytes;
}

void TDataSnapTcpServer::listen(const QHostAddress &address, quint16 port) {
    if (!FServer.listen(address, port))
        throw Exception(QStringLiteral("tcp/ip: cannot listen on %1:%2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(FServer.errorString()));
}

void TDataSnapTcpServer::close() {
    FServer.close();
}

void TDataSnapTcpServer::stopServing() {
    FServer.close();
    // A session may end while it answers.
    const QList<QPointer<TDataSnapTcpSession>> sessions(FSessions.cbegin(), FSessions.cend());
    // Each QPointer turns null if its session is destroyed during the loop, and the copy keeps the
    // loop off FSessions, which the destroyed handler edits.
    for (const QPointer<TDataSnapTcpSession> &session : sessions)
        if (session)
            session->stopServing();
}

int TDataSnapTcpServer::connectionsFrom(const QHostAddress &address) const {
    int count = 0;
    for (const TDataSnapTcpSession *session : FSessions)
        if (session->address().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            ++count;
    return count;
}

void TDataSnapTcpServer::accept() {
    // Drains every pending connection in this one call, and each one is either refused or given a
    // session.
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        QString refused;
        // With 64 sessions open, the 65th connection is refused whatever its address; otherwise a
        // ninth connection from a host that already holds eight is refused.
        if (FSessions.size() >= MaxConnections)
            refused = QStringLiteral("%1 connections open already").arg(MaxConnections);
        else if (connectionsFrom(socket->peerAddress()) >= MaxConnectionsPerAddress)
            refused =
                QStringLiteral("%1 connections from its address open already").arg(MaxConnectionsPerAddress);
        if (!refused.isEmpty()) {
            FLog(QStringLiteral("tcp %1:%2 refused: %3")
                     .arg(socket->peerAddress().toString())
                     .arg(socket->peerPort())
                     .arg(refused));
            // abort drops the connection at once with nothing sent, and deleteLater frees the
            // socket, since no session will own it.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *session = new TDataSnapTcpSession(socket, FDispatcher, FLog, this);
        FSessions.insert(session);
        // The session deletes itself once its socket disconnects, and this removal keeps
        // FSessions, and so both connection counts, current.
        connect(session, &QObject::destroyed, this, [this, session] { FSessions.remove(session); });
        FLog(QStringLiteral("%1 connected").arg(session->peer()));
    }
}

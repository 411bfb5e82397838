#include "BusPortServer.h"

#include "Exception.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

QString peerOf(const QTcpSocket *socket) {
    return QStringLiteral("bus %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

} // namespace

TBusPortServer::TBusPortServer(std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FLog(std::move(log)) {
    connect(&FServer, &QTcpServer::newConnection, this, &TBusPortServer::accept);
    // Out of file descriptors the listener stops accepting for good; it
    // tries again once the pressure may have ended.
    connect(&FServer, &QTcpServer::acceptError, this, [this] {
        // Not after close: a closed listener has nothing to resume.
        QTimer::singleShot(200, this, [this] {
            if (FServer.isListening())
                FServer.resumeAccepting();
        });
    });
}

void TBusPortServer::writeTo(QTcpSocket *except, const char *telegram) {
    QList<QTcpSocket *> behind;
    for (auto it = FPending.cbegin(); it != FPending.cend(); ++it) {
        QTcpSocket *client = it.key();
        if (client == except || client->state() != QAbstractSocket::ConnectedState)
            continue;
        // A client that does not read what the bus says is let go instead
        // of the server keeping it all.
        // Many telegrams at once go to the system first; only what it
        // will not take counts against the client.
        if (client->bytesToWrite() >= MaxUnsentBytes)
            client->flush();
        if (client->bytesToWrite() >= MaxUnsentBytes)
            behind << client;
        else
            client->write(telegram, 2);
    }
    for (QTcpSocket *client : behind)
        drop(client, QStringLiteral("dropped: it does not read what the bus says"));
}

void TBusPortServer::drop(QTcpSocket *socket, const QString &why) {
    const QString peer = peerOf(socket);
    FPending.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    log(QStringLiteral("%1 %2 (%3 on the bus)").arg(peer, why).arg(FPending.size()));
}

void TBusPortServer::log(const QString &line) const {
    if (FLog)
        FLog(line);
}

void TBusPortServer::listen(const QHostAddress &address, quint16 port) {
    if (!FServer.listen(address, port))
        throw Exception(QStringLiteral("bus: cannot listen on %1:%2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(FServer.errorString()));
}

void TBusPortServer::close() {
    FServer.close();
    const auto clients = FPending.keys();
    FPending.clear();
    for (QTcpSocket *socket : clients) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TBusPortServer::sendToAll(quint8 lsb, quint8 msb) {
    const char telegram[2] = {char(lsb), char(msb)};
    writeTo(nullptr, telegram);
}

int TBusPortServer::clientsFrom(const QHostAddress &address) const {
    int count = 0;
    for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
        if (it.key()->peerAddress().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            ++count;
    return count;
}

void TBusPortServer::accept() {
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        QString refused;
        if (FPending.size() >= MaxConnections)
            refused = QStringLiteral("%1 clients on the bus already").arg(MaxConnections);
        else if (clientsFrom(socket->peerAddress()) >= MaxConnectionsPerAddress)
            refused = QStringLiteral("%1 clients from its address on the bus already")
                          .arg(MaxConnectionsPerAddress);
        if (!refused.isEmpty()) {
            log(QStringLiteral("%1 refused: %2").arg(peerOf(socket), refused));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Telegrams are tiny and the bus is interactive: no coalescing.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        FPending.insert(socket, -1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The peer is taken now: a closed socket no longer knows it.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer = peerOf(socket)] {
            FPending.remove(socket);
            socket->deleteLater();
            log(QStringLiteral("%1 left (%2 on the bus)").arg(peer).arg(FPending.size()));
        });
        log(QStringLiteral("%1 connected (%2 on the bus)").arg(peerOf(socket)).arg(FPending.size()));
    }
}

void TBusPortServer::readFrom(QTcpSocket *socket) {
    auto found = FPending.find(socket);
    if (found == FPending.end())
        return;
    const QByteArray bytes = socket->readAll();
    int pending = found.value();
    for (const char byte : bytes) {
        if (pending < 0) {
            pending = quint8(byte);
            continue;
        }
        const quint8 lsb = quint8(pending);
        const quint8 msb = quint8(byte);
        pending = -1;
        const char telegram[2] = {char(lsb), char(msb)};
        writeTo(socket, telegram);
        Q_EMIT telegramReceived(lsb, msb);
        // A handler may have closed the port (server stopping).
        found = FPending.find(socket);
        if (found == FPending.end())
            return;
    }
    found.value() = pending;
}

#include "BusPortServer.h"

#include "Exception.h"

#include <QTcpSocket>

TBusPortServer::TBusPortServer(QObject *parent)
    : QObject(parent) {
    connect(&FServer, &QTcpServer::newConnection, this, &TBusPortServer::accept);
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
    for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
        if (it.key()->state() == QAbstractSocket::ConnectedState)
            it.key()->write(telegram, 2);
}

void TBusPortServer::accept() {
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        // Telegrams are tiny and the bus is interactive: no coalescing.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        FPending.insert(socket, -1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FPending.remove(socket);
            socket->deleteLater();
        });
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
        for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
            if (it.key() != socket && it.key()->state() == QAbstractSocket::ConnectedState)
                it.key()->write(telegram, 2);
        Q_EMIT telegramReceived(lsb, msb);
        // A handler may have closed the port (server stopping).
        found = FPending.find(socket);
        if (found == FPending.end())
            return;
    }
    found.value() = pending;
}

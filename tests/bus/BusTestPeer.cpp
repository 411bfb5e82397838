/*
 * A loopback TCP server that accepts any number of clients and keeps one Connection record per
 * socket, with its received bytes and an open flag. Records are only ever appended, so a
 * connection's index stays fixed. Queries take an index where -1 means the latest connection.
 * Everything runs on the owning thread through Qt signals.
 */
#include "BusTestPeer.h"

#include <QHostAddress>

BusTestPeer::BusTestPeer() {
    // Connected before listen(), so no early connection is missed. Port 0 lets the system pick a
    // free port.
    connect(&FServer, &QTcpServer::newConnection, this, &BusTestPeer::accept);
    if (!FServer.listen(QHostAddress::LocalHost, 0))
        qFatal("BusTestPeer: cannot listen on loopback");
}

BusTestPeer::~BusTestPeer() {
    // Abort drops each link at once instead of closing it gracefully.
    for (const Connection &c : FConnections)
        c.socket->abort();
}

void BusTestPeer::accept() {
    // One newConnection signal may cover several pending sockets, so all of them are drained.
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const int i = int(FConnections.size());
        FConnections.append({socket, QByteArray(), true});
        connect(socket, &QTcpSocket::readyRead, this,
                [this, i] { FConnections[i].data += FConnections[i].socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, i] {
            // Collects bytes still buffered before the link is marked closed.
            if (FConnections[i].socket->isOpen())
                FConnections[i].data += FConnections[i].socket->readAll();
            FConnections[i].open = false;
        });
    }
}

int BusTestPeer::index(int i) const {
    // With no connections, -1 maps to -1, which every caller rejects.
    return i < 0 ? int(FConnections.size()) - 1 : i;
}

QByteArray BusTestPeer::received(int i) const {
    const int k = index(i);
    return k >= 0 && k < FConnections.size() ? FConnections[k].data : QByteArray();
}

void BusTestPeer::clearReceived() {
    for (Connection &c : FConnections)
        c.data.clear();
}

bool BusTestPeer::isOpen(int i) const {
    const int k = index(i);
    return k >= 0 && k < FConnections.size() && FConnections[k].open;
}

void BusTestPeer::send(const QByteArray &bytes) {
    const int k = index(-1);
    if (k < 0)
        qFatal("BusTestPeer: no connection to send on");
    FConnections[k].socket->write(bytes);
    FConnections[k].socket->flush();
}

void BusTestPeer::closeLatest() {
    const int k = index(-1);
    if (k >= 0) {
        FConnections[k].socket->close();
        // Marked at once, so isOpen() reports false without waiting for a signal.
        FConnections[k].open = false;
    }
}

void BusTestPeer::stopListening() {
    FServer.close();
}

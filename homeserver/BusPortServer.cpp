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
}

void TBusPortServer::accept() {
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

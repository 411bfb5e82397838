#include "DataSnapTcpServer.h"

#include "DataSnapTcpSession.h"
#include "Exception.h"

#include <QTcpSocket>

TDataSnapTcpServer::TDataSnapTcpServer(TDataSnapDispatcher &dispatcher,
                                       std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FDispatcher(dispatcher)
    , FLog(std::move(log)) {
    connect(&FServer, &QTcpServer::newConnection, this, &TDataSnapTcpServer::accept);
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

void TDataSnapTcpServer::accept() {
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        auto *session = new TDataSnapTcpSession(socket, FDispatcher, FLog, this);
        FLog(QStringLiteral("%1 connected").arg(session->peer()));
    }
}

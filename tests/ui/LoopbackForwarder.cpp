#include "LoopbackForwarder.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class LoopbackForwarder::Relay : public QObject {
public:
    explicit Relay(int targetPort)
        : FServer(new QTcpServer(this))
        , FTargetPort(targetPort) {
        connect(FServer, &QTcpServer::newConnection, this, &Relay::accept);
    }

    // Returns the port actually bound, or 0 when listening fails; with port 0 the server takes any
    // free port.
    int listen(const QHostAddress &address, int port) {
        return FServer->listen(address, quint16(port)) ? FServer->serverPort() : 0;
    }

    void close() {
        FServer->close();
        // Only direct children are taken: each outgoing socket is a child of its incoming one and
        // goes with it, so it is not deleted twice.
        for (QTcpSocket *in : findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
            in->abort();
            in->deleteLater();
        }
    }

    // Shown what a client sent, after it was passed on.
    std::function<void(const QByteArray &)> FWatch;

private:
    void accept() {
        while (QTcpSocket *in = FServer->nextPendingConnection()) {
            // Owned by the relay, so closing finds every connection.
            in->setParent(this);
            // Parented to the incoming socket, so deleting the incoming side also frees the
            // outgoing one.
            auto *out = new QTcpSocket(in);
            // Bytes written before the target answered are kept until it does.
            out->connectToHost(QHostAddress::LocalHost, quint16(FTargetPort));
            connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
                const QByteArray bytes = in->readAll();
                out->write(bytes);
                if (FWatch)
                    FWatch(bytes);
            });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            // The target going away, or never answering, ends the client's side;
            // disconnectFromHost still sends what is queued.
            connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
            connect(out, &QTcpSocket::errorOccurred, in, &QTcpSocket::disconnectFromHost);
            // Deferred, because the socket is still inside its own signal here.
            connect(in, &QTcpSocket::disconnected, in, [in] { in->deleteLater(); });
        }
    }

    // A child, so it moves to the relay's thread with it.
    QTcpServer *FServer;
    int FTargetPort;
};

LoopbackForwarder::LoopbackForwarder(const QHostAddress &listenAddress, int targetPort, int listenPort)
    : FAddress(listenAddress)
    , FThread(std::make_unique<QThread>())
    , FRelay(new Relay(targetPort)) {
    // The relay has no parent, which moveToThread needs; its server and sockets move with it. It
    // is moved before the thread starts.
    FRelay->moveToThread(FThread.get());
    FThread->start();
    Relay *relay = FRelay;
    int port = 0;
    QMetaObject::invokeMethod(
        relay, [relay, listenAddress, listenPort, &port] { port = relay->listen(listenAddress, listenPort); },
        Qt::BlockingQueuedConnection);
    FPort = port;
}

void LoopbackForwarder::close() {
    Relay *relay = FRelay;
    QMetaObject::invokeMethod(
        relay, [relay] { relay->close(); }, Qt::BlockingQueuedConnection);
}

bool LoopbackForwarder::reopen() {
    Relay *relay = FRelay;
    const QHostAddress address = FAddress;
    // The port first bound is asked for again. When the constructor's listen failed, wanted is 0
    // and the result is false even if a free port was taken.
    const int wanted = FPort;
    int port = 0;
    QMetaObject::invokeMethod(
        relay, [relay, address, wanted, &port] { port = relay->listen(address, wanted); },
        Qt::BlockingQueuedConnection);
    return port == wanted && port > 0;
}

void LoopbackForwarder::watchClients(std::function<void(const QByteArray &)> watch) {
    Relay *relay = FRelay;
    // The function is moved from the caller's argument on the relay's thread, so FWatch is only
    // touched there.
    QMetaObject::invokeMethod(
        relay, [relay, &watch] { relay->FWatch = std::move(watch); }, Qt::BlockingQueuedConnection);
}

LoopbackForwarder::~LoopbackForwarder() {
    Relay *relay = FRelay;
    // Deleted on its own thread, because the sockets and server belong to it. The thread is
    // stopped only afterwards.
    QMetaObject::invokeMethod(
        relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
}

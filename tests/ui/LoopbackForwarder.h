#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <memory>

class QThread;

// Listens on another loopback address and passes every connection on to a
// port of 127.0.0.1, both ways. A client pointed at the forwarder reaches the
// service behind it, while the other ports of 127.0.0.1 (a server's bus port,
// say) are not to be found at the forwarder's address. It runs on a thread of
// its own, because the window talks to the server with blocking calls on the
// test's thread. Closing it cuts every connection through it and stops
// listening, as a service that went away; reopening listens again on the
// same port.
class LoopbackForwarder {
public:
    // listenPort 0: any free port.
    LoopbackForwarder(const QHostAddress &listenAddress, int targetPort, int listenPort = 0);
    ~LoopbackForwarder();

    LoopbackForwarder(const LoopbackForwarder &) = delete;
    LoopbackForwarder &operator=(const LoopbackForwarder &) = delete;

    // 0 when the forwarder could not listen.
    int port() const { return FPort; }
    void close();
    // False when the port could not be taken again.
    bool reopen();
    QString host() const { return FAddress.toString(); }
    // From now on, every piece a client sends is shown to watch once it was
    // passed on (on the forwarder's thread).
    void watchClients(std::function<void(const QByteArray &)> watch);

private:
    class Relay;
    QHostAddress FAddress;
    std::unique_ptr<QThread> FThread;
    Relay *FRelay = nullptr;
    int FPort = 0;
};

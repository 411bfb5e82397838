#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// The far end of the bus link in tests: a TCP server on 127.0.0.1 that
// records what every accepted connection sent and can send and close.
// Runs on the test's main thread, so QTRY_* loops drive it.
class BusTestPeer : public QObject {
    Q_OBJECT
public:
    BusTestPeer();
    ~BusTestPeer() override;

    quint16 port() const { return FServer.serverPort(); }
    // Connections accepted so far, oldest first.
    int connectionCount() const { return int(FConnections.size()); }
    // Bytes received on connection i (-1: the latest).
    QByteArray received(int i = -1) const;
    void clearReceived();
    // Whether connection i (-1: the latest) is still open on this side, i.e.
    // the client has not closed it.
    bool isOpen(int i = -1) const;
    // Sends on the latest connection at once (one write, one segment).
    void send(const QByteArray &bytes);
    // Closes the latest connection from this side.
    void closeLatest();
    // Stops accepting; the port is closed afterwards.
    void stopListening();

private:
    struct Connection {
        QTcpSocket *socket;
        QByteArray data;
        bool open;
    };
    int index(int i) const;
    void accept();

    QTcpServer FServer;
    QList<Connection> FConnections;
};

#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

// The bus port: clients connect here to send and receive bus telegrams
// (two bytes each, no framing). This server has no bus of its own yet: it
// accepts connections and keeps them open, and what clients write is read
// and dropped. The simulated bus relays through here.
class TBusPortServer : public QObject {
    Q_OBJECT
public:
    explicit TBusPortServer(QObject *parent = nullptr);

    // Raises Exception when the port cannot be taken.
    void listen(const QHostAddress &address, quint16 port);
    void close();
    quint16 port() const { return FServer.serverPort(); }
    // Whether a bus is attached (none yet).
    bool busConnected() const { return false; }

private:
    void accept();

    QTcpServer FServer;
};

#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// The bus port: clients connect here to send and receive bus telegrams
// (two bytes each, LSB then MSB, no framing). Every telegram a client
// writes is put on the bus in order: it is announced through
// telegramReceived and relayed to every other client (not echoed to its
// sender). Telegrams that arise on the bus itself go to every client.
class TBusPortServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConnections = 64;
    // One host cannot take the port from the others: idle clients are
    // never dropped here.
    static constexpr int MaxConnectionsPerAddress = 8;
    // Telegrams a client has not taken yet, in bytes: a few full read-outs.
    static constexpr qint64 MaxUnsentBytes = 64 * 1024;

    // log gets a line for every client that joins or leaves the bus.
    explicit TBusPortServer(std::function<void(const QString &)> log = {}, QObject *parent = nullptr);

    // Raises Exception when the port cannot be taken.
    void listen(const QHostAddress &address, quint16 port);
    void close();
    // Takes no more clients; those connected stay.
    void stopListening() { FServer.close(); }
    quint16 port() const { return FServer.serverPort(); }
    // Whether a bus is attached (the simulated one counts).
    bool busConnected() const { return FBusAttached; }
    void setBusAttached(bool attached) { FBusAttached = attached; }
    int clientCount() const { return int(FPending.size()); }

    // A telegram from the bus itself: goes to every connected client.
    void sendToAll(quint8 lsb, quint8 msb);

Q_SIGNALS:
    void telegramReceived(quint8 lsb, quint8 msb);

private:
    void accept();
    int clientsFrom(const QHostAddress &address) const;
    void readFrom(QTcpSocket *socket);
    // To every client but except.
    void writeTo(QTcpSocket *except, const char *telegram);
    // Forgets a client and closes its socket; why goes to the log.
    void drop(QTcpSocket *socket, const QString &why);
    void log(const QString &line) const;

    QTcpServer FServer;
    // Per client: the first byte of a telegram whose partner has not come
    // yet, or -1.
    QHash<QTcpSocket *, int> FPending;
    bool FBusAttached = false;
    std::function<void(const QString &)> FLog;
};

#pragma once

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

// The home server's side of server discovery. On its discovery port it answers
// the search query 00 00 00 F8 with an announcement that carries the server's
// TCP port at offsets 24 (low byte) and 25 (high byte), and the detail query
// 00 00 00 F6 with a detail answer ending in the current-generation server's
// MAC 01 02 03 04 05 06. Answers go back to the address and port the query
// came from. Every other datagram is ignored.
//
// Broadcast queries reach the server only when it is bound to the wildcard
// address (--bind 0.0.0.0); bound to one address it answers unicast queries.
class DiscoveryResponder : public QObject {
    Q_OBJECT
public:
    explicit DiscoveryResponder(quint16 tcpPort, QObject *parent = nullptr);
    ~DiscoveryResponder() override;

    DiscoveryResponder(const DiscoveryResponder &) = delete;
    DiscoveryResponder &operator=(const DiscoveryResponder &) = delete;

    // Starts listening; raises Exception with the socket's reason when the
    // port cannot be bound (for example because it is in use).
    void listen(const QHostAddress &address, quint16 port);
    // The bound port (useful after listening on port 0), 0 when not listening.
    quint16 port() const;

    // The answers, exactly as sent.
    static QByteArray announcement(quint16 tcpPort);
    static QByteArray detailAnswer();

Q_SIGNALS:
    // One line per query answered, for the server's request log.
    void answered(const QString &line);

private:
    void readPending();
    void answer(const QByteArray &query, const QHostAddress &sender, quint16 senderPort);

    QUdpSocket *FSocket = nullptr;
    quint16 FTcpPort = 0;
};

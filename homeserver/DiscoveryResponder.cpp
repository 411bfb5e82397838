#include "DiscoveryResponder.h"

#include "Exception.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

const QByteArray SearchQuery = QByteArray::fromHex("000000F8");
const QByteArray AnnouncementCode = QByteArray::fromHex("000000F9");
const QByteArray DetailQuery = QByteArray::fromHex("000000F6");
const QByteArray DetailAnswerCode = QByteArray::fromHex("000000F7");
// The fixed MAC by which clients recognise a current-generation home server.
const QByteArray ServerMAC = QByteArray::fromHex("010203040506");

// Queries are handled in batches so that a flood cannot hold up the server's
// other work; the rest waits for the next pass of the event loop.
constexpr int MaxQueriesPerRead = 64;

} // namespace

DiscoveryResponder::DiscoveryResponder(quint16 tcpPort, QObject *parent)
    : QObject(parent)
    , FSocket(new QUdpSocket(this))
    , FTcpPort(tcpPort) {
    connect(FSocket, &QUdpSocket::readyRead, this, &DiscoveryResponder::readPending);
}

DiscoveryResponder::~DiscoveryResponder() = default;

void DiscoveryResponder::listen(const QHostAddress &address, quint16 port) {
    FSocket->abort();
    // No sharing: a second server on the same port must fail loudly instead
    // of silently splitting the queries with the first.
    if (!FSocket->bind(address, port, QAbstractSocket::DontShareAddress))
        throw Exception(QStringLiteral("Cannot listen for discovery on %1:%2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(FSocket->errorString()),
                        QStringLiteral("ESocketError"));
}

quint16 DiscoveryResponder::port() const {
    return FSocket->state() == QAbstractSocket::BoundState ? FSocket->localPort() : quint16(0);
}

QByteArray DiscoveryResponder::announcement(quint16 tcpPort) {
    // Code, the server's MAC, room for device data, then the TCP port.
    QByteArray data = AnnouncementCode + ServerMAC;
    data.append(24 - data.size(), '\0');
    data.append(char(tcpPort & 0xFF));
    data.append(char(tcpPort >> 8));
    return data;
}

QByteArray DiscoveryResponder::detailAnswer() {
    // Code, two unused bytes, version bytes and type code (none for a
    // server), then the MAC as the last six bytes.
    QByteArray data = DetailAnswerCode;
    data.append(6, '\0');
    data.append(ServerMAC);
    return data;
}

void DiscoveryResponder::readPending() {
    for (int i = 0; i < MaxQueriesPerRead && FSocket->hasPendingDatagrams(); ++i) {
        const QNetworkDatagram datagram = FSocket->receiveDatagram();
        if (datagram.isValid() && datagram.senderPort() > 0)
            answer(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void DiscoveryResponder::answer(const QByteArray &query, const QHostAddress &sender, quint16 senderPort) {
    QByteArray reply;
    QString what;
    if (query.startsWith(SearchQuery)) {
        reply = announcement(FTcpPort);
        what = QStringLiteral("search");
    } else if (query.startsWith(DetailQuery)) {
        reply = detailAnswer();
        what = QStringLiteral("detail");
    } else {
        return;
    }
    // A failed send is the client's loss only; it simply searches again.
    FSocket->writeDatagram(reply, sender, senderPort);
    Q_EMIT answered(
        QStringLiteral("discovery %1 query from %2:%3").arg(what, sender.toString()).arg(senderPort));
}

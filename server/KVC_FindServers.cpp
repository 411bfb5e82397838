#include "KVC_FindServers.h"

#include "ClientDataSet.h"
#include "DataSource.h"
#include "DiagnosticLogger.h"
#include "Exception.h"
#include "Field.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

TdmFindServers *dmFindServers = nullptr;

namespace {

const QByteArray SearchQuery = QByteArray::fromHex("000000F8");
const QByteArray AnnouncementCode = QByteArray::fromHex("000000F9");
const QByteArray DetailQuery = QByteArray::fromHex("000000F6");
const QByteArray DetailAnswerCode = QByteArray::fromHex("000000F7");

// A flood of datagrams must not starve the user interface; whatever is left
// waiting raises readyRead again on the next pass of the event loop.
constexpr int MaxDatagramsPerRead = 64;

// The fixed MAC addresses by which the home servers identify themselves.
const QString FirstGenerationServerMAC = QStringLiteral("060504030201");
const QString CurrentServerMAC = QStringLiteral("010203040506");

QString TypeOfCode(const QString &TypeCode) {
    if (TypeCode == QLatin1String("5835") || TypeCode == QLatin1String("5839"))
        return QStringLiteral("LXP");
    if (TypeCode == QLatin1String("5836"))
        return QStringLiteral("LXQ");
    if (TypeCode == QLatin1String("4659"))
        return QStringLiteral("LXP-2");
    return QString();
}

quint16 DiscoveryPort() {
    const int port = ImplementationSettings::discoveryPort();
    if (port <= 0 || port > 0xFFFF)
        throw Exception(QStringLiteral("Invalid discovery port %1").arg(port),
                        QStringLiteral("ESocketError"));
    return quint16(port);
}

[[noreturn]] void RaiseSocketError(const QUdpSocket &Socket, const QString &What) {
    throw Exception(What + QStringLiteral(": ") + Socket.errorString(), QStringLiteral("ESocketError"));
}

// Senders on a dual-stack socket show up as IPv4-mapped IPv6 addresses; the
// rows and the detail query use the plain IPv4 form.
QHostAddress PlainAddress(const QHostAddress &Address) {
    bool isIPv4 = false;
    const quint32 ipv4 = Address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : Address;
}

} // namespace

TdmFindServers::TdmFindServers(QObject *parent)
    : QObject(parent) {
    cdsFindServers = new TClientDataSet(this);
    cdsFindServers->setObjectName(QStringLiteral("cdsFindServers"));
    for (const char *name : {"IP", "MAC", "Port", "Type", "Version"})
        cdsFindServers->FieldDefs().Add(QString::fromLatin1(name), ftString, 20);
    cdsFindServers->CreateDataSet();

    dsFindServers = new TDataSource(this);
    dsFindServers->setObjectName(QStringLiteral("dsFindServers"));
    dsFindServers->SetDataSet(cdsFindServers);

    udpFindServers = new QUdpSocket(this);
    udpFindServers->setObjectName(QStringLiteral("udpFindServers"));
    connect(udpFindServers, &QUdpSocket::readyRead, this, &TdmFindServers::udpFindServersReadyRead);

    DataModuleCreate(this);
}

TdmFindServers::~TdmFindServers() {
    if (dmFindServers == this)
        dmFindServers = nullptr;
}

void TdmFindServers::DataModuleCreate(QObject * /*Sender*/) {
    Search4LXP();
}

void TdmFindServers::Search4LXP() {
    if (!cdsFindServers->Active()) {
        // Whoever closed it: the list is active from creation on.
        cdsFindServers->CreateDataSet();
    } else {
        cdsFindServers->DisableControls();
        cdsFindServers->EmptyDataSet();
        cdsFindServers->EnableControls();
    }
    cdsFindServers->SetFiltered(false);
    FListed.clear();

    try {
        const quint16 port = DiscoveryPort();
        const QHostAddress target(ImplementationSettings::discoveryBroadcastAddress());
        if (target.isNull())
            throw Exception(QStringLiteral("Invalid broadcast address \"%1\"")
                                .arg(ImplementationSettings::discoveryBroadcastAddress()),
                            QStringLiteral("ESocketError"));

        // A fresh endpoint every time: answers to an earlier search, still on
        // their way, go to a port nobody listens on any more. Qt enables
        // broadcasting on every UDP socket it creates.
        udpFindServers->abort();
        const QHostAddress local = target.protocol() == QAbstractSocket::IPv6Protocol
                                       ? QHostAddress(QHostAddress::Any)
                                       : QHostAddress(QHostAddress::AnyIPv4);
        if (!udpFindServers->bind(local, 0))
            RaiseSocketError(*udpFindServers, QStringLiteral("Cannot open the UDP endpoint"));
        if (udpFindServers->writeDatagram(SearchQuery, target, port) != SearchQuery.size())
            RaiseSocketError(*udpFindServers, QStringLiteral("Cannot send the search query"));
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("TdmFindServers: Het broadcasten loopt mis: "), E);
        if (dmCStuff)
            dmCStuff->AddLogList(QStringLiteral("TdmFindServers: Het broadcasten loopt mis"));
    }
}

void TdmFindServers::udpFindServersReadyRead() {
    for (int i = 0; i < MaxDatagramsPerRead && udpFindServers->hasPendingDatagrams(); ++i) {
        const QNetworkDatagram datagram = udpFindServers->receiveDatagram();
        if (datagram.isValid())
            udpFindServersUDPRead(datagram.data(), datagram.senderAddress());
    }
}

void TdmFindServers::udpFindServersUDPRead(const QByteArray &AData, const QHostAddress &ASender) {
    if (AData.size() < 4)
        return;
    try {
        const QHostAddress sender = PlainAddress(ASender);
        const QString senderIP = sender.toString();
        if (AData.startsWith(AnnouncementCode))
            HandleAnnouncement(AData, senderIP, sender);
        else if (AData.startsWith(DetailAnswerCode))
            HandleDetailAnswer(AData, senderIP);
    } catch (const std::exception &E) {
        // Whatever a device sends, the event loop must go on.
        if (cdsFindServers->State() == dsEdit || cdsFindServers->State() == dsInsert)
            cdsFindServers->Cancel();
        CodeLog().SendException(QStringLiteral("TdmFindServers.udpFindServersUDPRead: "), E);
    }
}

void TdmFindServers::HandleAnnouncement(const QByteArray &AData, const QString &SenderIP,
                                        const QHostAddress &ASender) {
    // Port at offsets 24 (low) and 25 (high); a missing byte counts as 0.
    const auto byteAt = [&AData](qsizetype index) {
        return index < AData.size() ? quint16(quint8(AData.at(index))) : quint16(0);
    };
    const quint16 port = quint16(byteAt(25) * 256 + byteAt(24));

    // Repeats and announcements beyond the bound are dropped without an answer.
    if (FListed.contains(SenderIP) || FListed.size() >= MaxListedDevices)
        return;

    cdsFindServers->Append();
    cdsFindServers->FieldByName(QStringLiteral("IP"))->SetAsString(SenderIP);
    cdsFindServers->FieldByName(QStringLiteral("Port"))->SetAsString(QString::number(port));
    cdsFindServers->Post();
    FListed.insert(SenderIP);

    const qint64 sent = udpFindServers->writeDatagram(DetailQuery, ASender, DiscoveryPort());
    if (sent != DetailQuery.size())
        CodeLog().Send(QStringLiteral("TdmFindServers: detail query to %1 failed: %2")
                           .arg(SenderIP, udpFindServers->errorString()));
}

void TdmFindServers::HandleDetailAnswer(const QByteArray &AData, const QString &SenderIP) {
    if (!cdsFindServers->Locate(QStringLiteral("IP"), SenderIP))
        return;

    // Two upper-case hexadecimal digits per byte; byte k at characters 2k, 2k+1.
    const QString hex = QString::fromLatin1(AData.toHex().toUpper());
    const QString macDigits = hex.right(12);

    QString mac;
    QString type;
    QString version;
    if (macDigits == FirstGenerationServerMAC) {
        type = QStringLiteral("QMS");
        mac = QStringLiteral("06-05-04-03-02-01");
    } else if (macDigits == CurrentServerMAC) {
        type = QStringLiteral("QMS2");
        mac = QStringLiteral("01-02-03-04-05-06");
    } else {
        // A bus module. Parts beyond the end of a short answer are empty.
        QStringList pairs;
        for (int i = 0; i < 6; ++i)
            pairs << macDigits.mid(2 * i, 2);
        mac = pairs.join(u'-');
        // Byte 7, a point, byte 6, without any zero digit: 01 04 gives "1.4".
        version = hex.mid(14, 2) + u'.' + hex.mid(12, 2);
        version.remove(u'0');
        type = TypeOfCode(hex.mid(16, 4));
    }

    cdsFindServers->Edit();
    cdsFindServers->FieldByName(QStringLiteral("MAC"))->SetAsString(mac);
    cdsFindServers->FieldByName(QStringLiteral("Version"))->SetAsString(version);
    cdsFindServers->FieldByName(QStringLiteral("Type"))->SetAsString(type);
    cdsFindServers->Post();
}

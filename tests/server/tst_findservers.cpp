// Server discovery against devices played by UDP sockets on loopback, and
// against the home server's discovery responder.
#include "ClientDataSet.h"
#include "DiagnosticLogger.h"
#include "DiscoveryResponder.h"
#include "Exception.h"
#include "Field.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "KVC_FindServers.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUdpSocket>

#include <memory>

// The fuzz target's entry point, linked into this test so fuzzCorpusReplays can replay the seed
// corpus through it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Builds test datagrams from hex text.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

// An announcement carrying the given port at offsets 24/25.
QByteArray announcement(quint16 port) {
    // 4 bytes of message code and 20 filler bytes put the port at offsets 24 (low byte) and 25
    // (high byte), then 4 more filler bytes: 30 bytes in all. For 10013 = 0x271D, byte 24 is 0x1D
    // and byte 25 is 0x27.
    QByteArray data = hex("000000F9");
    data.append(20, '\x5A');
    data.append(char(port & 0xFF));
    data.append(char(port >> 8));
    data.append(4, '\x5A');
    return data;
}

// A detail answer with version bytes (offsets 6, 7), type code (8, 9) and MAC.
QByteArray detailAnswer(const char *version67, const char *type89, const char *mac) {
    // 20 bytes: code 0–3, filler 4–5, version 6–7, type 8–9, filler 10–13, MAC 14–19.
    return hex("000000F7") + hex("AAAA") + hex(version67) + hex(type89) + hex("BBBBBBBB") + hex(mac);
}

// A device on the LAN, played by a UDP socket on a loopback address.
class Device {
public:
    // Port 0 lets the system pick a free port; a failed bind is kept in bound rather than thrown,
    // so the caller can QVERIFY or QSKIP.
    Device(const QHostAddress &address, quint16 port) { bound = socket.bind(address, port); }

    bool bound = false;
    QUdpSocket socket;

    quint16 port() const { return socket.localPort(); }

    // The next datagram that reaches the device, within a few seconds.
    QNetworkDatagram receive() {
        // The wait runs the event loop in steps of 5 ms, so the module's socket in the same thread
        // keeps working while the device waits. After 5 s an invalid datagram is returned.
        QDeadlineTimer deadline(5000);
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(5);
        return socket.hasPendingDatagrams() ? socket.receiveDatagram() : QNetworkDatagram();
    }

    void sendTo(const QByteArray &data, const QNetworkDatagram &query) {
        // Answers to the sender of the given query, which is the module's endpoint.
        socket.writeDatagram(data, query.senderAddress(), quint16(query.senderPort()));
    }
};

// The current record's values in the order IP, MAC, Port, Type, Version; each expected row below
// uses this order.
QStringList row(TClientDataSet *cds) {
    QStringList values;
    for (const char *name : {"IP", "MAC", "Port", "Type", "Version"})
        values << cds->FieldByName(QString::fromLatin1(name))->AsString();
    return values;
}

QList<QStringList> rows(TClientDataSet *cds) {
    QList<QStringList> result;
    // Walks the whole dataset from the first record, leaving the cursor at the end.
    for (cds->First(); !cds->Eof(); cds->Next())
        result << row(cds);
    return result;
}

} // namespace

// init() makes a fresh device and points the discovery settings at it; each test creates the
// module itself, because creating it starts the search.
class TstFindServers : public QObject {
    Q_OBJECT
private:
    // Root for this test's log folders and the home server program's database.
    TestEnvironment env;
    std::unique_ptr<Device> device;
    std::unique_ptr<TdmFindServers> module;

    // Creates the module (which searches at once) and returns the search
    // query as the device received it.
    QNetworkDatagram startSearch() {
        // The device and the settings from init() must exist before this, because the constructor
        // sends the search straight away.
        module = std::make_unique<TdmFindServers>();
        return device->receive();
    }

    // Waits until the module lists `count` rows and the device has the detail
    // queries of all of them.
    bool waitForRows(int count) {
        QDeadlineTimer deadline(5000);
        // The row count is polled while the event loop runs, for up to 5 s.
        while (module->cdsFindServers->RecordCount() < count && !deadline.hasExpired())
            QTest::qWait(5);
        return module->cdsFindServers->RecordCount() == count;
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void searchAndDetailQueries();
    void answers_data();
    void answers();
    void ignoredDatagrams_data();
    void ignoredDatagrams();
    void severalDevices();
    void repeatedAnnouncement();
    void announcementFlood();
    void secondSearchStartsOver();
    void failedSearch_data();
    void failedSearch();
    void homeServerResponder();
    void homeServerProgram();
    void fuzzCorpusReplays();
};

void TstFindServers::init() {
    // The broadcast address is set to loopback and the port to the device's port, so the broadcast
    // reaches the device.
    device = std::make_unique<Device>(QHostAddress::LocalHost, 0);
    QVERIFY(device->bound);
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryBroadcastAddress,
                                     QStringLiteral("127.0.0.1"));
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort, QString::number(device->port()));
}

void TstFindServers::cleanup() {
    // The module goes before the device, so its sockets close before the device socket.
    module.reset();
    device.reset();
}

// The search query goes to the broadcast address setting; an announcement is
// answered with a detail query from the same endpoint to the device's port.
void TstFindServers::searchAndDetailQueries() {
    const QNetworkDatagram search = startSearch();
    QCOMPARE(search.data(), hex("000000F8"));
    QCOMPARE(search.destinationPort(), int(device->port()));
    // The search goes out from the module's own UDP socket, whose port later answers must reach.
    QCOMPARE(quint16(search.senderPort()), module->udpFindServers->localPort());
    QVERIFY(module->cdsFindServers->Active());
    QCOMPARE(module->cdsFindServers->RecordCount(), 0);

    device->sendTo(announcement(10013), search);
    const QNetworkDatagram detail = device->receive();
    QCOMPARE(detail.data(), hex("000000F6"));
    QCOMPARE(detail.senderPort(), search.senderPort());
    QCOMPARE(detail.destinationPort(), int(device->port()));
    // Before any detail answer the row has only the sender's IP and the announced port.
    QCOMPARE(rows(module->cdsFindServers), (QList<QStringList>{{"127.0.0.1", "", "10013", "", ""}}));
}

void TstFindServers::answers_data() {
    QTest::addColumn<QByteArray>("announce");
    QTest::addColumn<QByteArray>("details");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("current home server, port 10000")
        << announcement(10000) << detailAnswer("0000", "0000", "010203040506")
        << QStringList{"127.0.0.1", "01-02-03-04-05-06", "10000", "QMS2", ""};
    QTest::newRow("first-generation home server")
        << announcement(10013) << detailAnswer("0102", "5835", "060504030201")
        << QStringList{"127.0.0.1", "06-05-04-03-02-01", "10013", "QMS", ""};
    QTest::newRow("LXQ 1.3") << announcement(2101) << detailAnswer("0301", "5836", "00204A1B2C3D")
                             << QStringList{"127.0.0.1", "00-20-4A-1B-2C-3D", "2101", "LXQ", "1.3"};
    QTest::newRow("LXP 5835") << announcement(1) << detailAnswer("0401", "5835", "0A0B0C0D0E0F")
                              << QStringList{"127.0.0.1", "0A-0B-0C-0D-0E-0F", "1", "LXP", "1.4"};
    QTest::newRow("LXP 5839") << announcement(2) << detailAnswer("0401", "5839", "0A0B0C0D0E0F")
                              << QStringList{"127.0.0.1", "0A-0B-0C-0D-0E-0F", "2", "LXP", "1.4"};
    QTest::newRow("LXP-2, every zero dropped from the version")
        << announcement(3) << detailAnswer("1002", "4659", "0A0B0C0D0E0F")
        << QStringList{"127.0.0.1", "0A-0B-0C-0D-0E-0F", "3", "LXP-2", "2.1"};
    QTest::newRow("unknown type code keeps MAC and version")
        << announcement(4) << detailAnswer("0301", "5837", "FFEEDDCCBBAA")
        << QStringList{"127.0.0.1", "FF-EE-DD-CC-BB-AA", "4", "", "1.3"};
    // 0xFFFF is listed as 65535, not as a negative number.
    QTest::newRow("port is unsigned")
        << announcement(0xFFFF) << QByteArray() << QStringList{"127.0.0.1", "", "65535", "", ""};
    // With no port bytes at all the port is 0.
    QTest::newRow("announcement without port bytes")
        << hex("000000F9") << QByteArray() << QStringList{"127.0.0.1", "", "0", "", ""};
    // left(25) keeps only byte 24, the low byte 0x10 of 0x2710, so the listed port is 16.
    QTest::newRow("announcement with only the low port byte")
        << announcement(0x2710).left(25) << QByteArray() << QStringList{"127.0.0.1", "", "16", "", ""};
    // Short detail answers: the expected MAC in these rows is the last six bytes of the answer,
    // e.g. 000000F7AAAA0201 gives 00-F7-AA-AA-02-01.
    QTest::newRow("detail answer of the message code only")
        << announcement(5) << hex("000000F7") << QStringList{"127.0.0.1", "00-00-00-F7--", "5", "", "."};
    QTest::newRow("detail answer without a type code")
        << announcement(6) << hex("000000F7AAAA0201")
        << QStringList{"127.0.0.1", "00-F7-AA-AA-02-01", "6", "", "1.2"};
    QTest::newRow("server MAC in a short detail answer")
        << announcement(7) << hex("000000F7010203040506")
        << QStringList{"127.0.0.1", "01-02-03-04-05-06", "7", "QMS2", ""};
}

// Each announcement makes a row; its detail answer completes it.
void TstFindServers::answers() {
    QFETCH(QByteArray, announce);
    QFETCH(QByteArray, details);
    QFETCH(QStringList, expected);

    const QNetworkDatagram search = startSearch();
    QVERIFY(search.isValid());
    device->sendTo(announce, search);
    const QNetworkDatagram detail = device->receive();
    QCOMPARE(detail.data(), hex("000000F6"));
    // Rows with no detail answer check the row as the announcement alone left it.
    if (!details.isEmpty()) {
        device->sendTo(details, detail);
        // A MAC shows up only once the detail answer has been handled, so the test waits for it
        // before comparing the whole row.
        QTRY_COMPARE_WITH_TIMEOUT(row(module->cdsFindServers).at(1).isEmpty(), false, 5000);
    }
    QCOMPARE(rows(module->cdsFindServers), QList<QStringList>{expected});
}

void TstFindServers::ignoredDatagrams_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("fromOtherAddress");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one byte") << hex("00") << false;
    QTest::newRow("three bytes of an announcement") << hex("000000") << false;
    // A search or detail query from another program arrives on the same port and must not be taken
    // as an answer.
    QTest::newRow("search query from another program") << hex("000000F8") << false;
    QTest::newRow("detail query from another program") << hex("000000F6") << false;
    QTest::newRow("unknown message code") << hex("000000FA") + announcement(1).mid(4) << false;
    QTest::newRow("code in the wrong byte order") << hex("F9000000") + announcement(1).mid(4) << false;
    QTest::newRow("detail answer from an address without a row")
        << detailAnswer("0301", "5836", "010203040506") << true;
}

// Datagrams that are not for the module change nothing; a valid announcement
// sent after them shows that they were handled first and left no trace.
void TstFindServers::ignoredDatagrams() {
    QFETCH(QByteArray, datagram);
    QFETCH(bool, fromOtherAddress);

    const QNetworkDatagram search = startSearch();
    QVERIFY(search.isValid());
    Device other(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    QVERIFY(other.bound);
    (fromOtherAddress ? other : *device).sendTo(datagram, search);
    device->sendTo(announcement(10013), search);
    QVERIFY(waitForRows(1));
    QCOMPARE(device->receive().data(), hex("000000F6"));
    // A short pause gives any extra query time to reach the device before the check that none
    // came.
    QTest::qWait(20);
    QCOMPARE(rows(module->cdsFindServers), (QList<QStringList>{{"127.0.0.1", "", "10013", "", ""}}));
    QVERIFY(!device->socket.hasPendingDatagrams());
}

// Three devices on three addresses; their detail answers arrive in the
// opposite order and each completes its own row.
void TstFindServers::severalDevices() {
    const quint16 port = device->port();
    Device second(QHostAddress(QStringLiteral("127.0.0.2")), port);
    Device third(QHostAddress(QStringLiteral("127.0.0.3")), port);
    if (!second.bound || !third.bound)
        QSKIP("the discovery port is taken on another loopback address");

    const QNetworkDatagram search = startSearch();
    QVERIFY(search.isValid());
    device->sendTo(announcement(10013), search);
    second.sendTo(announcement(10023), search);
    third.sendTo(announcement(10033), search);
    const QNetworkDatagram detail3 = third.receive();
    const QNetworkDatagram detail2 = second.receive();
    const QNetworkDatagram detail1 = device->receive();
    QCOMPARE(detail3.data(), hex("000000F6"));
    QCOMPARE(detail2.data(), hex("000000F6"));
    QCOMPARE(detail1.data(), hex("000000F6"));
    // Detail answers are sent in the order 3, 2, 1, so each row must be matched by its address and
    // not by arrival order.
    third.sendTo(detailAnswer("0301", "5836", "00204A000003"), detail3);
    second.sendTo(detailAnswer("0000", "0000", "060504030201"), detail2);
    device->sendTo(detailAnswer("0000", "0000", "010203040506"), detail1);

    const QList<QStringList> expected{{"127.0.0.1", "01-02-03-04-05-06", "10013", "QMS2", ""},
                                      {"127.0.0.2", "06-05-04-03-02-01", "10023", "QMS", ""},
                                      {"127.0.0.3", "00-20-4A-00-00-03", "10033", "LXQ", "1.3"}};
    QTRY_COMPARE_WITH_TIMEOUT(rows(module->cdsFindServers), expected, 5000);
}

// A device that announces itself again is listed once and asked once for its
// details, however often it repeats itself.
void TstFindServers::repeatedAnnouncement() {
    const QNetworkDatagram search = startSearch();
    QVERIFY(search.isValid());
    // Five identical announcements from one address and port.
    for (int i = 0; i < 5; ++i)
        device->sendTo(announcement(10013), search);
    const QNetworkDatagram detail = device->receive();
    QCOMPARE(detail.data(), hex("000000F6"));
    // The one detail query is answered, so the row is complete when the comparison succeeds.
    device->sendTo(detailAnswer("0000", "0000", "010203040506"), detail);
    const QList<QStringList> expected{{"127.0.0.1", "01-02-03-04-05-06", "10013", "QMS2", ""}};
    QTRY_COMPARE_WITH_TIMEOUT(rows(module->cdsFindServers), expected, 5000);
    // The repeats came in before the answer, so any query for them would be
    // waiting at the device by now.
    QVERIFY(!device->socket.hasPendingDatagrams());
}

// Announcements from ever new addresses fill the list up to its bound and no
// further; beyond it nobody is queried.
void TstFindServers::announcementFlood() {
    const QNetworkDatagram search = startSearch();
    QVERIFY(search.isValid());
    const int flood = TdmFindServers::MaxListedDevices + 50;
    for (int i = 0; i < flood; ++i)
        module->udpFindServersUDPRead(announcement(10013), QHostAddress(quint32(0x7F010000u + quint32(i))));
    QCOMPARE(module->cdsFindServers->RecordCount(), TdmFindServers::MaxListedDevices);
    // The device still gets an answer once it is its turn in a new search.
    module->Search4LXP();
    const QNetworkDatagram again = device->receive();
    QCOMPARE(again.data(), hex("000000F8"));
    device->sendTo(announcement(10013), again);
    QCOMPARE(device->receive().data(), hex("000000F6"));
    QVERIFY(waitForRows(1));
}

// A new search empties the list at once, switches a filter off, broadcasts
// again from a reopened endpoint and lists whoever answers once more.
void TstFindServers::secondSearchStartsOver() {
    const QNetworkDatagram first = startSearch();
    device->sendTo(announcement(10013), first);
    const QNetworkDatagram detail = device->receive();
    device->sendTo(detailAnswer("0000", "0000", "010203040506"), detail);
    QTRY_COMPARE_WITH_TIMEOUT(row(module->cdsFindServers).at(3), QStringLiteral("QMS2"), 5000);
    // A filter that would hide the QMS2 row, to show the next search switches it off.
    module->cdsFindServers->SetFilter(QStringLiteral("Type = 'LXP'"));
    module->cdsFindServers->SetFiltered(true);

    module->Search4LXP();
    QVERIFY(!module->cdsFindServers->Filtered());
    QCOMPARE(module->cdsFindServers->RecordCount(), 0);
    // The socket is bound again after the new search, and the search goes out from its current
    // port.
    QCOMPARE(module->udpFindServers->state(), QAbstractSocket::BoundState);
    const QNetworkDatagram second = device->receive();
    QCOMPARE(second.data(), hex("000000F8"));
    QCOMPARE(quint16(second.senderPort()), module->udpFindServers->localPort());

    device->sendTo(announcement(10013), second);
    const QNetworkDatagram detail2 = device->receive();
    device->sendTo(detailAnswer("0000", "0000", "010203040506"), detail2);
    QTRY_COMPARE_WITH_TIMEOUT(rows(module->cdsFindServers),
                              (QList<QStringList>{{"127.0.0.1", "01-02-03-04-05-06", "10013", "QMS2", ""}}),
                              5000);
}

void TstFindServers::failedSearch_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Three setting values a search cannot broadcast with: a host name instead of an address, a
    // port above 65535, and port 0.
    QTest::newRow("broadcast address is no address")
        << QString::fromLatin1(ImplementationSettings::DiscoveryBroadcastAddress)
        << QStringLiteral("qms.local");
    QTest::newRow("port out of range")
        << QString::fromLatin1(ImplementationSettings::DiscoveryPort) << QStringLiteral("70000");
    QTest::newRow("port zero") << QString::fromLatin1(ImplementationSettings::DiscoveryPort)
                               << QStringLiteral("0");
}

// A search that cannot broadcast is logged for the developer and in the log
// list, raises nothing and leaves the list empty.
void TstFindServers::failedSearch() {
    QFETCH(QString, key);
    QFETCH(QString, value);

    TdmCStuff cstuff;
    // Failure messages go to the log list through the global dmCStuff, so a local module is put
    // there and the guard clears it on every exit.
    dmCStuff = &cstuff;
    const auto noCStuff = qScopeGuard([] { dmCStuff = nullptr; });
    const QString logFolder =
        env.root() + QStringLiteral("/log-") + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(logFolder));
    cstuff.SetLogListFileName(logFolder, QStringLiteral("Tessaro"));
    // Enabled so the failure reaches the sink as well as the log list.
    CodeLog().setEnabled(true);
    QStringList logged;
    const int sink = CodeLog().addSink([&logged](const QString &line) { logged << line; });
    const auto noSink = qScopeGuard([sink] { CodeLog().removeSink(sink); });

    // A search that works and lists a row first, so the failed search can be seen emptying the
    // list.
    const QNetworkDatagram search = startSearch();
    device->sendTo(announcement(10013), search);
    QVERIFY(waitForRows(1));
    QCOMPARE(device->receive().data(), hex("000000F6"));

    // Only the setting under test is spoiled; init() sets both discovery settings again before the
    // next test.
    ImplementationSettings::setValue(key.toLatin1().constData(), value);
    module->Search4LXP();

    QCOMPARE(module->cdsFindServers->RecordCount(), 0);
    // Exactly one line for the developer, with the error text after ": ".
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().startsWith(QStringLiteral("TdmFindServers: Het broadcasten loopt mis: ")),
             qPrintable(logged.first()));
    const QStringList lines = cstuff.LogList().value_or(QStringList());
    QVERIFY(!lines.isEmpty());
    // The log list line has " @ " after the same message.
    QVERIFY2(lines.last().startsWith(QStringLiteral("TdmFindServers: Het broadcasten loopt mis @ ")),
             qPrintable(lines.last()));
    // Nothing was sent anywhere.
    QTest::qWait(20);
    QCOMPARE(device->socket.hasPendingDatagrams(), false);
}

// The home server's responder, in this process, found by a search.
void TstFindServers::homeServerResponder() {
    const quint16 port = device->port();
    // The device is dropped so the responder can bind its port.
    device.reset();
    // The responder announces port 10013, which then shows up in the row's Port column.
    DiscoveryResponder responder(10013);
    responder.listen(QHostAddress::LocalHost, port);
    QCOMPARE(responder.port(), port);
    QStringList answered;
    connect(&responder, &DiscoveryResponder::answered, this,
            [&answered](const QString &line) { answered << line; });

    module = std::make_unique<TdmFindServers>();
    QTRY_COMPARE_WITH_TIMEOUT(row(module->cdsFindServers).at(3), QStringLiteral("QMS2"), 5000);
    QCOMPARE(rows(module->cdsFindServers),
             (QList<QStringList>{{"127.0.0.1", "01-02-03-04-05-06", "10013", "QMS2", ""}}));
    // Two answers: one to the search and one to the detail query.
    QCOMPARE(answered.size(), 2);

    // A second server on the same port is refused, not silently shared.
    DiscoveryResponder second(10023);
    QVERIFY_THROWS_EXCEPTION(Exception, second.listen(QHostAddress::LocalHost, port));
}

// The reference home server program answers on its --discovery-port with its
// TCP port.
void TstFindServers::homeServerProgram() {
    // The program is skipped, not failed, when it has not been built.
    const QString program = builtProgram(QStringLiteral("homeserver/tessaro-homeserver"));
    if (!QFile::exists(program))
        QSKIP("the reference home server is not built");
    device.reset();

    // Every port chosen by the system; the server prints the ones it took.
    QProcess server;
    // The server is asked to terminate, and killed if it has not finished within 10 s; the guard
    // runs on every exit from the test.
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    });
    // Port 0 everywhere lets the system pick, so nothing clashes with other tests or programs.
    server.start(program, {QStringLiteral("--db"), env.root() + QStringLiteral("/discovery.fdb"),
                           QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                           QStringLiteral("0"), QStringLiteral("--bus-port"), QStringLiteral("0"),
                           QStringLiteral("--discovery-port"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted(10000));
    QByteArray output;
    // Output is collected until a "ready" line appears, 120 s pass, or the process stops.
    QDeadlineTimer ready(120000);
    while (!output.contains("\nready") && !ready.hasExpired() && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        output += server.readAllStandardOutput();
    }
    output += server.readAllStandardOutput();
    const auto portOf = [&output](const char *what) {
        const QRegularExpression line(
            QStringLiteral("listening %1 127\\.0\\.0\\.1:(\\d+)").arg(QLatin1String(what)));
        return line.match(QString::fromLocal8Bit(output)).captured(1);
    };
    const QString tcpPort = portOf("tcp");
    const QString discoveryPort = portOf("discovery");
    // On a missing port the message shows all output and stderr to explain why.
    QVERIFY2(!tcpPort.isEmpty() && !discoveryPort.isEmpty(),
             (output + server.readAllStandardError()).constData());

    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort, discoveryPort);
    module = std::make_unique<TdmFindServers>();
    QTRY_COMPARE_WITH_TIMEOUT(row(module->cdsFindServers).at(3), QStringLiteral("QMS2"), 5000);
    // The announced port is the server's tcp port.
    QCOMPARE(rows(module->cdsFindServers),
             (QList<QStringList>{{"127.0.0.1", "01-02-03-04-05-06", tcpPort, "QMS2", ""}}));
}

// The fuzzer's seed corpus runs through the fuzz target's own checks.
void TstFindServers::fuzzCorpusReplays() {
    // The corpus folder comes from a build-time macro; replayCorpus runs each file through the
    // fuzz target.
    QVERIFY(replayCorpus(QStringLiteral(TESSARO_DISCOVERY_CORPUS_DIR), LLVMFuzzerTestOneInput));
}

QTEST_GUILESS_MAIN(TstFindServers)

#include "tst_findservers.moc"

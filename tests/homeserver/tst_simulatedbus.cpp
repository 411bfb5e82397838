// The bus port of the reference home server: telegrams relayed between
// clients, and the simulated keypad modules of the demo project answering
// programming sequences and read-out requests.

#include "ClientDataSet.h"
#include "DSProviderConnection.h"
#include "DataSnapConnection.h"
#include "Field.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using Telegram = QPair<int, int>;
using Telegrams = QList<Telegram>;

std::unique_ptr<QTcpSocket> busClient(int port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

void send(QTcpSocket &socket, const Telegrams &telegrams) {
    QByteArray bytes;
    for (const Telegram &t : telegrams) {
        bytes.append(char(t.first));
        bytes.append(char(t.second));
    }
    socket.write(bytes);
    socket.flush();
}

// Reads until count telegrams have come or the time is up.
Telegrams receive(QTcpSocket &socket, int count, int timeoutMs = 5000) {
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < 2 * count && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        bytes.append(socket.readAll());
    }
    Telegrams telegrams;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        telegrams.append({quint8(bytes.at(i)), quint8(bytes.at(i + 1))});
    return telegrams;
}

// Waits (bounded) until the server's log says each socket has joined the
// bus, so that nothing sent afterwards can miss one of them.
bool joined(const TestHomeServer &server, std::initializer_list<const QTcpSocket *> sockets) {
    return QTest::qWaitFor(
        [&] {
            const QString log = server.log();
            for (const QTcpSocket *socket : sockets) {
                if (!log.contains(QStringLiteral("bus 127.0.0.1:%1 connected").arg(socket->localPort())))
                    return false;
            }
            return true;
        },
        5000);
}

bool left(const TestHomeServer &server, quint16 localPort) {
    return QTest::qWaitFor(
        [&] { return server.log().contains(QStringLiteral("bus 127.0.0.1:%1 left").arg(localPort)); }, 5000);
}

// Whatever arrives within a short while.
Telegrams drain(QTcpSocket &socket, int quietMs = 300) {
    return receive(socket, 1 << 20, quietMs);
}

} // namespace

class TestSimulatedBus : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> FEnv;
    TestHomeServer FServer;

private Q_SLOTS:
    void initTestCase() {
        FEnv = std::make_unique<TestEnvironment>();
        // Modules answer at once so the tests need not wait for the pace.
        const QString error = FServer.start(
            FEnv->root() + QStringLiteral("/bus.fdb"), true,
            {QStringLiteral("--module-pace"), QStringLiteral("0"), QStringLiteral("--no-bus-traffic")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(FServer.stop(), qPrintable(FServer.log())); }

    void relaysToTheOtherClientsOnly() {
        auto a = busClient(FServer.busPort());
        auto b = busClient(FServer.busPort());
        auto c = busClient(FServer.busPort());
        QVERIFY(a && b && c);
        QVERIFY2(joined(FServer, {a.get(), b.get(), c.get()}), qPrintable(FServer.log().right(1000)));

        const Telegrams fromA{{0x45, 0x22}, {0x00, 0xF3}, {0xFF, 0x00}};
        send(*a, fromA);
        QCOMPARE(receive(*b, 3), fromA);
        QCOMPARE(receive(*c, 3), fromA);
        QCOMPARE(drain(*a), Telegrams());

        const Telegrams fromB{{0x07, 0xB5}};
        send(*b, fromB);
        QCOMPARE(receive(*a, 1), fromB);
        QCOMPARE(receive(*c, 1), fromB);
        QCOMPARE(drain(*b), Telegrams());
    }

    // A telegram split over two writes is relayed whole, once its second
    // byte has come; a client that leaves does not disturb the others.
    void pairsBytesAcrossWrites() {
        auto a = busClient(FServer.busPort());
        auto b = busClient(FServer.busPort());
        QVERIFY(a && b);
        QVERIFY(joined(FServer, {a.get(), b.get()}));

        a->write("\x12", 1);
        a->flush();
        QCOMPARE(drain(*b), Telegrams());
        a->write("\x34\x56", 2);
        a->flush();
        QCOMPARE(receive(*b, 1), Telegrams({{0x12, 0x34}}));
        // The lone 0x56 waits for its partner.
        QCOMPARE(drain(*b), Telegrams());
        a->write("\x78", 1);
        a->flush();
        QCOMPARE(receive(*b, 1), Telegrams({{0x56, 0x78}}));

        auto c = busClient(FServer.busPort());
        QVERIFY(c);
        QVERIFY(joined(FServer, {c.get()}));
        const quint16 cPort = c->localPort();
        c->abort();
        c.reset();
        QVERIFY(left(FServer, cPort));
        send(*b, {{1, 2}});
        QCOMPARE(receive(*a, 1), Telegrams({{1, 2}}));
    }

    // The memory of a fresh module comes from the project's code rows: the
    // code row of a slot holds its code word, one nibble per digit with 0 as
    // 11; firmware 41 keeps three lines per slot, newer firmware two.
    void readsOutTheProjectCodes_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("lsb");
        QTest::addColumn<int>("msb");
        QTest::newRow("firmware 42, slot 0: 1234") << 3 << 30 << 46 << 0x21 << 0x43;
        QTest::newRow("firmware 42, slot 1: 2580") << 3 << 30 << 50 << 0x52 << 0xB8;
        QTest::newRow("firmware 42, slot 4: 7391") << 3 << 30 << 62 << 0x37 << 0x19;
        QTest::newRow("firmware 42, free slot 2") << 3 << 30 << 54 << 0 << 0;
        QTest::newRow("firmware 41, slot 0: 4321") << 3 << 31 << 46 << 0x34 << 0x12;
        QTest::newRow("firmware 41, slot 2: 9050") << 3 << 31 << 58 << 0xB9 << 0xB5;
        QTest::newRow("WOJ, slot 0: 1111") << 3 << 32 << 46 << 0x11 << 0x11;
    }

    void readsOutTheProjectCodes() {
        QFETCH(int, group);
        QFETCH(int, address);
        QFETCH(int, byte);
        QFETCH(int, lsb);
        QFETCH(int, msb);
        auto a = busClient(FServer.busPort());
        QVERIFY(a);
        const QByteArray memory = readOut(FServer, *a, group, address);
        QCOMPARE(memory.size(), 245);
        QCOMPARE(int(quint8(memory.at(byte))), lsb);
        QCOMPARE(int(quint8(memory.at(byte + 1))), msb);
    }

    // A programming sequence stores its data word in the line; other banks
    // and other modules leave the memory alone. Every client sees the
    // request and the module's answer.
    void storesAProgrammedLine() {
        auto a = busClient(FServer.busPort());
        auto b = busClient(FServer.busPort());
        QVERIFY(a && b);
        QVERIFY(joined(FServer, {a.get(), b.get()}));
        const Telegrams program{{30, 0xF3}, {0x21, 0x3B}, {29, 0},  // slot 3 of the firmware-42 keypad
                                {30, 0xF3}, {0x55, 0x66}, {27, 2},  // bank 2: not kept
                                {31, 0xF3}, {0x77, 0x88}, {28, 0}}; // another module
        send(*a, program);
        QCOMPARE(receive(*b, program.size()), program);

        const QByteArray memory = readOut(FServer, *a, 3, 30);
        QCOMPARE(memory.size(), 245);
        QCOMPARE(int(quint8(memory.at(58))), 0x21);
        QCOMPARE(int(quint8(memory.at(59))), 0x3B);
        QCOMPARE(int(quint8(memory.at(54))), 0);
        QCOMPARE(int(quint8(memory.at(55))), 0);
        QCOMPARE(int(quint8(memory.at(56))), 0);
        QCOMPARE(int(quint8(memory.at(57))), 0);

        // b saw the request and the same 489 telegrams.
        const Telegrams seen = receive(*b, 2 + 489);
        QCOMPARE(seen.size(), 2 + 489);
        QCOMPARE(seen.at(0), Telegram(17, 0xE0));
        QCOMPARE(seen.at(1), Telegram(30, 0xD3));
        QCOMPARE(seen.at(2 + 2 * 58), Telegram(0x21, 0x93)); // byte 58: telegram 117 of the answer
    }

    // Only data function 17 addressed to a module makes it answer.
    void answersOnlyItsReadoutRequest_data() {
        QTest::addColumn<Telegrams>("request");
        QTest::newRow("version request") << Telegrams{{15, 0xE0}, {30, 0xD3}};
        QTest::newRow("no module there") << Telegrams{{17, 0xE0}, {33, 0xD3}};
        QTest::newRow("other group") << Telegrams{{17, 0xE0}, {30, 0xD4}};
        QTest::newRow("select without request") << Telegrams{{17, 0x20}, {30, 0xD3}};
    }

    void answersOnlyItsReadoutRequest() {
        QFETCH(Telegrams, request);
        auto a = busClient(FServer.busPort());
        QVERIFY(a);
        QVERIFY(joined(FServer, {a.get()}));
        send(*a, request);
        QCOMPARE(drain(*a), Telegrams());
    }

    // At a field-bus pace the answer is spread out rather than sent at once.
    void pacesTheAnswer() {
        TestHomeServer paced;
        const QString error = paced.start(
            FEnv->root() + QStringLiteral("/paced.fdb"), true,
            {QStringLiteral("--module-pace"), QStringLiteral("500"), QStringLiteral("--no-bus-traffic")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto a = busClient(paced.busPort());
        QVERIFY(a);
        QVERIFY(joined(paced, {a.get()}));
        send(*a, {{17, 0xE0}, {30, 0xD3}});
        const Telegrams early = receive(*a, 489, 300);
        QVERIFY2(early.size() < 489, "the whole answer came at once");
        const Telegrams rest = receive(*a, 489 - int(early.size()), 10000);
        QCOMPARE(early.size() + rest.size(), 489);
        QVERIFY(paced.stop());
    }

    // A silenced module hears the request and does not answer; with --demo
    // and nothing switched off the bus carries the door-lock relay's toggle.
    void silentModuleAndBackgroundTraffic() {
        TestHomeServer server;
        const QString error = server.start(FEnv->root() + QStringLiteral("/silent.fdb"), true,
                                           {QStringLiteral("--module-pace"), QStringLiteral("0"),
                                            QStringLiteral("--silent-module"), QStringLiteral("3.31")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto a = busClient(server.busPort());
        QVERIFY(a);
        QVERIFY(joined(server, {a.get()}));
        send(*a, {{17, 0xE0}, {31, 0xD3}, {17, 0xE0}, {30, 0xD3}});
        int readouts = 0;
        bool other = false;
        bool toggled = false;
        QDeadlineTimer deadline(12000);
        while ((!toggled || readouts < 489) && !deadline.hasExpired()) {
            for (const Telegram &t : receive(*a, 1, 500)) {
                if (t.second == 0x93)
                    ++readouts;
                else if (t == Telegram(12, 0x21))
                    toggled = true;
                else
                    other = true;
            }
        }
        // Both keypads are in group 3: the count tells whether 3.31 spoke.
        for (const Telegram &t : drain(*a))
            readouts += t.second == 0x93 ? 1 : 0;
        QCOMPARE(readouts, 489);
        QVERIFY(!other);
        QVERIFY(toggled);
        QVERIFY(server.stop());
    }

    // However many read-out requests one client sends, a module answers one
    // at a time and ignores requests while it is answering: another
    // client's request to another module goes out right after.
    void aFloodOfReadoutRequestsIsNotQueued() {
        TestHomeServer paced;
        const QString error = paced.start(
            FEnv->root() + QStringLiteral("/flood.fdb"), true,
            {QStringLiteral("--module-pace"), QStringLiteral("2000"), QStringLiteral("--no-bus-traffic")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto flooder = busClient(paced.busPort());
        auto other = busClient(paced.busPort());
        QVERIFY(flooder && other);
        QVERIFY(joined(paced, {flooder.get(), other.get()}));
        Telegrams requests;
        for (int i = 0; i < 5000; ++i)
            requests << Telegram(17, 0xE0) << Telegram(30, 0xD3);
        send(*flooder, requests);
        send(*other, {{17, 0xE0}, {31, 0xD3}});
        // The flooder's requests come relayed, then the two answers.
        Telegrams seen = receive(*other, int(requests.size()) + 2 * 489, 10000);
        seen += drain(*other, 1000);
        int readouts = 0;
        for (const Telegram &t : seen)
            readouts += t.second == 0x93 ? 1 : 0;
        QCOMPARE(readouts, 2 * 489);
        QVERIFY(paced.stop());
    }

    // A client that does not take what the bus says is let go; the others
    // go on.
    void aClientThatDoesNotReadIsLetGo() {
        auto reader = busClient(FServer.busPort());
        // A small receive buffer, set before connecting, so that the
        // system does not take megabytes on the sleeper's behalf.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(FServer.busPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        auto sleeper = std::make_unique<QTcpSocket>();
        QVERIFY(sleeper->setSocketDescriptor(fd));
        sleeper->setReadBufferSize(1024);
        QVERIFY(reader);
        QVERIFY(joined(FServer, {reader.get(), sleeper.get()}));
        const quint16 sleeperPort = sleeper->localPort();
        // 8000 read-outs: about 8 MB towards each client, more than the
        // system buffers for a connection. The reader takes what has come
        // between bursts, then reads until every byte is in.
        const qint64 expected = qint64(8000) * 489 * 2;
        qint64 read = 0;
        const auto readFor = [&reader, &read, expected](int ms) {
            QDeadlineTimer deadline(ms);
            while (read < expected && !deadline.hasExpired()) {
                if (reader->bytesAvailable() == 0)
                    reader->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
                read += reader->readAll().size();
            }
        };
        for (int burst = 0; burst < 80; ++burst) {
            Telegrams requests;
            for (int i = 0; i < 100; ++i)
                requests << Telegram(17, 0xE0) << Telegram(30, 0xD3);
            send(*reader, requests);
            readFor(50);
        }
        readFor(120000);
        QCOMPARE(read, expected);
        sleeper->setReadBufferSize(0);
        qint64 slept = 0;
        QDeadlineTimer deadline(15000);
        while (sleeper->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            sleeper->waitForReadyRead(100);
            slept += sleeper->readAll().size();
        }
        QCOMPARE(sleeper->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(slept < read);
        QVERIFY(FServer.log().contains(QStringLiteral("bus 127.0.0.1:%1 dropped").arg(sleeperPort)));
    }

    // The code rows a module holds follow the client's reading of the
    // firmware (the last two characters of the version, 41 when they are
    // no number: three lines a slot up to 41, else two), and a code shorter
    // than four characters is padded with non-digits (nibble 13).
    void modulesReadTheFirmwareAsTheClientDoes_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("slotOneLsb");
        QTest::addColumn<int>("slotOneMsb");
        QTest::newRow("firmware 42") << QStringLiteral("PYX_42") << 0x52 << 0xB8;
        QTest::newRow("ends in 41 after more digits") << QStringLiteral("PYX_141") << 0 << 0;
        QTest::newRow("ends in no number") << QStringLiteral("PYX_4x") << 0 << 0;
    }
    void modulesReadTheFirmwareAsTheClientDoes() {
        QFETCH(QString, version);
        QFETCH(int, slotOneLsb);
        QFETCH(int, slotOneMsb);
        const QString file = FEnv->root() + QStringLiteral("/firmware-%1.fdb").arg(QTest::currentDataTag());
        TestHomeServer server;
        const QStringList options{QStringLiteral("--module-pace"), QStringLiteral("0"),
                                  QStringLiteral("--no-bus-traffic")};
        QString error = server.start(file, true, options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        {
            auto link = server.connection(QStringLiteral("tcp/ip"));
            TDSProviderConnection remote;
            remote.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
            remote.SetSQLConnection(link.get());
            TClientDataSet members;
            members.SetRemoteServer(&remote);
            members.SetProviderName(QStringLiteral("dspMembers"));
            members.Open();
            QVERIFY(members.Locate(QStringLiteral("Group;Address"), QVariantList{3, 30}, {}));
            const QString memberId = members.FieldByName(QStringLiteral("MemberID"))->AsString();
            members.Edit();
            members.FieldByName(QStringLiteral("Version"))->SetAsString(version);
            members.Post();
            QCOMPARE(members.ApplyUpdates(0), 0);
            TClientDataSet pyx;
            pyx.SetRemoteServer(&remote);
            pyx.SetProviderName(QStringLiteral("dspPYX"));
            pyx.Open();
            QVERIFY(pyx.Locate(QStringLiteral("MemberID;ActionNr"), QVariantList{memberId, 23}, {}));
            pyx.Edit();
            pyx.FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("12"));
            pyx.Post();
            QCOMPARE(pyx.ApplyUpdates(0), 0);
        }
        // Modules take their memory from the project when the server starts.
        QVERIFY(server.stop());
        error = server.start(file, false, options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto a = busClient(server.busPort());
        QVERIFY(a);
        const QByteArray memory = readOut(server, *a, 3, 30);
        QCOMPARE(memory.size(), 245);
        QCOMPARE(int(quint8(memory.at(46))), 0x21);
        QCOMPARE(int(quint8(memory.at(47))), 0xDD);
        QCOMPARE(int(quint8(memory.at(50))), slotOneLsb);
        QCOMPARE(int(quint8(memory.at(51))), slotOneMsb);
        QVERIFY(server.stop());
    }

    void refusesBadBusOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("pace not a number")
            << QStringList{QStringLiteral("--module-pace"), QStringLiteral("fast")};
        QTest::newRow("negative pace") << QStringList{QStringLiteral("--module-pace"), QStringLiteral("-1")};
        QTest::newRow("silent without address")
            << QStringList{QStringLiteral("--silent-module"), QStringLiteral("3")};
        QTest::newRow("silent group too big")
            << QStringList{QStringLiteral("--silent-module"), QStringLiteral("16.1")};
        QTest::newRow("silent address too big")
            << QStringList{QStringLiteral("--silent-module"), QStringLiteral("3.256")};
    }
    void refusesBadBusOptions() {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.setWorkingDirectory(FEnv->root());
        process.start(builtProgram(QStringLiteral("homeserver/tessaro-homeserver")),
                      QStringList{QStringLiteral("--db"), QStringLiteral("refused.fdb")} + arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains(arguments.first().toLatin1()));
        QVERIFY(!QFile::exists(FEnv->root() + QStringLiteral("/refused.fdb")));
    }

private:
    // Sends the read-out request and collects the bytes of the odd
    // "Readout" telegrams.
    static QByteArray readOut(const TestHomeServer &server, QTcpSocket &socket, int group, int address) {
        if (!joined(server, {&socket}))
            return QByteArray("not on the bus");
        send(socket, {{17, 0xE0}, {address, 0xD0 + group}});
        const Telegrams answer = receive(socket, 489);
        QByteArray bytes;
        for (int i = 0; i < answer.size(); ++i) {
            if (answer.at(i).second != 0x90 + group)
                return QByteArray("not a readout telegram");
            if (i % 2 == 0)
                bytes.append(char(answer.at(i).first));
        }
        return answer.size() == 489 ? bytes : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TestSimulatedBus)
#include "tst_simulatedbus.moc"

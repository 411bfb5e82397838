// The bus port of the reference home server: telegrams relayed between
// clients.

#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtTest>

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
        const QString error = FServer.start(FEnv->root() + QStringLiteral("/bus.fdb"), false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(FServer.stop(), qPrintable(FServer.log())); }

    void relaysToTheOtherClientsOnly() {
        auto a = busClient(FServer.busPort());
        auto b = busClient(FServer.busPort());
        auto c = busClient(FServer.busPort());
        QVERIFY(a && b && c);
        // Let the server register all three before anything is sent.
        QTest::qWait(200);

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
        QTest::qWait(200);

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
        QTest::qWait(200);
        c->abort();
        c.reset();
        QTest::qWait(100);
        send(*b, {{1, 2}});
        QCOMPARE(receive(*a, 1), Telegrams({{1, 2}}));
    }
};

QTEST_GUILESS_MAIN(TestSimulatedBus)
#include "tst_simulatedbus.moc"

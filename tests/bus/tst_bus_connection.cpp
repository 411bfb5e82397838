// The bus link against a TCP peer on loopback: connecting in the background,
// the receive thread and its waiting hand-over to the main thread, resets,
// reconnections, a peer that goes away, and shutting the module down while
// the receive thread waits.
#include "BlockingTcpSession.h"
#include "BusTestPeer.h"
#include "BusTestProject.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "KVC_BusConnection.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using Telegram = QPair<int, int>;

// Threads of this process with the given name (Linux), -1 elsewhere.
int threadsNamed(const QString &name) {
#ifdef Q_OS_LINUX
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
#else
    Q_UNUSED(name);
    return -1;
#endif
}

} // namespace

class TstBusConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectsInTheBackgroundAndDelivers();
    void telegramsOfOneSegmentArriveInOrder();
    void aLoneByteWaitsForItsPartner();
    void handOverWaitsUntilHandled();
    void resetInsideTheHandlerDropsUnreadTelegrams();
    void resetDiscardsALoneByte();
    void failingHandlerEndsTheLinkWithoutMessages();
    void connectPendingUntilTheConnectEnds();
    void secondSetConnectionReconnectsWithOneThread();
    void connectToAClosedPortEndsDown();
    void resetBeforeTheConnectNotificationLeavesItDown();
    void peerClosingGivesDisconnectAndReconnectWorks();
    void watchdogRunsUntilTheFirstDisconnect();
    void watchdogIsNotStartedForADroppedLink();
    void watchdogResetsADeadLink();
    void failedWriteIsLoggedAndSwallowed();
    void downLinkWritesNothingButErasesTheMonitor();
    void pendingRequestIsSentAfterAStep();
    void destroyWhileTheReceiveThreadWaits();

private:
    void connectTo(BusTestPeer &peer);

    std::unique_ptr<TestEnvironment> FEnv;
    std::unique_ptr<BusTestProject> FProject;
    std::unique_ptr<TdmBusConnection> FBus;
    QList<Telegram> FTelegrams;
    bool FOffMainThread = false;
    int FConnects = 0;
    int FDisconnects = 0;
    int FErases = 0;
};

void TstBusConnection::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    FProject = std::make_unique<BusTestProject>();
    FProject->setMember(3, 12);
}

void TstBusConnection::init() {
    FTelegrams.clear();
    FOffMainThread = false;
    FConnects = FDisconnects = FErases = 0;
    FBus = std::make_unique<TdmBusConnection>();
    dmBusConnection = FBus.get();
    QThread *main = QThread::currentThread();
    FBus->TranslateData = [this, main](quint8 lsb, quint8 msb) {
        FOffMainThread |= QThread::currentThread() != main;
        FTelegrams.append({lsb, msb});
    };
    FBus->ConnectEvent = [this, main] {
        FOffMainThread |= QThread::currentThread() != main;
        ++FConnects;
    };
    FBus->DisconnectEvent = [this, main] {
        FOffMainThread |= QThread::currentThread() != main;
        ++FDisconnects;
    };
    FBus->EraseBusMonitor = [this] { ++FErases; };
}

void TstBusConnection::cleanup() {
    FBus.reset();
    QVERIFY(!dmBusConnection);
    QVERIFY(!FOffMainThread);
}

void TstBusConnection::connectTo(BusTestPeer &peer) {
    const int connects = FConnects;
    const int accepted = peer.connectionCount();
    FBus->SetConnection(QStringLiteral("127.0.0.1"), peer.port());
    QTRY_COMPARE(FConnects, connects + 1);
    QTRY_COMPARE(peer.connectionCount(), accepted + 1);
    QVERIFY(FBus->TCPClient.Connected());
}

void TstBusConnection::connectsInTheBackgroundAndDelivers() {
    BusTestPeer peer;
    FBus->SetConnection(QStringLiteral("127.0.0.1"), peer.port());
    // The link comes up on the worker pool; its notification reaches the main
    // thread through the event loop, never inside SetConnection.
    QCOMPARE(FConnects, 0);
    QVERIFY(FBus->TcpThread);
    QCOMPARE(FBus->TcpThread->objectName(), QStringLiteral("Bus Verbinding"));
    QTRY_COMPARE(FConnects, 1);
    QCOMPARE(FDisconnects, 0);
    QTRY_COMPARE(peer.connectionCount(), 1);
    QCOMPARE(FBus->TCPClient.Port(), peer.port());

    peer.send(QByteArray::fromHex("2d22"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QCOMPARE(FTelegrams[0], Telegram(0x2d, 0x22));
    QCOMPARE(int(FBus->Lsb), 0x2d);
    QCOMPARE(int(FBus->Msb), 0x22);
}

void TstBusConnection::telegramsOfOneSegmentArriveInOrder() {
    BusTestPeer peer;
    connectTo(peer);
    peer.send(QByteArray::fromHex("0190ff9f"));
    QTRY_COMPARE(FTelegrams.size(), 2);
    QCOMPARE(FTelegrams, QList<Telegram>({{0x01, 0x90}, {0xff, 0x9f}}));

    // A burst: every byte pairs with its neighbour, in stream order.
    QByteArray burst;
    QList<Telegram> expected;
    for (int i = 0; i < 500; ++i) {
        burst.append(char(i & 0xFF)).append(char(0x90 | (i >> 8)));
        expected.append({i & 0xFF, 0x90 | (i >> 8)});
    }
    FTelegrams.clear();
    peer.send(burst);
    QTRY_COMPARE(FTelegrams.size(), 500);
    QCOMPARE(FTelegrams, expected);
}

void TstBusConnection::aLoneByteWaitsForItsPartner() {
    BusTestPeer peer;
    connectTo(peer);
    const auto session = FBus->TCPClient.Session();
    QVERIFY(session);
    const quint64 before = session->BytesRead();
    peer.send(QByteArray::fromHex("07"));
    // The receive thread has taken the byte and waits for its partner:
    // nothing may have been handed over.
    QTRY_COMPARE(session->BytesRead(), before + 1);
    QCoreApplication::processEvents();
    QVERIFY(FTelegrams.isEmpty());
    peer.send(QByteArray::fromHex("b5"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QCOMPARE(FTelegrams[0], Telegram(0x07, 0xb5));
    QCOMPARE(session->BytesRead(), before + 2);
}

// The receive thread waits until a telegram has been handled before it hands
// over the next: a handler that runs the event loop itself (as a message box
// does) never sees the next telegram inside it.
void TstBusConnection::handOverWaitsUntilHandled() {
    BusTestPeer peer;
    connectTo(peer);
    bool inHandler = false;
    bool nested = false;
    FBus->TranslateData = [&](quint8 lsb, quint8 msb) {
        nested |= inHandler;
        inHandler = true;
        FTelegrams.append({lsb, msb});
        if (FTelegrams.size() == 1)
            QTest::qWait(200);
        inHandler = false;
    };
    peer.send(QByteArray::fromHex("0120022003200420"));
    QTRY_COMPARE(FTelegrams.size(), 4);
    QVERIFY(!nested);
    QCOMPARE(FTelegrams.last(), Telegram(0x04, 0x20));
}

void TstBusConnection::resetInsideTheHandlerDropsUnreadTelegrams() {
    BusTestPeer peer;
    connectTo(peer);
    FBus->TranslateData = [this](quint8 lsb, quint8 msb) {
        FTelegrams.append({lsb, msb});
        FBus->ResetConnection();
    };
    peer.send(QByteArray::fromHex("112012201320"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QVERIFY(FDisconnects >= 1);
    QVERIFY(!FBus->TCPClient.Connected());
    QTRY_VERIFY(!peer.isOpen());
    // A marker on a new link: the one receive thread hands telegrams over in
    // order, so any left from the old link would come before it.
    FBus->TranslateData = [this](quint8 lsb, quint8 msb) { FTelegrams.append({lsb, msb}); };
    connectTo(peer);
    peer.send(QByteArray::fromHex("7f20"));
    QTRY_COMPARE(FTelegrams.size(), 2);
    QCOMPARE(FTelegrams, QList<Telegram>({{0x11, 0x20}, {0x7f, 0x20}}));
}

// A handler that fails on a telegram ends the link like a read error: one log
// line, no message for this telegram or the ones queued behind it.
void TstBusConnection::failingHandlerEndsTheLinkWithoutMessages() {
    Dialogs::clearShownMessages();
    BusTestPeer peer;
    connectTo(peer);
    FBus->TranslateData = [this](quint8 lsb, quint8 msb) {
        FTelegrams.append({lsb, msb});
        throw Exception(QStringLiteral("kapot"));
    };
    peer.send(QByteArray::fromHex("2120222023202420"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QTRY_VERIFY(FDisconnects >= 1);
    QVERIFY(!FBus->TCPClient.Connected());
    QTRY_VERIFY(!peer.isOpen());
    // Nothing queued behind the failing telegram comes before a marker on a
    // new link.
    FBus->TranslateData = [this](quint8 lsb, quint8 msb) { FTelegrams.append({lsb, msb}); };
    connectTo(peer);
    peer.send(QByteArray::fromHex("7f20"));
    QTRY_COMPARE(FTelegrams.size(), 2);
    QCOMPARE(FTelegrams, QList<Telegram>({{0x21, 0x20}, {0x7f, 0x20}}));
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(FProject->logList().join(u'\n').contains(QStringLiteral("Fout bij TranslateData: kapot")));
}

void TstBusConnection::connectPendingUntilTheConnectEnds() {
    QVERIFY(!FBus->ConnectPending());
    BusTestPeer peer;
    FBus->SetConnection(QStringLiteral("127.0.0.1"), peer.port());
    QTRY_COMPARE(FConnects, 1);
    QTRY_VERIFY(!FBus->ConnectPending());

    quint16 port;
    {
        BusTestPeer gone;
        port = gone.port();
        gone.stopListening();
    }
    FBus->SetConnection(QStringLiteral("127.0.0.1"), port);
    QTRY_VERIFY(!FBus->ConnectPending());
    QVERIFY(!FBus->TCPClient.Connected());
}

// Bytes received but not read when the link is reset are dropped from that
// link, not only left behind with it: the receive thread may still hold it.
void TstBusConnection::resetDiscardsALoneByte() {
    BusTestPeer peer;
    connectTo(peer);
    const std::shared_ptr<BlockingTcpSession> session = FBus->TCPClient.Session();
    QVERIFY(session);
    int unreadInHandler = -1;
    int unreadAfterReset = -1;
    FBus->TranslateData = [&](quint8 lsb, quint8 msb) {
        FTelegrams.append({lsb, msb});
        // The receive thread waits for this hand-over, so the rest of the
        // segment is still unread.
        unreadInHandler = session->InputBufferSize();
        FBus->ResetConnection();
        unreadAfterReset = session->InputBufferSize();
    };
    peer.send(QByteArray::fromHex("0122ee"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QCOMPARE(unreadInHandler, 1);
    QCOMPARE(unreadAfterReset, 0);
    QVERIFY(FDisconnects >= 1);
    QVERIFY(!FBus->TCPClient.Connected());

    init();
    connectTo(peer);
    peer.send(QByteArray::fromHex("0522"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QCOMPARE(FTelegrams[0], Telegram(0x05, 0x22));
}

void TstBusConnection::secondSetConnectionReconnectsWithOneThread() {
    BusTestPeer first, second;
    connectTo(first);
    QThread *thread = FBus->TcpThread;

    FBus->SetConnection(QStringLiteral("127.0.0.1"), second.port());
    // The old link is dropped inside SetConnection, on the main thread.
    QVERIFY(FDisconnects >= 1);
    QTRY_COMPARE(FConnects, 2);
    QTRY_COMPARE(second.connectionCount(), 1);
    QTRY_VERIFY(!first.isOpen());
    QCOMPARE(FBus->TcpThread, thread);
    if (threadsNamed(QStringLiteral("Bus Verbinding")) >= 0)
        QCOMPARE(threadsNamed(QStringLiteral("Bus Verbinding")), 1);

    second.send(QByteArray::fromHex("3321"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QCOMPARE(FTelegrams[0], Telegram(0x33, 0x21));

    // Many reconnections in a row end on the last address, still one thread.
    for (int i = 0; i < 5; ++i)
        FBus->SetConnection(QStringLiteral("127.0.0.1"), (i % 2 ? second : first).port());
    QTRY_VERIFY(FBus->TCPClient.Connected());
    QTRY_COMPARE(first.connectionCount() + second.connectionCount() >= 2, true);
    QCOMPARE(FBus->TCPClient.Port(), first.port());
    QTRY_VERIFY(first.isOpen(-1));
    first.send(QByteArray::fromHex("4421"));
    QTRY_COMPARE(FTelegrams.size(), 2);
    QCOMPARE(FTelegrams[1], Telegram(0x44, 0x21));
    if (threadsNamed(QStringLiteral("Bus Verbinding")) >= 0)
        QCOMPARE(threadsNamed(QStringLiteral("Bus Verbinding")), 1);
}

void TstBusConnection::connectToAClosedPortEndsDown() {
    quint16 port;
    {
        BusTestPeer gone;
        port = gone.port();
        gone.stopListening();
    }
    QElapsedTimer timer;
    timer.start();
    FBus->SetConnection(QStringLiteral("127.0.0.1"), port);
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(FDisconnects, 0);
    QTRY_COMPARE(FDisconnects, 1);
    QCOMPARE(FConnects, 0);
    QVERIFY(!FBus->TCPClient.Connected());
    // Nothing is retried.
    QTest::qWait(300);
    QCOMPARE(FDisconnects, 1);
    QCOMPARE(FConnects, 0);
}

// The link comes up on the worker pool and is reset on the main thread before
// the main thread has taken the connect notification: the window must not be
// left showing a link that is down.
void TstBusConnection::resetBeforeTheConnectNotificationLeavesItDown() {
    BusTestPeer peer;
    QString last;
    FBus->ConnectEvent = [&] { last = QStringLiteral("connected"); };
    FBus->DisconnectEvent = [&] { last = QStringLiteral("disconnected"); };
    FBus->SetConnection(QStringLiteral("127.0.0.1"), peer.port());
    QElapsedTimer timer;
    timer.start();
    while (!FBus->TCPClient.Connected() && timer.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(FBus->TCPClient.Connected());
    FBus->ResetConnection();
    QCOMPARE(last, QStringLiteral("disconnected"));
    // Once the connect has ended, its notification is queued: running it
    // must leave the link shown as down.
    QTRY_VERIFY(!FBus->ConnectPending());
    QCoreApplication::processEvents();
    QCOMPARE(last, QStringLiteral("disconnected"));
}

void TstBusConnection::peerClosingGivesDisconnectAndReconnectWorks() {
    BusTestPeer peer;
    connectTo(peer);
    peer.closeLatest();
    QTRY_VERIFY(FDisconnects >= 1);
    QTRY_VERIFY(!FBus->TCPClient.Connected());

    connectTo(peer);
    peer.send(QByteArray::fromHex("0c21"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    QCOMPARE(FTelegrams[0], Telegram(0x0c, 0x21));
}

void TstBusConnection::watchdogRunsUntilTheFirstDisconnect() {
    BusTestPeer peer;
    QVERIFY(!FBus->TCPTimer);
    connectTo(peer);
    QTRY_VERIFY(FBus->TCPTimer);
    QCOMPARE(FBus->TCPTimer->interval(), 200);
    QVERIFY(FBus->TCPTimer->isActive());

    FBus->ResetConnection();
    QVERIFY(!FBus->TCPTimer->isActive());
    QTimer *timer = FBus->TCPTimer;

    // A later link does not restart it; the receive thread runs again.
    connectTo(peer);
    QCOMPARE(FBus->TCPTimer, timer);
    QVERIFY(!FBus->TCPTimer->isActive());
    peer.send(QByteArray::fromHex("0921"));
    QTRY_COMPARE(FTelegrams.size(), 1);
}

// The link comes up on the worker pool and is dropped before the main thread
// takes its notification: the watchdog made then must not run, or it would
// reset the next link while that one connects.
void TstBusConnection::watchdogIsNotStartedForADroppedLink() {
    BusTestPeer peer;
    FBus->SetConnection(QStringLiteral("127.0.0.1"), peer.port());
    QElapsedTimer timer;
    timer.start();
    // No event loop here, so the notification stays queued.
    while (!FBus->TCPClient.Connected() && timer.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(FBus->TCPClient.Connected());
    FBus->TCPClient.Disconnect();
    QCOMPARE(FDisconnects, 1);
    // Runs what the connect queued for the main thread.
    QCoreApplication::processEvents();
    QVERIFY(!FBus->TCPTimer || !FBus->TCPTimer->isActive());

    // The next link is the first that stays up: it gets the watchdog.
    connectTo(peer);
    QTRY_VERIFY(FBus->TCPTimer && FBus->TCPTimer->isActive());
}

// A link that died without a disconnect notification (here: no receive
// thread to notice it) is found by the watchdog and reset.
void TstBusConnection::watchdogResetsADeadLink() {
    BusTestPeer peer;
    FBus->TCPClient.SetHost(QStringLiteral("127.0.0.1"));
    FBus->TCPClient.SetPort(peer.port());
    FBus->TCPClient.Connect();
    QVERIFY(!FBus->TcpThread);
    QVERIFY(FBus->TCPTimer && FBus->TCPTimer->isActive());
    const std::shared_ptr<BlockingTcpSession> session = FBus->TCPClient.Session();
    QVERIFY(session);
    session->Shutdown();
    QCOMPARE(FDisconnects, 0);
    QTRY_VERIFY(FDisconnects >= 1);
    QVERIFY(!FBus->TCPClient.Session());
    QVERIFY(!FBus->TCPTimer->isActive());
}

// The peer resets the link while the receive thread waits for the main
// thread, so nothing has noticed yet: the write fails, is logged to both
// logs, and goes no further.
void TstBusConnection::failedWriteIsLoggedAndSwallowed() {
    BusTestPeer peer;
    connectTo(peer);
    QStringList diagnostics;
    CodeLog().setEnabled(true);
    const int sink = CodeLog().addSink([&diagnostics](const QString &line) { diagnostics << line; });
    bool raised = false;
    FBus->TranslateData = [&](quint8 lsb, quint8 msb) {
        FTelegrams.append({lsb, msb});
        try {
            // Left unread by the peer (no event loop runs here), so that
            // closing it resets the link.
            FBus->SendData(0x11, 0x22, false);
            peer.closeLatest();
            for (int i = 0; i < 3; ++i)
                FBus->SendData(0x33, 0x44, false);
        } catch (...) {
            raised = true;
        }
    };
    peer.send(QByteArray::fromHex("0120"));
    QTRY_COMPARE(FTelegrams.size(), 1);
    CodeLog().removeSink(sink);
    QVERIFY(!raised);
    QVERIFY2(!diagnostics.filter(QStringLiteral("Fout bij SendData")).isEmpty(),
             qPrintable(diagnostics.join(u'\n')));
    QVERIFY(!FProject->logList().filter(QStringLiteral("Fout bij SendData: ")).isEmpty());
}

void TstBusConnection::downLinkWritesNothingButErasesTheMonitor() {
    BusTestPeer peer;
    connectTo(peer);
    FBus->ResetConnection();
    QTRY_VERIFY(!peer.isOpen());
    const QStringList logBefore = FProject->logList();

    QStringList diagnostics;
    CodeLog().setEnabled(true);
    const int sink = CodeLog().addSink([&diagnostics](const QString &line) { diagnostics << line; });
    FBus->SendToggle(true);
    FBus->SendData(0x12, 0x34, true);
    FBus->SendData(0x12, 0x34, false);
    CodeLog().removeSink(sink);

    QCOMPARE(FErases, 2);
    QCOMPARE(FProject->logList(), logBefore);
    QVERIFY(diagnostics.filter(QStringLiteral("SendData")).isEmpty());

    // Nothing was kept for later: the next link carries only what is sent on
    // it, and once that has arrived nothing reached the old one either.
    connectTo(peer);
    FBus->SendData(0xA5, 0x5A, false);
    QTRY_COMPARE(peer.received(), QByteArray::fromHex("a55a"));
    QVERIFY(peer.received(0).isEmpty());
}

void TstBusConnection::pendingRequestIsSentAfterAStep() {
    BusTestPeer peer;
    connectTo(peer);
    FBus->PendingRequest = 17;
    FBus->PendingRequestOn = true;
    QTRY_COMPARE(peer.received(), QByteArray::fromHex("11e00cd3"));
    QVERIFY(!FBus->PendingRequestOn);
    QCOMPARE(FErases, 0);
}

// The module goes away while its receive thread waits for the main thread to
// take a telegram: neither side may wait for the other.
void TstBusConnection::destroyWhileTheReceiveThreadWaits() {
    BusTestPeer peer;
    connectTo(peer);
    peer.send(QByteArray::fromHex("0120"));
    // The receive thread reads and posts the telegram while the main thread
    // does not run its event loop; it keeps the telegram before posting it.
    QElapsedTimer read;
    read.start();
    while ((FBus->Lsb != 0x01 || FBus->Msb != 0x20) && read.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCOMPARE(FBus->Msb.load(), quint8(0x20));
    QElapsedTimer timer;
    timer.start();
    FBus.reset();
    QVERIFY(timer.elapsed() < 2000);
    QCoreApplication::processEvents();
    QVERIFY(FTelegrams.isEmpty());

    // And while the second byte of a telegram is awaited.
    init();
    connectTo(peer);
    const auto session = FBus->TCPClient.Session();
    const quint64 before = session->BytesRead();
    peer.send(QByteArray::fromHex("01"));
    QTRY_COMPARE(session->BytesRead(), before + 1);
    timer.restart();
    FBus.reset();
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(FDisconnects, 0);
}

QTEST_MAIN(TstBusConnection)
#include "tst_bus_connection.moc"

// The TCP client under the bus link: reading on one thread while another
// writes or drops the link, connects that fail or are overtaken, system errors
// with their numbers; and the replay of the pairing fuzzer's seed corpus.
#include "BlockingTcpClient.h"
#include "BlockingTcpSession.h"
#include "KVC_BusTelegramReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// A listening socket on 127.0.0.1 with plain blocking calls, so that tests
// can act as the far end from any thread.
class Listener {
public:
    explicit Listener(int backlog = 8) {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(FSocket, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(FSocket, backlog) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            qFatal("Listener: cannot listen on loopback");
        FPort = ntohs(a.sin_port);
    }
    ~Listener() { ::close(FSocket); }
    quint16 port() const { return FPort; }
    // The next connection (blocking); the caller closes it.
    int accept() { return ::accept(FSocket, nullptr, nullptr); }

private:
    int FSocket;
    quint16 FPort;
};

// Waits (bounded) until thread tid sleeps in the kernel, i.e. has reached the
// blocking call it was started for. Linux only; elsewhere it returns at once.
bool waitUntilBlocked(const std::atomic<pid_t> &tid) {
#ifdef Q_OS_LINUX
    return QTest::qWaitFor(
        [&tid] {
            if (tid.load() == 0)
                return false;
            QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid.load()));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = stat.readAll();
            // "tid (name) S ...": the state follows the closing parenthesis.
            const qsizetype close = text.lastIndexOf(')');
            return close >= 0 && text.size() > close + 2 && text.at(close + 2) == 'S';
        },
        5000);
#else
    Q_UNUSED(tid);
    return true;
#endif
}

void connectClient(BlockingTcpClient &client, quint16 port) {
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    client.Connect();
}

} // namespace

class TstBusTcpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    void readAndWriteOnTwoThreads();
    void disconnectWakesAWaitingReader();
    void bufferedBytesAreReadBeforeTheEnd();
    void readTimesOut();
    void refusedConnectCarriesTheSystemError();
    void writeToAResetLinkCarriesTheSystemError();
    void connectOfAnEarlierEpochIsRefused();
    void connectUnderWayIsAbortedByDisconnect();
    void connectTimeLimit();
    void discardDropsUnreadBytes();
    void pairingCorpus();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

// A peer echoes what it reads; the client writes one byte at a time on one
// thread while another thread reads the echo.
void TstBusTcpClient::readAndWriteOnTwoThreads() {
    Listener listener;
    std::thread echo([&] {
        const int s = listener.accept();
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(s, buffer, sizeof buffer, 0)) > 0)
            ::send(s, buffer, size_t(n), MSG_NOSIGNAL);
        ::close(s);
    });
    BlockingTcpClient client;
    connectClient(client, listener.port());
    const auto session = client.Session();
    constexpr int Count = 20000;
    std::vector<quint8> read;
    std::thread reader([&] {
        try {
            while (int(read.size()) < Count)
                read.push_back(session->ReadByte(5000));
        } catch (const std::exception &) {
        }
    });
    for (int i = 0; i < Count; ++i)
        client.WriteByte(quint8(i * 7));
    reader.join();
    client.Disconnect();
    echo.join();
    QCOMPARE(int(read.size()), Count);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(read[size_t(i)], quint8(i * 7));
}

void TstBusTcpClient::disconnectWakesAWaitingReader() {
    Listener listener;
    BlockingTcpClient client;
    std::atomic<int> disconnects{0};
    client.OnDisconnected = [&] { ++disconnects; };
    connectClient(client, listener.port());
    const int peer = listener.accept();
    const auto session = client.Session();
    std::atomic<int> kind{-1};
    std::atomic<pid_t> tid{0};
    std::thread reader([&] {
        tid = pid_t(::gettid());
        try {
            session->ReadByte(-1);
        } catch (const ETcpError &e) {
            kind = e.kind();
        }
    });
    QVERIFY(waitUntilBlocked(tid));
    QElapsedTimer timer;
    timer.start();
    client.Disconnect();
    reader.join();
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(kind.load(), int(ETcpError::Closed));
    QCOMPARE(disconnects.load(), 1);
    QVERIFY(!client.Connected());
    QVERIFY(!client.Session());
    // A second disconnect has no link to drop and says nothing.
    client.Disconnect();
    QCOMPARE(disconnects.load(), 1);
    QVERIFY_THROWS_EXCEPTION(ETcpError, client.WriteByte(1));
    ::close(peer);
}

void TstBusTcpClient::bufferedBytesAreReadBeforeTheEnd() {
    Listener listener;
    BlockingTcpClient client;
    connectClient(client, listener.port());
    const int peer = listener.accept();
    ::send(peer, "\x01\x02\x03", 3, 0);
    ::close(peer);
    const auto session = client.Session();
    quint8 lsb = 0, msb = 0;
    QVERIFY(QTest::qWaitFor([&] { return TBusTelegramReader::ReadTelegram(*session, 2, lsb, msb); }, 2000));
    QCOMPARE(lsb, quint8(1));
    QCOMPARE(msb, quint8(2));
    // The lone third byte waits for a partner that never comes: the end.
    try {
        TBusTelegramReader::ReadTelegram(*session, 2, lsb, msb);
        QFAIL("no end of the link");
    } catch (const ETcpError &e) {
        QCOMPARE(e.kind(), ETcpError::Closed);
    }
    QVERIFY(!client.Connected());
}

void TstBusTcpClient::readTimesOut() {
    Listener listener;
    BlockingTcpClient client;
    connectClient(client, listener.port());
    const int peer = listener.accept();
    const auto session = client.Session();
    QVERIFY(!session->WaitForData(2));
    QElapsedTimer timer;
    timer.start();
    try {
        session->ReadByte(100);
        QFAIL("no time-out");
    } catch (const ETcpError &e) {
        QCOMPARE(e.kind(), ETcpError::TimedOut);
    }
    QVERIFY(timer.elapsed() >= 90);
    QVERIFY(client.Connected());
    ::close(peer);
}

void TstBusTcpClient::refusedConnectCarriesTheSystemError() {
    quint16 port;
    {
        Listener gone;
        port = gone.port();
    }
    BlockingTcpClient client;
    bool connected = false;
    client.OnConnected = [&] { connected = true; };
    try {
        connectClient(client, port);
        QFAIL("connected to a closed port");
    } catch (const EOSError &e) {
        QCOMPARE(e.errorCode(), ECONNREFUSED);
        QVERIFY(e.message().contains(QString::number(ECONNREFUSED)));
    }
    QVERIFY(!connected);
    QVERIFY(!client.Connected());
    QVERIFY_THROWS_EXCEPTION(ETcpError, client.WriteByte(1));
}

void TstBusTcpClient::writeToAResetLinkCarriesTheSystemError() {
    Listener listener;
    BlockingTcpClient client;
    connectClient(client, listener.port());
    const int peer = listener.accept();
    // Closing with unread data makes the peer reset the link.
    client.WriteByte(1);
    pollfd arrived{peer, POLLIN, 0};
    QCOMPARE(::poll(&arrived, 1, 5000), 1);
    ::close(peer);
    int code = 0;
    for (int i = 0; i < 100 && code == 0; ++i) {
        try {
            client.WriteByte(2);
        } catch (const EOSError &e) {
            code = e.errorCode();
        }
    }
    QVERIFY2(code == EPIPE || code == ECONNRESET, qPrintable(QString::number(code)));
}

void TstBusTcpClient::connectOfAnEarlierEpochIsRefused() {
    Listener listener;
    BlockingTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(listener.port());
    const quint64 epoch = client.Epoch();
    client.Disconnect();
    try {
        client.Connect(epoch);
        QFAIL("an overtaken connect went through");
    } catch (const ETcpError &e) {
        QCOMPARE(e.kind(), ETcpError::Aborted);
    }
    QVERIFY(!client.Connected());
    // The current epoch connects; a reset of the earlier one leaves it alone.
    client.Connect(client.Epoch());
    QVERIFY(client.Connected());
    QVERIFY(!client.Disconnect(epoch));
    QVERIFY(client.Connected());
    QVERIFY_THROWS_EXCEPTION(ETcpError, client.Connect());
}

// A listener whose queue is full lets a further connect hang: a disconnect
// from another thread ends it at once, and a time limit ends it too.
void TstBusTcpClient::connectUnderWayIsAbortedByDisconnect() {
    Listener listener(0);
    std::vector<std::unique_ptr<BlockingTcpClient>> fillers;
    BlockingTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(listener.port());
    std::atomic<int> kind{-1};
    std::atomic<bool> done{false};
    // Fill the queue until a connect no longer completes at once.
    for (int i = 0; i < 8; ++i) {
        auto filler = std::make_unique<BlockingTcpClient>();
        filler->SetHost(QStringLiteral("127.0.0.1"));
        filler->SetPort(listener.port());
        filler->SetConnectTimeout(200);
        try {
            filler->Connect();
        } catch (const ETcpError &) {
            break;
        }
        fillers.push_back(std::move(filler));
    }
    if (fillers.size() == 8)
        QSKIP("the system accepts every connect on this loopback");
    std::atomic<pid_t> tid{0};
    std::thread connector([&] {
        tid = pid_t(::gettid());
        try {
            client.Connect();
        } catch (const ETcpError &e) {
            kind = e.kind();
        } catch (const std::exception &) {
        }
        done = true;
    });
    QVERIFY(waitUntilBlocked(tid));
    QVERIFY(!done);
    QElapsedTimer timer;
    timer.start();
    client.Disconnect();
    connector.join();
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(kind.load(), int(ETcpError::Aborted));
    QVERIFY(!client.Connected());
}

void TstBusTcpClient::connectTimeLimit() {
    Listener listener(0);
    std::vector<std::unique_ptr<BlockingTcpClient>> fillers;
    for (int i = 0; i < 8; ++i) {
        auto filler = std::make_unique<BlockingTcpClient>();
        filler->SetHost(QStringLiteral("127.0.0.1"));
        filler->SetPort(listener.port());
        filler->SetConnectTimeout(150);
        QElapsedTimer timer;
        timer.start();
        try {
            filler->Connect();
        } catch (const ETcpError &e) {
            QCOMPARE(e.kind(), ETcpError::TimedOut);
            QVERIFY(timer.elapsed() >= 140);
            QVERIFY(!filler->Connected());
            return;
        }
        fillers.push_back(std::move(filler));
    }
    QSKIP("the system accepts every connect on this loopback");
}

void TstBusTcpClient::discardDropsUnreadBytes() {
    Listener listener;
    BlockingTcpClient client;
    connectClient(client, listener.port());
    const int peer = listener.accept();
    ::send(peer, "\x0a\x0b\x0c", 3, 0);
    const auto session = client.Session();
    QVERIFY(
        QTest::qWaitFor([&] { return session->WaitForData(2) && session->InputBufferSize() == 3; }, 2000));
    client.DiscardInput();
    QVERIFY(session->InputBufferIsEmpty());
    ::send(peer, "\x0d\x0e", 2, 0);
    quint8 lsb = 0, msb = 0;
    QVERIFY(QTest::qWaitFor([&] { return TBusTelegramReader::ReadTelegram(*session, 2, lsb, msb); }, 2000));
    QCOMPARE(lsb, quint8(0x0d));
    QCOMPARE(msb, quint8(0x0e));
    ::close(peer);
}

// The fuzz target checks every input itself and aborts on a fault.
void TstBusTcpClient::pairingCorpus() {
    QVERIFY(replayCorpus(QStringLiteral(TESSARO_BUS_CORPUS_DIR), LLVMFuzzerTestOneInput));
}

QTEST_GUILESS_MAIN(TstBusTcpClient)
#include "tst_bus_tcpclient.moc"

// What the reference home server spends on requests it refuses before a
// login: a 1 GiB http body without credentials and a tcp first frame that
// announces 1 GiB. The client keeps sending until the server closes the
// connection (at most the whole GiB); the figures are the server's peak
// resident memory growth (from /proc) and how soon it refused.
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>
#include <cstdio>
#include <memory>

namespace {

constexpr qint64 GiB = qint64(1) << 30;
constexpr int Rounds = 5;

// VmHWM of the process in KiB, or -1.
qint64 peakResidentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak so that each round measures itself (Linux: writing 5 to
// clear_refs resets VmHWM).
void resetPeak(qint64 pid) {
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Outcome {
    qint64 SentBytes = 0;
    qint64 RefusedAfterMs = -1; // until the server closed the connection
    QByteArray Answer;
};

// Sends head, then zero bytes up to bodySize, as fast as the server takes
// them, until the server closes the connection or 30 s are up.
Outcome push(int port, const QByteArray &head, qint64 bodySize) {
    Outcome outcome;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(5000))
        return outcome;
    QElapsedTimer timer;
    timer.start();
    socket.write(head);
    const QByteArray chunk(1 << 20, '\0');
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 30000) {
        if (outcome.SentBytes < bodySize && socket.bytesToWrite() < 4 * chunk.size()) {
            const qint64 n = qMin<qint64>(chunk.size(), bodySize - outcome.SentBytes);
            socket.write(chunk.constData(), n);
            outcome.SentBytes += n;
        }
        socket.waitForBytesWritten(10);
        if (socket.waitForReadyRead(1) || socket.bytesAvailable() > 0)
            outcome.Answer += socket.readAll();
    }
    outcome.Answer += socket.readAll();
    outcome.RefusedAfterMs = socket.state() == QAbstractSocket::ConnectedState ? -1 : timer.elapsed();
    return outcome;
}

QByteArray httpHead(int port) {
    return QByteArrayLiteral("POST /datasnap/auth HTTP/1.1\r\nHost: 127.0.0.1:") + QByteArray::number(port) +
           QByteArrayLiteral("\r\nContent-Type: application/json\r\nContent-Length: ") +
           QByteArray::number(GiB) + QByteArrayLiteral("\r\n\r\n");
}

QByteArray tcpHead() {
    QByteArray head(4, '\0');
    qToBigEndian<quint32>(quint32(GiB), head.data());
    return head;
}

struct Figures {
    qint64 WorstGrowthKiB = 0;
    qint64 WorstRefusedMs = 0;
    qint64 MostSent = 0;
    bool AllRefused = true;
};

Figures measure(TestHomeServer &server, int port, const QByteArray &head) {
    Figures figures;
    for (int round = 0; round < Rounds; ++round) {
        resetPeak(server.pid());
        const qint64 before = peakResidentKiB(server.pid());
        const Outcome outcome = push(port, head, GiB);
        const qint64 after = peakResidentKiB(server.pid());
        figures.WorstGrowthKiB = qMax(figures.WorstGrowthKiB, after - before);
        figures.WorstRefusedMs = qMax(figures.WorstRefusedMs, outcome.RefusedAfterMs);
        figures.MostSent = qMax(figures.MostSent, outcome.SentBytes);
        figures.AllRefused &= outcome.RefusedAfterMs >= 0;
    }
    return figures;
}

void report(const char *name, const Figures &figures) {
    std::printf("%s: %s, at most %.1f MB sent before the close\n", name,
                figures.AllRefused ? "refused every time" : "NOT refused", double(figures.MostSent) / 1e6);
    std::printf("FIGURE %s_server_growth_mb %.1f MB\n", name, double(figures.WorstGrowthKiB) / 1024.0);
    std::printf("FIGURE %s_refused_ms %lld ms\n", name, figures.WorstRefusedMs);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    auto env = std::make_unique<TestEnvironment>();
    TestHomeServer server;
    const QString error =
        server.start(env->root() + QStringLiteral("/limits.fdb"), true, {QStringLiteral("--no-bus-traffic")});
    if (!error.isEmpty()) {
        std::fprintf(stderr, "home server: %s\n", qPrintable(error));
        return 1;
    }
    report("http_1gib_body_no_login", measure(server, server.httpPort(), httpHead(server.httpPort())));
    report("tcp_1gib_frame_no_login", measure(server, server.tcpPort(), tcpHead()));
    std::fflush(stdout);
    const bool stopped = server.stop();
    env.reset();
    return stopped ? 0 : 1;
}

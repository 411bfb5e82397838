// The bus receive path: a sender on loopback writes a burst of 200,000
// telegrams at full speed to one client. Measured: telegrams per second that
// reach a TranslateData handler on the main thread through the receive
// thread's waiting hand-over, and the same burst read by a bare blocking
// socket loop, which is what the link itself can carry.
#include "FigureReporter.h"
#include "KVC_BusConnection.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Each telegram is two bytes, low byte then high byte, so the burst is 400,000 bytes; main divides
// this count by the median time to get telegrams per second.
constexpr int Telegrams = 200000;

// A loopback listener that sends the burst to the first client once told to.
class BurstSender {
public:
    // Binds to loopback with port 0, so the kernel picks a free port, which getsockname reads
    // back. The listener is bound and listening before the thread starts, so run() can accept on
    // it at once.
    BurstSender() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname uses length as both the buffer size it is given and the size it writes back.
        socklen_t length = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(FListen, 1);
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &length);
        FPort = ntohs(a.sin_port);
        FBurst.reserve(2 * Telegrams);
        // Telegram i is the pair (i & 0xFF, 0x90 | bits 8 to 11 of i); for example, i = 300 gives
        // 0x2C, 0x91. BM_BusDelivered's handler recomputes the same pair from its own count to
        // check the order.
        for (int i = 0; i < Telegrams; ++i) {
            FBurst.push_back(char(i & 0xFF));
            FBurst.push_back(char(0x90 | ((i >> 8) & 0x0F)));
        }
        FThread = std::thread([this] { run(); });
    }
    // Setting FGo releases run()'s wait even when go() was never called. join returns only after
    // run() has finished draining, which happens when the client side closes or recv fails.
    ~BurstSender() {
        FGo = true;
        FThread.join();
        ::close(FListen);
    }
    quint16 port() const { return FPort; }
    void go() { FGo = true; }

private:
    void run() {
        // Only one client is accepted; if accept fails, the thread ends without sending anything.
        const int s = ::accept(FListen, nullptr, nullptr);
        if (s < 0)
            return;
        // The burst is held back until go(), so that the connection setup stays outside the timed
        // span.
        while (!FGo)
            std::this_thread::yield();
        size_t sent = 0;
        while (sent < FBurst.size()) {
            // send may write only part of what remains, so the loop continues from the sent
            // offset. MSG_NOSIGNAL makes a closed peer produce an error return instead of SIGPIPE.
            const ssize_t n = ::send(s, FBurst.data() + sent, FBurst.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        // Stay open until the client has read everything and closes.
        char byte;
        while (::recv(s, &byte, 1, 0) > 0) {
        }
        ::close(s);
    }

    int FListen;
    quint16 FPort;
    std::vector<char> FBurst;
    // Atomic because the main thread writes it and the sender thread reads it.
    std::atomic<bool> FGo{false};
    std::thread FThread;
};

// Each iteration uses a fresh sender and connection. Only the span from go() until the handler has
// counted every telegram is timed.
void BM_BusDelivered(benchmark::State &state) {
    for (auto _ : state) {
        BurstSender sender;
        TdmBusConnection bus;
        // received is also the index of the telegram the handler expects next.
        int received = 0, wrong = 0, connects = 0;
        bus.ConnectEvent = [&] { ++connects; };
        bus.TranslateData = [&](quint8 lsb, quint8 msb) {
            if (lsb != (received & 0xFF) || msb != (0x90 | ((received >> 8) & 0x0F)))
                ++wrong;
            ++received;
        };
        bus.SetConnection(QStringLiteral("127.0.0.1"), sender.port());
        // Blocks until the client reports its connection, so the connect does not fall inside the
        // timed span.
        while (connects == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto start = std::chrono::steady_clock::now();
        sender.go();
        // WaitForMoreEvents sleeps until an event arrives instead of spinning, which would compete
        // with the receive thread for a core.
        while (received < Telegrams)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = std::chrono::steady_clock::now();
        // With UseManualTime, this value, not the loop's wall time, is the iteration's time.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (wrong != 0)
            state.SkipWithError("telegrams out of order");
        // The sender thread stays in its recv loop until the client side closes, and the sender's
        // destructor joins that thread when the iteration ends.
        bus.ResetConnection();
    }
}

// The baseline: the same burst read with blocking recv into a 64 KiB buffer on the calling thread,
// with no per-telegram hand-over.
void BM_BusBareRead(benchmark::State &state) {
    for (auto _ : state) {
        BurstSender sender;
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(sender.port());
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            state.SkipWithError("cannot connect");
        // The clock starts after connect, as in BM_BusDelivered, so both figures cover only the
        // burst.
        const auto start = std::chrono::steady_clock::now();
        sender.go();
        std::vector<unsigned char> buffer(64 * 1024);
        long long bytes = 0, telegrams = 0, check = 0;
        while (bytes < 2LL * Telegrams) {
            const ssize_t n = ::recv(s, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            // A telegram is counted at its second byte, so a pair that recv splits across two
            // reads is counted once, when it is complete.
            for (ssize_t i = 0; i < n; ++i, ++bytes) {
                check += buffer[size_t(i)];
                if (bytes % 2 == 1)
                    ++telegrams;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        // The running sum and DoNotOptimize keep the per-byte loop from being optimized away.
        benchmark::DoNotOptimize(check);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Fewer telegrams means the loop ended on a close or an error before the whole burst
        // arrived.
        if (telegrams != Telegrams)
            state.SkipWithError("burst incomplete");
        ::close(s);
    }
}

// One burst per repetition, timed by hand. Only the aggregates are reported, and FigureReporter
// keeps their median in milliseconds.
BENCHMARK(BM_BusDelivered)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusBareRead)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The application object must exist before the benchmarks run, because BM_BusDelivered drives
    // its event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Each value is a median time in ms, or -1 when that benchmark did not run. For example, 500
    // ms gives 200,000 / 0.5 = 400,000 telegrams/s. The ratio of times, bare / delivered, is the
    // delivered throughput as a fraction of the link's: 20 ms against 80 ms gives 0.25.
    const double delivered = reporter.median("BM_BusDelivered"), bare = reporter.median("BM_BusBareRead");
    if (delivered > 0) {
        std::printf("FIGURE bus_rx_tps %.0f telegrams/s\n", Telegrams / (delivered / 1000.0));
        if (bare > 0)
            std::printf("FIGURE bus_rx_ratio %.6f x\n", bare / delivered);
    }
    return 0;
}

// The receive path's byte pairing: a stream of bytes arrives on a link in
// pieces of arbitrary size and the reader turns it into telegrams. Every
// complete pair must come out once, in stream order, LSB first; a last lone
// byte never comes out, and the end of the stream is reported only after the
// last complete pair.
//
// Input: [piece byte][stream bytes...]. The piece byte seeds the sizes of the
// pieces the sender writes (1 to 16 bytes, or everything at once for 0).
//
//   ./fuzz_bus_pairing -max_total_time=300 corpus-dir <repo>/fuzz/corpus/bus
//
// The same entry point replays the seed corpus in the bus tests.
#include "BlockingTcpSession.h"
#include "KVC_BusTelegramReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longer streams add nothing the pairing has not seen; they only slow down.
constexpr size_t MaxStream = 4096;

void fail(const char *what, size_t detail) {
    std::fprintf(stderr, "fuzz_bus_pairing: %s (%zu)\n", what, detail);
    std::abort();
}

void sendAll(int fd, const uint8_t *data, size_t size, uint8_t pieceSeed) {
    uint32_t state = pieceSeed * 2654435761u + 1;
    size_t sent = 0;
    while (sent < size) {
        size_t piece = size - sent;
        if (pieceSeed != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min<size_t>(piece, 1 + (state >> 16) % 16);
        }
        const ssize_t n = ::send(fd, data + sent, piece, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t pieceSeed = data[0];
    const uint8_t *stream = data + 1;
    const size_t length = std::min(size - 1, MaxStream);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        fail("socketpair", 0);
    BlockingTcpSession session(fds[0]);
    std::thread sender([&] {
        sendAll(fds[1], stream, length, pieceSeed);
        ::shutdown(fds[1], SHUT_WR);
    });

    std::vector<uint8_t> got;
    try {
        for (;;) {
            quint8 lsb = 0, msb = 0;
            if (TBusTelegramReader::ReadTelegram(session, pieceSeed & 1 ? 0 : 2, lsb, msb)) {
                got.push_back(lsb);
                got.push_back(msb);
                if (got.size() > length)
                    fail("more bytes out than in", got.size());
            }
        }
    } catch (const ETcpError &e) {
        // The end of the stream, after the last complete pair.
        if (e.kind() != ETcpError::Closed)
            fail("unexpected link error", size_t(e.kind()));
    } catch (const EOSError &e) {
        fail("socket error", size_t(e.errorCode()));
    }
    sender.join();
    ::close(fds[1]);

    if (got.size() != length - length % 2)
        fail("telegrams lost", got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != stream[i])
            fail("byte out of order", i);
    }
    return 0;
}

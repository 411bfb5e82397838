/*
 * Wraps one non-blocking IPv4 socket, through Winsock or POSIX helpers, in blocking calls with
 * timeouts. Connect, reads and writes wait in short poll slices and check the shutdown and
 * peer-closed flags between them. Received bytes pass through a 64 KiB chunk into a buffer read
 * from FHead under FBufferLock, so a reader and DiscardInput may run on different threads.
 * Shutdown sets its flag and shuts the socket under FSocketLock, so waiting calls fail on their
 * next check. Only the destructor closes the socket.
 */
#include "BlockingTcpSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#ifdef _MSC_VER
#pragma comment(lib, "ws2_32")
#endif
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Waits without a limit of their own are cut into slices, so that a shutdown
// is noticed even where the system does not wake a waiting poll for it.
constexpr int WaitSliceMs = 100;
// Connect polls in shorter slices than other waits, so a shutdown during connect is noticed within
// about 20 ms.
constexpr int ConnectSliceMs = 20;
// Up to this many bytes are taken from the socket per receive.
constexpr size_t ReceiveChunkSize = 64 * 1024;

#ifdef Q_OS_WIN
using NativeSocket = BlockingTcpSession::NativeSocket;
// Marks a session that has no socket yet; the destructor then closes nothing.
const NativeSocket NoSocket = NativeSocket(INVALID_SOCKET);

struct WinsockStartup {
    WinsockStartup() {
        WSADATA data;
        // The function-local static in ensureSockets makes this startup run once per process, even
        // across threads.
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

void ensureSockets() {
    static WinsockStartup startup;
}
int lastSocketError() {
    return WSAGetLastError();
}
bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}
bool connectPending(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}
bool interrupted(int error) {
    return error == WSAEINTR;
}
void closeSocket(NativeSocket s) {
    closesocket(SOCKET(s));
}
void shutdownSocket(NativeSocket s) {
    // Shuts both directions but leaves the handle open, because closing belongs to the destructor.
    shutdown(SOCKET(s), SD_BOTH);
}
int pollOne(NativeSocket s, short events, int timeoutMs) {
    WSAPOLLFD p{SOCKET(s), events, 0};
    return WSAPoll(&p, 1, timeoutMs);
}
bool setNonBlocking(NativeSocket s) {
    u_long on = 1;
    return ioctlsocket(SOCKET(s), FIONBIO, &on) == 0;
}
NativeSocket newSocket() {
    // Creates IPv4 TCP only, matching the sockaddr_in that Connect builds.
    return NativeSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}
long long sendByte(NativeSocket s, const quint8 *b) {
    return send(SOCKET(s), reinterpret_cast<const char *>(b), 1, 0);
}
long long receive(NativeSocket s, quint8 *buffer, size_t size) {
    return recv(SOCKET(s), reinterpret_cast<char *>(buffer), int(size), 0);
}
#else
using NativeSocket = BlockingTcpSession::NativeSocket;
constexpr NativeSocket NoSocket = -1;

void ensureSockets() {}
int lastSocketError() {
    return errno;
}
bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}
bool connectPending(int error) {
    return error == EINPROGRESS;
}
bool interrupted(int error) {
    return error == EINTR;
}
void closeSocket(NativeSocket s) {
    ::close(s);
}
void shutdownSocket(NativeSocket s) {
    ::shutdown(s, SHUT_RDWR);
}
int pollOne(NativeSocket s, short events, int timeoutMs) {
    pollfd p{s, events, 0};
    return ::poll(&p, 1, timeoutMs);
}
bool setNonBlocking(NativeSocket s) {
    const int flags = ::fcntl(s, F_GETFL, 0);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
NativeSocket newSocket() {
    // SOCK_CLOEXEC keeps the socket out of programs started with exec.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}
long long sendByte(NativeSocket s, const quint8 *b) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
    return ::send(s, b, 1, MSG_NOSIGNAL);
}
long long receive(NativeSocket s, quint8 *buffer, size_t size) {
    return ::recv(s, buffer, size, 0);
}
#endif

int remainingMs(Clock::time_point deadline) {
    // The result is clamped to 0 … 2^30 so it fits an int poll timeout: a deadline 250 ms away
    // gives 250, and a past one gives 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

} // namespace

ETcpError::ETcpError(Kind kind, const QString &message)
    : Exception(message, QStringLiteral("ETcpError"))
    , FKind(kind) {}

BlockingTcpSession::BlockingTcpSession()
    : FSocket(NoSocket) {
    ensureSockets();
}

BlockingTcpSession::BlockingTcpSession(NativeSocket socket)
    : FSocket(socket) {
    ensureSockets();
    // Adopts an already connected socket: it is switched to non-blocking and marked connected at
    // once.
    if (!setNonBlocking(FSocket))
        throw EOSError::fromCode(lastSocketError());
    FConnected.store(true, std::memory_order_release);
}

BlockingTcpSession::~BlockingTcpSession() {
    // Closing only here means other threads holding the session never use a closed handle.
    if (FSocket != NoSocket)
        closeSocket(FSocket);
}

void BlockingTcpSession::Connect(const QString &Host, quint16 Port, int TimeoutMs) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    const QByteArray host = Host.trimmed().toLatin1();
    // Literal dotted IPv4 addresses are used as they are; anything else goes through name
    // resolution.
    if (inet_pton(AF_INET, host.constData(), &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        // A blank host is rejected before resolution, and only the first IPv4 address found is
        // used.
        if (host.isEmpty() || getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
            throw ETcpError(ETcpError::HostNotFound, QStringLiteral("Host not found: %1").arg(Host));
        address.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }

    NativeSocket s;
    {
        // Creating and storing the socket under FSocketLock means a concurrent Shutdown either
        // sees the socket and shuts it, or comes first and makes this check abort.
        std::lock_guard<std::mutex> lock(FSocketLock);
        if (IsShutdown())
            throw ETcpError(ETcpError::Aborted, QStringLiteral("Connect aborted."));
        // A session connects only once; a second Connect fails here.
        if (FSocket != NoSocket)
            throw ETcpError(ETcpError::AlreadyConnected, QStringLiteral("Already connected."));
        s = newSocket();
        if (s == NoSocket)
            throw EOSError::fromCode(lastSocketError());
        FSocket = s;
    }
    // From here on connect, send and recv return at once, and all waiting happens in poll.
    if (!setNonBlocking(s))
        throw EOSError::fromCode(lastSocketError());
    // Telegrams go out as single bytes; waiting for an acknowledgement before
    // the second byte would only delay them.
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);

    // A non-blocking connect usually reports that it is in progress; completion shows when the
    // socket becomes writable.
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = lastSocketError();
        if (!connectPending(error))
            throw EOSError::fromCode(error);
        const bool limited = TimeoutMs > 0;
        // With no limit the deadline is unused, and the loop runs until the connect succeeds,
        // fails or is shut down.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? TimeoutMs : 0);
        for (;;) {
            if (IsShutdown())
                throw ETcpError(ETcpError::Aborted, QStringLiteral("Connect aborted."));
            // For example, 45 ms left gives a 20 ms slice, and 5 ms left gives a 5 ms slice.
            const int slice = limited ? std::min(ConnectSliceMs, remainingMs(deadline)) : ConnectSliceMs;
            const int ready = pollOne(s, POLLOUT, slice);
            // A shutdown ends the attempt in its own way on each system.
            if (IsShutdown())
                throw ETcpError(ETcpError::Aborted, QStringLiteral("Connect aborted."));
            // A poll interrupted by a signal counts as an empty slice.
            if (ready < 0 && !interrupted(lastSocketError()))
                throw EOSError::fromCode(lastSocketError());
            if (ready > 0) {
                int soError = 0;
                socklen_t length = sizeof soError;
                // Being writable does not mean connected; SO_ERROR tells whether the connect
                // succeeded or, for example, was refused.
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &length) != 0)
                    throw EOSError::fromCode(lastSocketError());
                if (soError != 0)
                    throw EOSError::fromCode(soError);
                break;
            }
            if (limited && remainingMs(deadline) == 0)
                throw ETcpError(ETcpError::TimedOut, QStringLiteral("Connect timed out."));
        }
    }
    // The flag is published before the last check, so a Shutdown racing the end of connect is
    // either caught here or leaves IsOpen false.
    FConnected.store(true, std::memory_order_release);
    if (IsShutdown())
        throw ETcpError(ETcpError::Aborted, QStringLiteral("Connect aborted."));
}

void BlockingTcpSession::Shutdown() {
    {
        // Setting the flag and shutting the socket under the same lock pairs with Connect's
        // creation step.
        std::lock_guard<std::mutex> lock(FSocketLock);
        FShutdown.store(true, std::memory_order_release);
        if (FSocket != NoSocket)
            shutdownSocket(FSocket);
    }
    // Buffered input is dropped as well, since ReadByte serves buffered bytes before it checks the
    // flags.
    DiscardInput();
}

bool BlockingTcpSession::IsOpen() const {
    // True only between a completed connect and either a Shutdown or a peer close seen by a
    // receive.
    return FConnected.load(std::memory_order_acquire) && !IsShutdown() &&
           !FPeerClosed.load(std::memory_order_acquire);
}

void BlockingTcpSession::CheckUsable() const {
    // Shutdown and peer close both report Closed, and both take precedence over NotConnected.
    if (IsShutdown() || FPeerClosed.load(std::memory_order_acquire))
        throw ETcpError(ETcpError::Closed, QStringLiteral("Connection Closed Gracefully."));
    if (!FConnected.load(std::memory_order_acquire))
        throw ETcpError(ETcpError::NotConnected, QStringLiteral("Not Connected"));
}

bool BlockingTcpSession::WaitSocket(bool forWrite, int TimeoutMs) {
    // Checks usability before each poll slice of at most 100 ms, so a Shutdown is seen within one
    // slice. A negative timeout waits without limit, 0 polls once, and false means the time ran
    // out.
    const bool limited = TimeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? TimeoutMs : 0);
    for (;;) {
        CheckUsable();
        const int slice = limited ? std::min(WaitSliceMs, remainingMs(deadline)) : WaitSliceMs;
        const int ready = pollOne(FSocket, forWrite ? POLLOUT : POLLIN, slice);
        if (ready > 0)
            return true;
        if (ready < 0 && !interrupted(lastSocketError()))
            throw EOSError::fromCode(lastSocketError());
        if (limited && remainingMs(deadline) == 0)
            return false;
    }
}

bool BlockingTcpSession::ReceiveAvailable() {
    // The chunk is allocated on first use and reused afterwards.
    if (FReceiveChunk.size() != ReceiveChunkSize)
        FReceiveChunk.resize(ReceiveChunkSize);
    const long long got = receive(FSocket, FReceiveChunk.data(), FReceiveChunk.size());
    if (got > 0) {
        std::lock_guard<std::mutex> lock(FBufferLock);
        // Once everything buffered has been read, the buffer restarts at zero; until then it
        // grows, keeping consumed bytes before FHead.
        if (FHead == FBuffer.size()) {
            FBuffer.clear();
            FHead = 0;
        }
        FBuffer.insert(FBuffer.end(), FReceiveChunk.begin(), FReceiveChunk.begin() + got);
        return true;
    }
    // Zero bytes means the peer closed in order; recording it makes CheckUsable report Closed.
    if (got == 0) {
        FPeerClosed.store(true, std::memory_order_release);
        return false;
    }
    const int error = lastSocketError();
    // Nothing to read yet, or a signal: the caller simply waits again.
    if (wouldBlock(error) || interrupted(error))
        return false;
    // After a shutdown of our own the error is only its echo.
    CheckUsable();
    throw EOSError::fromCode(error);
}

bool BlockingTcpSession::WaitForData(int TimeoutMs) {
    if (!InputBufferIsEmpty())
        return true;
    CheckUsable();
    // A negative timeout is raised to 0, so WaitForData polls at most once and never waits without
    // limit.
    if (WaitSocket(false, std::max(TimeoutMs, 0)))
        ReceiveAvailable();
    if (!InputBufferIsEmpty())
        return true;
    CheckUsable();
    return false;
}

quint8 BlockingTcpSession::ReadByte(int TimeoutMs) {
    // Serves buffered bytes first, counting each in FBytesRead, and refills from the socket only
    // when the buffer is empty. With 500 ms, bytes arriving at 300 ms are returned then; nothing
    // by 500 ms raises TimedOut.
    const bool limited = TimeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? TimeoutMs : 0);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(FBufferLock);
            if (FHead < FBuffer.size()) {
                FBytesRead.fetch_add(1, std::memory_order_release);
                return FBuffer[FHead++];
            }
        }
        // The flags are checked only once the buffer is empty, so bytes received before a peer
        // close can still be read.
        CheckUsable();
        if (limited && remainingMs(deadline) == 0)
            throw ETcpError(ETcpError::TimedOut, QStringLiteral("Read timed out."));
        // A timed-out wait just loops back to the deadline check above.
        if (WaitSocket(false, limited ? remainingMs(deadline) : -1))
            ReceiveAvailable();
    }
}

bool BlockingTcpSession::InputBufferIsEmpty() const {
    std::lock_guard<std::mutex> lock(FBufferLock);
    return FHead >= FBuffer.size();
}

int BlockingTcpSession::InputBufferSize() const {
    std::lock_guard<std::mutex> lock(FBufferLock);
    return int(FBuffer.size() - FHead);
}

void BlockingTcpSession::DiscardInput() {
    std::lock_guard<std::mutex> lock(FBufferLock);
    // FHead resets together with the buffer so the empty test stays right.
    FBuffer.clear();
    FHead = 0;
}

void BlockingTcpSession::WriteByte(quint8 Value, int TimeoutMs) {
    // Sends at once and waits for room only when the send would block; after a signal it retries
    // immediately. With 200 ms and a full send buffer, it waits in slices until writable or until
    // 200 ms pass, then raises TimedOut.
    const bool limited = TimeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? TimeoutMs : 0);
    for (;;) {
        CheckUsable();
        const long long sent = sendByte(FSocket, &Value);
        if (sent == 1)
            return;
        const int error = lastSocketError();
        if (sent < 0 && interrupted(error))
            continue;
        if (sent < 0 && !wouldBlock(error)) {
            // If a Shutdown or peer close explains the failure, Closed is raised instead of the
            // system error.
            CheckUsable();
            throw EOSError::fromCode(error);
        }
        if (limited && remainingMs(deadline) == 0)
            throw ETcpError(ETcpError::TimedOut, QStringLiteral("Write timed out."));
        // The wait's own timeout result is ignored; the deadline check raises TimedOut on the next
        // round.
        WaitSocket(true, limited ? remainingMs(deadline) : -1);
    }
}

/*
 * Runs a loopback TCP server on its own thread that takes one connection at a time. It reads a
 * whole request, either an HTTP POST with its headers and Content-Length body or a frame whose
 * first four bytes give its length big-endian. It then writes the head and up to FCount copies of
 * the chunk and closes the socket. FBodySent counts chunk bytes sent, and FStop ends every loop
 * within one poll interval.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Every wait is bounded: a test that goes wrong ends instead of hanging.
constexpr int PollMs = 50;
constexpr auto RequestLimit = std::chrono::seconds(10);

bool readable(int socket) {
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, PollMs) > 0;
}

} // namespace

// The address has port 0, so the system picks a free one and getsockname reads it back. If any
// step fails, the constructor returns before FPort is set or the thread starts.
ScriptedPeer::ScriptedPeer(QByteArray Head, QByteArray Chunk, int Count)
    : FHead(std::move(Head))
    , FChunk(std::move(Chunk))
    , FCount(Count) {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FListener, 4) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { run(); });
}

// FStop is set before the join so the thread's loops end; the listener is closed only after the
// join because run uses it.
ScriptedPeer::~ScriptedPeer() {
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListener >= 0)
        ::close(FListener);
}

void ScriptedPeer::run() {
    while (!FStop) {
        if (!readable(FListener))
            continue;
        const int socket = ::accept(FListener, nullptr, nullptr);
        if (socket < 0)
            continue;
        if (readRequest(socket)) {
            // MSG_NOSIGNAL makes a peer that hangs up early fail the send instead of raising
            // SIGPIPE. A short or failed send ends the chunk loop.
            bool open = ::send(socket, FHead.constData(), size_t(FHead.size()), MSG_NOSIGNAL) == FHead.size();
            for (int i = 0; open && i < FCount && !FStop; ++i) {
                const ssize_t sent = ::send(socket, FChunk.constData(), size_t(FChunk.size()), MSG_NOSIGNAL);
                open = sent == FChunk.size();
                if (sent > 0)
                    FBodySent += sent;
            }
        }
        ::close(socket);
    }
}

bool ScriptedPeer::readRequest(int socket) {
    QByteArray request;
    const auto deadline = std::chrono::steady_clock::now() + RequestLimit;
    while (!FStop && std::chrono::steady_clock::now() < deadline) {
        // A POST is complete once the blank line after the headers and the Content-Length body
        // have arrived; 15 is the length of "content-length:".
        if (request.startsWith("POST")) {
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (end >= 0) {
                qsizetype body = 0;
                const qsizetype at = request.toLower().indexOf("content-length:");
                if (at >= 0)
                    body = request.mid(at + 15, request.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (request.size() >= end + 4 + body)
                    return true;
            }
        } else if (request.size() >= 4) {
            // Frame example: bytes 00 00 00 05 give length 5, so the request is complete at 9
            // bytes.
            const quint32 length = (quint32(quint8(request[0])) << 24) | (quint32(quint8(request[1])) << 16) |
                                   (quint32(quint8(request[2])) << 8) | quint32(quint8(request[3]));
            if (request.size() >= qsizetype(4 + length))
                return true;
        }
        if (!readable(socket))
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, got);
    }
    return false;
}

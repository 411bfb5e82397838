#pragma once

#include "Exception.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// A link-level failure that is not a failed system call (those raise EOSError
// with the system's error number).
class ETcpError : public Exception {
public:
    enum Kind { Closed, TimedOut, NotConnected, Aborted, HostNotFound, AlreadyConnected };

    ETcpError(Kind kind, const QString &message);

    Kind kind() const noexcept { return FKind; }

private:
    Kind FKind;
};

// One TCP connection on the operating system's sockets (IPv4), with an input
// buffer of its own. Made for one reading thread and one writing thread at the
// same time, while any thread may shut it down: a shutdown wakes a reader that
// waits for data and a connect that is still under way. The socket is closed
// only when the session is destroyed, so a thread that still holds the session
// never touches a socket number that has been handed out again.
class BlockingTcpSession {
public:
#ifdef Q_OS_WIN
    using NativeSocket = quintptr;
#else
    using NativeSocket = int;
#endif

    BlockingTcpSession();
    // Takes over an open stream socket (a socket pair in tests).
    explicit BlockingTcpSession(NativeSocket socket);
    ~BlockingTcpSession();

    BlockingTcpSession(const BlockingTcpSession &) = delete;
    BlockingTcpSession &operator=(const BlockingTcpSession &) = delete;

    // Connects to Host:Port. TimeoutMs <= 0 leaves the time limit to the
    // operating system. Raises EOSError (refused, unreachable, ...) or
    // ETcpError (HostNotFound, TimedOut, Aborted by Shutdown).
    void Connect(const QString &Host, quint16 Port, int TimeoutMs);

    // Any thread. Ends the session for good: a waiting reader, writer or
    // connect wakes up with ETcpError Closed/Aborted; unread input is dropped.
    void Shutdown();
    bool IsShutdown() const {
        return FShutdown.load(std::memory_order_acquire);
    }
    // Connected, not shut down and the peer has not closed its side.
    bool IsOpen() const;

    // --- reading (one thread) ---
    // Waits at most TimeoutMs for data when the input buffer is empty and reads
    // what the socket holds. True when the input buffer holds a byte. Raises
    // ETcpError Closed when the peer closed the link (after the last buffered
    // byte has been read), EOSError on a socket error.
    bool WaitForData(int TimeoutMs);
    // One byte from the input buffer, waiting for the socket as needed:
    // TimeoutMs < 0 waits without limit (until data, close or shutdown).
    quint8 ReadByte(int TimeoutMs = -1);
    bool InputBufferIsEmpty() const;
    int InputBufferSize() const;
    // Any thread: bytes handed out by ReadByte so far, so that an observer
    // can tell how far the reader has got.
    quint64 BytesRead() const {
        return FBytesRead.load(std::memory_order_acquire);
    }
    // Any thread: bytes received but not yet read are dropped.
    void DiscardInput();

    // --- writing (one thread) ---
    // Writes one byte; TimeoutMs < 0 waits without limit for room in the
    // socket's send buffer.
    void WriteByte(quint8 Value, int TimeoutMs = -1);

private:
    // Reads what the socket holds into the input buffer; false when nothing
    // was there.
    bool ReceiveAvailable();
    // Waits for the socket to become readable (or writable); false on time-out.
    bool WaitSocket(bool forWrite, int TimeoutMs);
    void CheckUsable() const;

    mutable std::mutex FSocketLock; // guards the socket number while it is set up
    NativeSocket FSocket;
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FShutdown{false};
    std::atomic<bool> FPeerClosed{false};

    mutable std::mutex FBufferLock;
    std::vector<quint8> FBuffer;
    size_t FHead = 0;
    std::atomic<quint64> FBytesRead{0};
    std::vector<quint8> FReceiveChunk; // reader thread only
};

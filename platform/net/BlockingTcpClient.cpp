/*
 * Manages one TCP link behind a mutex. Settings and the current and pending sessions are read and
 * swapped under FLock, while connecting and most shutdowns run outside it. A connect registers its
 * session as pending, connects without the lock, and installs it only if no disconnect or other
 * connect intervened. Callers get sessions as shared pointers, so a session outlives a concurrent
 * disconnect while they use it.
 */
#include "BlockingTcpClient.h"

BlockingTcpClient::BlockingTcpClient() = default;

BlockingTcpClient::~BlockingTcpClient() {
    DisconnectIn(0, false, false);
}

QString BlockingTcpClient::Host() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FHost;
}

void BlockingTcpClient::SetHost(const QString &Host) {
    std::lock_guard<std::mutex> lock(FLock);
    FHost = Host;
}

quint16 BlockingTcpClient::Port() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FPort;
}

void BlockingTcpClient::SetPort(quint16 Port) {
    std::lock_guard<std::mutex> lock(FLock);
    FPort = Port;
}

int BlockingTcpClient::ConnectTimeout() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FConnectTimeout;
}

void BlockingTcpClient::SetConnectTimeout(int Ms) {
    std::lock_guard<std::mutex> lock(FLock);
    FConnectTimeout = Ms;
}

int BlockingTcpClient::WriteTimeout() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FWriteTimeout;
}

void BlockingTcpClient::SetWriteTimeout(int Ms) {
    std::lock_guard<std::mutex> lock(FLock);
    FWriteTimeout = Ms;
}

quint64 BlockingTcpClient::Epoch() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FEpoch;
}

void BlockingTcpClient::Connect() {
    ConnectIn(0, false);
}

void BlockingTcpClient::Connect(quint64 StartEpoch) {
    ConnectIn(StartEpoch, true);
}

void BlockingTcpClient::ConnectIn(quint64 StartEpoch, bool checkEpoch) {
    auto session = std::make_shared<BlockingTcpSession>();
    QString host;
    quint16 port;
    int timeout;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // A disconnect after the caller read StartEpoch cancels the connect before any work, for
        // example StartEpoch 3 while FEpoch is already 4.
        if (checkEpoch && StartEpoch != FEpoch)
            throw ETcpError(ETcpError::Aborted, QStringLiteral("Connect aborted."));
        // The plain overload adopts the current epoch, so a disconnect during the connect aborts
        // it as well.
        StartEpoch = FEpoch;
        if (FPending || (FCurrent && FCurrent->IsOpen()))
            throw ETcpError(ETcpError::AlreadyConnected, QStringLiteral("Already connected."));
        // A link the peer closed is replaced without a word.
        if (FCurrent) {
            FCurrent->Shutdown();
            FCurrent.reset();
        }
        // Because the session is recorded as pending, Disconnect can shut it down and so interrupt
        // the blocking connect below.
        FPending = session;
        host = FHost;
        port = FPort;
        timeout = FConnectTimeout;
    }
    try {
        // Runs without the lock, so other threads can disconnect or query state while it blocks.
        session->Connect(host, port, timeout);
    } catch (...) {
        std::lock_guard<std::mutex> lock(FLock);
        // The slot is cleared only while it still holds this session, since a disconnect may
        // already have taken it.
        if (FPending == session)
            FPending.reset();
        throw;
    }
    {
        std::unique_lock<std::mutex> lock(FLock);
        // A missing pending session or a changed epoch means a disconnect came in between; the new
        // link is then closed instead of installed.
        if (FPending != session || FEpoch != StartEpoch) {
            lock.unlock();
            session->Shutdown();
            throw ETcpError(ETcpError::Aborted, QStringLiteral("Connect aborted."));
        }
        FPending.reset();
        FCurrent = session;
    }
    // Called with no lock held, so the handler may call back into the client.
    if (OnConnected)
        OnConnected();
}

void BlockingTcpClient::Disconnect() {
    DisconnectIn(0, false, true);
}

bool BlockingTcpClient::Disconnect(quint64 Epoch) {
    return DisconnectIn(Epoch, true, true);
}

bool BlockingTcpClient::DisconnectIn(quint64 Epoch, bool checkEpoch, bool notify) {
    // Increments the epoch and takes both sessions under the lock, then shuts them down outside
    // it. OnDisconnected fires only when a current link existed, not when only a pending connect
    // was stopped.
    std::shared_ptr<BlockingTcpSession> current, pending;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (checkEpoch && Epoch != FEpoch)
            return false;
        ++FEpoch;
        current = std::move(FCurrent);
        pending = std::move(FPending);
    }
    if (pending)
        pending->Shutdown();
    if (current) {
        current->Shutdown();
        if (notify && OnDisconnected)
            OnDisconnected();
    }
    return true;
}

bool BlockingTcpClient::Connected() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FCurrent && FCurrent->IsOpen();
}

std::shared_ptr<BlockingTcpSession> BlockingTcpClient::Session(quint64 *Epoch) const {
    // Reading the session and the epoch under one lock lets Disconnect(Epoch) later act only if no
    // disconnect came in between.
    std::lock_guard<std::mutex> lock(FLock);
    if (Epoch)
        *Epoch = FEpoch;
    return FCurrent;
}

void BlockingTcpClient::DiscardInput() {
    if (const auto session = Session())
        session->DiscardInput();
}

void BlockingTcpClient::WriteByte(quint8 Value) {
    const auto session = Session();
    if (!session)
        throw ETcpError(ETcpError::NotConnected, QStringLiteral("Not Connected"));
    // The write runs outside the client's lock, so a concurrent Disconnect can shut the session
    // and wake the write with an error.
    session->WriteByte(Value, WriteTimeout());
}

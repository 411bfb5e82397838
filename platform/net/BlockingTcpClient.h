#pragma once

#include "BlockingTcpSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// A TCP client on the operating system's sockets that, unlike a Qt socket,
// may be read on one thread while another thread writes, and be connected,
// disconnected and asked for its state from any thread.
//
// Every Disconnect starts a new epoch. A connect that began in an earlier
// epoch fails with ETcpError Aborted instead of installing its link, so a
// slow connect on a worker thread can never revive a link that was dropped or
// replaced meanwhile.
class BlockingTcpClient {
public:
    BlockingTcpClient();
    // Drops the link without calling OnDisconnected.
    ~BlockingTcpClient();

    BlockingTcpClient(const BlockingTcpClient &) = delete;
    BlockingTcpClient &operator=(const BlockingTcpClient &) = delete;

    QString Host() const;
    void SetHost(const QString &Host);
    quint16 Port() const;
    void SetPort(quint16 Port);
    // Milliseconds; 0 leaves the limit to the operating system.
    int ConnectTimeout() const;
    void SetConnectTimeout(int Ms);
    // Milliseconds a write may wait for room in the send buffer; -1 waits
    // without limit.
    int WriteTimeout() const;
    void SetWriteTimeout(int Ms);

    // Called on the thread that makes the change: OnConnected inside Connect
    // once the link is up, OnDisconnected inside Disconnect when a link was
    // dropped. Assign them before the client is used.
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;

    quint64 Epoch() const;
    // Connects to Host:Port, blocking the calling thread. Raises EOSError or
    // ETcpError (AlreadyConnected while a link is up or a connect runs).
    void Connect();
    // As Connect, but only while no Disconnect happened since Epoch() gave
    // StartEpoch.
    void Connect(quint64 StartEpoch);
    // Drops the link (and stops a connect under way). Returns at once: a
    // thread that waits on the link wakes up with an error.
    void Disconnect();
    // Disconnect, but only while the epoch is still Epoch; false otherwise.
    bool Disconnect(quint64 Epoch);
    bool Connected() const;

    // The link, or nullptr; with the epoch it belongs to.
    std::shared_ptr<BlockingTcpSession> Session(quint64 *Epoch = nullptr) const;
    // Drops the bytes received but not yet read.
    void DiscardInput();
    // Writes one byte on the link; ETcpError NotConnected without one.
    void WriteByte(quint8 Value);

private:
    void ConnectIn(quint64 StartEpoch, bool checkEpoch);
    bool DisconnectIn(quint64 Epoch, bool checkEpoch, bool notify);

    mutable std::mutex FLock;
    QString FHost;
    quint16 FPort = 0;
    int FConnectTimeout = 0;
    int FWriteTimeout = -1;
    quint64 FEpoch = 1;
    std::shared_ptr<BlockingTcpSession> FCurrent;
    std::shared_ptr<BlockingTcpSession> FPending;
};

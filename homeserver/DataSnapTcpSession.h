#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;
class TDataSnapDispatcher;

// One client connection of the tcp/ip transport: reads frames, lets the
// first one authenticate the connection and hands every later one to the
// dispatcher. A connection that does not log in within the login time, or
// whose frames cannot be read, is closed.
class TDataSnapTcpSession : public QObject {
    Q_OBJECT
public:
    static constexpr int LoginTimeout = 10000;
    // The login request is a few hundred bytes.
    static constexpr quint32 MaxLoginFrame = 8 * 1024;
    // Replies the system will not take yet beyond this close the connection
    // before the next reply: far more than a client that reads ever leaves.
    static constexpr qint64 MaxUnsentBytes = qint64(16) * 1024 * 1024;

    TDataSnapTcpSession(QTcpSocket *socket, TDataSnapDispatcher &dispatcher,
                        std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~TDataSnapTcpSession() override;

    QString peer() const { return FPeer; }
    QHostAddress address() const { return FAddress; }
    qint64 unsentBytes() const;
    // The server stops: what has arrived so far is answered; later bytes
    // are read and dropped, so that no reply is made after this.
    void stopServing();

private:
    void readFrames();
    void handleFrame(const QByteArray &payload);
    void send(QJsonObject reply, const QJsonValue &id);
    void drop(const QString &reason);

    QTcpSocket *FSocket;
    TDataSnapDispatcher &FDispatcher;
    std::function<void(const QString &)> FLog;
    QString FPeer;
    QHostAddress FAddress;
    QByteArray FBuffer;
    bool FAuthenticated = false;
    bool FClosing = false;
    bool FStopping = false;
    QTimer FLoginTimer;
};

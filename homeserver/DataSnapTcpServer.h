#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <functional>

class TDataSnapDispatcher;
class TDataSnapTcpSession;

// The tcp/ip transport's listener: one TDataSnapTcpSession per connection.
class TDataSnapTcpServer : public QObject {
    Q_OBJECT
public:
    TDataSnapTcpServer(TDataSnapDispatcher &dispatcher, std::function<void(const QString &)> log,
                       QObject *parent = nullptr);

    // Raises Exception when the port cannot be taken.
    void listen(const QHostAddress &address, quint16 port);
    static constexpr int MaxConnections = 64;
    // One host cannot take the port from the others.
    static constexpr int MaxConnectionsPerAddress = 8;

    void close();
    // Takes no more connections and no new request on those open.
    void stopServing();
    quint16 port() const { return FServer.serverPort(); }
    int connectionCount() const { return int(FSessions.size()); }
    // Bytes of replies not yet handed to the system.
    qint64 unsentBytes() const;

private:
    void accept();
    int connectionsFrom(const QHostAddress &address) const;

    TDataSnapDispatcher &FDispatcher;
    std::function<void(const QString &)> FLog;
    QTcpServer FServer;
    QSet<TDataSnapTcpSession *> FSessions;
};

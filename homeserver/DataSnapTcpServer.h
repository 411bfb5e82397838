#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

class TDataSnapDispatcher;

// The tcp/ip transport's listener: one TDataSnapTcpSession per connection.
class TDataSnapTcpServer : public QObject {
    Q_OBJECT
public:
    TDataSnapTcpServer(TDataSnapDispatcher &dispatcher, std::function<void(const QString &)> log,
                       QObject *parent = nullptr);

    // Raises Exception when the port cannot be taken.
    void listen(const QHostAddress &address, quint16 port);
    void close();
    quint16 port() const { return FServer.serverPort(); }

private:
    void accept();

    TDataSnapDispatcher &FDispatcher;
    std::function<void(const QString &)> FLog;
    QTcpServer FServer;
};

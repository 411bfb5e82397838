#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <functional>

class QHttpServerRequest;
class QHttpServerResponse;
class TDataSnapDispatcher;

// The http transport: POST /datasnap/<op> with a JSON body; every request
// carries its own credentials in an "Authorization: Basic" header and is
// refused with 401 without them.
class TDataSnapHttpServer : public QObject {
    Q_OBJECT
public:
    TDataSnapHttpServer(TDataSnapDispatcher &dispatcher, std::function<void(const QString &)> log,
                        QObject *parent = nullptr);

    // Raises Exception when the port cannot be taken.
    void listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return FPort; }

private:
    QHttpServerResponse handle(const QString &op, const QHttpServerRequest &request);

    TDataSnapDispatcher &FDispatcher;
    std::function<void(const QString &)> FLog;
    QHttpServer FServer;
    quint16 FPort = 0;
};

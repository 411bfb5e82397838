#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <functional>

class QHttpServerRequest;
class QHttpServerResponse;
class TDataSnapDispatcher;
class THttpListener;

// The http transport: POST /datasnap/<op> with a JSON body; every request
// carries its own credentials in an "Authorization: Basic" header and is
// refused with 401 without them.
class TDataSnapHttpServer : public QObject {
    Q_OBJECT
public:
    TDataSnapHttpServer(TDataSnapDispatcher &dispatcher, std::function<void(const QString &)> log,
                        QObject *parent = nullptr);

    ~TDataSnapHttpServer() override;

    // Raises Exception when the port cannot be taken. requestTimeoutMs:
    // the time a client has to send a whole request.
    void listen(const QHostAddress &address, quint16 port, int requestTimeoutMs);
    // Stops taking connections; those open are served on.
    void close();
    // Takes no more connections and no new request on those open.
    void stopServing();
    quint16 port() const { return FPort; }
    // Bytes of responses not yet handed to the system.
    qint64 unsentBytes() const;

private:
    // The user and password of an "Authorization: Basic" value; false
    // when it is no such value.
    static bool credentialsOf(const QByteArray &authorization, QString &user, QString &password);
    QHttpServerResponse handle(const QString &op, const QHttpServerRequest &request);

    TDataSnapDispatcher &FDispatcher;
    std::function<void(const QString &)> FLog;
    QHttpServer FServer;
    THttpListener *FListener = nullptr;
    quint16 FPort = 0;
};

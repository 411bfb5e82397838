#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QTimer;

// The http transport's listening socket. The http server reads a request
// whole before its handler sees it, so the limits that must hold before
// that are kept here, on the bytes as they arrive: a request whose headers
// or announced body are too large is answered with an error and the
// connection closed before the body is read; a connection that does not
// complete a request in time is closed; beyond a number of connections new
// ones are closed at once.
class THttpListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int MaxConnections = 64;
    // One host cannot take the port from the others.
    static constexpr int MaxConnectionsPerAddress = 8;
    static constexpr qsizetype MaxHeaderBytes = 16 * 1024;
    // Without valid credentials a request is refused anyway: its body need
    // not be more than a login's worth.
    static constexpr qint64 MaxAnonymousBody = 8 * 1024;
    // The largest request a client sends (a database upload).
    static constexpr qint64 MaxBody = qint64(64) * 1024 * 1024;

    // credentialsValid: whether an "Authorization" header's value admits.
    THttpListener(std::function<bool(const QByteArray &)> credentialsValid,
                  std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~THttpListener() override;

    // Time to send a whole request, from the connection or the last request.
    void setRequestTimeout(int ms) { FRequestTimeout = ms; }
    int connectionCount() const { return int(FConnections.size()); }
    // Bytes of responses not yet handed to the system.
    qint64 unsentBytes() const;
    // Takes no more connections; what has arrived so far is answered, and
    // later bytes are read and dropped, so that no response is made after
    // this.
    void stopServing();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct TConnection {
        QHostAddress Address;
        QByteArray Header;
        qint64 BodyLeft = 0;
        QTimer *Deadline = nullptr;
    };

    void scan(QTcpSocket *socket);
    int connectionsFrom(const QHostAddress &address) const;
    void refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QString &why);

    std::function<bool(const QByteArray &)> FCredentialsValid;
    std::function<void(const QString &)> FLog;
    QHash<QTcpSocket *, TConnection> FConnections;
    int FRequestTimeout = 30000;
};

/*
 * Accepts http connections for the http server and guards them before that server reads a byte. It
 * caps the open connections in total and per address, and closes a connection that sends no
 * complete request in time. On each arrival it scans the new bytes for header size, body length
 * and chunked bodies, refusing with a status line. FConnections holds the per-socket scan state; a
 * socket leaves it when destroyed or refused.
 */
#include "HttpListener.h"

#include <QTcpSocket>
#include <QTimer>

THttpListener::THttpListener(std::function<bool(const QByteArray &)> credentialsValid,
                             std::function<void(const QString &)> log, QObject *parent)
    : QTcpServer(parent)
    , FCredentialsValid(std::move(credentialsValid))
    , FLog(std::move(log)) {
    // Out of file descriptors the listener stops accepting for good; it
    // tries again once the pressure may have ended.
    connect(this, &QTcpServer::acceptError, this, [this] {
        FLog(QStringLiteral("http: cannot accept a connection (%1); trying again").arg(errorString()));
        // Not after close: a closed listener has nothing to resume.
        QTimer::singleShot(200, this, [this] {
            if (isListening())
                resumeAccepting();
        });
    });
}

THttpListener::~THttpListener() = default;

// Only tracked connections count; refused ones have left FConnections already.
qint64 THttpListener::unsentBytes() const {
    qint64 bytes = 0;
    for (auto it = FConnections.cbegin(); it != FConnections.cend(); ++it)
        bytes += it.key()->bytesToWrite();
    return bytes;
}

void THttpListener::stopServing() {
    close();
    const QList<QTcpSocket *> sockets = FConnections.keys();
    for (QTcpSocket *socket : sockets) {
        // Bytes the system holds already count as received.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->waitForReadyRead(0);
        // The http server has read its last request; unread bytes would
        // make the close a reset, which can take responses with it.
        disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    }
}

void THttpListener::incomingConnection(qintptr descriptor) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QString refused;
    // The new socket is not in FConnections yet, so a count equal to a limit already refuses it.
    if (FConnections.size() >= MaxConnections)
        refused = QStringLiteral("%1 connections open already").arg(MaxConnections);
    else if (connectionsFrom(socket->peerAddress()) >= MaxConnectionsPerAddress)
        refused =
            QStringLiteral("%1 connections from its address open already").arg(MaxConnectionsPerAddress);
    if (!refused.isEmpty()) {
        FLog(QStringLiteral("http %1 refused: %2").arg(socket->peerAddress().toString(), refused));
        socket->abort();
        socket->deleteLater();
        return;
    }
    TConnection &connection = FConnections[socket];
    connection.Address = socket->peerAddress();
    // Parented to the socket, so the timer goes away with it.
    connection.Deadline = new QTimer(socket);
    connection.Deadline->setSingleShot(true);
    connect(connection.Deadline, &QTimer::timeout, socket, [this, socket] {
        FLog(QStringLiteral("http %1 closed: no request in %2 ms")
                 .arg(socket->peerAddress().toString())
                 .arg(FRequestTimeout));
        // Responses still go out first.
        socket->disconnectFromHost();
    });
    // The first deadline runs from the connection on; scan restarts it each time a request ends.
    connection.Deadline->start(FRequestTimeout);
    // Connected before the http server connects its own: the limits are
    // checked on new bytes before it reads them.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { scan(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { FConnections.remove(socket); });
    addPendingConnection(socket);
}

// Compares with IPv4-mapped addresses converted, so ::ffff:a.b.c.d and a.b.c.d count as one
// address.
int THttpListener::connectionsFrom(const QHostAddress &address) const {
    int count = 0;
    for (const TConnection &connection : FConnections)
        if (connection.Address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            ++count;
    return count;
}

void THttpListener::refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QString &why) {
    FLog(QStringLiteral("http %1 refused: %2").arg(socket->peerAddress().toString(), why));
    // The http server must not read the rest of this connection.
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // Out of FConnections, later bytes on this socket are no longer scanned, and it stops counting
    // toward the limits.
    FConnections.remove(socket);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

void THttpListener::scan(QTcpSocket *socket) {
    auto found = FConnections.find(socket);
    if (found == FConnections.end())
        return;
    // The http server has read everything up to here.
    const QByteArray bytes = socket->peek(socket->bytesAvailable());
    qsizetype at = 0;
    while (at < bytes.size()) {
        TConnection &c = found.value();
        // Inside a body, the scan only counts bytes off until the body ends, then restarts the
        // deadline for the next request.
        if (c.BodyLeft > 0) {
            const qint64 taken = qMin<qint64>(c.BodyLeft, bytes.size() - at);
            c.BodyLeft -= taken;
            at += qsizetype(taken);
            if (c.BodyLeft == 0)
                c.Deadline->start(FRequestTimeout);
            continue;
        }
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        // Without a header end, all the rest goes into Header and waits for more bytes.
        const qsizetype headerEnd = end < 0 ? bytes.size() : end + 4;
        c.Header += bytes.mid(at, headerEnd - at);
        at = headerEnd;
        // Checked before parsing, so a header that never ends is refused once it passes the limit.
        if (c.Header.size() > MaxHeaderBytes) {
            refuse(socket, 431, "Request Header Fields Too Large",
                   QStringLiteral("headers of more than %1 bytes").arg(MaxHeaderBytes));
            return;
        }
        // A header end can straddle two reads.
        const qsizetype complete = c.Header.indexOf("\r\n\r\n");
        if (complete < 0)
            continue;
        qint64 length = 0;
        bool chunked = false;
        QByteArray authorization;
        // The request line has no colon and is skipped; trimming removes the carriage return
        // before the newline. A repeated header takes the last value.
        for (const QByteArray &line : c.Header.left(complete).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                // An unreadable or negative length is pushed past MaxBody, so the size check below
                // meets it.
                if (!ok || length < 0)
                    length = MaxBody + 1;
            } else if (name == "transfer-encoding") {
                // Any Transfer-Encoding header counts as a body without a known length.
                chunked = true;
            } else if (name == "authorization") {
                authorization = value;
            }
        }
        // The bytes after the header end belong to the body.
        at -= c.Header.size() - (complete + 4);
        c.Header.clear();
        if (chunked) {
            refuse(socket, 411, "Length Required", QStringLiteral("a body without a length"));
            return;
        }
        // Valid credentials allow the larger body limit; otherwise the anonymous limit applies.
        const qint64 limit = FCredentialsValid(authorization) ? MaxBody : MaxAnonymousBody;
        if (length > limit) {
            refuse(socket, 413, "Payload Too Large",
                   QStringLiteral("a body of %1 bytes (at most %2)").arg(length).arg(limit));
            return;
        }
        c.BodyLeft = length;
        // A request without a body is complete here, so its deadline restarts now.
        if (length == 0)
            c.Deadline->start(FRequestTimeout);
    }
}

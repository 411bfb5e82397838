/*
 * Runs the tcp/ip link on one blocking QTcpSocket. Open connects and sends the auth message.
 * Request checks the socket and calls exchange, which writes one framed message and reads until a
 * whole reply frame is in FBuffer. Every failure, timeout or protocol error closes the socket and
 * clears the buffer before raising, so a later Request finds the link closed rather than a
 * half-read stream. Ids count up from 1 over the transport's life; Close does not reset them.
 */
#include "DataSnapTcpTransport.h"

#include "ConnectTimeout.h"
#include "DataSnapProtocolError.h"
#include "DataSnapWire.h"
#include "ReadTimeout.h"
#include "SocketError.h"

#include <QNetworkProxy>
#include <QTcpSocket>

TDataSnapTcpTransport::TDataSnapTcpTransport(const Settings &settings)
    : TDataSnapTransport(settings) {}

TDataSnapTcpTransport::~TDataSnapTcpTransport() {
    Close();
}

bool TDataSnapTcpTransport::IsOpen() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TDataSnapTcpTransport::Close() {
    if (!FSocket)
        return;
    // abort drops pending data at once. The buffer is cleared so that no bytes of the old link
    // reach a new one.
    FSocket->abort();
    FSocket.reset();
    FBuffer.clear();
}

void TDataSnapTcpTransport::failSocket() {
    // The error is captured before Close destroys the socket it is read from.
    const ESocketError error = ESocketError::fromSocketError(FSocket->error(), FSocket->errorString());
    Close();
    throw error;
}

void TDataSnapTcpTransport::Open() {
    Close();
    FSocket = std::make_unique<QTcpSocket>();
    FSocket->setProxy(QNetworkProxy::NoProxy);
    FSocket->connectToHost(settings().HostName, quint16(settings().Port));
    if (!FSocket->waitForConnected(settings().ConnectTimeout)) {
        // Only a timeout maps to EConnectTimeout; a refused or unresolved host goes through
        // failSocket as a socket error.
        if (FSocket->error() == QAbstractSocket::SocketTimeoutError) {
            Close();
            throw EConnectTimeout();
        }
        failSocket();
    }
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The server lets nothing through before this first message.
    exchange(QStringLiteral("auth"),
             QJsonObject{{QStringLiteral("user"), settings().UserName},
                         {QStringLiteral("password"), settings().Password},
                         {QStringLiteral("context"), settings().Context},
                         {QStringLiteral("version"), TDataSnapWire::ProtocolVersion}},
             settings().ConnectTimeout, true);
}

QJsonObject TDataSnapTcpTransport::Request(const QString &op, const QJsonObject &fields) {
    if (!IsOpen()) {
        Close();
        throw ESocketError::fromSocketError(QAbstractSocket::RemoteHostClosedError,
                                            QStringLiteral("The connection to the server is closed"));
    }
    return exchange(op, fields, settings().CommunicationTimeout, false);
}

QJsonObject TDataSnapTcpTransport::exchange(const QString &op, const QJsonObject &fields, int timeout,
                                            bool connecting) {
    // Each message takes the next id, and the reply must echo it. The id is stored as a double,
    // the JSON number type.
    const qint64 id = FNextId++;
    QJsonObject message = fields;
    message.insert(QStringLiteral("id"), double(id));
    message.insert(QStringLiteral("op"), op);
    const QByteArray frame = TDataSnapWire::frame(message);

    // One deadline covers both writing and reading, so the whole exchange is limited to timeout
    // ms, not each wait.
    QDeadlineTimer deadline(timeout);
    auto timedOut = [&]() -> void {
        Close();
        if (connecting)
            throw EConnectTimeout(QStringLiteral("Connect timed out: the server did not answer the login."));
        throw EReadTimeout();
    };

    if (FSocket->write(frame) != frame.size())
        failSocket();
    while (FSocket->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            timedOut();
        // At least 1 ms is passed: remainingTime() can reach 0 near the deadline, and -1 would
        // wait without limit.
        if (!FSocket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (FSocket->error() == QAbstractSocket::SocketTimeoutError)
                timedOut();
            failSocket();
        }
    }

    for (;;) {
        QByteArray payload;
        bool complete = false;
        try {
            // The buffer is checked for a whole frame before reading, so bytes left over from an
            // earlier read are used first.
            complete = TDataSnapWire::takeFrame(FBuffer, payload);
        } catch (const EDataSnapProtocolError &) {
            Close();
            throw;
        }
        if (complete) {
            QJsonObject reply;
            try {
                reply = TDataSnapWire::parseObject(payload);
            } catch (const EDataSnapProtocolError &) {
                Close();
                throw;
            }
            // A reply to an earlier request that was given up cannot arrive:
            // giving up closes the connection. Any other id is out of order.
            if (reply.value(QStringLiteral("id")).toDouble() != double(id)) {
                Close();
                throw EDataSnapProtocolError(QStringLiteral("Invalid message: a reply to another request"));
            }
            if (connecting && !reply.value(QStringLiteral("ok")).toBool()) {
                // Refused credentials: the server closes the connection as well.
                Close();
            }
            // A refused login still reaches checkReply, which raises the server's error after the
            // socket is closed.
            return checkReply(reply);
        }
        const QByteArray available = FSocket->readAll();
        if (!available.isEmpty()) {
            FBuffer += available;
            continue;
        }
        // No data and no longer connected means the peer closed; this is reported as a socket
        // error.
        if (FSocket->state() != QAbstractSocket::ConnectedState)
            failSocket();
        if (deadline.hasExpired())
            timedOut();
        // A false return with bytes available goes back round the loop to read them; with nothing
        // available it is a socket failure.
        if (!FSocket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (FSocket->error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
                timedOut();
            if (FSocket->bytesAvailable() == 0)
                failSocket();
        }
    }
}

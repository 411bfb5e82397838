/*
 * Serves one tcp/ip connection: bytes from the socket collect in FBuffer, are cut into
 * length-prefixed frames, parsed as JSON objects and answered through send, which adds the
 * request's numeric id and writes a frame back. Until a frame logs in with op "auth", only small
 * frames are taken, and any other request, bad JSON or the login timer running out closes the
 * connection. drop closes once and lets written replies go out, and the session deletes itself,
 * with the socket it parents, on disconnect. stopServing answers what is buffered and then
 * discards all later input.
 */
#include "DataSnapTcpSession.h"

#include "DataSnapDispatcher.h"
#include "DataSnapProtocolError.h"
#include "DataSnapWire.h"
#include "Exception.h"

#include <QTcpSocket>
#include <QtEndian>

TDataSnapTcpSession::TDataSnapTcpSession(QTcpSocket *socket, TDataSnapDispatcher &dispatcher,
                                         std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FSocket(socket)
    , FDispatcher(dispatcher)
    , FLog(std::move(log))
    , FPeer(QStringLiteral("tcp %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , FAddress(socket->peerAddress()) {
    // As the session's child, the socket is deleted together with the session.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &TDataSnapTcpSession::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    FLoginTimer.setSingleShot(true);
    connect(&FLoginTimer, &QTimer::timeout, this, [this] { drop(QStringLiteral("no login in time")); });
    FLoginTimer.start(LoginTimeout);
}

TDataSnapTcpSession::~TDataSnapTcpSession() = default;

qint64 TDataSnapTcpSession::unsentBytes() const {
    return FSocket->bytesToWrite();
}

void TDataSnapTcpSession::drop(const QString &reason) {
    // The guard keeps a session to one closing log line, whichever of the timer, a protocol error
    // or a full buffer comes first.
    if (FClosing)
        return;
    FClosing = true;
    FLog(QStringLiteral("%1 closed: %2").arg(FPeer, reason));
    // Replies already written still go out before the connection closes.
    FSocket->disconnectFromHost();
}

void TDataSnapTcpSession::send(QJsonObject reply, const QJsonValue &id) {
    if (FClosing)
        return;
    // A client that does not read its replies must not make the server
    // hold them without end.
    if (FSocket->bytesToWrite() > MaxUnsentBytes)
        FSocket->flush();
    // The flush above hands the system as much as it takes right now; only what stays buffered
    // after it counts against MaxUnsentBytes.
    if (FSocket->bytesToWrite() > MaxUnsentBytes) {
        // abort discards the buffered replies, so the drop that follows does not wait for them to
        // go out.
        FSocket->abort();
        drop(QStringLiteral("more than %1 bytes of replies unread").arg(MaxUnsentBytes));
        return;
    }
    // Only a numeric id is echoed; a string, an object or a missing id comes back as null.
    reply.insert(QStringLiteral("id"), id.isDouble() ? id : QJsonValue(QJsonValue::Null));
    QByteArray frame;
    try {
        frame = TDataSnapWire::frame(reply);
    } catch (const Exception &e) {
        QJsonObject error = TDataSnapWire::errorReply(e.className(), e.message());
        // The error reply keeps the id already put on the failed reply, so the client can still
        // match it to its request.
        error.insert(QStringLiteral("id"), reply.value(QStringLiteral("id")));
        frame = TDataSnapWire::frame(error);
    }
    FSocket->write(frame);
}

void TDataSnapTcpSession::stopServing() {
    if (FStopping)
        return;
    // Bytes the system holds already count as received: they are answered.
    if (FSocket->state() == QAbstractSocket::ConnectedState)
        FSocket->waitForReadyRead(0);
    // waitForReadyRead(0) above moved what the system had received into the socket without
    // blocking; this call must come before FStopping is set, which would make readFrames discard
    // those bytes.
    readFrames();
    FStopping = true;
    // With the timer stopped, a connection that has not logged in is no longer closed for being
    // late.
    FLoginTimer.stop();
}

void TDataSnapTcpSession::readFrames() {
    // Read all the same: unread bytes would make the close a reset, which
    // can take replies still under way with it.
    if (FStopping) {
        FSocket->readAll();
        return;
    }
    FBuffer += FSocket->readAll();
    // Each pass takes at most one complete frame; a drop, here or in handleFrame, ends the loop.
    while (!FClosing) {
        QByteArray payload;
        try {
            // Before login only a login request is expected: a frame that
            // announces more is refused before it is read.
            if (!FAuthenticated && FBuffer.size() >= 4 &&
                qFromBigEndian<quint32>(FBuffer.constData()) > MaxLoginFrame) {
                // The first four buffered bytes are the big-endian length: 00 00 40 00 announces
                // 16384 bytes, above 8192, and is refused as soon as those four bytes are in, with
                // the rest of the frame never read.
                const EDataSnapProtocolError e(QStringLiteral("frame of %1 bytes before login (at most %2)")
                                                   .arg(qFromBigEndian<quint32>(FBuffer.constData()))
                                                   .arg(MaxLoginFrame));
                FBuffer.clear();
                send(TDataSnapWire::errorReply(e.className(), e.message()), QJsonValue());
                drop(e.message());
                return;
            }
            // false means no whole frame is buffered yet; the bytes stay in FBuffer for the next
            // readyRead.
            if (!TDataSnapWire::takeFrame(FBuffer, payload))
                return;
        } catch (const Exception &e) {
            // The stream cannot be followed any further.
            drop(e.message());
            return;
        }
        handleFrame(payload);
    }
}

void TDataSnapTcpSession::handleFrame(const QByteArray &payload) {
    QJsonObject request;
    try {
        request = TDataSnapWire::parseObject(payload);
    } catch (const Exception &e) {
        // A frame that is not a JSON object gets an error reply with a null id; a logged-in
        // session stays open, one not yet logged in is closed.
        send(TDataSnapWire::errorReply(e.className(), e.message()), QJsonValue());
        if (!FAuthenticated)
            drop(e.message());
        return;
    }
    const QJsonValue id = request.value(QStringLiteral("id"));
    const QString op = request.value(QStringLiteral("op")).toString();
    // Once the session is logged in, these checks are skipped for every later frame on the
    // connection.
    if (!FAuthenticated) {
        if (op != QLatin1String("auth")) {
            send(TDataSnapWire::errorReply(
                     QStringLiteral("EAuthenticationError"),
                     QStringLiteral("Not logged in: the first request must be \"auth\".")),
                 id);
            drop(QStringLiteral("request before login"));
            return;
        }
        const QString user = request.value(QStringLiteral("user")).toString();
        if (!TDataSnapDispatcher::credentialsValid(user,
                                                   request.value(QStringLiteral("password")).toString())) {
            send(TDataSnapWire::errorReply(
                     QStringLiteral("EAuthenticationError"),
                     QStringLiteral("Authentication failed: wrong user name or password.")),
                 id);
            drop(QStringLiteral("login refused for user \"%1\"").arg(user));
            return;
        }
        // The auth request then goes on to the dispatcher below, and the dispatcher's reply
        // answers it.
        FAuthenticated = true;
        FLoginTimer.stop();
    }
    send(FDispatcher.handle(op, request, FPeer), id);
}

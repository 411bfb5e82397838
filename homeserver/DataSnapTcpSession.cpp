#include "DataSnapTcpSession.h"

#include "DataSnapDispatcher.h"
#include "DataSnapWire.h"
#include "Exception.h"

#include <QTcpSocket>

TDataSnapTcpSession::TDataSnapTcpSession(QTcpSocket *socket, TDataSnapDispatcher &dispatcher,
                                         std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FSocket(socket)
    , FDispatcher(dispatcher)
    , FLog(std::move(log))
    , FPeer(QStringLiteral("tcp %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort())) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &TDataSnapTcpSession::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    FLoginTimer.setSingleShot(true);
    connect(&FLoginTimer, &QTimer::timeout, this, [this] { drop(QStringLiteral("no login in time")); });
    FLoginTimer.start(LoginTimeout);
}

TDataSnapTcpSession::~TDataSnapTcpSession() = default;

void TDataSnapTcpSession::drop(const QString &reason) {
    if (FClosing)
        return;
    FClosing = true;
    FLog(QStringLiteral("%1 closed: %2").arg(FPeer, reason));
    // Replies already written still go out before the connection closes.
    FSocket->disconnectFromHost();
}

void TDataSnapTcpSession::send(QJsonObject reply, const QJsonValue &id) {
    reply.insert(QStringLiteral("id"), id.isDouble() ? id : QJsonValue(QJsonValue::Null));
    QByteArray frame;
    try {
        frame = TDataSnapWire::frame(reply);
    } catch (const Exception &e) {
        QJsonObject error = TDataSnapWire::errorReply(e.className(), e.message());
        error.insert(QStringLiteral("id"), reply.value(QStringLiteral("id")));
        frame = TDataSnapWire::frame(error);
    }
    FSocket->write(frame);
}

void TDataSnapTcpSession::readFrames() {
    FBuffer += FSocket->readAll();
    while (!FClosing) {
        QByteArray payload;
        try {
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
        send(TDataSnapWire::errorReply(e.className(), e.message()), QJsonValue());
        if (!FAuthenticated)
            drop(e.message());
        return;
    }
    const QJsonValue id = request.value(QStringLiteral("id"));
    const QString op = request.value(QStringLiteral("op")).toString();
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
        FAuthenticated = true;
        FLoginTimer.stop();
    }
    send(FDispatcher.handle(op, request, FPeer), id);
}

#include "DataSnapHttpServer.h"

#include "DataSnapDispatcher.h"
#include "DataSnapWire.h"
#include "Exception.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

TDataSnapHttpServer::TDataSnapHttpServer(TDataSnapDispatcher &dispatcher,
                                         std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FDispatcher(dispatcher)
    , FLog(std::move(log)) {
    FServer.route(
        QStringLiteral("/datasnap/<arg>"), QHttpServerRequest::Method::Post,
        [this](const QString &op, const QHttpServerRequest &request) { return handle(op, request); });
}

void TDataSnapHttpServer::listen(const QHostAddress &address, quint16 port) {
    FPort = FServer.listen(address, port);
    if (FPort == 0)
        throw Exception(QStringLiteral("http: cannot listen on %1:%2").arg(address.toString()).arg(port));
}

QHttpServerResponse TDataSnapHttpServer::handle(const QString &op, const QHttpServerRequest &request) {
    const QString peer = QStringLiteral("http %1").arg(request.remoteAddress().toString());
    const QByteArray authorization = request.value("Authorization");
    QString user;
    QString password;
    if (authorization.startsWith("Basic ")) {
        const QString pair = QString::fromUtf8(QByteArray::fromBase64(authorization.mid(6).trimmed()));
        const qsizetype colon = pair.indexOf(u':');
        if (colon >= 0) {
            user = pair.left(colon);
            password = pair.mid(colon + 1);
        }
    }
    if (!TDataSnapDispatcher::credentialsValid(user, password)) {
        FLog(QStringLiteral("%1 %2 refused: login failed for user \"%3\"").arg(peer, op, user));
        return QHttpServerResponse(
            TDataSnapWire::errorReply(QStringLiteral("EAuthenticationError"),
                                      QStringLiteral("Authentication failed: wrong user "
                                                     "name or password.")),
            QHttpServerResponse::StatusCode::Unauthorized);
    }
    QJsonObject body;
    try {
        body = TDataSnapWire::parseObject(request.body());
    } catch (const Exception &e) {
        FLog(QStringLiteral("%1 %2 refused: %3").arg(peer, op, e.message()));
        return QHttpServerResponse(TDataSnapWire::errorReply(e.className(), e.message()),
                                   QHttpServerResponse::StatusCode::BadRequest);
    }
    return QHttpServerResponse(FDispatcher.handle(op, body, peer));
}

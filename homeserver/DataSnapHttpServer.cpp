/*
 * Serves the server-link requests over HTTP: each POST to /datasnap/<op> is authenticated with
 * Basic credentials, its body parsed as a JSON object, and the object handed to the shared
 * dispatcher under that op. listen builds a THttpListener that gets the same credential check,
 * then binds the route server to it. close, stopServing and unsentBytes do nothing, or return 0,
 * until listen has created the listener.
 */
#include "DataSnapHttpServer.h"

#include "DataSnapDispatcher.h"
#include "DataSnapWire.h"
#include "Exception.h"
#include "HttpListener.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>

TDataSnapHttpServer::TDataSnapHttpServer(TDataSnapDispatcher &dispatcher,
                                         std::function<void(const QString &)> log, QObject *parent)
    : QObject(parent)
    , FDispatcher(dispatcher)
    , FLog(std::move(log)) {
    // The <arg> path segment becomes op, which is passed on to the dispatcher unchanged.
    FServer.route(
        QStringLiteral("/datasnap/<arg>"), QHttpServerRequest::Method::Post,
        [this](const QString &op, const QHttpServerRequest &request) { return handle(op, request); });
}

TDataSnapHttpServer::~TDataSnapHttpServer() = default;

void TDataSnapHttpServer::listen(const QHostAddress &address, quint16 port, int requestTimeoutMs) {
    // The listener gets its own check of the raw Authorization header value, separate from the
    // per-request check in handle.
    FListener = new THttpListener(
        [](const QByteArray &authorization) {
            QString user;
            QString password;
            return credentialsOf(authorization, user, password) &&
                   TDataSnapDispatcher::credentialsValid(user, password);
        },
        FLog, this);
    FListener->setRequestTimeout(requestTimeoutMs);
    if (!FListener->listen(address, port))
        throw Exception(QStringLiteral("http: cannot listen on %1:%2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(FListener->errorString()));
    FServer.bind(FListener);
    // The port is read back from the listener rather than copied from the argument.
    FPort = FListener->serverPort();
}

void TDataSnapHttpServer::close() {
    if (FListener)
        FListener->close();
}

void TDataSnapHttpServer::stopServing() {
    if (FListener)
        FListener->stopServing();
}

qint64 TDataSnapHttpServer::unsentBytes() const {
    return FListener ? FListener->unsentBytes() : 0;
}

bool TDataSnapHttpServer::credentialsOf(const QByteArray &authorization, QString &user, QString &password) {
    if (!authorization.startsWith("Basic "))
        return false;
    // The credentials are split at the first colon, so a password may contain colons: "QMS:a:b"
    // gives user "QMS" and password "a:b".
    const QString pair = QString::fromUtf8(QByteArray::fromBase64(authorization.mid(6).trimmed()));
    const qsizetype colon = pair.indexOf(u':');
    if (colon < 0)
        return false;
    user = pair.left(colon);
    password = pair.mid(colon + 1);
    return true;
}

QHttpServerResponse TDataSnapHttpServer::handle(const QString &op, const QHttpServerRequest &request) {
    const QString peer = QStringLiteral("http %1").arg(request.remoteAddress().toString());
    QString user;
    QString password;
    // When the header is missing or malformed, user and password stay empty, and credentialsValid
    // then refuses them.
    credentialsOf(request.value("Authorization"), user, password);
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
    // Error replies from the dispatcher are still sent with the response's default status; only
    // the login and body-parse failures above set one explicitly.
    return QHttpServerResponse(FDispatcher.handle(op, body, peer));
}

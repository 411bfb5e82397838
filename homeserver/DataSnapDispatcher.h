#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

class THomeProviders;
class TServerMethodsQMS;

// Answers the requests of the server link (docs/protocol.md) for both
// transports: method descriptions and calls of TServerMethodsQMS, provider
// reads and applies. Every request is handled to its end on the calling
// (main) thread, one at a time, so each apply is one transaction that no
// other request interleaves with.
class TDataSnapDispatcher {
public:
    using TLog = std::function<void(const QString &)>;

    TDataSnapDispatcher(THomeProviders &providers, TServerMethodsQMS &methods, TLog log);

    // The user "QMS" (without regard to case) with the password the digest
    // of the product constant gives (exactly).
    static bool credentialsValid(const QString &user, const QString &password);
    static QString expectedPassword();

    // The reply to one request of an authenticated peer. Never raises: a
    // failure becomes an error reply with its class name and message.
    QJsonObject handle(const QString &op, const QJsonObject &request, const QString &peer);

private:
    QJsonObject describe(const QJsonObject &request);
    QJsonObject call(const QJsonObject &request, QString &detail);
    QJsonObject getData(const QJsonObject &request, QString &detail);
    QJsonObject applyUpdates(const QJsonObject &request, QString &detail);
    QString methodName(const QJsonObject &request) const;
    void checkServerClass(const QJsonObject &request) const;

    THomeProviders &FProviders;
    TServerMethodsQMS &FMethods;
    TLog FLog;
};

/*
 * Holds the transport settings and judges each reply for both transports.
 */
#include "DataSnapTransport.h"

#include "DBXError.h"
#include "DataSnapProtocolError.h"

TDataSnapTransport::TDataSnapTransport(const Settings &settings)
    : FSettings(settings) {}

TDataSnapTransport::~TDataSnapTransport() = default;

QJsonObject TDataSnapTransport::checkReply(const QJsonObject &reply) {
    // A reply passes only when ok is boolean true. ok false with a string error.message raises
    // TDBXError with the server's message and class. Anything else, such as {"ok":1} or
    // {"ok":false} without a message, is a protocol error.
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    if (ok.isBool() && ok.toBool())
        return reply;
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    if (!ok.isBool() || !error.value(QStringLiteral("message")).isString())
        throw EDataSnapProtocolError(QStringLiteral("Invalid message: a reply without a result or an error"));
    throw TDBXError(error.value(QStringLiteral("message")).toString(),
                    error.value(QStringLiteral("class")).toString());
}

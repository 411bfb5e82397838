/*
 * Wraps an open transport as the driver connection. Requests pass straight to the transport, and
 * commands are created pointing back at this object. Method descriptions are fetched with a
 * "describe" request once and then served from FMethods.
 */
#include "DBXConnection.h"

#include "DBXCommand.h"
#include "DataSnapProtocolError.h"
#include "DataSnapTransport.h"
#include "DataSnapWire.h"

#include <QJsonArray>

TDBXConnection::TDBXConnection(const QString &protocol, std::unique_ptr<TDataSnapTransport> transport,
                               QObject *parent)
    : QObject(parent)
    , FProtocol(protocol)
    , FTransport(std::move(transport)) {}

TDBXConnection::~TDBXConnection() = default;

bool TDBXConnection::IsOpen() const {
    // A connection without a transport counts as closed.
    return FTransport && FTransport->IsOpen();
}

void TDBXConnection::Close() {
    if (FTransport)
        FTransport->Close();
}

QJsonObject TDBXConnection::Request(const QString &op, const QJsonObject &fields) {
    return FTransport->Request(op, fields);
}

std::unique_ptr<TDBXCommand> TDBXConnection::CreateCommand() {
    return std::make_unique<TDBXCommand>(this);
}

const QList<TDBXConnection::TMethodParameter> &TDBXConnection::DescribeMethod(const QString &methodName) {
    // A cached description is returned without asking the server again.
    const auto found = FMethods.constFind(methodName);
    if (found != FMethods.constEnd())
        return found.value();
    const QJsonObject reply =
        Request(QStringLiteral("describe"), QJsonObject{{QStringLiteral("method"), methodName}});
    const QJsonValue list = reply.value(QStringLiteral("parameters"));
    // A reply whose "parameters" is missing or not a list is a protocol error, and nothing is
    // cached.
    if (!list.isArray())
        throw EDataSnapProtocolError(
            QStringLiteral("Invalid message: a method description without parameters"));
    QList<TMethodParameter> parameters;
    for (const QJsonValue &entry : list.toArray()) {
        // An entry that is not an object reads as an empty object, giving an empty name.
        const QJsonObject in = entry.toObject();
        TMethodParameter parameter;
        parameter.Name = in.value(QStringLiteral("name")).toString();
        parameter.DataType = TDataSnapWire::dataTypeFromName(in.value(QStringLiteral("type")).toString());
        parameter.Direction =
            TDataSnapWire::directionFromName(in.value(QStringLiteral("direction")).toString());
        parameters << parameter;
    }
    return FMethods.insert(methodName, parameters).value();
}

/*
 * Runs one server method over a TDBXConnection. Prepare asks the connection for the method's
 * parameter list and builds the parameter objects. ExecuteUpdate sends the In and InOut values as
 * a "call" request and writes the returned values back into the parameters by position. Changing
 * the type or text clears the prepared flag, so the next execution prepares again.
 */
#include "DBXCommand.h"

#include "DBXConnection.h"
#include "DBXError.h"
#include "DataSnapProtocolError.h"
#include "DataSnapWire.h"

#include <QJsonArray>

TDBXCommand::TDBXCommand(TDBXConnection *connection)
    : FConnection(connection) {}

TDBXCommand::~TDBXCommand() = default;

void TDBXCommand::SetCommandType(const QString &type) {
    // Only a real change unprepares, so setting the same text again keeps the parameters and their
    // values.
    if (type != FCommandType)
        FPrepared = false;
    FCommandType = type;
}

void TDBXCommand::SetText(const QString &text) {
    if (text != FText)
        FPrepared = false;
    FText = text;
}

TDBXConnection &TDBXCommand::connection() const {
    // FConnection is a QPointer, so it is null once the connection object has been destroyed; both
    // that and a closed link raise TDBXError.
    if (!FConnection || !FConnection->IsOpen())
        throw TDBXError(QStringLiteral("The connection of command %1 is closed").arg(FText));
    return *FConnection;
}

void TDBXCommand::Prepare() {
    if (FCommandType != TDBXCommandTypes::DSServerMethod)
        throw TDBXError(QStringLiteral("Command type \"%1\" is not supported").arg(FCommandType));
    const qsizetype dot = FText.indexOf(u'.');
    // "A.B" passes; ".B" (dot at 0), "A." (dot last) and "AB" (dot -1) are refused.
    if (dot <= 0 || dot == FText.size() - 1)
        throw TDBXError(QStringLiteral("\"%1\" does not name a server method (Class.Method)").arg(FText));
    const QList<TDBXConnection::TMethodParameter> &described = connection().DescribeMethod(FText);
    // Re-preparing replaces every parameter, so values set before are lost.
    FParameters.clear();
    for (const TDBXConnection::TMethodParameter &p : described)
        FParameters.push_back(std::make_unique<TDBXParameter>(p.Name, p.DataType, p.Direction));
    FPrepared = true;
}

void TDBXCommand::ExecuteUpdate() {
    if (!FPrepared)
        Prepare();
    TDBXConnection &link = connection();
    QJsonArray params;
    for (const auto &p : FParameters) {
        if (p->ParameterDirection() == TDBXParameterDirection::In ||
            p->ParameterDirection() == TDBXParameterDirection::InOut)
            params.append(TDataSnapWire::encodeParameter(p->Value()));
    }
    const QJsonObject reply =
        link.Request(QStringLiteral("call"),
                     QJsonObject{{QStringLiteral("method"), FText}, {QStringLiteral("params"), params}});

    // Results come back by parameter position: var parameters and the result.
    const QJsonValue out = reply.value(QStringLiteral("out"));
    // A reply without "out" is accepted and reads nothing back.
    if (!out.isUndefined() && !out.isArray())
        throw EDataSnapProtocolError(
            QStringLiteral("Invalid message: the returned parameters are not a list"));
    for (const QJsonValue &entry : out.toArray()) {
        const QJsonObject item = entry.toObject();
        const double index = item.value(QStringLiteral("index")).toDouble(-1);
        // A missing index reads as -1 and fails; with three parameters, 2 passes while 3 or 1.5
        // fail.
        if (index < 0 || index >= double(FParameters.size()) || index != double(int(index)))
            throw EDataSnapProtocolError(
                QStringLiteral("Invalid message: a returned parameter out of range"));
        TDBXParameter &p = *FParameters[size_t(index)];
        if (p.ParameterDirection() == TDBXParameterDirection::In)
            throw EDataSnapProtocolError(
                QStringLiteral("Invalid message: an input parameter came back (%1)").arg(p.Name()));
        const TDBXValue value =
            TDataSnapWire::decodeParameter(item.value(QStringLiteral("value")), p.DataType());
        // SetRaw bypasses the type check, so the parameter keeps the type from the description.
        p.Value().SetRaw(value.Raw(), value.IsNull());
    }
}

#pragma once

#include "DBXParameter.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TDBXConnection;

// Command types a DataSnap connection executes.
namespace TDBXCommandTypes {
inline const QString DSServerMethod = QStringLiteral("DataSnap.ServerMethod");
}

// A server-method call on a TDBXConnection: CommandType DSServerMethod, Text
// "Class.Method" (e.g. "TServerMethodsQMS.GetPYXUpdateNr"). Prepare() learns
// the method's parameters from the server: the inputs by position 0, 1, ...
// and the result in the parameter after them. ExecuteUpdate() sends the
// inputs and var parameters and reads back the result and the var
// parameters. A prepared command can be executed any number of times.
class TDBXCommand {
public:
    explicit TDBXCommand(TDBXConnection *connection);
    ~TDBXCommand();

    TDBXCommand(const TDBXCommand &) = delete;
    TDBXCommand &operator=(const TDBXCommand &) = delete;

    const QString &CommandType() const { return FCommandType; }
    void SetCommandType(const QString &type);
    const QString &Text() const { return FText; }
    void SetText(const QString &text);

    // Raises TDBXError for another command type, a text that is not
    // "Class.Method", a method the server does not have, or a closed connection.
    void Prepare();
    bool IsPrepared() const { return FPrepared; }

    std::vector<std::unique_ptr<TDBXParameter>> &Parameters() { return FParameters; }
    const std::vector<std::unique_ptr<TDBXParameter>> &Parameters() const { return FParameters; }

    // Prepares when needed, then calls the method. Errors of the server
    // raise TDBXError with its class name; transport errors as the transport
    // raises them.
    void ExecuteUpdate();

private:
    TDBXConnection &connection() const;

    QPointer<TDBXConnection> FConnection;
    QString FCommandType;
    QString FText;
    bool FPrepared = false;
    std::vector<std::unique_ptr<TDBXParameter>> FParameters;
};

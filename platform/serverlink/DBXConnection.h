#pragma once

#include "DBXValue.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <memory>

class TDataSnapTransport;
class TDBXCommand;

// The driver-level connection to the home server: it exists while a
// TDataSnapConnection is connected and is what server-method commands and
// proxies are created on. Requests go through its transport; the shapes of
// server methods are asked once per connection and kept.
class TDBXConnection : public QObject {
    Q_OBJECT
public:
    struct TMethodParameter {
        QString Name;
        TDBXDataType DataType = TDBXDataType::Unknown;
        TDBXParameterDirection Direction = TDBXParameterDirection::In;
    };

    // protocol: "tcp/ip" or "http"; the transport is open already.
    TDBXConnection(const QString &protocol, std::unique_ptr<TDataSnapTransport> transport,
                   QObject *parent = nullptr);
    ~TDBXConnection() override;

    const QString &CommunicationProtocol() const { return FProtocol; }
    // False once the transport failed or was closed.
    bool IsOpen() const;
    void Close();

    // One request; see TDataSnapTransport::Request.
    QJsonObject Request(const QString &op, const QJsonObject &fields);

    // A new command on this connection (owned by the caller).
    std::unique_ptr<TDBXCommand> CreateCommand();

    // The parameters of a server method ("Class.Method"), inputs in order and
    // the result last; asked from the server on first use. Raises TDBXError
    // when the server has no such method.
    const QList<TMethodParameter> &DescribeMethod(const QString &methodName);

private:
    QString FProtocol;
    std::unique_ptr<TDataSnapTransport> FTransport;
    QHash<QString, QList<TMethodParameter>> FMethods;
};

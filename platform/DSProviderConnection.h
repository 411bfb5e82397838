#pragma once

#include "CustomRemoteServer.h"

#include <QPointer>
#include <QString>

class TDataSnapConnection;

// Hands out the home server's providers by name over a DataSnap connection
// (server class ServerClassName). Without a connected transport every request
// raises EDatabaseError.
class TDSProviderConnection : public TCustomRemoteServer {
public:
    TDSProviderConnection() = default;

    const QString &ServerClassName() const { return FServerClassName; }
    void SetServerClassName(const QString &name) { FServerClassName = name; }
    TDataSnapConnection *SQLConnection() const { return FSQLConnection; }
    void SetSQLConnection(TDataSnapConnection *connection) { FSQLConnection = connection; }

    TCustomProvider *GetProvider(const QString &providerName) override;

private:
    QString FServerClassName;
    QPointer<TDataSnapConnection> FSQLConnection;
};

#pragma once

#include "CustomRemoteServer.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <memory>

class TDataSnapConnection;
class TDSRemoteProvider;

// Hands out the home server's providers by name over a DataSnap connection
// (server class ServerClassName). A client dataset whose remote server this
// is opens from and applies to the server's provider of its ProviderName;
// the connection is opened on demand.
class TDSProviderConnection : public TCustomRemoteServer {
public:
    TDSProviderConnection();
    ~TDSProviderConnection() override;

    const QString &ServerClassName() const { return FServerClassName; }
    void SetServerClassName(const QString &name);
    TDataSnapConnection *SQLConnection() const { return FSQLConnection; }
    void SetSQLConnection(TDataSnapConnection *connection);

    // The remote provider of that name (kept for the next request). Raises
    // EDatabaseError when there is no connection or no name.
    TCustomProvider *GetProvider(const QString &providerName) override;

private:
    QString FServerClassName;
    QPointer<TDataSnapConnection> FSQLConnection;
    QHash<QString, std::shared_ptr<TDSRemoteProvider>> FProviders;
};

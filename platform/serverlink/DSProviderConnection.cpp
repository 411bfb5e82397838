/*
 * Keeps one remote provider per lower-cased name, built on first request and cached afterwards.
 * Changing the server class or the connection empties the cache, so no cached provider keeps an
 * old name or link.
 */
#include "DSProviderConnection.h"

#include "DSRemoteProvider.h"
#include "DataSnapConnection.h"
#include "DatabaseError.h"

TDSProviderConnection::TDSProviderConnection() = default;

TDSProviderConnection::~TDSProviderConnection() = default;

void TDSProviderConnection::SetServerClassName(const QString &name) {
    if (name != FServerClassName)
        FProviders.clear();
    FServerClassName = name;
}

void TDSProviderConnection::SetSQLConnection(TDataSnapConnection *connection) {
    if (connection != FSQLConnection)
        FProviders.clear();
    FSQLConnection = connection;
}

TCustomProvider *TDSProviderConnection::GetProvider(const QString &providerName) {
    if (!FSQLConnection)
        throw EDatabaseError(QStringLiteral("%1: no connection to the home server").arg(providerName));
    if (providerName.isEmpty())
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    // Names that differ only in case share one provider: "Orders" and "ORDERS" both use key
    // "orders". operator[] inserts an empty pointer, which the next line fills.
    std::shared_ptr<TDSRemoteProvider> &provider = FProviders[providerName.toLower()];
    if (!provider)
        provider = std::make_shared<TDSRemoteProvider>(providerName, FSQLConnection, FServerClassName);
    return provider.get();
}

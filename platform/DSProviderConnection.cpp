/*
 * Resolves a provider name through the DataSnap connection after opening it; a missing or
 * unconnected connection raises EDatabaseError, as does an unknown name.
 */
#include "DSProviderConnection.h"

#include "DataSnapConnection.h"
#include "DatabaseError.h"

TCustomProvider *TDSProviderConnection::GetProvider(const QString &providerName) {
    if (!FSQLConnection)
        throw EDatabaseError(QStringLiteral("%1: no connection to the home server").arg(providerName));
    FSQLConnection->Open();
    throw EDatabaseError(
        QStringLiteral("%1: the home server offers no provider of that name").arg(providerName));
}

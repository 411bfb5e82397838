/*
 * Constructs the proxy base around a driver connection and rejects a null one up front; the
 * defaulted destructor leaves the connection alone.
 */
#include "DSAdminClient.h"

#include "DBXConnection.h"
#include "Exception.h"

TDSAdminClient::TDSAdminClient(TDBXConnection *connection, bool instanceOwner)
    : FDBXConnection(connection)
    , FInstanceOwner(instanceOwner) {
    if (!connection)
        throw Exception(
            QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."),
            QStringLiteral("EInvalidOperation"));
}

TDSAdminClient::~TDSAdminClient() = default;

#pragma once

#include <QPointer>

class TDBXConnection;

// Base of the client proxies of server-method classes: the driver
// connection the proxy was made on and whether the proxy owns the objects
// and streams that pass through its calls.
class TDSAdminClient {
public:
    // Raises Exception (class "EInvalidOperation") "Connection cannot be nil.
    // Make sure the connection has been opened." when connection is nullptr.
    explicit TDSAdminClient(TDBXConnection *connection, bool instanceOwner = true);
    virtual ~TDSAdminClient();

    TDSAdminClient(const TDSAdminClient &) = delete;
    TDSAdminClient &operator=(const TDSAdminClient &) = delete;

    TDBXConnection *DBXConnection() const { return FDBXConnection; }
    bool InstanceOwner() const { return FInstanceOwner; }

private:
    QPointer<TDBXConnection> FDBXConnection;
    bool FInstanceOwner;
};

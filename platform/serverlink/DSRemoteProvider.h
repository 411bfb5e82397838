#pragma once

#include "CustomProvider.h"

#include <QPointer>

class TDataSnapConnection;

// A provider of the home server, reached by name over a DataSnap connection:
// reading fetches all rows with their field definitions, applying sends the
// delta and brings back the rows the server rejected. The connection is
// opened on first use when it is closed.
class TDSRemoteProvider : public TCustomProvider {
public:
    TDSRemoteProvider(const QString &name, TDataSnapConnection *connection, const QString &serverClassName);

    TDataPacket GetData(QVariant &ownerData) override;
    TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) override;

private:
    TDataSnapConnection &connection() const;

    QPointer<TDataSnapConnection> FConnection;
    QString FServerClassName;
};

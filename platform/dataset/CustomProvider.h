#pragma once

#include "ApplyResult.h"
#include "DataPacket.h"
#include "Delta.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// The source of a client dataset's rows and the target of its changes. The SQL
// provider and the remote providers of the server link implement it.
class TCustomProvider {
public:
    explicit TCustomProvider(const QString &name = QString());
    virtual ~TCustomProvider();

    TCustomProvider(const TCustomProvider &) = delete;
    TCustomProvider &operator=(const TCustomProvider &) = delete;

    const QString &Name() const { return FName; }
    void setName(const QString &name) { FName = name; }

    // All rows with their data field definitions (key fields flagged pfInKey).
    // Raises an Exception when the rows cannot be read.
    virtual TDataPacket GetData(QVariant &ownerData) = 0;
    // The same rows in the binary packet form (TDataPacketBinary), data
    // fields only; rowCount gets their number. A provider that reads rows one
    // at a time writes each as it comes instead of holding them all first.
    virtual QByteArray GetDataBinary(QVariant &ownerData, int &rowCount);

    // Stores a delta. maxErrors: -1 = any number of rejected rows, n >= 0 = give up
    // (and store nothing) as soon as more than n rows fail. Row-level failures are
    // reported in the result, not raised; an Exception means the whole call failed.
    virtual TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) = 0;

private:
    QString FName;
};

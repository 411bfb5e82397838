#pragma once

#include "CustomProvider.h"
#include "SQLProvider.h"

#include <QPointer>

class TLocalQuery;

// A provider over a local query: delivers the query's rows (opening it for
// the read and closing it again when it was closed) and applies a delta to
// the query's update table on the query's connection, in one transaction.
// Key-only updates locate rows by the fields flagged pfInKey; all-columns
// updates by every pfInWhere field.
class TQueryProvider : public TCustomProvider {
public:
    explicit TQueryProvider(const QString &name = QString());
    ~TQueryProvider() override;

    TLocalQuery *DataSet() const { return FDataSet; }
    void SetDataSet(TLocalQuery *query) { FDataSet = query; }

    TUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(TUpdateMode mode) { FUpdateMode = mode; }

    TDataPacket GetData(QVariant &ownerData) override;
    TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) override;

private:
    TLocalQuery &query() const;

    QPointer<TLocalQuery> FDataSet;
    TUpdateMode FUpdateMode = upWhereKeyOnly;
};

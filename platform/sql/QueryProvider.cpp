/*
 * Serves the rows of a TLocalQuery and writes deltas back through a TSQLProvider built for each
 * apply from the query's connection name, SQL and update table. Reads go through the query itself,
 * so its GeneratedKey and AfterOpen changes reach the packet.
 */
#include "QueryProvider.h"

#include "DatabaseError.h"
#include "LocalConnection.h"
#include "LocalQuery.h"

TQueryProvider::TQueryProvider(const QString &name)
    : TCustomProvider(name) {}

TQueryProvider::~TQueryProvider() = default;

TLocalQuery &TQueryProvider::query() const {
    // Also raises once the query object is deleted, as the QPointer then reads as null.
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("%1: no query").arg(Name()));
    return *FDataSet;
}

TDataPacket TQueryProvider::GetData(QVariant &ownerData) {
    Q_UNUSED(ownerData);
    TLocalQuery &q = query();
    // Records whether this call opens the query, so that only such a query is closed again.
    const bool opened = !q.Active();
    q.Open();
    // Copied before Close below, which clears the query's packet.
    TDataPacket packet = q.Packet();
    // A query opened only for this read is closed again, so the next read
    // sees the database afresh.
    if (opened)
        q.Close();
    return packet;
}

TApplyResult TQueryProvider::ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) {
    // An empty delta returns before the query or connection is checked.
    if (delta.isEmpty())
        return TApplyResult();
    TLocalQuery &q = query();
    if (!q.Connection())
        throw EDatabaseError(QStringLiteral("%1: no connection").arg(Name()));
    TSQLProvider writer(Name());
    writer.setConnectionName(q.Connection()->ConnectionName());
    writer.setSQL(q.SQLText());
    writer.setTableName(q.UpdateTableName());
    writer.setUpdateMode(FUpdateMode);
    // Key fields come from the delta's pfInKey flags. When none carry it the list is empty, and
    // the writer falls back to the table's primary key.
    QStringList keys;
    for (const TFieldDef &def : delta.FieldDefs)
        if (def.ProviderFlags.testFlag(pfInKey))
            keys << def.Name;
    writer.setKeyFields(keys);
    return writer.ApplyUpdates(delta, maxErrors, ownerData);
}

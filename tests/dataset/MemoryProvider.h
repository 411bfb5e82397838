/*
 * Keeps a copy of a data packet as an in-memory table, serves it back to a client dataset through
 * GetData, and writes a delta into it row by row through ApplyUpdates. Before each apply it
 * snapshots the table and the next key. Once the error count passes maxErrors, it restores both
 * and reports the apply as not committed. The public counters, LastDelta and LastOwnerData let
 * tests check what reached the provider, and Reject lets a test refuse chosen rows before they are
 * stored.
 */
#pragma once

#include "CustomProvider.h"

#include <QStringList>
#include <functional>

// A provider over a table in memory, for tests: the first field is the key the
// "database" generates; applying follows the rules of a transactional store
// (too many failed rows and nothing is kept).
class MemoryProvider : public TCustomProvider {
public:
    explicit MemoryProvider(const TDataPacket &table)
        : TCustomProvider(QStringLiteral("dspMemory"))
        , Table(table) {
        // Every field is first marked for update and for the where clause. Field 0 is then
        // overwritten with where plus key, so the key column is never updated. The table must have
        // at least one field.
        for (int i = 0; i < Table.FieldDefs.Count(); ++i) {
            Table.FieldDefs[i].ProviderFlags = TProviderFlags(pfInUpdate) | pfInWhere;
        }
        Table.FieldDefs[0].ProviderFlags = TProviderFlags(pfInWhere) | pfInKey;
        // NextKey starts one above the largest key in column 0; for membersPacket, keys 1 to 6
        // give 7, which is the key the first inserted row receives.
        for (const TRowValues &row : Table.Rows)
            NextKey = qMax(NextKey, row.at(0).toInt() + 1);
    }

    // Each call hands back a copy of the whole current table, including rows added or changed by
    // earlier applies; the owner data is not read.
    TDataPacket GetData(QVariant &) override {
        ++GetDataCalls;
        return Table;
    }

    TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) override {
        ++ApplyCalls;
        LastDelta = delta;
        LastOwnerData = ownerData;
        const TDataPacket snapshot = Table;
        const int snapshotKey = NextKey;
        TApplyResult result;
        for (int i = 0; i < delta.Rows.size(); ++i) {
            const TDelta::Row &row = delta.Rows[i];
            // A message from Reject counts as a failure just like one from applyRow, and the row
            // is then not applied at all.
            QString error = Reject ? Reject(row) : QString();
            if (error.isEmpty())
                error = applyRow(row);
            if (error.isEmpty())
                continue;
            // Each error carries the index of its row within the delta, so the client can match it
            // to its log entry.
            result.Errors.append({i, error, QStringLiteral("EMemoryStore"), 17});
            // A negative maxErrors never rolls back. With 0, the first failure (1 > 0) restores
            // the snapshot, undoing rows already stored in this call, and later rows are never
            // tried.
            if (maxErrors >= 0 && result.Errors.size() > maxErrors) {
                Table = snapshot;
                NextKey = snapshotKey;
                result.Committed = false;
                return result;
            }
        }
        return result;
    }

    int findKey(const QVariant &key) const {
        for (int i = 0; i < Table.Rows.size(); ++i) {
            if (Table.Rows[i].at(0) == key)
                return i;
        }
        return -1;
    }

    QStringList column(const QString &name) const {
        const int c = Table.FieldDefs.IndexOf(name);
        QStringList values;
        for (const TRowValues &row : Table.Rows)
            values.append(row.at(c).toString());
        return values;
    }

    TDataPacket Table;
    int NextKey = 1;
    int GetDataCalls = 0;
    int ApplyCalls = 0;
    TDelta LastDelta;
    QVariant LastOwnerData;
    // Returns a message to reject a row before it is stored.
    std::function<QString(const TDelta::Row &)> Reject;

private:
    // Inserts ignore the key the client sent and take NextKey, so a temporary -1 becomes 7.
    // Modifies and deletes find their row by the old key in OldValues, so a row removed meanwhile
    // gives the not-found error. Modifies copy only columns whose Changed bit is set, starting at
    // column 1, so a key change is never stored.
    QString applyRow(const TDelta::Row &row) {
        if (row.UpdateKind == ukInsert) {
            TRowValues values = row.NewValues;
            values[0] = NextKey++;
            Table.Rows.append(values);
            return QString();
        }
        const int at = findKey(row.OldValues.at(0));
        if (at < 0)
            return QStringLiteral("Record not found or changed by another user");
        if (row.UpdateKind == ukDelete) {
            Table.Rows.removeAt(at);
        } else {
            for (int c = 1; c < row.NewValues.size(); ++c) {
                if (row.Changed.testBit(c))
                    Table.Rows[at][c] = row.NewValues.at(c);
            }
        }
        return QString();
    }
};

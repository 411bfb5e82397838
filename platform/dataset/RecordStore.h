#pragma once

#include "DataPacket.h"
#include "Delta.h"

#include <deque>
#include <map>
#include <vector>

// The rows and the change log of a dataset, shared by the dataset and its
// cloned cursors. Record addresses stay valid until the store is cleared, so
// cursors may hold on to them; Version changes whenever the rows change.
class TRecordStore {
public:
    enum Status : quint8 { Unmodified, Inserted, Modified };

    struct Record {
        TRowValues Values;
        // Values as last read from or stored to the provider; only kept while
        // the record is Modified, or Deleted with logging on.
        TRowValues Original;
        Status State = Unmodified;
        bool Live = true;
        qint64 Seq = 0; // order of the first logged change
        qint64 Ord = 0; // natural order: rising along Live()
    };

    explicit TRecordStore(const TFieldDefs &dataDefs);

    const TFieldDefs &DataDefs() const { return FDataDefs; }
    const std::vector<Record *> &Live() const { return FLive; }
    quint64 Version() const { return FVersion; }

    bool LogChanges() const { return FLogChanges; }
    void setLogChanges(bool on) { FLogChanges = on; }
    qint64 ChangeCount() const { return FChangeCount; }

    // Bulk fill: records are taken as they are, unlogged.
    void reserve(size_t count);
    Record *load(TRowValues &&values);

    // A new record, placed before `before` in natural order (at the end when null).
    Record *insert(TRowValues &&values, Record *before);
    void modify(Record *record, TRowValues &&values);
    void remove(Record *record);
    // Removes every record and the whole change log. Unless `release`, the
    // records' memory stays until the store goes, so other cursors' record
    // addresses never dangle.
    void clear(bool release);

    // The next running number of an auto-increment column: one above the highest
    // value it has held.
    qint64 nextAutoInc(int column);

    // The change log in the order the changes were made, with the record of each row.
    TDelta delta(std::vector<Record *> *records = nullptr) const;
    // The record's change reached the provider: it leaves the log.
    void merge(Record *record);
    // Undoes the record's logged change.
    void undo(Record *record);
    void mergeAll();
    void undoAll();

private:
    Record *newRecord(TRowValues &&values);
    void renumber();
    void noteAutoInc(const Record *record);
    void setState(Record *record, Status state);
    void touch() { ++FVersion; }

    TFieldDefs FDataDefs;
    std::deque<Record> FPool;
    std::vector<Record *> FLive;
    std::vector<Record *> FDeleted;
    bool FLogChanges = true;
    qint64 FChangeCount = 0;
    qint64 FNextSeq = 1;
    qint64 FLastOrd = 0;
    std::map<int, qint64> FAutoInc; // column -> highest value handed out or seen
    quint64 FVersion = 1;
};

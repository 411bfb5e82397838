/*
 * Holds a dataset's records in a deque pool whose elements never move. FLive lists the live
 * records in natural order, and FDeleted lists the logged deletes. Insert, modify and remove mark
 * records Inserted or Modified and stamp a sequence number on the first logged change. delta
 * gathers the log in that order, after which merge accepts each entry and undo reverts it. Ord
 * values spaced by OrdGap let an insert fall between two neighbours without renumbering the
 * others.
 */
#include "RecordStore.h"

#include <algorithm>

namespace {
// Inserting repeatedly before the same record halves the gap each time: gaps 1024, 512, … 2 allow
// ten such inserts before a renumber.
constexpr qint64 OrdGap = 1024;
}

TRecordStore::TRecordStore(const TFieldDefs &dataDefs)
    : FDataDefs(dataDefs) {}

void TRecordStore::reserve(size_t count) {
    // Only FLive is reserved, because the pool is a deque and needs no reservation.
    FLive.reserve(FLive.size() + count);
}

TRecordStore::Record *TRecordStore::newRecord(TRowValues &&values) {
    // emplace_back on a deque keeps existing element addresses, which is why records can be handed
    // out as raw pointers.
    FPool.emplace_back();
    Record *record = &FPool.back();
    record->Values = std::move(values);
    return record;
}

TRecordStore::Record *TRecordStore::load(TRowValues &&values) {
    Record *record = newRecord(std::move(values));
    // Loaded rows go to the end with the next spaced Ord and stay Unmodified whatever FLogChanges
    // says.
    record->Ord = FLastOrd += OrdGap;
    FLive.push_back(record);
    touch();
    return record;
}

void TRecordStore::setState(Record *record, Status state) {
    // Keeps FChangeCount equal to the number of logged records. Seq is stamped only when a record
    // enters the log, so a record changed twice keeps the place of its first change in the delta.
    // Original survives only in state Modified.
    const bool wasLogged = record->State != Unmodified;
    const bool isLogged = state != Unmodified;
    if (isLogged && !wasLogged) {
        ++FChangeCount;
        record->Seq = FNextSeq++;
    } else if (!isLogged && wasLogged) {
        --FChangeCount;
    }
    record->State = state;
    if (state != Modified)
        record->Original.clear();
}

void TRecordStore::renumber() {
    // Reassigns Ord 1024, 2048, … along FLive and restarts FLastOrd, which opens gaps everywhere
    // again.
    FLastOrd = 0;
    for (Record *r : FLive)
        r->Ord = FLastOrd += OrdGap;
}

TRecordStore::Record *TRecordStore::insert(TRowValues &&values, Record *before) {
    Record *record = newRecord(std::move(values));
    // A null before, or one that is not live, means the record is appended.
    auto pos = before ? std::find(FLive.begin(), FLive.end(), before) : FLive.end();
    if (pos == FLive.end()) {
        record->Ord = FLastOrd += OrdGap;
    } else {
        // Neighbours less than two apart leave no whole number between them, so all records are
        // respaced first. For example, 1536 and 1537 become 1024 apart again.
        if (pos != FLive.begin() && (*pos)->Ord - (*(pos - 1))->Ord < 2) {
            const auto index = pos - FLive.begin();
            renumber();
            pos = FLive.begin() + index;
        }
        // Before the first record a predecessor two gaps lower is assumed: a first Ord of 1024
        // gives previous −1024 and a new Ord of 0. Otherwise the midpoint is used: neighbours 1024
        // and 2048 give 1536.
        const qint64 previous = pos == FLive.begin() ? (*pos)->Ord - 2 * OrdGap : (*(pos - 1))->Ord;
        record->Ord = previous + ((*pos)->Ord - previous) / 2;
    }
    FLive.insert(pos, record);
    // Keeps started auto-increment counters above any value the new row carries.
    noteAutoInc(record);
    if (FLogChanges)
        setState(record, Inserted);
    touch();
    return record;
}

void TRecordStore::modify(Record *record, TRowValues &&values) {
    // Original is captured only on the first edit, so it holds the values from before several
    // edits. An Inserted record stays Inserted and gets no Original.
    if (FLogChanges && record->State == Unmodified) {
        record->Original = record->Values;
        setState(record, Modified);
    }
    record->Values = std::move(values);
    noteAutoInc(record);
    touch();
}

void TRecordStore::remove(Record *record) {
    auto pos = std::find(FLive.begin(), FLive.end(), record);
    if (pos != FLive.end())
        FLive.erase(pos);
    record->Live = false;
    // An insert that is deleted again leaves the log entirely: setState takes it out of the count
    // and it is kept in no list.
    if (!FLogChanges || record->State == Inserted) {
        // Never reached the provider (or nobody keeps count): nothing to send.
        setState(record, Unmodified);
        record->Values.clear();
    } else {
        // A record that was already Modified keeps its earlier Original and Seq; only an unchanged
        // record enters the log here.
        if (record->State == Unmodified) {
            record->Original = record->Values;
            ++FChangeCount;
            record->Seq = FNextSeq++;
        }
        // Live false together with State Modified marks a logged delete; delta tests Live first.
        record->State = Modified; // the log row of a delete carries its original values
        FDeleted.push_back(record);
    }
    touch();
}

void TRecordStore::clear(bool release) {
    for (std::vector<Record *> *list : {&FLive, &FDeleted}) {
        // Records are reset rather than destroyed, so pointers that other cursors hold see an
        // empty, dead row.
        for (Record *r : *list) {
            r->Live = false;
            r->State = Unmodified;
            r->Values.clear();
            r->Original.clear();
        }
    }
    FLive.clear();
    FDeleted.clear();
    FAutoInc.clear();
    // With release the pool's records are freed, and every handed-out pointer dangles.
    if (release)
        FPool.clear();
    FChangeCount = 0;
    touch();
}

// Sorts changed live records and logged deletes by Seq and builds one row each. Deletes carry the
// old values, inserts the new ones, and modifications carry both plus one bit per column that
// differs. The sorted records are handed back in row order, so callers can merge or undo by row
// index.
TDelta TRecordStore::delta(std::vector<Record *> *records) const {
    std::vector<Record *> changed;
    for (Record *r : FLive) {
        if (r->State != Unmodified)
            changed.push_back(r);
    }
    changed.insert(changed.end(), FDeleted.begin(), FDeleted.end());
    std::sort(changed.begin(), changed.end(),
              [](const Record *a, const Record *b) { return a->Seq < b->Seq; });

    TDelta delta;
    delta.FieldDefs = FDataDefs;
    delta.Rows.reserve(qsizetype(changed.size()));
    const int width = FDataDefs.Count();
    for (const Record *r : changed) {
        TDelta::Row row;
        if (!r->Live) {
            row.UpdateKind = ukDelete;
            row.OldValues = r->Original;
        } else if (r->State == Inserted) {
            row.UpdateKind = ukInsert;
            row.NewValues = r->Values;
        } else {
            row.UpdateKind = ukModify;
            row.OldValues = r->Original;
            row.NewValues = r->Values;
            row.Changed = QBitArray(width);
            for (int i = 0; i < width; ++i) {
                const QVariant &a = r->Original.at(i), &b = r->Values.at(i);
                // A column counts as changed when it turns null or non-null, or when its value
                // differs.
                if (a.isNull() != b.isNull() || a != b)
                    row.Changed.setBit(i);
            }
        }
        delta.Rows.append(std::move(row));
    }
    if (records)
        *records = std::move(changed);
    return delta;
}

void TRecordStore::merge(Record *record) {
    // A delete leaves FDeleted and loses its values for good. A live record leaves the count
    // through setState and keeps Values as its new baseline.
    if (!record->Live) {
        auto pos = std::find(FDeleted.begin(), FDeleted.end(), record);
        if (pos != FDeleted.end()) {
            FDeleted.erase(pos);
            --FChangeCount;
        }
        record->State = Unmodified;
        record->Original.clear();
        record->Values.clear();
    } else {
        setState(record, Unmodified);
    }
    // The rows themselves are unchanged: cursors keep their views.
}

// A restored delete returns at the end of natural order with a fresh Ord, not at its former place.
// A dead record not found in FDeleted is ignored.
void TRecordStore::undo(Record *record) {
    if (!record->Live) {
        auto pos = std::find(FDeleted.begin(), FDeleted.end(), record);
        if (pos == FDeleted.end())
            return;
        FDeleted.erase(pos);
        --FChangeCount;
        record->Values = std::move(record->Original);
        record->Original.clear();
        record->State = Unmodified;
        record->Live = true;
        record->Ord = FLastOrd += OrdGap;
        FLive.push_back(record);
    } else if (record->State == Inserted) {
        auto pos = std::find(FLive.begin(), FLive.end(), record);
        if (pos != FLive.end())
            FLive.erase(pos);
        record->Live = false;
        setState(record, Unmodified);
        record->Values.clear();
    } else if (record->State == Modified) {
        record->Values = std::move(record->Original);
        setState(record, Unmodified);
    }
    touch();
}

void TRecordStore::mergeAll() {
    std::vector<Record *> records;
    delta(&records);
    for (Record *r : records)
        merge(r);
}

void TRecordStore::undoAll() {
    std::vector<Record *> records;
    delta(&records);
    // Changes are undone in reverse Seq order, newest first.
    std::reverse(records.begin(), records.end());
    for (Record *r : records)
        undo(r);
}

qint64 TRecordStore::nextAutoInc(int column) {
    // The first call for a column scans the live rows for their highest value, reading null or
    // non-numeric values as 0. Later calls only count up. For example, live values 3, 7 and null
    // give 8, then 9.
    auto it = FAutoInc.find(column);
    if (it == FAutoInc.end()) {
        qint64 highest = 0;
        for (const Record *r : FLive)
            highest = qMax(highest, r->Values.at(column).toLongLong());
        it = FAutoInc.emplace(column, highest).first;
    }
    return ++it->second;
}

void TRecordStore::noteAutoInc(const Record *record) {
    // Only columns whose counter has already started are tracked here; the others are scanned on
    // first use.
    for (auto &[column, highest] : FAutoInc)
        highest = qMax(highest, record->Values.at(column).toLongLong());
}

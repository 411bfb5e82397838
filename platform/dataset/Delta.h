#pragma once

#include "DataPacket.h"

#include <QBitArray>
#include <QList>

enum TUpdateKind { ukModify, ukInsert, ukDelete };

// The pending changes of a dataset as sent to its provider, in the order they were made.
// Columns are the data fields of FieldDefs, with the provider flags the provider gave them.
class TDelta {
public:
    struct Row {
        TUpdateKind UpdateKind = ukModify;
        // ukModify, ukDelete: the values the row had when it was last read from or
        // stored to the provider (the key's original value locates the row).
        TRowValues OldValues;
        // ukInsert, ukModify: the row's values now. An inserted row carries its
        // temporary key too; providers leave fields without pfInUpdate out of INSERT.
        TRowValues NewValues;
        // ukModify: which columns differ from OldValues (bit per column).
        QBitArray Changed;
    };

    TFieldDefs FieldDefs;
    QList<Row> Rows;

    int Count() const { return int(Rows.size()); }
    bool isEmpty() const { return Rows.isEmpty(); }
};

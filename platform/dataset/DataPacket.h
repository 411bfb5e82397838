#pragma once

#include "FieldDefs.h"

#include <QList>
#include <QPair>
#include <QVariant>

// One row: one value per data field, in field order; an invalid QVariant is null.
// Values use the representation of their field type (see TFieldType).
using TRowValues = QList<QVariant>;

// A dataset in memory as providers deliver it and files hold it: the data field
// definitions and every row. Calculated fields are not part of a packet.
class TDataPacket {
public:
    TFieldDefs FieldDefs;
    QList<TRowValues> Rows;
    // Packet-level properties as name/value text in their order (file formats keep
    // what they read, e.g. LCID); the engine does not interpret them.
    QList<QPair<QString, QString>> Params;

    // Raises EDatabaseError when a row's width differs from the field count.
    void validate() const;
};

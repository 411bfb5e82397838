/*
 * Checks that every row of a packet has exactly one value per field definition, and raises
 * EDatabaseError naming the first row, 1-based, that differs.
 */
#include "DataPacket.h"

#include "DatabaseError.h"

void TDataPacket::validate() const {
    const int width = FieldDefs.Count();
    for (int i = 0; i < Rows.size(); ++i) {
        if (Rows[i].size() != width)
            throw EDatabaseError(QStringLiteral("Row %1 has %2 values for %3 fields")
                                     .arg(i + 1)
                                     .arg(Rows[i].size())
                                     .arg(width));
    }
}

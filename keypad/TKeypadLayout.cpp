/*
 * Maps firmware versions to slot counts and rows.
 */
#include "TKeypadLayout.h"

int TKeypadLayout::FirmwareOf(const QString &Version) {
    bool ok = false;
    const int v = Version.right(2).toInt(&ok, 10);
    return ok && Version.size() >= 2 ? v : 41;
}

// With firmware 42, row 27 gives offset 4, which is slot 2; row 24 gives offset 1, so it is no
// code row.
int TKeypadLayout::SlotOfCodeRow(int ActionNr) const {
    const int offset = ActionNr - FirstCodeRow;
    if (offset < 0 || offset % SlotStep() != 0)
        return -1;
    const int slot = offset / SlotStep();
    return slot < SlotCount() ? slot : -1;
}

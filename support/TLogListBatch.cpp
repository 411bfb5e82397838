/*
 * Begins a batch on CStuff, or on dmCStuff, when constructed and ends it when destroyed.
 */
#include "TLogListBatch.h"

#include "KVC_CStuff.h"

TLogListBatch::TLogListBatch(TdmCStuff *CStuff)
    : FCStuff(CStuff ? CStuff : dmCStuff) {
    if (FCStuff)
        FCStuff->BeginBatch();
}

TLogListBatch::~TLogListBatch() {
    if (FCStuff)
        FCStuff->EndBatch();
}

#pragma once

#include "UpdateError.h"

#include <QList>

// What a provider reports after applying a delta.
struct TApplyResult {
    // One entry per rejected row.
    QList<TUpdateError> Errors;
    // False when nothing of the delta was stored (e.g. rolled back because more
    // rows failed than MaxErrors allows); then every change stays in the client's log.
    // True: every row not listed in Errors was stored.
    bool Committed = true;
};

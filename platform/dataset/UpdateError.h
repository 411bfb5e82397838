#pragma once

#include <QString>

// A row the provider rejected while applying a delta.
struct TUpdateError {
    int Row = -1;       // index into TDelta::Rows
    QString Message;    // e.g. the database's error text, or that no row matched
    QString ErrorClass; // class name of the underlying error, e.g. "EDatabaseError"
    int ErrorCode = 0;  // provider-specific code, 0 when none
};

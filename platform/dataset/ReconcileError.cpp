/*
 * Turns a provider's rejected-row report into a database exception that keeps its code and class.
 */
#include "ReconcileError.h"

EReconcileError::EReconcileError(const TUpdateError &error)
    : EDatabaseError(error.Message, QStringLiteral("EReconcileError"))
    , FError(error) {}

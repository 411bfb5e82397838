/*
 * Passes message and class name unchanged to the Exception base.
 */
#include "DatabaseError.h"

EDatabaseError::EDatabaseError(const QString &message, const QString &className)
    : Exception(message, className) {}

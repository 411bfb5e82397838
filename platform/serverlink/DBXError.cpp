/*
 * Builds a driver or server error, keeping the server's class name.
 */
#include "DBXError.h"

TDBXError::TDBXError(const QString &message, const QString &serverClassName)
    : Exception(message, QStringLiteral("TDBXError"))
    , FServerClassName(serverClassName) {}

/*
 * Builds the connect time-out error under the class name EConnectTimeout.
 */
#include "ConnectTimeout.h"

EConnectTimeout::EConnectTimeout(const QString &message)
    : Exception(message, QStringLiteral("EConnectTimeout")) {}

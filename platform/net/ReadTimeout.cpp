/*
 * Builds the reply time-out error under the class name EReadTimeout.
 */
#include "ReadTimeout.h"

EReadTimeout::EReadTimeout(const QString &message)
    : Exception(message, QStringLiteral("EReadTimeout")) {}

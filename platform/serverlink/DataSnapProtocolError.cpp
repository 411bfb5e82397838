/*
 * Builds the protocol error with its fixed class name attached.
 */
#include "DataSnapProtocolError.h"

EDataSnapProtocolError::EDataSnapProtocolError(const QString &message)
    : Exception(message, QStringLiteral("EDataSnapProtocolError")) {}

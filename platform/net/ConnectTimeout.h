#pragma once

#include "Exception.h"

// The home server did not accept the connection within the connect time
// limit. Class name "EConnectTimeout".
class EConnectTimeout : public Exception {
public:
    explicit EConnectTimeout(const QString &message = QStringLiteral("Connect timed out."));
};

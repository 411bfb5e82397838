#pragma once

#include "Exception.h"

// A connected home server did not answer a request within the reply time
// limit; the connection is dropped. Class name "EReadTimeout".
class EReadTimeout : public Exception {
public:
    explicit EReadTimeout(const QString &message = QStringLiteral("Read timed out."));
};

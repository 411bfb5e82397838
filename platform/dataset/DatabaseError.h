#pragma once

#include "Exception.h"

// Every error of the dataset engine: class name "EDatabaseError".
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const QString &message,
                            const QString &className = QStringLiteral("EDatabaseError"));
};

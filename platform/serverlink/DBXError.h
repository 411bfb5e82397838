#pragma once

#include "Exception.h"

// An error the home server reported, or a failure of the DataSnap driver
// itself (bad parameters, an unreadable reply). Class name "TDBXError"; the
// class name of the server's own error travels along in ServerClassName().
class TDBXError : public Exception {
public:
    explicit TDBXError(const QString &message, const QString &serverClassName = QString());

    // The server's class name of the error ("EDatabaseError", ...); empty
    // when the driver raised the error itself.
    const QString &ServerClassName() const { return FServerClassName; }

private:
    QString FServerClassName;
};

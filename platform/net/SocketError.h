#pragma once

#include "Exception.h"

#include <QAbstractSocket>
#include <QNetworkReply>

// A network failure on the way to the home server: refused, reset, host
// unknown, ... ErrorCode() is the operating system's error number for it and
// message() the system's text, so callers can show "Socket Error: %d %s".
// Class name "ESocketError".
class ESocketError : public Exception {
public:
    ESocketError(int errorCode, const QString &message);

    int ErrorCode() const { return FErrorCode; }

    // The system's error number and text for a Qt socket or network error.
    static ESocketError fromSocketError(QAbstractSocket::SocketError error, const QString &qtText);
    static ESocketError fromNetworkError(QNetworkReply::NetworkError error, const QString &qtText);

private:
    int FErrorCode;
};

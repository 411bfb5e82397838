/*
 * Turns Qt's socket and network error kinds into ESocketError values that carry a system error
 * number. Network-reply kinds that have a socket equivalent are routed through the socket mapping,
 * and each socket kind picks one errno. fromErrno then chooses the text: the system's text for
 * that number, except for an unreachable host, where Qt's text is kept.
 */
#include "SocketError.h"

#include <cerrno>
#include <cstring>

namespace {

// Only EHOSTUNREACH, reached from HostNotFoundError, keeps Qt's text (when it is non-empty), so a
// failed name lookup shows the resolver's message. Every other number, for example ECONNREFUSED,
// gets strerror's text, and Qt's text is dropped.
ESocketError fromErrno(int code, const QString &fallbackText) {
    const QString text = code == EHOSTUNREACH && !fallbackText.isEmpty()
                             ? fallbackText
                             : QString::fromLocal8Bit(std::strerror(code));
    return ESocketError(code, text);
}

} // namespace

ESocketError::ESocketError(int errorCode, const QString &message)
    : Exception(message, QStringLiteral("ESocketError"))
    , FErrorCode(errorCode) {}

// Qt reports socket failures by its own kinds, not by the system's numbers;
// each kind stands for one system error, which is what the user gets to see.
ESocketError ESocketError::fromSocketError(QAbstractSocket::SocketError error, const QString &qtText) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return fromErrno(ECONNREFUSED, qtText);
    case QAbstractSocket::RemoteHostClosedError:
        return fromErrno(ECONNRESET, qtText);
    case QAbstractSocket::HostNotFoundError:
        // No system number of its own: the resolver failed, the host is unreachable by name.
        return fromErrno(EHOSTUNREACH, qtText);
    case QAbstractSocket::SocketAccessError:
        return fromErrno(EACCES, qtText);
    case QAbstractSocket::SocketResourceError:
        return fromErrno(ENOBUFS, qtText);
    case QAbstractSocket::SocketTimeoutError:
        return fromErrno(ETIMEDOUT, qtText);
    case QAbstractSocket::DatagramTooLargeError:
        return fromErrno(EMSGSIZE, qtText);
    case QAbstractSocket::NetworkError:
        return fromErrno(ENETUNREACH, qtText);
    case QAbstractSocket::AddressInUseError:
        return fromErrno(EADDRINUSE, qtText);
    case QAbstractSocket::SocketAddressNotAvailableError:
        return fromErrno(EADDRNOTAVAIL, qtText);
    case QAbstractSocket::UnsupportedSocketOperationError:
        return fromErrno(EOPNOTSUPP, qtText);
    // Kinds without a system number become EIO, keeping Qt's text if there is any.
    default:
        return ESocketError(EIO, qtText.isEmpty() ? QString::fromLocal8Bit(std::strerror(EIO)) : qtText);
    }
}

// Reply kinds are mapped onto the socket kinds so both paths share one choice of number and text;
// anything else is EIO.
ESocketError ESocketError::fromNetworkError(QNetworkReply::NetworkError error, const QString &qtText) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return fromSocketError(QAbstractSocket::ConnectionRefusedError, qtText);
    case QNetworkReply::RemoteHostClosedError:
        return fromSocketError(QAbstractSocket::RemoteHostClosedError, qtText);
    case QNetworkReply::HostNotFoundError:
        return fromSocketError(QAbstractSocket::HostNotFoundError, qtText);
    case QNetworkReply::TimeoutError:
        return fromSocketError(QAbstractSocket::SocketTimeoutError, qtText);
    // Both failures of the network itself end as ENETUNREACH.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return fromSocketError(QAbstractSocket::NetworkError, qtText);
    default:
        return ESocketError(EIO, qtText.isEmpty() ? QString::fromLocal8Bit(std::strerror(EIO)) : qtText);
    }
}

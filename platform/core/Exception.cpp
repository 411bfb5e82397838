/*
 * Builds the program's exceptions, which keep the message as a QString and a class name beside the
 * std::runtime_error text. It also turns system error numbers into EOSError messages using the
 * platform's own error text.
 */
#include "Exception.h"

#include <cerrno>
#include <cstring>
#include <typeinfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Exception::Exception(const QString &message, const QString &className)
    : std::runtime_error(message.toStdString())
    , FMessage(message)
    , FClassName(className) {}

EOSError::EOSError(int errorCode, const QString &message)
    : Exception(message, QStringLiteral("EOSError"))
    , FErrorCode(errorCode) {}

EOSError EOSError::fromCode(int errorCode) {
#ifdef Q_OS_WIN
    wchar_t *buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so the address of the
    // pointer is passed and LocalFree releases it; when the call fails, buffer stays null and the
    // text is empty.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(errorCode), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    const QString text = buffer ? QString::fromWCharArray(buffer).trimmed() : QString();
    LocalFree(buffer);
#else
    const QString text = QString::fromLocal8Bit(std::strerror(errorCode));
#endif
    // Code 2 gives "System Error.  Code: 2." followed by a newline and the system's text.
    return EOSError(errorCode, QStringLiteral("System Error.  Code: %1.\n%2").arg(errorCode).arg(text));
}

EOSError EOSError::lastError() {
#ifdef Q_OS_WIN
    return fromCode(int(GetLastError()));
#else
    return fromCode(errno);
#endif
}

QString exceptionClassName(const std::exception &e) {
    // Our own exceptions give their stored name; any other exception gives its typeid name, whose
    // form depends on the compiler.
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->className();
    return QString::fromLatin1(typeid(e).name());
}

QString exceptionMessage(const std::exception &e) {
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    // what() is decoded as local 8-bit text.
    return QString::fromLocal8Bit(e.what());
}

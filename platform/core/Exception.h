#pragma once

#include <QString>
#include <stdexcept>

// Base of every error the program raises itself. Like the errors the user sees
// in messages ("Error: [%s] %s"), it carries a class name beside its message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message, const QString &className = QStringLiteral("Exception"));

    const QString &message() const noexcept { return FMessage; }
    const QString &className() const noexcept { return FClassName; }

private:
    QString FMessage;
    QString FClassName;
};

// An operating-system call failed; carries the system's error number.
class EOSError : public Exception {
public:
    EOSError(int errorCode, const QString &message);
    // The error of the last failed system call (errno / GetLastError()).
    static EOSError lastError();
    static EOSError fromCode(int errorCode);

    int errorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// Class name of any exception: ours carry one, others get their C++ type.
QString exceptionClassName(const std::exception &e);
// Message of any exception as text.
QString exceptionMessage(const std::exception &e);

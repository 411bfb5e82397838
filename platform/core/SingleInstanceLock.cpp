/*
 * Decides whether this process is the first copy under a given name and holds that claim until
 * release or destruction: on Windows through a named semaphore, elsewhere through flock on a lock
 * file. release may be called more than once, and the destructor calls it.
 */
#include "SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

SingleInstanceLock::SingleInstanceLock(const QString &name)
    : FName(name) {}

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

#ifdef Q_OS_WIN

QString SingleInstanceLock::location() const {
    return FName;
}

QString SingleInstanceLock::channelName() const {
    // Adding the domain and user name keeps each user's channel apart.
    return FName + u'-' + qEnvironmentVariable("USERDOMAIN") + u'-' + qEnvironmentVariable("USERNAME");
}

SingleInstanceLock::Result SingleInstanceLock::acquire() {
    // When the name is taken, CreateSemaphoreW opens the existing semaphore and GetLastError
    // reports ERROR_ALREADY_EXISTS; that handle is closed at once, so this copy holds nothing.
    HANDLE handle = CreateSemaphoreW(nullptr, 0, 1, reinterpret_cast<const wchar_t *>(FName.utf16()));
    if (!handle)
        return Result::Unavailable;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return Result::AlreadyRunning;
    }
    FHandle = handle;
    return Result::FirstCopy;
}

void SingleInstanceLock::release() {
    if (FHandle)
        CloseHandle(FHandle);
    FHandle = nullptr;
}

#else

QString SingleInstanceLock::location() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + u'/' + FName + QStringLiteral(".lock");
}

QString SingleInstanceLock::channelName() const {
    return QFileInfo(location()).absolutePath() + u'/' + FName + QStringLiteral(".socket");
}

SingleInstanceLock::Result SingleInstanceLock::acquire() {
    const QString path = location();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Creates the file if needed, readable only by its owner; O_CLOEXEC keeps child processes from
    // inheriting the descriptor and with it the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    // LOCK_NB makes a held lock fail with EWOULDBLOCK instead of waiting; any other error means no
    // lock could be taken.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyRunning : Result::Unavailable;
    }
    FFd = fd;
    return Result::FirstCopy;
}

// Closing the descriptor drops the lock; the file stays in place for the next copy.
void SingleInstanceLock::release() {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

#endif

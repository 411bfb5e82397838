// tessaro-homeserver: the reference home server (see HomeServer.h).

#include "Exception.h"
#include "HomeServer.h"
#include "HomeServerOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const QString EngineFolderPrefix = QStringLiteral("tessaro-homeserver-");
const QString OwnerLock = QStringLiteral("owner.lock");
constexpr qint64 StopDrainMs = 3000;

// The server holds an exclusive lock on a file in its engine folder for as
// long as it runs; the kernel lets go of it however the process ends. The
// file is locked under another name and then renamed, so that no other
// server ever sees it unlocked.
bool holdEngineFolder(const QString &folder) {
    const QByteArray locking = QFile::encodeName(folder + QStringLiteral("/owner.locking"));
    const int fd = ::open(locking.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // fd stays open (and the lock held) until the process ends.
    return ::rename(locking.constData(), QFile::encodeName(folder + u'/' + OwnerLock).constData()) == 0;
}

// A folder whose lock file can be locked has no living server.
void removeAbandonedEngineFolders() {
    const QFileInfoList folders =
        QDir(QDir::tempPath()).entryInfoList({EngineFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        const QByteArray lockFile = QFile::encodeName(folder.filePath() + u'/' + OwnerLock);
        const int fd = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QDir(folder.filePath()).removeRecursively();
            THomeServer::logLine(
                QStringLiteral("removed %1, left by a server that did not stop").arg(folder.filePath()));
        }
        ::close(fd);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    // SIGINT and SIGTERM are taken as readable events, never as handlers:
    // blocked before any thread starts, they cannot interrupt the database
    // engine's threads, and the server closes in order from its event loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int stopSignalsFd = ::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (stopSignalsFd < 0) {
        std::perror("signalfd");
        return 1;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-homeserver"));

    THomeServerOptions options;
    try {
        options = THomeServerOptions::parse(QCoreApplication::arguments());
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.message()), qPrintable(THomeServerOptions::usage()));
        return 2;
    }
    if (options.Help) {
        std::printf("%s\n", qPrintable(THomeServerOptions::usage()));
        return 0;
    }

    // The embedded engine keeps lock tables and shared state in a folder.
    // Each server gets a private one: an engine killed while holding a lock
    // there leaves it unusable, and must take no other process down with it.
    // Folders of servers that were killed are removed here.
    removeAbandonedEngineFolders();
    QTemporaryDir engineFolder(QDir::tempPath() + u'/' + EngineFolderPrefix + QStringLiteral("XXXXXX"));
    if (!engineFolder.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the database engine: %s\n",
                     qPrintable(engineFolder.errorString()));
        return 1;
    }
    if (!holdEngineFolder(engineFolder.path())) {
        std::perror("cannot lock the folder for the database engine");
        return 1;
    }
    for (const char *sub : {"lock", "tmp"})
        QDir(engineFolder.path()).mkpath(QString::fromLatin1(sub));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(engineFolder.filePath(QStringLiteral("lock"))));
    qputenv("FIREBIRD_TMP", QFile::encodeName(engineFolder.filePath(QStringLiteral("tmp"))));

    THomeServer server(options);
    try {
        server.start();
    } catch (const Exception &e) {
        THomeServer::logLine(QStringLiteral("cannot start: [%1] %2").arg(e.className(), e.message()));
        return 1;
    }
    QSocketNotifier notifier(stopSignalsFd, QSocketNotifier::Read);
    // On a stop signal: no new connections and no new requests; requests
    // already received are answered and the answers handed to the system,
    // for a few seconds at most, before the connections close.
    QTimer draining;
    QElapsedTimer drainingFor;
    QObject::connect(&draining, &QTimer::timeout, &app, [&server, &drainingFor] {
        if (server.unsentBytes() == 0 || drainingFor.elapsed() >= StopDrainMs)
            QCoreApplication::quit();
    });
    QObject::connect(&notifier, &QSocketNotifier::activated, &app,
                     [stopSignalsFd, &server, &draining, &drainingFor] {
                         signalfd_siginfo info = {};
                         [[maybe_unused]] const ssize_t got = ::read(stopSignalsFd, &info, sizeof info);
                         // A second signal does not wait any longer.
                         if (draining.isActive()) {
                             QCoreApplication::quit();
                             return;
                         }
                         THomeServer::logLine(QStringLiteral("stopping"));
                         server.stopServing();
                         drainingFor.start();
                         draining.start(50);
                     });

    THomeServer::printLine(QStringLiteral("ready"));
    const int code = app.exec();
    server.stop();
    THomeServer::printLine(QStringLiteral("stopped"));
    return code;
}

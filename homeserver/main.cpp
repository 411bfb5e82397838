// tessaro-homeserver: the reference home server (see HomeServer.h).

#include "Exception.h"
#include "HomeServer.h"
#include "HomeServerOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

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
    QTemporaryDir engineFolder(QDir::tempPath() + QStringLiteral("/tessaro-homeserver-XXXXXX"));
    if (!engineFolder.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the database engine: %s\n",
                     qPrintable(engineFolder.errorString()));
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
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [stopSignalsFd] {
        signalfd_siginfo info = {};
        [[maybe_unused]] const ssize_t got = ::read(stopSignalsFd, &info, sizeof info);
        THomeServer::logLine(QStringLiteral("stopping"));
        QCoreApplication::quit();
    });

    THomeServer::printLine(QStringLiteral("ready"));
    const int code = app.exec();
    server.stop();
    THomeServer::printLine(QStringLiteral("stopped"));
    return code;
}

/*
 * Runs the home server: start opens or creates the database, then builds the providers, server
 * methods and dispatcher on it, then the tcp, http and bus listeners, the simulated bus and
 * discovery. Each later object takes a reference to an earlier one, so start must keep this order
 * and stop tears them down roughly in reverse. Listening ports go to standard output, and log
 * lines go to standard error with a timestamp.
 */
#include "HomeServer.h"

#include "BusPortServer.h"
#include "DataSnapDispatcher.h"
#include "DataSnapHttpServer.h"
#include "DataSnapTcpServer.h"
#include "DiscoveryResponder.h"
#include "Exception.h"
#include "HomeDatabase.h"
#include "HomeProviders.h"
#include "ServerMethodsQMS.h"
#include "SimulatedBus.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <cstdio>

THomeServer::THomeServer(const THomeServerOptions &options, QObject *parent)
    : QObject(parent)
    , FOptions(options) {}

THomeServer::~THomeServer() {
    stop();
}

void THomeServer::printLine(const QString &line) {
    // Flushed at once so a process reading the pipe sees each port line as soon as it is printed.
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void THomeServer::logLine(const QString &line) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    std::fputs((stamp + u' ' + line + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Example: six queries within one second log the first and count five; the next query after the
// interval logs its line with "(and 5 more queries since the last line)" and resets the count.
void THomeServer::logDiscovery(const QString &line) {
    // At most one line a second: a flood of queries must not flood the log.
    if (FDiscoveryLogged.isValid() && FDiscoveryLogged.elapsed() < DiscoveryLogInterval) {
        ++FDiscoveryUnlogged;
        return;
    }
    FDiscoveryLogged.start();
    if (FDiscoveryUnlogged > 0)
        logLine(
            QStringLiteral("%1 (and %2 more queries since the last line)").arg(line).arg(FDiscoveryUnlogged));
    else
        logLine(line);
    FDiscoveryUnlogged = 0;
}

// A command-line port of 0 is returned as is, so the system chooses; a stored setting of 0, a
// non-number or a value above 65535 falls back to the default.
int THomeServer::portSetting(int fromCommandLine, const char *setting, int defaultPort) const {
    if (fromCommandLine >= 0)
        return fromCommandLine;
    // A port stored by a setter method applies from the next start on.
    bool ok = false;
    const int stored = FDatabase->setting(QString::fromLatin1(setting)).toInt(&ok);
    return ok && stored > 0 && stored <= 65535 ? stored : defaultPort;
}

void THomeServer::start() {
    FDatabase = std::make_unique<THomeDatabase>(FOptions.DatabaseFile);
    QElapsedTimer opening;
    opening.start();
    // True only when the file was created now, so the demo flags matter only for a new database.
    const bool created =
        FDatabase->open(FOptions.Demo, FOptions.LargeDemo ? TDemoProject::Large : TDemoProject::Small);
    logLine(QStringLiteral("database %1 %2 in %3 ms")
                .arg(FDatabase->fileName(),
                     created ? (FOptions.LargeDemo ? QStringLiteral("created with the large demo project")
                                : FOptions.Demo    ? QStringLiteral("created with the demo project")
                                                   : QStringLiteral("created"))
                             : QStringLiteral("opened"))
                .arg(opening.elapsed()));
    if (!created && FOptions.Demo)
        logLine(QStringLiteral("%1 ignored: the database exists already")
                    .arg(FOptions.LargeDemo ? QStringLiteral("--large-demo") : QStringLiteral("--demo")));
    if (FOptions.ApplyDelayMs > 0) {
        FDatabase->setApplyDelay(FOptions.ApplyDelayMs);
        logLine(QStringLiteral("every keypad-action row of an apply waits %1 ms").arg(FOptions.ApplyDelayMs));
    }

    // The providers read the table list the database built in open, so they must follow it.
    FProviders = std::make_unique<THomeProviders>(*FDatabase);
    FMethods = std::make_unique<TServerMethodsQMS>(*FDatabase, &THomeServer::logLine);
    FDispatcher = std::make_unique<TDataSnapDispatcher>(*FProviders, *FMethods, &THomeServer::logLine);

    const QHostAddress address(FOptions.BindAddress);
    const QString shown = address.toString();
    FTcpServer = std::make_unique<TDataSnapTcpServer>(*FDispatcher, &THomeServer::logLine);
    FTcpServer->listen(
        address, quint16(portSetting(FOptions.TcpPort, "ServerTCPPort", THomeServerOptions::DefaultTcpPort)));
    FHttpServer = std::make_unique<TDataSnapHttpServer>(*FDispatcher, &THomeServer::logLine);
    FHttpServer->listen(
        address,
        quint16(portSetting(FOptions.HttpPort, "ServerHTTPort", THomeServerOptions::DefaultHttpPort)),
        FOptions.HttpRequestTimeoutMs);
    FBusServer = std::make_unique<TBusPortServer>(&THomeServer::logLine);
    FBusServer->listen(
        address, quint16(portSetting(FOptions.BusPort, "ServerBusPort", THomeServerOptions::DefaultBusPort)));
    FSimulatedBus = std::make_unique<TSimulatedBus>(*FBusServer, FOptions.ModulePace);
    // The simulated bus is the bus this server has attached.
    FBusServer->setBusAttached(true);
    FSimulatedBus->loadModules(FDatabase->database());
    logLine(QStringLiteral("simulated bus: %1 keypad modules").arg(FSimulatedBus->modules().size()));
    for (const auto &silent : FOptions.SilentModules)
        FSimulatedBus->silence(silent.first, silent.second);
    if (FOptions.Demo && FOptions.BusTraffic)
        FSimulatedBus->startBackgroundTraffic();
    // Discovery is a convenience: a server whose discovery port is taken
    // still serves clients that know its address.
    FDiscovery = std::make_unique<DiscoveryResponder>(FTcpServer->port());
    connect(FDiscovery.get(), &DiscoveryResponder::answered, this, &THomeServer::logDiscovery);
    try {
        FDiscovery->listen(address,
                           quint16(FOptions.DiscoveryPort >= 0 ? FOptions.DiscoveryPort
                                                               : THomeServerOptions::DefaultDiscoveryPort));
    } catch (const Exception &e) {
        logLine(QStringLiteral("discovery not available: %1").arg(e.message()));
    }

    // The actual ports, not the requested ones, are handed to the server methods.
    TServerMethodsQMS::TRunning running;
    running.BindAddress = FOptions.BindAddress;
    running.TcpPort = FTcpServer->port();
    running.HttpPort = FHttpServer->port();
    running.BusPort = FBusServer->port();
    // Asks the bus server on each call rather than copying the state, so methods see the current
    // connection.
    running.BusConnected = [bus = FBusServer.get()] { return bus->busConnected(); };
    FMethods->setRunning(running);

    printLine(QStringLiteral("listening tcp %1:%2").arg(shown).arg(FTcpServer->port()));
    printLine(QStringLiteral("listening http %1:%2").arg(shown).arg(FHttpServer->port()));
    printLine(QStringLiteral("listening bus %1:%2").arg(shown).arg(FBusServer->port()));
    if (FDiscovery->port() != 0)
        printLine(QStringLiteral("listening discovery %1:%2").arg(shown).arg(FDiscovery->port()));
}

void THomeServer::stopServing() {
    if (FTcpServer)
        FTcpServer->stopServing();
    if (FHttpServer)
        FHttpServer->stopServing();
    if (FBusServer)
        FBusServer->stopListening();
}

qint64 THomeServer::unsentBytes() const {
    return (FTcpServer ? FTcpServer->unsentBytes() : 0) + (FHttpServer ? FHttpServer->unsentBytes() : 0);
}

// Closes the tcp and bus listeners before destroying anything, then releases the objects from the
// transports down to the database. The destructor calls this too; a second call finds every
// pointer empty and does nothing.
void THomeServer::stop() {
    if (FTcpServer)
        FTcpServer->close();
    if (FBusServer)
        FBusServer->close();
    FHttpServer.reset();
    FTcpServer.reset();
    FSimulatedBus.reset();
    FBusServer.reset();
    FDiscovery.reset();
    FDispatcher.reset();
    FMethods.reset();
    FProviders.reset();
    if (FDatabase)
        FDatabase->close();
    FDatabase.reset();
}

#pragma once

#include "HomeServerOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>

class TBusPortServer;
class DiscoveryResponder;
class TDataSnapDispatcher;
class TDataSnapHttpServer;
class TDataSnapTcpServer;
class THomeDatabase;
class THomeProviders;
class TServerMethodsQMS;
class TSimulatedBus;

// The reference home server: the project database, its providers and
// server methods behind the tcp/ip and http transports, and the bus port.
// Once listening it prints one line per port to standard output
// ("listening tcp 127.0.0.1:10013", ...); every request is logged as one
// line on standard error.
class THomeServer : public QObject {
    Q_OBJECT
public:
    explicit THomeServer(const THomeServerOptions &options, QObject *parent = nullptr);
    ~THomeServer() override;

    // Opens (or creates) the database and starts listening. Raises Exception.
    void start();
    // The stop begins: no more connections, and no new request is read on
    // those open; requests received so far are answered.
    void stopServing();
    // Bytes of replies to clients not yet handed to the system.
    qint64 unsentBytes() const;
    void stop();

    static void printLine(const QString &line);
    static void logLine(const QString &line);

private:
    static constexpr int DiscoveryLogInterval = 1000;

    void logDiscovery(const QString &line);
    int portSetting(int fromCommandLine, const char *setting, int defaultPort) const;

    THomeServerOptions FOptions;
    std::unique_ptr<THomeDatabase> FDatabase;
    std::unique_ptr<THomeProviders> FProviders;
    std::unique_ptr<TServerMethodsQMS> FMethods;
    std::unique_ptr<TDataSnapDispatcher> FDispatcher;
    std::unique_ptr<TDataSnapTcpServer> FTcpServer;
    std::unique_ptr<TDataSnapHttpServer> FHttpServer;
    std::unique_ptr<TBusPortServer> FBusServer;
    std::unique_ptr<TSimulatedBus> FSimulatedBus;
    std::unique_ptr<DiscoveryResponder> FDiscovery;
    QElapsedTimer FDiscoveryLogged;
    qint64 FDiscoveryUnlogged = 0;
};

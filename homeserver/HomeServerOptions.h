#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The command line of tessaro-homeserver:
//   --db FILE [--demo | --large-demo] [--bind ADDR] [--tcp-port N] [--http-port N]
//   [--bus-port N] [--discovery-port N] [--apply-delay-ms N] [--module-pace N]
//   [--no-bus-traffic] [--silent-module GROUP.ADDRESS]... [--http-request-timeout-ms N]
// Port 0 lets the system choose; the server prints the ports it took.
class THomeServerOptions {
public:
    static constexpr int DefaultTcpPort = 10013;
    static constexpr int DefaultHttpPort = 10014;
    static constexpr int DefaultBusPort = 10015;
    static constexpr int DefaultDiscoveryPort = 30718;

    QString DatabaseFile;
    // A database created now gets the demo project; with LargeDemo (which
    // sets Demo too) the large one for benchmarks.
    bool Demo = false;
    bool LargeDemo = false;
    QString BindAddress = QStringLiteral("127.0.0.1");
    // -1: not given (the stored setting or the default applies).
    int TcpPort = -1;
    int HttpPort = -1;
    int BusPort = -1;
    int DiscoveryPort = -1;
    // Test aid: every keypad-action row an apply writes waits this long
    // inside the apply's transaction.
    int ApplyDelayMs = 0;
    // Time an http client has to send a whole request, from its connection
    // or its last request on; the connection closes after it.
    static constexpr int DefaultHttpRequestTimeoutMs = 30000;
    int HttpRequestTimeoutMs = DefaultHttpRequestTimeoutMs;
    // Telegrams per second the simulated modules send (0: at once).
    static constexpr int DefaultModulePace = 300;
    int ModulePace = DefaultModulePace;
    // With --demo the bus shows some background traffic unless this is off.
    bool BusTraffic = true;
    // Simulated modules (group, address) that never answer, so clients can
    // meet a module that does not respond.
    QList<QPair<int, int>> SilentModules;
    bool Help = false;

    // Raises Exception with a one-line reason on a bad command line.
    static THomeServerOptions parse(const QStringList &arguments);
    static QString usage();
};

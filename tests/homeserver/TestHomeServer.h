#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class TDataSnapConnection;

// tessaro-homeserver as a child process on loopback for the tests. It takes
// port 0 for every port and reports the ports it got, so tests never race
// for free ports. Its request log goes to a file beside the database.
class TestHomeServer {
public:
    TestHomeServer() = default;
    ~TestHomeServer();

    // Starts on databaseFile (created when missing, with the demo project
    // when demo). Returns an empty text, or what went wrong.
    QString start(const QString &databaseFile, bool demo, const QStringList &extra = {});
    // SIGTERM (or the given signal); true when the server said "stopped" and
    // exited with 0.
    bool stop(int signal = 0);
    // SIGKILL, no questions asked.
    void kill();
    bool running() const;
    qint64 pid() const;

    int tcpPort() const { return FTcpPort; }
    int httpPort() const { return FHttpPort; }
    int busPort() const { return FBusPort; }
    // The port the server answers discovery queries on, 0 when it has none.
    int discoveryPort() const { return FDiscoveryPort; }
    QString log() const;

    // A connection to this server over "tcp/ip" or "http" with the right
    // credentials (not yet opened; owned by the caller).
    std::unique_ptr<TDataSnapConnection> connection(const QString &protocol) const;

    // The password the server expects.
    static QString password();

private:
    std::unique_ptr<QProcess> FProcess;
    QString FLogFile;
    int FTcpPort = 0;
    int FHttpPort = 0;
    int FBusPort = 0;
    int FDiscoveryPort = 0;
};

/*
 * Runs the built home server as a child process for tests and hands out DataSnap connections to
 * it. start passes port 0 for every listener, sends standard error to a log file beside the
 * database, and reads standard output until "ready", taking the chosen ports from "listening"
 * lines. stop, kill and the destructor end the process. connection uses the ports that start
 * collected, so start must succeed first, and it authenticates with the password derived from the
 * product constant.
 */
#include "TestHomeServer.h"

#include "DataSnapConnection.h"
#include "ImplementationSettings.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>

TestHomeServer::~TestHomeServer() {
    if (running())
        stop();
    // The second check covers a stop that returned without ending the process, as when sending the
    // signal fails.
    if (running())
        kill();
}

QString TestHomeServer::password() {
    // The password is the upper-case hex MD5 of the product constant's Latin-1 bytes.
    return QString::fromLatin1(QCryptographicHash::hash(ImplementationSettings::productConstant().toLatin1(),
                                                        QCryptographicHash::Md5)
                                   .toHex()
                                   .toUpper());
}

// Returns an empty string on success, otherwise a reason, with the log appended when the process
// ended or timed out. Each call replaces any earlier process object, and the log is appended to,
// so repeated starts on one database accumulate in one file.
QString TestHomeServer::start(const QString &databaseFile, bool demo, const QStringList &extra) {
    FProcess = std::make_unique<QProcess>();
    FLogFile = databaseFile + QStringLiteral(".log");
    FProcess->setStandardErrorFile(FLogFile, QIODevice::Append);
    // The server's engine folder goes beside the database, so a killed
    // server leaves nothing behind once the test's folder is gone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QFileInfo(databaseFile).absolutePath());
    FProcess->setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--db"),
                          databaseFile,
                          QStringLiteral("--tcp-port"),
                          QStringLiteral("0"),
                          QStringLiteral("--http-port"),
                          QStringLiteral("0"),
                          QStringLiteral("--bus-port"),
                          QStringLiteral("0"),
                          QStringLiteral("--discovery-port"),
                          QStringLiteral("0")};
    if (demo)
        arguments << QStringLiteral("--demo");
    arguments << extra;
    FProcess->start(builtProgram(QStringLiteral("homeserver/tessaro-homeserver")), arguments);
    if (!FProcess->waitForStarted(10000))
        return QStringLiteral("cannot start tessaro-homeserver: ") + FProcess->errorString();

    static const QRegularExpression listening(QStringLiteral("^listening (\\w+) [^ ]+:(\\d+)$"));
    // The ports are cleared so values from an earlier start are not reused.
    FTcpPort = FHttpPort = FBusPort = FDiscoveryPort = 0;
    // A loaded machine may take a while to make a new database; never forever.
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired()) {
        // Only complete lines are read. Waiting in 500 ms steps keeps the deadline and the
        // process's exit checked regularly.
        if (!FProcess->canReadLine()) {
            if (FProcess->state() == QProcess::NotRunning)
                return QStringLiteral("tessaro-homeserver ended: ") + log();
            FProcess->waitForReadyRead(500);
            continue;
        }
        const QString line = QString::fromLocal8Bit(FProcess->readLine()).trimmed();
        if (line == QLatin1String("ready"))
            return FTcpPort && FHttpPort && FBusPort ? QString() : QStringLiteral("ready without ports");
        const QRegularExpressionMatch m = listening.match(line);
        if (!m.hasMatch())
            continue;
        const int port = m.captured(2).toInt();
        if (m.captured(1) == QLatin1String("tcp"))
            FTcpPort = port;
        else if (m.captured(1) == QLatin1String("http"))
            FHttpPort = port;
        else if (m.captured(1) == QLatin1String("bus"))
            FBusPort = port;
        else if (m.captured(1) == QLatin1String("discovery"))
            FDiscoveryPort = port;
    }
    // On timeout the server is killed so it does not outlive the test.
    kill();
    return QStringLiteral("tessaro-homeserver not ready in time: ") + log();
}

// A signal of 0 means QProcess::terminate; any other is sent with kill(2). The result is true only
// if the process exits normally with code 0 within 30 s and its unread output contains "stopped".
// After a timeout it is killed and false is returned.
bool TestHomeServer::stop(int signal) {
    if (!running())
        return false;
    if (signal == 0)
        FProcess->terminate();
    else if (::kill(pid_t(FProcess->processId()), signal) != 0)
        return false;
    if (!FProcess->waitForFinished(30000)) {
        kill();
        return false;
    }
    const QString rest = QString::fromLocal8Bit(FProcess->readAllStandardOutput());
    return FProcess->exitStatus() == QProcess::NormalExit && FProcess->exitCode() == 0 &&
           rest.contains(QStringLiteral("stopped"));
}

void TestHomeServer::kill() {
    if (!FProcess)
        return;
    FProcess->kill();
    FProcess->waitForFinished(10000);
}

bool TestHomeServer::running() const {
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

qint64 TestHomeServer::pid() const {
    return FProcess ? FProcess->processId() : 0;
}

QString TestHomeServer::log() const {
    QFile file(FLogFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The port is the HTTP port for "http" and the TCP port for any other protocol. Both are 0 until
// start has read them.
std::unique_ptr<TDataSnapConnection> TestHomeServer::connection(const QString &protocol) const {
    auto link = std::make_unique<TDataSnapConnection>();
    link->setObjectName(QStringLiteral("sqlQMS"));
    link->Params() = {QStringLiteral("CommunicationProtocol=") + protocol,
                      QStringLiteral("HostName=127.0.0.1"),
                      QStringLiteral("Port=") +
                          QString::number(protocol == QLatin1String("http") ? FHttpPort : FTcpPort),
                      QStringLiteral("DSAuthenticationUser=QMS"),
                      QStringLiteral("DSAuthenticationPassword=") + password(),
                      QStringLiteral("DatasnapContext=datasnap/"),
                      QStringLiteral("Filters={}")};
    return link;
}

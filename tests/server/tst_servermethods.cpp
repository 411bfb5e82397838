// The home-server method proxy against the reference home server on
// loopback: every method over both transports, the commands it keeps, what it
// does with the objects passed to it, and a closed connection.
#include "DBXCommand.h"
#include "DBXConnection.h"
#include "DBXError.h"
#include "DSClientClassesQMS.h"
#include "DataSnapConnection.h"
#include "Exception.h"
#include "FirebirdDatabase.h"
#include "ServerLinkTest.h"
#include "TessaroVersion.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Tests the client proxy for the home server's methods against a reference server on loopback.
// initTestCase starts the server once so a database exists, stops it, writes known values into
// that database, and restarts it with one TCP and one HTTP connection that the remaining tests
// share. link picks and opens one of those connections and records it in FCurrent, which observer
// relies on, so observer is only usable after link. everyMethod runs one case from methodCases per
// transport on a fresh proxy and then checks the command the proxy cached for that method. The
// remaining tests cover how server errors come back, command caching, ownership of passed objects,
// a closed connection, and whether stored ports are used by a separately launched server process.
const QString NilConnection =
    QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened.");
// Member key for the button-name cases; SetButtonActieNaam must return true for it, so it has to
// exist in the server's database.
const QString DemoKeypad = QStringLiteral("1006");
// Stored in the server's database before it starts (no method writes them).
constexpr int StoredPyxUpdateNr = 1234;
constexpr int StoredServerUpdateNr = 4321;
// Written into SERVERSETTINGS under ServerLXPIP and read back only through GetServerLXPIP.
const QString StoredLxpIp = QStringLiteral("192.0.2.33");
// Stored as text under BackupTime; GetBackupTime must return exactly this string.
const QString StoredBackupTime = QStringLiteral("02:45");

} // namespace

// A QTest object: each private slot runs as a test, and the one ending in _data supplies its rows.
// One server and both connections live for the whole run, so settings written by one row are still
// there for later rows and tests.
class TstServerMethods : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyMethod_data();
    void everyMethod();
    void serverErrorsKeepTheirClass_data();
    void serverErrorsKeepTheirClass();
    void commandPreparedOnceAndReused();
    void senderFreedOnlyByInstanceOwner_data();
    void senderFreedOnlyByInstanceOwner();
    void closedConnection();
    void storedPortsServeAtTheNextStart();

private:
    // One method's call and the check of its result, given a fresh proxy.
    using Check = std::function<void(TServerMethodsQMSClient &)>;
    // Name must equal the server method's name, because everyMethod selects rows by it and expects
    // the command text "TServerMethodsQMS." followed by Name.
    struct MethodCase {
        const char *Name;
        Check Run;
    };
    // Rebuilt on each call; the lambdas capture this, so they run only while the test object is
    // alive.
    QList<MethodCase> methodCases();
    TDataSnapConnection &link(const QString &protocol);
    // A second proxy on the same link, to look at what a call changed.
    std::unique_ptr<TServerMethodsQMSClient> observer();
    // Path of a per-day monitor file in the server folder, used to plant files that the monitor
    // getters should return.
    QString dailyFile(const QString &kind, int daysAgo) const;

    // Created first in initTestCase; its root holds the server folder and both databases.
    std::unique_ptr<TestEnvironment> FEnv;
    // Shared by every test except storedPortsServeAtTheNextStart, which starts its own servers.
    TestHomeServer FServer;
    QString FServerFolder;
    // Owned here and reset in cleanupTestCase; closedConnection closes this one and opens it again
    // before returning.
    std::unique_ptr<TDataSnapConnection> FTcp;
    std::unique_ptr<TDataSnapConnection> FHttp;
    // Null until the first call of link, and not owned.
    TDataSnapConnection *FCurrent = nullptr;
};

// The first start must leave a database behind, because the block below opens that same file after
// the server has stopped.
void TstServerMethods::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    isolateFirebirdEngine(FEnv->root());
    FServerFolder = FEnv->root() + QStringLiteral("/server");
    QVERIFY(QDir().mkpath(FServerFolder));
    const QString database = FServerFolder + QStringLiteral("/project.fdb");
    QString failure = FServer.start(database, true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Values that only the database can give, so that a getter that answers
    // anything else (or another getter's value) shows.
    QVERIFY2(FServer.stop(), qPrintable(FServer.log()));
    {
        FirebirdDatabase db(database);
        db.open();
        // The SERVERSTATE row with ID 1 is only updated, so it must already exist; UPDATE OR
        // INSERT with MATCHING writes each setting whether or not its row is there. The chained
        // int arg calls fill %1 and then %2, and the two-string arg fills %3 and %4 together.
        db.executeScript(
            QStringLiteral(
                "UPDATE \"SERVERSTATE\" SET \"PYXUPDATENR\" = %1, \"SERVERUPDATENR\" = %2 WHERE \"ID\" = 1;"
                "UPDATE OR INSERT INTO \"SERVERSETTINGS\" (\"NAME\", \"VAL\") VALUES ('ServerLXPIP', '%3') "
                "MATCHING (\"NAME\");"
                "UPDATE OR INSERT INTO \"SERVERSETTINGS\" (\"NAME\", \"VAL\") VALUES ('BackupTime', '%4') "
                "MATCHING (\"NAME\")")
                .arg(StoredPyxUpdateNr)
                .arg(StoredServerUpdateNr)
                .arg(StoredLxpIp, StoredBackupTime));
        db.close();
    }
    // Second start on the same database; the getters below expect the values written above.
    failure = FServer.start(database, true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    FTcp = FServer.connection(QStringLiteral("tcp/ip"));
    FHttp = FServer.connection(QStringLiteral("http"));
}

// The connections are released while the server is still running, and only then is the server
// stopped.
void TstServerMethods::cleanupTestCase() {
    FTcp.reset();
    FHttp.reset();
    FServer.stop();
}

// Any protocol other than "http" selects TCP. Open is called on every use, so a connection closed
// by an earlier test is reopened here.
TDataSnapConnection &TstServerMethods::link(const QString &protocol) {
    FCurrent = protocol == QLatin1String("http") ? FHttp.get() : FTcp.get();
    FCurrent->Open();
    return *FCurrent;
}

// Shares FCurrent's DBX connection and is built with false, like the proxies under test, so it
// does not take ownership of objects passed to it.
std::unique_ptr<TServerMethodsQMSClient> TstServerMethods::observer() {
    return std::make_unique<TServerMethodsQMSClient>(FCurrent->DBXConnection(), false);
}

// For example, dailyFile("BusMonitor", 0) gives <server folder>/QMS_Data/BusMonitor/BusMonitor
// followed by today's date as yyyy-MM-dd and then .xml; daysAgo 1 uses yesterday's date.
QString TstServerMethods::dailyFile(const QString &kind, int daysAgo) const {
    return FServerFolder + QStringLiteral("/QMS_Data/") + kind + u'/' + kind +
           QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".xml");
}

// Each case receives a fresh proxy. A getter is primed through observer and a setter is checked
// through observer, so every value crosses the server between two different proxies.
QList<TstServerMethods::MethodCase> TstServerMethods::methodCases() {
    // Bytes that no text conversion survives unharmed.
    const QByteArray binary = QByteArray("<?xml?>\0\x01\xFF\xFE\r\n", 13) + QByteArray(70000, 'x');
    // section(u'/', 0, -2) drops the last path segment, giving the file's folder. A failing
    // QVERIFY here only returns from this lambda; everyMethod then notices it through
    // QTest::currentTestFailed.
    auto writeFile = [](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(name.section(u'/', 0, -2));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    return {
        {"dspMembersBeforeApplyUpdates",
         [](TServerMethodsQMSClient &p) {
             // Lives on the stack and the proxy is built with false, so the call must not free it;
             // a proxy that did would cause a double free when the scope ends.
             QObject sender;
             sender.setObjectName(QStringLiteral("dspMembers"));
             QVariant ownerData(QStringLiteral("127.0.0.1 cdsMembers"));
             p.dspMembersBeforeApplyUpdates(&sender, ownerData);
             // The call must leave the caller's owner data as it was.
             QCOMPARE(ownerData, QVariant(QStringLiteral("127.0.0.1 cdsMembers")));
             QVariant none;
             // A null sender with an empty variant must also be accepted without throwing.
             p.dspMembersBeforeApplyUpdates(nullptr, none);
         }},
        {"BackupToZRV", [](TServerMethodsQMSClient &p) { QCOMPARE(p.BackupToZRV(), false); }},
        {"EchoString",
         [](TServerMethodsQMSClient &p) {
             // Mixes accented letters, a character outside the Basic Multilingual Plane, quotes, a
             // backslash and a newline, so any escaping or encoding slip in either transport
             // changes the echo.
             const QString text = QStringLiteral("Deur \u00E9\u00E8n \u20AC \U0001F511 \"'\\\n");
             QCOMPARE(p.EchoString(text), text);
             // QString treats a null string and an empty string as equal, so either answer passes.
             QCOMPARE(p.EchoString(QString()), QString());
         }},
        {"Servertime",
         [](TServerMethodsQMSClient &p) {
             // Server and test run on the same machine; the two-second margin on each side covers
             // the round trip.
             const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
             const QDateTime time = p.Servertime();
             QVERIFY2(time >= before && time <= QDateTime::currentDateTime().addSecs(2),
                      qPrintable(time.toString(Qt::ISODateWithMs)));
         }},
        {"GetPYXUpdateNr",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetPYXUpdateNr(), StoredPyxUpdateNr); }},
        {"GetMemberState", [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetMemberState(), QString()); }},
        {"GetButtonActieNaam",
         [this](TServerMethodsQMSClient &p) {
             // A key with no member gives an empty name, not an error.
             QVERIFY(observer()->SetButtonActieNaam(DemoKeypad, QStringLiteral("Knop voordeur")));
             QCOMPARE(p.GetButtonActieNaam(DemoKeypad), QStringLiteral("Knop voordeur"));
             QCOMPARE(p.GetButtonActieNaam(QStringLiteral("no such member")), QString());
         }},
        {"SetButtonActieNaam",
         [this](TServerMethodsQMSClient &p) {
             QVERIFY(p.SetButtonActieNaam(DemoKeypad, QStringLiteral("Bel \u00E9\u00E9n")));
             QCOMPARE(observer()->GetButtonActieNaam(DemoKeypad), QStringLiteral("Bel \u00E9\u00E9n"));
             // An unknown member makes the setter return false instead of throwing.
             QCOMPARE(p.SetButtonActieNaam(QStringLiteral("no such member"), QStringLiteral("x")), false);
         }},
        {"GetServerUpdateNr",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerUpdateNr(), StoredServerUpdateNr); }},
        {"GetServerVersion",
         [](TServerMethodsQMSClient &p) {
             // Server and test are built against the same version macros, so the strings must
             // match exactly.
             QCOMPARE(p.GetServerVersion(), QStringLiteral(TESSARO_VERSION_STRING));
         }},
        {"GetGuardianVersion",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetGuardianVersion(), QString()); }},
        {"GetServerVersion3",
         [](TServerMethodsQMSClient &p) {
             // Assembled from the version macros as major.minor.patch.
             QCOMPARE(p.GetServerVersion3(), QStringLiteral("%1.%2.%3")
                                                 .arg(TESSARO_VERSION_MAJOR)
                                                 .arg(TESSARO_VERSION_MINOR)
                                                 .arg(TESSARO_VERSION_PATCH));
         }},
        {"GetServerID",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerID(), QSysInfo::machineHostName()); }},
        {"GetServerIP",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerIP(), QStringLiteral("127.0.0.1")); }},
        {"GetServerGUID",
         [](TServerMethodsQMSClient &p) {
             // The GUID must be non-empty and identical on a second call.
             const QString guid = p.GetServerGUID();
             QVERIFY(!guid.isEmpty());
             QCOMPARE(p.GetServerGUID(), guid);
         }},
        {"GetServerPublicIP",
         [this](TServerMethodsQMSClient &p) {
             // The value is set through another proxy first, so a getter returning a fixed answer
             // fails.
             observer()->SetServerPublicIP(QStringLiteral("192.0.2.10"));
             QCOMPARE(p.GetServerPublicIP(), QStringLiteral("192.0.2.10"));
         }},
        {"GetServerPublicIP_Auto",
         [this](TServerMethodsQMSClient &p) {
             // Set to true and then to false, so a getter that always gives one value fails one of
             // the two checks.
             observer()->SetServerPublicIP_Auto(true);
             QCOMPARE(p.GetServerPublicIP_Auto(), true);
             observer()->SetServerPublicIP_Auto(false);
             QCOMPARE(p.GetServerPublicIP_Auto(), false);
         }},
        {"GetServerBusPort",
         [this](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerBusPort(), FServer.busPort()); }},
        {"GetServerLXPPort",
         [this](TServerMethodsQMSClient &p) {
             // Unlike the bus, TCP and HTTP ports, the LXP port getter returns the stored value
             // straight away.
             observer()->SetServerLXPPort(10001);
             QCOMPARE(p.GetServerLXPPort(), 10001);
         }},
        {"GetServerLXPIP", [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerLXPIP(), StoredLxpIp); }},
        // The reference server's simulated bus is attached.
        {"GetServerBusConnected",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerBusConnected(), true); }},
        {"GetServerTCPPort",
         [this](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerTCPPort(), FServer.tcpPort()); }},
        {"GetServerHTTPort",
         [this](TServerMethodsQMSClient &p) { QCOMPARE(p.GetServerHTTPort(), FServer.httpPort()); }},
        {"GetServerRESTPort",
         [this](TServerMethodsQMSClient &p) {
             // The REST port is likewise read back as stored.
             observer()->SetServerRESTPort(8081);
             QCOMPARE(p.GetServerRESTPort(), 8081);
         }},
        {"GetServerRest_E",
         [this](TServerMethodsQMSClient &p) {
             observer()->SetServerRest_E(true);
             QCOMPARE(p.GetServerRest_E(), true);
         }},
        {"GetRebootPort",
         [this](TServerMethodsQMSClient &p) {
             observer()->SetRebootPort(10099);
             QCOMPARE(p.GetRebootPort(), 10099);
         }},
        {"GetFirebirdConnected",
         [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetFirebirdConnected(), true); }},
        {"GetBackupTime", [](TServerMethodsQMSClient &p) { QCOMPARE(p.GetBackupTime(), StoredBackupTime); }},
        {"GetBusMonitor",
         [this, binary, writeFile](TServerMethodsQMSClient &p) {
             // Today's file must come back byte for byte, including the zero byte and all 70013
             // bytes.
             writeFile(dailyFile(QStringLiteral("BusMonitor"), 0), binary);
             QCOMPARE(p.GetBusMonitor(0), binary);
             // A day without a file gives an empty stream.
             QCOMPARE(p.GetBusMonitor(400), QByteArray());
         }},
        {"GetIClientDataMonitor",
         [this, binary, writeFile](TServerMethodsQMSClient &p) {
             // Writes yesterday's file, so the day argument must select the date and not only
             // today's file.
             writeFile(dailyFile(QStringLiteral("IClientDataMonitor"), 1), binary.left(20));
             QCOMPARE(p.GetIClientDataMonitor(1), binary.left(20));
         }},
        {"SetServerPublicIP",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerPublicIP(QStringLiteral("198.51.100.4"));
             QCOMPARE(observer()->GetServerPublicIP(), QStringLiteral("198.51.100.4"));
         }},
        {"UploadDatabase",
         [this, binary](TServerMethodsQMSClient &p) {
             // The upload is expected under Uploads/ in the server folder, named after this text
             // plus .fdb.
             const QString guid = QStringLiteral("{0B5E6D1A-4C2F-4E8B-9A3D-7F1E2C6B8D40}");
             p.UploadDatabase(guid, binary);
             QFile stored(FServerFolder + QStringLiteral("/Uploads/") + guid + QStringLiteral(".fdb"));
             QVERIFY(stored.open(QIODevice::ReadOnly));
             QCOMPARE(stored.readAll(), binary);
         }},
        {"SetServerPublicIP_Auto",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerPublicIP_Auto(true);
             QCOMPARE(observer()->GetServerPublicIP_Auto(), true);
         }},
        // Port settings are stored for the next start; the running ports stay.
        {"SetServerBusPort",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerBusPort(10015);
             // The bus port getter keeps reporting the running port, not the 10015 just stored.
             QCOMPARE(observer()->GetServerBusPort(), FServer.busPort());
         }},
        {"SetServerLXPPort",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerLXPPort(10002);
             QCOMPARE(observer()->GetServerLXPPort(), 10002);
         }},
        {"SetServerTCPPort",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerTCPPort(10013);
             // As with the bus port, the stored TCP port only takes effect at the next start.
             QCOMPARE(observer()->GetServerTCPPort(), FServer.tcpPort());
         }},
        {"SetServerHTTPort",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerHTTPort(10014);
             QCOMPARE(observer()->GetServerHTTPort(), FServer.httpPort());
         }},
        {"SetServerRESTPort",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerRESTPort(8082);
             QCOMPARE(observer()->GetServerRESTPort(), 8082);
         }},
        {"SetServerRest_E",
         [this](TServerMethodsQMSClient &p) {
             p.SetServerRest_E(false);
             QCOMPARE(observer()->GetServerRest_E(), false);
         }},
        {"SetRebootPort",
         [this](TServerMethodsQMSClient &p) {
             p.SetRebootPort(10098);
             QCOMPARE(observer()->GetRebootPort(), 10098);
         }},
        {"RestartMeAfterUpdate",
         [this](TServerMethodsQMSClient &p) {
             // The server must still answer afterwards, checked over another proxy on the same
             // link.
             p.RestartMeAfterUpdate();
             QCOMPARE(observer()->EchoString(QStringLiteral("still there")), QStringLiteral("still there"));
         }},
    };
}

// One row per transport and method, named like "http EchoString". methodCases is used here only
// for its names; no lambda runs.
void TstServerMethods::everyMethod_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("method");
    for (const char *protocol : {"tcp/ip", "http"})
        for (const MethodCase &c : methodCases())
            QTest::addRow("%s %s", protocol, c.Name)
                << QString::fromLatin1(protocol) << QString::fromLatin1(c.Name);
}

// The row gives only a name, so the cases are rebuilt and the one with that name is looked up; if
// no case matched, only the connection check at the end would run.
void TstServerMethods::everyMethod() {
    QFETCH(QString, protocol);
    QFETCH(QString, method);
    TDataSnapConnection &connection = link(protocol);
    for (const MethodCase &c : methodCases()) {
        if (method != QLatin1String(c.Name))
            continue;
        TServerMethodsQMSClient proxy(connection.DBXConnection(), false);
        c.Run(proxy);
        // Stops before the command checks, so a failed call is not hidden under later failures.
        if (QTest::currentTestFailed())
            return;
        // The call went to the server method of exactly this name.
        const TDBXCommand *command = proxy.CommandOf(method);
        QVERIFY(command);
        QVERIFY(command->IsPrepared());
        QCOMPARE(command->CommandType(), TDBXCommandTypes::DSServerMethod);
        QCOMPARE(command->Text(), QStringLiteral("TServerMethodsQMS.") + method);
    }
    // None of the calls may leave the link closed.
    QVERIFY(FCurrent->Connected());
}

// The call column selects a branch of the switch in serverErrorsKeepTheirClass: 0 sets a TCP port
// of 70000, above the 65535 limit; 1 asks for day -1; 2 uploads under a name with parent-folder
// segments.
void TstServerMethods::serverErrorsKeepTheirClass_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("serverClass");
    for (const char *protocol : {"tcp/ip", "http"}) {
        const QString p = QString::fromLatin1(protocol);
        QTest::addRow("%s port out of range", protocol)
            << p << 0 << QStringLiteral("EArgumentOutOfRangeException");
        QTest::addRow("%s negative day", protocol)
            << p << 1 << QStringLiteral("EArgumentOutOfRangeException");
        QTest::addRow("%s file name outside the folder", protocol)
            << p << 2 << QStringLiteral("EArgumentException");
    }
}

// Only a TDBXError is caught; any other exception ends the test as a failure. A call that returns
// normally reaches QFAIL.
void TstServerMethods::serverErrorsKeepTheirClass() {
    QFETCH(QString, protocol);
    QFETCH(int, call);
    QFETCH(QString, serverClass);
    TServerMethodsQMSClient proxy(link(protocol).DBXConnection(), false);
    try {
        switch (call) {
        case 0:
            proxy.SetServerTCPPort(70000);
            break;
        case 1:
            proxy.GetBusMonitor(-1);
            break;
        default:
            proxy.UploadDatabase(QStringLiteral("../../escaped"), QByteArray("x"));
            break;
        }
        QFAIL("the server accepted the call");
    } catch (const TDBXError &e) {
        // The server-side exception class name must come through the client error, along with a
        // non-empty message.
        QCOMPARE(e.ServerClassName(), serverClass);
        QVERIFY(!e.message().isEmpty());
    }
    // Runs in every row, including the rows that make no upload.
    QVERIFY(!QFile::exists(FServerFolder + QStringLiteral("/escaped.fdb")));
    // The link survives an error of the server.
    QCOMPARE(proxy.EchoString(QStringLiteral("ok")), QStringLiteral("ok"));
}

// Uses the TCP link only. The one-argument proxy, an instance owner, is used just to show that
// construction alone prepares nothing.
void TstServerMethods::commandPreparedOnceAndReused() {
    TDataSnapConnection &connection = link(QStringLiteral("tcp/ip"));
    {
        // No call, no command.
        TServerMethodsQMSClient idle(connection.DBXConnection());
        QCOMPARE(idle.CommandCount(), 0);
    }
    TServerMethodsQMSClient proxy(connection.DBXConnection(), false);
    // Before the first call there is no cached command for the method.
    QCOMPARE(proxy.CommandOf(QStringLiteral("GetPYXUpdateNr")), nullptr);
    const int first = proxy.GetPYXUpdateNr();
    const TDBXCommand *command = proxy.CommandOf(QStringLiteral("GetPYXUpdateNr"));
    QVERIFY(command);
    QCOMPARE(proxy.GetPYXUpdateNr(), first);
    // A second call reuses the same command object, so the count stays 1; a different method adds
    // a second command.
    QCOMPARE(proxy.CommandOf(QStringLiteral("GetPYXUpdateNr")), command);
    QCOMPARE(proxy.CommandCount(), 1);
    QCOMPARE(proxy.CommandOf(QStringLiteral("GetServerBusPort")), nullptr);
    QCOMPARE(proxy.GetServerBusPort(), FServer.busPort());
    QCOMPARE(proxy.CommandCount(), 2);
    // Names are exact.
    QCOMPARE(proxy.CommandOf(QStringLiteral("getpyxupdatenr")), nullptr);
}

// True builds the proxy with the one-argument constructor and false passes false, as in the rest
// of this file.
void TstServerMethods::senderFreedOnlyByInstanceOwner_data() {
    QTest::addColumn<bool>("instanceOwner");
    QTest::newRow("instance owner") << true;
    QTest::newRow("caller keeps its objects") << false;
}

void TstServerMethods::senderFreedOnlyByInstanceOwner() {
    QFETCH(bool, instanceOwner);
    TDataSnapConnection &connection = link(QStringLiteral("tcp/ip"));
    std::unique_ptr<TServerMethodsQMSClient> proxy =
        instanceOwner ? std::make_unique<TServerMethodsQMSClient>(connection.DBXConnection())
                      : std::make_unique<TServerMethodsQMSClient>(connection.DBXConnection(), false);
    QCOMPARE(proxy->InstanceOwner(), instanceOwner);
    // Allocated on the heap so that an owning proxy may free it; QPointer turns null if that
    // happens.
    auto *sender = new QObject;
    QPointer<QObject> watch(sender);
    QVariant ownerData(QStringLiteral("10.0.0.5 cdsMembers"));
    proxy->dspMembersBeforeApplyUpdates(sender, ownerData);
    QCOMPARE(ownerData.toString(), QStringLiteral("10.0.0.5 cdsMembers"));
    // After the call the sender is gone exactly when the proxy is an instance owner.
    QCOMPARE(watch.isNull(), instanceOwner);
    // If the proxy freed the sender, data() is null and the delete does nothing; otherwise this
    // frees it so it does not leak.
    delete watch.data();
}

// Works on the shared TCP link: one call first prepares a command for GetPYXUpdateNr, then the
// link is closed.
void TstServerMethods::closedConnection() {
    TDataSnapConnection &connection = link(QStringLiteral("tcp/ip"));
    auto proxy = std::make_unique<TServerMethodsQMSClient>(connection.DBXConnection(), false);
    QCOMPARE(proxy->GetPYXUpdateNr(), StoredPyxUpdateNr);
    connection.Close();

    // Creating a proxy on the closed connection, with either constructor.
    for (bool owner : {true, false}) {
        // The constructor itself throws, so QFAIL is reached only if construction succeeds; the
        // unbraced if keeps each proxy local to its branch.
        try {
            if (owner)
                TServerMethodsQMSClient failing(connection.DBXConnection());
            else
                TServerMethodsQMSClient failing(connection.DBXConnection(), false);
            QFAIL("a proxy was made on a closed connection");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), NilConnection);
        }
    }
    // A proxy whose connection closed under it: a new command cannot be
    // made, a prepared one fails; neither crashes.
    try {
        // GetServerBusPort has no command yet, so the proxy must create one and fails with the
        // same message as the constructor.
        proxy->GetServerBusPort();
        QFAIL("a method ran on a closed connection");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), NilConnection);
    }
    // The command that was prepared before the close must also throw; its message is not checked.
    QVERIFY_THROWS_EXCEPTION(Exception, proxy->GetPYXUpdateNr());
    // The proxy and its stale command are destroyed while the link is still closed.
    proxy.reset();

    // Opened again, the link serves a new proxy.
    connection.Open();
    // After Open, a proxy built on the same connection object works again, and later tests get an
    // open link.
    TServerMethodsQMSClient fresh(connection.DBXConnection(), false);
    QCOMPARE(fresh.EchoString(QStringLiteral("weer open")), QStringLiteral("weer open"));
}

// Ports set through the methods are the ones the server listens on when it
// next starts without ports on its command line.
void TstServerMethods::storedPortsServeAtTheNextStart() {
    // Its own database and server, so the shared server's settings are left alone.
    const QString database = FServerFolder + QStringLiteral("/ports.fdb");
    TestHomeServer first;
    const QString failure = first.start(database, true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const int tcp = closedLoopbackPort();
    const int http = closedLoopbackPort();
    const int bus = closedLoopbackPort();
    // The three ports must differ, or the listening lines checked below could not tell them apart.
    QVERIFY(tcp != http && http != bus && tcp != bus);
    {
        // The proxy and connection go out of scope before the server stops.
        auto connection = first.connection(QStringLiteral("tcp/ip"));
        connection->Open();
        TServerMethodsQMSClient proxy(connection->DBXConnection(), false);
        proxy.SetServerTCPPort(tcp);
        proxy.SetServerHTTPort(http);
        proxy.SetServerBusPort(bus);
    }
    QVERIFY2(first.stop(), qPrintable(first.log()));

    // Only standard output is read into lines; error output goes to the test's own error stream.
    // No port arguments are passed, so the ports must come from the database.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(builtProgram(QStringLiteral("homeserver/tessaro-homeserver")),
                 {QStringLiteral("--db"), database, QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--discovery-port"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted(10000));
    // Runs on every exit, including an early return from a failed QVERIFY; kill follows only if
    // the process has not finished within 30 seconds after terminate.
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(30000))
            server.kill();
    });
    // Reading stops at "ready", after 120 seconds, or when the process exits, so the listening
    // lines must appear before "ready". When no whole line is waiting, it waits up to 500 ms for
    // more output.
    QStringList lines;
    QDeadlineTimer deadline(120000);
    while (!lines.contains(QStringLiteral("ready")) && !deadline.hasExpired() &&
           server.state() == QProcess::Running) {
        if (server.canReadLine())
            lines << QString::fromLocal8Bit(server.readLine()).trimmed();
        else
            server.waitForReadyRead(500);
    }
    QVERIFY2(lines.contains(QStringLiteral("ready")), qPrintable(lines.join(u'\n')));
    for (const auto &[kind, port] : {std::pair{"tcp", tcp}, std::pair{"http", http}, std::pair{"bus", bus}})
        QVERIFY2(
            lines.contains(QStringLiteral("listening %1 127.0.0.1:%2").arg(QLatin1String(kind)).arg(port)),
            qPrintable(lines.join(u'\n')));

    // Connects over HTTP to the stored HTTP port with the test server's credentials. The TCP and
    // bus getters report running ports, so they must equal the stored values.
    TDataSnapConnection connection;
    connection.Params() = {QStringLiteral("CommunicationProtocol=http"), QStringLiteral("HostName=127.0.0.1"),
                           QStringLiteral("Port=") + QString::number(http),
                           QStringLiteral("DSAuthenticationUser=QMS"),
                           QStringLiteral("DSAuthenticationPassword=") + TestHomeServer::password()};
    connection.Open();
    TServerMethodsQMSClient proxy(connection.DBXConnection(), false);
    QCOMPARE(proxy.GetServerTCPPort(), tcp);
    QCOMPARE(proxy.GetServerBusPort(), bus);
}

QTEST_GUILESS_MAIN(TstServerMethods)

#include "tst_servermethods.moc"

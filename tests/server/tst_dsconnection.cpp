// The server connection module against the reference home server on
// loopback: the tcp/ip connect with its http fallback, what happens to the
// project data around a connect, a code save and its retry on a fresh
// connection, a local project database, and the cloud-server connect.
#include "ClientDataSet.h"
#include "DBXConnection.h"
#include "DBXError.h"
#include "DSClientClassesQMS.h"
#include "DSProviderConnection.h"
#include "DataMod.h"
#include "DataSnapConnection.h"
#include "DiagnosticLogger.h"
#include "Field.h"
#include "FirebirdDatabase.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "LocalConnection.h"
#include "ServerLinkTest.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");
// The demo project's keypad with firmware 42: two lines per code from line 23.
const QString DemoKeypad = QStringLiteral("1006");

// A remote server that hands out nothing; marks datasets in the tests.
class NoRemoteServer : public TCustomRemoteServer {
public:
    // Returns no provider for any name; the tests use this object only as a pointer they can
    // recognise, by comparing it with what RemoteServer() returns.
    TCustomProvider *GetProvider(const QString &) override { return nullptr; }
};

// A new project database made from the schema script.
void createProjectDatabase(const QString &fileName) {
    // Creates the file, opens it and runs every statement of the schema script in one transaction.
    // The first statement that fails rolls the whole script back and throws EFirebirdError with
    // the driver's text and that statement, and the close at the end is skipped on that path.
    FirebirdDatabase db(fileName);
    db.create();
    db.open();
    {
        // The braces end this connection handle and every query made on it before db.close() runs.
        QSqlDatabase connection = db.database();
        connection.transaction();
        for (const QString &statement :
             FirebirdDatabase::splitScript(TDataModuleKVS::ProjectSchemaScript())) {
            QSqlQuery query(connection);
            if (!query.exec(statement)) {
                // The error text is read before the rollback, and the statement is appended so the
                // message names the statement that failed.
                const QString text = query.lastError().text();
                connection.rollback();
                throw EFirebirdError(text + u'\n' + statement);
            }
        }
        connection.commit();
    }
    db.close();
}

} // namespace

// One set of modules and one home server serve every test; cleanup() puts them back in a
// disconnected state between tests.
class TstDSConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void tcpConnectStaysTcp();
    void closedTcpPortFallsBackToHttp();
    void wrongCredentialsRefused_data();
    void wrongCredentialsRefused();
    void wrongPasswordThroughConnect();
    void emptyHostConnectsNothing();
    void openDataSavedOnlyWithMembersOpen_data();
    void openDataSavedOnlyWithMembersOpen();
    void datasetsWithoutProviderKeepRemoteServer();
    void codeSaveRaisesPYXUpdateNrByTwo();
    void applyRetriedOnFreshConnection();
    void applyErrorReachesCallerWhenServerIsGone();
    void localDatabaseThroughLocalProviders();
    void cloudServer_data();
    void cloudServer();

private:
    void connectTcp();
    int pyxUpdateNr();
    void locatePYXLine(int actionNr);
    QString restartServer();

    // Temporary root that holds the Firebird engine files, the log folder, the project folder and
    // the server database.
    std::unique_ptr<TestEnvironment> FEnv;
    // Each module below is owned here, and its raw pointer goes into the matching global in
    // initTestCase, because the code under test reaches the modules through those globals.
    std::unique_ptr<TdmCStuff> FCStuff;
    std::unique_ptr<TdmTheLocations> FLocations;
    std::unique_ptr<TDataModuleKVS> FData;
    std::unique_ptr<TdmDSConnection> FConnection;
    // Reference home server process on loopback; its tcp and http ports are read back after start.
    TestHomeServer FServer;
    // Kept so restartServer() can start the server again on the same database file.
    QString FServerDatabase;
    // Hashed product constant, used as the QMS password in every connect that should succeed.
    QString FPassword;
};

// The Firebird engine is isolated under the test root before anything opens a database. Each
// global is set as soon as its module exists so later modules and the tests find it. ProjDir is
// where localDatabaseThroughLocalProviders puts its project file.
void TstDSConnection::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    isolateFirebirdEngine(FEnv->root());
    FirebirdDatabase::prepareEmbeddedEngine();
    FCStuff = std::make_unique<TdmCStuff>();
    dmCStuff = FCStuff.get();
    const QString logFolder = FEnv->root() + QStringLiteral("/log/");
    QVERIFY(QDir().mkpath(logFolder));
    // The log list goes into a folder that exists; cloudServer reads this list back.
    dmCStuff->SetLogListFileName(logFolder, QStringLiteral("Tessaro"));
    FLocations = std::make_unique<TdmTheLocations>();
    dmTheLocations = FLocations.get();
    dmTheLocations->ProjDir = FEnv->root() + QStringLiteral("/Proj/");
    QVERIFY(QDir().mkpath(dmTheLocations->ProjDir));

    FData = std::make_unique<TDataModuleKVS>();
    DataModuleKVS = FData.get();
    FConnection = std::make_unique<TdmDSConnection>();
    dmDSConnection = FConnection.get();
    FPassword = dmCStuff->HashPassw(ImplementationSettings::productConstant());

    FServerDatabase = FEnv->root() + QStringLiteral("/server/project.fdb");
    QVERIFY(QDir().mkpath(FEnv->root() + QStringLiteral("/server")));
    // An empty string means the server started; anything else is the failure text shown by
    // QVERIFY2.
    const QString failure = FServer.start(FServerDatabase, true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The connection and data modules go before the server stops, so their links close while it still
// runs; dmCStuff is cleared because it points into FCStuff.
void TstDSConnection::cleanupTestCase() {
    FConnection.reset();
    FData.reset();
    FServer.stop();
    FLocations.reset();
    FCStuff.reset();
    dmCStuff = nullptr;
}

// Runs after every test: all datasets, the remote link and the local connection are closed, so
// each test starts disconnected with nothing open.
void TstDSConnection::cleanup() {
    for (TClientDataSet *ds : FData->AllDataSets())
        ds->Close();
    FData->sqlQMS->Close();
    FData->fdcLocal->Close();
    // applyErrorReachesCallerWhenServerIsGone leaves the server stopped; it is started again on
    // the same ports so the next test can connect.
    if (!FServer.running()) {
        const QString failure = restartServer();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
}

void TstDSConnection::connectTcp() {
    // The tcp port and the http port are both given, so Connect2DS_QMS has the http port to fall
    // back to.
    FConnection->Connect2DS_QMS(Loopback, FServer.tcpPort(), FServer.httpPort(), QStringLiteral("QMS"),
                                FPassword);
    QVERIFY(FData->sqlQMS->Connected());
}

int TstDSConnection::pyxUpdateNr() {
    // A server-method proxy on the link's current DBX connection; each call reads the server's
    // counter as it is at that moment.
    TServerMethodsQMSClient proxy(FData->sqlQMS->DBXConnection(), false);
    return proxy.GetPYXUpdateNr();
}

void TstDSConnection::locatePYXLine(int actionNr) {
    QVERIFY(FData->cdsMembers->Locate(QStringLiteral("MemberID"), DemoKeypad));
    QVERIFY(FData->cdsPYX->Locate(QStringLiteral("ActionNr"), actionNr));
}

// The same database on the same ports, so the client's open link is dead.
QString TstDSConnection::restartServer() {
    // Passing the current ports makes the new process bind the very ports the client already uses,
    // which leaves the client holding a link to the old process.
    const QStringList ports = {QStringLiteral("--tcp-port"), QString::number(FServer.tcpPort()),
                               QStringLiteral("--http-port"), QString::number(FServer.httpPort())};
    FServer.stop();
    // Returns the start failure text, which is empty on success.
    return FServer.start(FServerDatabase, false, ports);
}

void TstDSConnection::tcpConnectStaysTcp() {
    connectTcp();
    TDataSnapConnection *link = FData->sqlQMS;
    // After a connect over tcp/ip the link keeps protocol, port and host exactly as passed.
    QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("tcp/ip"));
    QCOMPARE(link->Param(QStringLiteral("Port")), QString::number(FServer.tcpPort()));
    QCOMPARE(link->Param(QStringLiteral("HostName")), Loopback);
    QCOMPARE(link->DBXConnection()->CommunicationProtocol(), QStringLiteral("tcp/ip"));

    // The caller's own connect right afterwards keeps the open link.
    TDBXConnection *before = link->DBXConnection();
    // Connecting a link that is already connected must keep the same DBXConnection object, which
    // the pointer comparison checks.
    link->SetConnected(true);
    QCOMPARE(link->DBXConnection(), before);
    QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("tcp/ip"));

    // The provider datasets now read from the home server.
    QCOMPARE(FData->cdsMembers->RemoteServer(), FData->dspcQMS);
    FData->cdsMembers->Open();
    QVERIFY(FData->cdsMembers->Locate(QStringLiteral("MemberID"), DemoKeypad));
    // The server data is the demo project, whose keypad runs firmware 42.
    QCOMPARE(FData->cdsMembers->FieldByName(QStringLiteral("Version"))->AsString(), QStringLiteral("PYX_42"));
}

void TstDSConnection::closedTcpPortFallsBackToHttp() {
    // A loopback port with no listener, so the tcp/ip attempt fails at once.
    const int closed = closedLoopbackPort();
    TDataSnapConnection *link = FData->sqlQMS;
    FConnection->Connect2DS_QMS(Loopback, closed, FServer.httpPort(), QStringLiteral("QMS"), FPassword);
    // Connect2DS_QMS leaves the link closed but switches its parameters to http and the http port;
    // opening the link is left to the caller.
    QVERIFY(!link->Connected());
    QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("http"));
    QCOMPARE(link->Param(QStringLiteral("Port")), QString::number(FServer.httpPort()));

    // The caller's connect goes over http, and so does every later one.
    for (int round = 0; round < 2; ++round) {
        link->SetConnected(true);
        QVERIFY(link->Connected());
        QCOMPARE(link->DBXConnection()->CommunicationProtocol(), QStringLiteral("http"));
        // A real server call over http, which shows the link is logged in and not only open.
        QVERIFY(pyxUpdateNr() >= 0);
        link->SetConnected(false);
        QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("http"));
    }

    // Until the next Connect2DS_QMS, which tries tcp/ip first again.
    connectTcp();
    QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("tcp/ip"));
    QCOMPARE(link->DBXConnection()->CommunicationProtocol(), QStringLiteral("tcp/ip"));
}

void TstDSConnection::wrongCredentialsRefused_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("wrongPassword");
    // Each protocol is tried with the right user and a wrong password, and with the user kvconfig
    // and the right password.
    QTest::newRow("tcp/ip, wrong password") << QStringLiteral("tcp/ip") << QStringLiteral("QMS") << true;
    QTest::newRow("tcp/ip, wrong user") << QStringLiteral("tcp/ip") << QStringLiteral("kvconfig") << false;
    QTest::newRow("http, wrong password") << QStringLiteral("http") << QStringLiteral("QMS") << true;
    QTest::newRow("http, wrong user") << QStringLiteral("http") << QStringLiteral("kvconfig") << false;
}

void TstDSConnection::wrongCredentialsRefused() {
    QFETCH(QString, protocol);
    QFETCH(QString, user);
    QFETCH(bool, wrongPassword);
    TDataSnapConnection *link = FData->sqlQMS;
    // The port is chosen to match the protocol, so only the credentials can cause the refusal.
    const int port = protocol == QLatin1String("http") ? FServer.httpPort() : FServer.tcpPort();
    link->SetParam(QStringLiteral("CommunicationProtocol"), protocol);
    link->SetParam(QStringLiteral("HostName"), Loopback);
    link->SetParam(QStringLiteral("Port"), QString::number(port));
    link->SetParam(QStringLiteral("DSAuthenticationUser"), user);
    link->SetParam(QStringLiteral("DSAuthenticationPassword"),
                   wrongPassword ? FPassword.left(FPassword.size() - 1) + QStringLiteral("0") : FPassword);
    QVERIFY_THROWS_EXCEPTION(TDBXError, link->SetConnected(true));
    QVERIFY(!link->Connected());
    // After a refused login the link holds no DBX connection object at all.
    QVERIFY(!link->DBXConnection());
    // Nothing is served without a login either.
    QVERIFY_THROWS_EXCEPTION(Exception, TServerMethodsQMSClient(link->DBXConnection(), false));
}

void TstDSConnection::wrongPasswordThroughConnect() {
    // A refused tcp/ip login switches to http like any failure; the caller's
    // attempt over http is refused too and reports it.
    TDataSnapConnection *link = FData->sqlQMS;
    // The password here is plain text, not the hash, so both logins are refused.
    FConnection->Connect2DS_QMS(Loopback, FServer.tcpPort(), FServer.httpPort(), QStringLiteral("QMS"),
                                QStringLiteral("not the password"));
    QVERIFY(!link->Connected());
    QCOMPARE(link->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("http"));
    // The parameters still switch to http and the http port, the same as when the tcp/ip port is
    // closed.
    QCOMPARE(link->Param(QStringLiteral("Port")), QString::number(FServer.httpPort()));
    QVERIFY_THROWS_EXCEPTION(TDBXError, link->SetConnected(true));
    QVERIFY(!link->Connected());
}

void TstDSConnection::emptyHostConnectsNothing() {
    connectTcp();
    FData->cdsMembers->Open();
    FData->cdsPYX->Open();
    // The remote server of cdsPasswd is cleared first, so the loop after the call shows whether
    // the connect sets the datasets' remote server again even with an empty host.
    FData->cdsPasswd->SetRemoteServer(nullptr);

    FConnection->Connect2DS_QMS(QString(), FServer.tcpPort(), FServer.httpPort(), QStringLiteral("QMS"),
                                FPassword);
    QVERIFY(!FData->sqlQMS->Connected());
    // An empty host still closes the link and the open datasets.
    QVERIFY(!FData->cdsMembers->Active());
    QVERIFY(!FData->cdsPYX->Active());
    for (TClientDataSet *ds : FData->ProjectDataSets())
        QVERIFY2(ds->RemoteServer() == FData->dspcQMS, qPrintable(ds->objectName()));
    // The parameters of the last connect stay as they were.
    QCOMPARE(FData->sqlQMS->Param(QStringLiteral("HostName")), Loopback);
    QCOMPARE(FData->sqlQMS->Param(QStringLiteral("CommunicationProtocol")), QStringLiteral("tcp/ip"));
}

void TstDSConnection::openDataSavedOnlyWithMembersOpen_data() {
    QTest::addColumn<bool>("membersOpen");
    QTest::newRow("members open: everything saved and closed") << true;
    QTest::newRow("members closed: nothing saved") << false;
}

void TstDSConnection::openDataSavedOnlyWithMembersOpen() {
    QFETCH(bool, membersOpen);
    // The first connect opens the link; the second connect is the one whose effect on open data is
    // checked.
    connectTcp();
    if (membersOpen)
        FData->cdsMembers->Open();
    FData->cdsBuilding->Open();
    // Taken before the second connect, to show the building data is left as it was when nothing is
    // saved.
    const int buildings = FData->cdsBuilding->RecordCount();

    connectTcp();
    QCOMPARE(FData->cdsMembers->Active(), false);
    // With members open, the connect saves and closes all open data; with members closed, the
    // building dataset stays open.
    QCOMPARE(FData->cdsBuilding->Active(), !membersOpen);
    if (!membersOpen)
        QCOMPARE(FData->cdsBuilding->RecordCount(), buildings);
}

void TstDSConnection::datasetsWithoutProviderKeepRemoteServer() {
    NoRemoteServer marker;
    const QList<TClientDataSet *> local = {FData->cdsReadOut, FData->cdsIncoming, FData->cdsMemberState,
                                           FData->cdsBusMonitor, FData->cdsIClientDataMonitor};
    for (TClientDataSet *ds : local) {
        // These datasets have no provider name; a connect must not touch their remote server.
        QVERIFY2(ds->ProviderName().isEmpty(), qPrintable(ds->objectName()));
        ds->SetRemoteServer(&marker);
    }
    // The guard puts the remote servers back to null even when a QVERIFY below ends the test
    // early, so the marker never outlives this function in the shared module.
    const auto restore = qScopeGuard([&] {
        for (TClientDataSet *ds : local)
            ds->SetRemoteServer(nullptr);
    });

    connectTcp();
    for (TClientDataSet *ds : local)
        QVERIFY2(ds->RemoteServer() == &marker, qPrintable(ds->objectName()));
    // No database for this name is created; the call only sets up the local connection without
    // opening it, as localDatabaseThroughLocalProviders shows.
    FConnection->Connect2LocalDataBase(QStringLiteral("unused"));
    for (TClientDataSet *ds : local)
        QVERIFY2(ds->RemoteServer() == &marker, qPrintable(ds->objectName()));
}

void TstDSConnection::codeSaveRaisesPYXUpdateNrByTwo() {
    connectTcp();
    FData->cdsMembers->Open();
    FData->cdsPYX->Open();
    // Server counter before any change; each applied post should raise it by one.
    const int before = pyxUpdateNr();

    // Code slot 3 of the keypad: the code row and the name row after it,
    // each applied at once when posted.
    locatePYXLine(27);
    FData->cdsPYX->Edit();
    FData->cdsPYX->FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("DATAW"));
    FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("6047"));
    FData->cdsPYX->Post();
    locatePYXLine(28);
    FData->cdsPYX->Edit();
    FData->cdsPYX->FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("DATAW"));
    FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("Koerier"));
    FData->cdsPYX->Post();
    // No changes are waiting, so both posts reached the server when they were posted.
    QCOMPARE(FData->cdsPYX->ChangeCount(), 0);

    // Two lines posted and applied, so the counter rises by exactly 2.
    QCOMPARE(pyxUpdateNr(), before + 2);

    // Read back from the server.
    FData->cdsPYX->Close();
    FData->cdsPYX->Open();
    locatePYXLine(27);
    QCOMPARE(FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->AsString(), QStringLiteral("6047"));
    locatePYXLine(28);
    QCOMPARE(FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->AsString(), QStringLiteral("Koerier"));
}

void TstDSConnection::applyRetriedOnFreshConnection() {
    connectTcp();
    FData->cdsMembers->Open();
    FData->cdsPYX->Open();
    TDataSnapConnection *link = FData->sqlQMS;
    QVERIFY(link->Connected());

    // The link dies under the client: the first apply fails on it, the
    // second goes over a new connection.
    const TDBXConnection *dead = link->DBXConnection();
    const QString failure = restartServer();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The client has not noticed yet, so the first apply goes over the dead link.
    QVERIFY(link->Connected());
    QCOMPARE(link->DBXConnection(), dead);
    locatePYXLine(40);
    FData->cdsPYX->Edit();
    FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("na herstart"));
    FData->cdsPYX->Post();
    // Nothing is waiting after the post, so the retry on the new connection applied the change.
    QCOMPARE(FData->cdsPYX->ChangeCount(), 0);
    QVERIFY(link->Connected());
    // A different connection object proves the apply went over a fresh link, and it is tcp/ip
    // again.
    QVERIFY(link->DBXConnection() != dead);
    QCOMPARE(link->DBXConnection()->CommunicationProtocol(), QStringLiteral("tcp/ip"));

    FData->cdsPYX->Close();
    FData->cdsPYX->Open();
    locatePYXLine(40);
    QCOMPARE(FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->AsString(),
             QStringLiteral("na herstart"));
}

void TstDSConnection::applyErrorReachesCallerWhenServerIsGone() {
    connectTcp();
    FData->cdsMembers->Open();
    FData->cdsPYX->Open();
    // The server stays down until cleanup() restarts it, so the apply cannot succeed and no retry
    // can reach a server.
    FServer.stop();

    locatePYXLine(41);
    FData->cdsPYX->Edit();
    FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("verloren"));
    // The apply error comes out of Post.
    QVERIFY_THROWS_EXCEPTION(Exception, FData->cdsPYX->Post());
    // The change is not lost: it waits for the next apply.
    QCOMPARE(FData->cdsPYX->ChangeCount(), 1);
    // The link is left closed after the failed apply and the failed retry.
    QVERIFY(!FData->sqlQMS->Connected());
}

void TstDSConnection::localDatabaseThroughLocalProviders() {
    // Connect2LocalDataBase takes a name and looks for that name plus ".fdb" under ProjDir.
    const QString guid = QStringLiteral("{6F1C2A0E-93B4-4D7A-8E55-2C1B0A9F7D31}");
    const QString file = dmTheLocations->ProjDir + guid + QStringLiteral(".fdb");
    createProjectDatabase(file);

    connectTcp();
    FData->cdsMembers->Open();
    // Switching to the local database closes the remote link and the open datasets.
    FConnection->Connect2LocalDataBase(guid);
    QVERIFY(!FData->sqlQMS->Connected());
    QVERIFY(!FData->cdsMembers->Active());
    QVERIFY(!FData->fdcLocal->Connected());
    // Firebird driver, the project file, and an empty user name and password.
    const QStringList expected = {QStringLiteral("DriverID=FB"), QStringLiteral("Database=") + file,
                                  QStringLiteral("User_Name="), QStringLiteral("Password=")};
    QCOMPARE(FData->fdcLocal->Params(), expected);
    // Every project dataset loses its remote server, so it reads through the local providers.
    for (TClientDataSet *ds : FData->ProjectDataSets())
        QVERIFY2(!ds->RemoteServer(), qPrintable(ds->objectName()));

    // The connection is the caller's to open; the datasets then work on the file.
    FData->fdcLocal->Open();
    FData->cdsMembers->Open();
    // The file was made from the schema script only, so it has no members yet.
    QCOMPARE(FData->cdsMembers->RecordCount(), 0);
    FData->cdsMembers->Append();
    FData->cdsMembers->FieldByName(QStringLiteral("MemberID"))->SetAsString(QStringLiteral("777"));
    FData->cdsMembers->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Lokaal klavier"));
    FData->cdsMembers->FieldByName(QStringLiteral("Version"))->SetAsString(QStringLiteral("PYX_42"));
    FData->cdsMembers->Post();
    FData->cdsMembers->Close();
    FData->cdsMembers->Open();
    QCOMPARE(FData->cdsMembers->RecordCount(), 1);
    QCOMPARE(FData->cdsMembers->FieldByName(QStringLiteral("Name"))->AsString(),
             QStringLiteral("Lokaal klavier"));
    {
        // A separate connection reads the file directly, which proves the post was written to the
        // database and not only kept in the dataset.
        FirebirdDatabase check(file);
        check.open();
        QSqlQuery query(check.database());
        QVERIFY(query.exec(QStringLiteral("SELECT NAME FROM MEMBERS WHERE MEMBERID = '777'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Lokaal klavier"));
    }

    // Back to the home server: the local database is let go.
    connectTcp();
    // Connecting to the home server again closes the local connection and points the datasets back
    // at dspcQMS.
    QVERIFY(!FData->fdcLocal->Connected());
    QVERIFY(!FData->cdsMembers->Active());
    QCOMPARE(FData->cdsMembers->RemoteServer(), FData->dspcQMS);
}

void TstDSConnection::cloudServer_data() {
    QTest::addColumn<bool>("tcpOpen");
    QTest::addColumn<bool>("httpAnswers");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("protocol");
    // Rows: tcp/ip works; tcp/ip closed with http answering; both closed or silent. The protocol
    // column is what the link parameters should show afterwards.
    QTest::newRow("tcp/ip reachable") << true << true << true << QStringLiteral("tcp/ip");
    QTest::newRow("tcp/ip blocked, http reachable") << false << true << true << QStringLiteral("http");
    QTest::newRow("both fail") << false << false << false << QStringLiteral("http");
}

void TstDSConnection::cloudServer() {
    QFETCH(bool, tcpOpen);
    QFETCH(bool, httpAnswers);
    QFETCH(bool, connected);
    QFETCH(QString, protocol);

    // A listener that takes connections and never answers: it counts the
    // http attempts.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Each failure is simulated on loopback: a port with no listener for tcp/ip, the silent
    // listener for http.
    const int tcpPort = tcpOpen ? FServer.tcpPort() : closedLoopbackPort();
    const int httpPort = httpAnswers ? FServer.httpPort() : silent.serverPort();

    TDataSnapConnection *zrv = FConnection->sqlZRV;
    // 1500 ms bounds each attempt against the silent listener, so the failing row stays short.
    zrv->SetParam(QStringLiteral("ConnectTimeout"), QStringLiteral("1500"));
    QStringList diagnostics;
    // Every line written to CodeLog during the connect is captured here for comparison with the
    // log list.
    const int sink = CodeLog().addSink([&](const QString &line) { diagnostics << line; });
    const auto removeSink = qScopeGuard([&] { CodeLog().removeSink(sink); });
    // The log list already holds lines from earlier tests, so only lines added after this count
    // are compared.
    const int logLinesBefore = int(dmCStuff->LogList().value_or(QStringList()).size());

    const bool result = FConnection->Connect2DS_ZRV(QStringLiteral("QMS"), FPassword, tcpPort, httpPort);
    QCOMPARE(result, connected);
    QCOMPARE(zrv->Connected(), connected);
    QCOMPARE(zrv->Param(QStringLiteral("CommunicationProtocol")), protocol);
    QCOMPARE(zrv->Param(QStringLiteral("HostName")), ImplementationSettings::cloudServerHost());
    QCOMPARE(zrv->Param(QStringLiteral("DSAuthenticationUser")), QStringLiteral("QMS"));

    // Only the log lines added by this connect.
    const QStringList logLines = dmCStuff->LogList().value_or(QStringList()).mid(logLinesBefore);
    if (connected) {
        QVERIFY(logLines.isEmpty());
    } else {
        // http was tried once, and only its error was logged.
        int attempts = 0;
        // Accepts connections until 300 ms pass with no new one; each accepted socket is counted
        // once and deleted.
        while (silent.waitForNewConnection(300)) {
            while (QTcpSocket *socket = silent.nextPendingConnection()) {
                ++attempts;
                delete socket;
            }
        }
        QCOMPARE(attempts, 1);
        QCOMPARE(logLines.size(), 1);
        // The part of the log-list line before " @ " must match a CodeLog line, so both logs
        // record the same error.
        const QString line = logLines.first().section(QStringLiteral(" @ "), 0, 0);
        QVERIFY2(diagnostics.contains(line), qPrintable(line));
        QVERIFY(line.contains(QStringLiteral(": ")));
    }
    // The cloud link is closed here because cleanup() only closes sqlQMS.
    zrv->Close();
}

QTEST_MAIN(TstDSConnection)

#include "tst_dsconnection.moc"

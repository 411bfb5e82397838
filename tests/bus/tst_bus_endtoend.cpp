// The bus link end to end without a window: the project comes from the
// reference home server through the server link, a keypad code is saved
// there, and the keypad module on the server's simulated bus is programmed
// and read out through the bus connection module.
#include "ClientDataSet.h"
#include "DSClientClassesQMS.h"
#include "DataMod.h"
#include "DataSnapConnection.h"
#include "Field.h"
#include "FirebirdDatabase.h"
#include "ImplementationSettings.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "ServerLinkTest.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");
// The demo project's keypad with firmware 42: two lines per code from line 23.
const QString Firmware42 = QStringLiteral("PYX_42");
constexpr int ReadoutTelegrams = 489;
constexpr int ModuleMemoryBytes = 245;
constexpr int ReadoutFunction = 0x90;

} // namespace

class TstBusEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void codeSavedThenModuleProgrammedAndReadOut();

private:
    int pyxUpdateNr();
    void locateKeypad();
    void saveLine(int actionNr, const QString &dataName);

    std::unique_ptr<TestEnvironment> FEnv;
    std::unique_ptr<TdmCStuff> FCStuff;
    std::unique_ptr<TdmTheLocations> FLocations;
    std::unique_ptr<TDataModuleKVS> FData;
    std::unique_ptr<TdmDSConnection> FConnection;
    std::unique_ptr<TdmBusConnection> FBus;
    TestHomeServer FServer;
};

void TstBusEndToEnd::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    isolateFirebirdEngine(FEnv->root());
    FirebirdDatabase::prepareEmbeddedEngine();
    FCStuff = std::make_unique<TdmCStuff>();
    dmCStuff = FCStuff.get();
    const QString logFolder = FEnv->root() + QStringLiteral("/log/");
    QVERIFY(QDir().mkpath(logFolder));
    dmCStuff->SetLogListFileName(logFolder, QStringLiteral("Tessaro"));
    FLocations = std::make_unique<TdmTheLocations>();
    dmTheLocations = FLocations.get();
    dmTheLocations->ProjDir = FEnv->root() + QStringLiteral("/Proj/");
    QVERIFY(QDir().mkpath(dmTheLocations->ProjDir));

    FData = std::make_unique<TDataModuleKVS>();
    DataModuleKVS = FData.get();
    FConnection = std::make_unique<TdmDSConnection>();
    dmDSConnection = FConnection.get();
    FBus = std::make_unique<TdmBusConnection>();
    dmBusConnection = FBus.get();

    QVERIFY(QDir().mkpath(FEnv->root() + QStringLiteral("/server")));
    // No pacing and no background traffic: the client sees only the answer.
    const QString failure = FServer.start(
        FEnv->root() + QStringLiteral("/server/project.fdb"), true,
        {QStringLiteral("--module-pace"), QStringLiteral("0"), QStringLiteral("--no-bus-traffic")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TstBusEndToEnd::cleanupTestCase() {
    // The bus link goes first, while the server still answers.
    dmBusConnection = nullptr;
    FBus.reset();
    if (FData) {
        for (TClientDataSet *ds : FData->AllDataSets())
            ds->Close();
        FData->sqlQMS->Close();
    }
    dmDSConnection = nullptr;
    FConnection.reset();
    DataModuleKVS = nullptr;
    FData.reset();
    FServer.stop();
    dmTheLocations = nullptr;
    FLocations.reset();
    dmCStuff = nullptr;
    FCStuff.reset();
}

int TstBusEndToEnd::pyxUpdateNr() {
    TServerMethodsQMSClient proxy(FData->sqlQMS->DBXConnection(), false);
    return proxy.GetPYXUpdateNr();
}

void TstBusEndToEnd::locateKeypad() {
    QVERIFY(FData->cdsMembers->Locate(QStringLiteral("VERSION"), Firmware42));
    QCOMPARE(FData->cdsMembers->FieldByName(QStringLiteral("VERSION"))->AsString(), Firmware42);
}

// Posting a keypad line applies it on the server at once.
void TstBusEndToEnd::saveLine(int actionNr, const QString &dataName) {
    locateKeypad();
    QVERIFY(FData->cdsPYX->Locate(QStringLiteral("ActionNr"), actionNr));
    FData->cdsPYX->Edit();
    FData->cdsPYX->FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("DATAW"));
    FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->SetAsString(dataName);
    FData->cdsPYX->Post();
}

void TstBusEndToEnd::codeSavedThenModuleProgrammedAndReadOut() {
    FConnection->Connect2DS_QMS(Loopback, FServer.tcpPort(), FServer.httpPort(), QStringLiteral("QMS"),
                                dmCStuff->HashPassw(ImplementationSettings::productConstant()));
    QVERIFY(FData->sqlQMS->Connected());
    FData->cdsMembers->Open();
    FData->cdsPYX->Open();

    // Code slot 3: the code row (23 + 2 x 2) and its name row.
    const int before = pyxUpdateNr();
    saveLine(27, QStringLiteral("1203"));
    saveLine(28, QStringLiteral("Koerier"));
    QCOMPARE(FData->cdsPYX->ChangeCount(), 0);
    QCOMPARE(pyxUpdateNr(), before + 2);

    int busPort = 0;
    {
        TServerMethodsQMSClient proxy(FData->sqlQMS->DBXConnection(), false);
        busPort = proxy.GetServerBusPort();
    }
    QCOMPARE(busPort, FServer.busPort());

    // Every telegram with the thread it arrived on.
    std::vector<std::pair<quint8, quint8>> received;
    bool offMainThread = false;
    int connects = 0;
    int disconnects = 0;
    FBus->TranslateData = [&](quint8 LSB, quint8 MSB) {
        if (QThread::currentThread() != qApp->thread())
            offMainThread = true;
        received.emplace_back(LSB, MSB);
    };
    FBus->ConnectEvent = [&] { ++connects; };
    FBus->DisconnectEvent = [&] { ++disconnects; };
    // The notifications point at this function's locals.
    const auto detach = qScopeGuard([this] {
        FBus->TranslateData = nullptr;
        FBus->ConnectEvent = nullptr;
        FBus->DisconnectEvent = nullptr;
    });

    FBus->SetConnection(Loopback, busPort);
    QTRY_COMPARE_WITH_TIMEOUT(connects, 1, 10000);
    QVERIFY(FBus->TCPClient.Connected());

    // The code as the server holds it now goes into the module's code row.
    FData->cdsPYX->Close();
    FData->cdsPYX->Open();
    locateKeypad();
    QVERIFY(FData->cdsPYX->Locate(QStringLiteral("ActionNr"), 27));
    const QString saved = FData->cdsPYX->FieldByName(QStringLiteral("DataName"))->AsString();
    QCOMPARE(saved, QStringLiteral("1203"));
    const int group = FData->cdsMembers->FieldByName(QStringLiteral("Group"))->AsInteger();
    FBus->ProgCode4Digits(saved, 27);
    FBus->SendDS(17, true, 0);

    QTRY_VERIFY_WITH_TIMEOUT(int(received.size()) >= ReadoutTelegrams, 20000);
    // Nothing follows the answer.
    QTest::qWait(300);
    QCOMPARE(int(received.size()), ReadoutTelegrams);
    QVERIFY(!offMainThread);
    QCOMPARE(disconnects, 0);

    QByteArray memory;
    for (int i = 0; i < ReadoutTelegrams; ++i) {
        QVERIFY2(
            received[i].second == ReadoutFunction + group,
            qPrintable(QStringLiteral("telegram %1 has MSB 0x%2").arg(i + 1).arg(received[i].second, 2, 16)));
        if (i % 2 == 0)
            memory.append(char(received[i].first));
    }
    QCOMPARE(memory.size(), ModuleMemoryBytes);
    // Line 27 holds the saved code "1203", LSB first: one nibble per digit,
    // the first in the low nibble, 0 written as 0xB.
    QCOMPARE(quint8(memory.at(54)), quint8(0x21));
    QCOMPARE(quint8(memory.at(55)), quint8(0x3B));
}

QTEST_MAIN(TstBusEndToEnd)

#include "tst_bus_endtoend.moc"

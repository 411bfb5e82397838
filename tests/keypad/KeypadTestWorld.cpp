/*
 * Sets up the keypad road without a window against the reference home server, and takes it down
 * again. start brings the server up through the UI test world, runs the optional Prepare hook,
 * creates the program's modules, connects the data link and opens the Members and PYX rows. It
 * then builds a road with a state file in a temporary folder and routes the bus link's telegrams
 * and link events into it. Only after that does it connect the bus. change drives that road and
 * waits for its callback.
 */
#include "KeypadTestWorld.h"

#include "DataMod.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "ProgramModules.h"
#include "TKeypadReadOut.h"
#include "TestHomeServer.h"
#include "UiTestWorld.h"
#include "uOpenDataSets.h"

#include <QtTest>

KeypadTestWorld::KeypadTestWorld()
    : FWorld(std::make_unique<UiTestWorld>()) {}

KeypadTestWorld::~KeypadTestWorld() {
    // The bus callbacks capture this and call into FRoad, so they are cleared before the road
    // goes; a late telegram or link event then cannot reach a destroyed road.
    if (dmBusConnection) {
        dmBusConnection->TranslateData = nullptr;
        dmBusConnection->ConnectEvent = nullptr;
        dmBusConnection->DisconnectEvent = nullptr;
    }
    // The road is released before the world that holds the server.
    FRoad.reset();
    FWorld.reset();
}

TestHomeServer &KeypadTestWorld::server() {
    return FWorld->server();
}

void KeypadTestWorld::start(const QStringList &extra, const std::function<void(TestHomeServer &)> &Prepare) {
    FWorld->startServer(extra);
    TestHomeServer &server = FWorld->server();
    // Prepare runs before MembersOpen and PYXOpen, so rows it changes on the server are the ones
    // this client reads.
    if (Prepare)
        Prepare(server);
    ProgramModules::create();
    dmTheLocations->AppName = QStringLiteral("Tessaro");
    dmTheLocations->SetBasicLocations();
    dmCStuff->SetLogListFileName(dmTheLocations->TheLogFolder, dmTheLocations->AppName);
    dmDSConnection->Connect2DS_QMS(QStringLiteral("127.0.0.1"), server.tcpPort(), server.httpPort(),
                                   QStringLiteral("QMS"), TestHomeServer::password());
    DataModuleKVS->sqlQMS->SetConnected(true);
    TOpenDataSets::MembersOpen();
    TOpenDataSets::PYXOpen();
    QVERIFY(DataModuleKVS->cdsPYX->Active());

    FRoad = std::make_unique<TKeypadRoad>();
    FRoad->SetServerParams(DataModuleKVS->sqlQMS->Params());
    // The row counter starts from the PYX update number the server reports to a separate client at
    // this moment.
    FRoad->RowsCounter = OtherClient(server).pyxUpdateNr();
    FRoad->WatchKeypads();
    FStatesDir = std::make_unique<QTemporaryDir>();
    FRoad->LoadStates(FStatesDir->filePath(QStringLiteral("CodeSlots.txt")));
    // These callbacks are set after the states are loaded and before connectBus, so the first
    // telegram or ConnectEvent finds the road ready.
    dmBusConnection->TranslateData = [this](quint8 LSB, quint8 MSB) { FRoad->TelegramHeard(LSB, MSB); };
    dmBusConnection->ConnectEvent = [this] { FRoad->LinkUp(); };
    dmBusConnection->DisconnectEvent = [this] { FRoad->LinkDown(); };
    connectBus();
}

void KeypadTestWorld::connectBus() {
    dmBusConnection->SetConnection(QStringLiteral("127.0.0.1"), FWorld->server().busPort());
    // The QTRY macro fails the test and returns from this method when the link is not up within 10
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
}

TKeypadModule KeypadTestWorld::module(const QString &MemberID) {
    return TKeypadModule::OfProject(MemberID);
}

TKeypadRoad::TChangeResult KeypadTestWorld::change(const QString &MemberID, int Slot, const QString &Code,
                                                   const QString &Name, bool Erase) {
    std::optional<TKeypadRoad::TChangeResult> result;
    FRoad->ChangeSlot({module(MemberID), Slot, Code, Name, Erase},
                      [&result](const TKeypadRoad::TChangeResult &r) { result = r; });
    // The result comes through the callback, so events are processed for up to 30 s; on timeout a
    // Failed result with a message is returned instead of an empty optional.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 30000))
        return {TKeypadRoad::TOutcome::Failed, QStringLiteral("no result within 30 s")};
    return *result;
}

QStringList KeypadTestWorld::logList() const {
    // Before start dmCStuff may be null, and an absent log list gives an empty list.
    return dmCStuff ? dmCStuff->LogList().value_or(QStringList()) : QStringList();
}

// The keypad road without a window: a code change and a read-out of any
// keypad of the demo project against the reference home server, and the
// faults the road must never let through.
#include "ClientDataSet.h"
#include "DataMod.h"
#include "ImplementationSettings.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "ProgramModules.h"
#include "TCodeSlotStates.h"
#include "TKeypadProjectRows.h"
#include "TKeypadRoad.h"
#include "TKeypadServer.h"
#include "TestHomeServer.h"
#include "UiTestWorld.h"
#include "uOpenDataSets.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using TOutcome = TKeypadRoad::TOutcome;
using Telegrams = std::vector<std::pair<int, int>>;

namespace {

// The demo keypads on the bus: "Klavier voordeur" (PYX_42) at 3.30 and
// "Klavier garage" (PYX_41) at 3.31.
const QString Pyx42 = QStringLiteral("1006");
const QString Pyx41 = QStringLiteral("1007");

bool hasLine(const QStringList &lines, const QString &part) {
    for (const QString &line : lines)
        if (line.contains(part))
            return true;
    return false;
}

} // namespace

// Each test function calls start() before anything else, since the road, the states file and the
// bus hooks only exist after it; the helpers change() and readOut() turn the road's callbacks into
// plain return values.
class TstKeypadRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt runs init before every test function and every data row, so each one starts with a new
    // UiTestWorld.
    void init();
    void cleanup();

    void aCodeChangeTakesTheWholeRoad_data();
    void aCodeChangeTakesTheWholeRoad();
    void noSlotNoChange_data();
    void noSlotNoChange();
    void namesAreStoredAsGiven_data();
    void namesAreStoredAsGiven();
    void bothRowsOrNeither();
    void aRowGoneFromTheServerSendsNothing();
    void anotherClientsChangeIsNotOverwrittenUnasked();
    void aSlowServerLeavesTheCallerFree();
    void aReadOutNeverUndoesAWaitingChange();
    void aReadOutKeepsWhatWaitsInAnotherCopy();
    void aReadOutCountsOnlyWhenStored();
    void aLinkLostAfterASaveSendsAgain_data();
    void aLinkLostAfterASaveSendsAgain();
    void programmingBySomeoneElseIsNoticed();

private:
    void start(const QStringList &extra = {});
    TKeypadRoad::TChangeResult change(const QString &memberId, int slot, const QString &code,
                                      const QString &name, bool erase = false);
    std::optional<TKeypadRoad::TReadOutResult> readOut(const QString &memberId);
    TKeypadModule module(const QString &memberId) { return TKeypadModule::OfProject(memberId); }
    QStringList logList() const { return dmCStuff->LogList().value_or(QStringList()); }

    std::unique_ptr<UiTestWorld> FWorld;
    std::unique_ptr<TKeypadRoad> FRoad;
    std::unique_ptr<QTemporaryDir> FStatesDir;
    bool FImageComplete = false;
    int FHeard = 0;
};

void TstKeypadRoad::init() {
    FWorld = std::make_unique<UiTestWorld>();
}

// The bus hooks capture this and call into FRoad, so they are cleared before the road is
// destroyed; a telegram or link event during teardown then reaches no deleted road.
void TstKeypadRoad::cleanup() {
    if (dmBusConnection) {
        dmBusConnection->TranslateData = nullptr;
        dmBusConnection->ConnectEvent = nullptr;
        dmBusConnection->DisconnectEvent = nullptr;
    }
    FRoad.reset();
    FWorld.reset();
    FStatesDir.reset();
}

// The order matters: the server must run before the data connection, the datasets must be open
// before the road reads its rows, and the bus is connected last so every telegram after the
// connect reaches a road that is already watching.
void TstKeypadRoad::start(const QStringList &extra) {
    FWorld->startServer(extra);
    TestHomeServer &server = FWorld->server();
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
    // Seeded with the server's update number at start, so the road begins level with the server.
    FRoad->RowsCounter = OtherClient(server).pyxUpdateNr();
    FRoad->WatchKeypads();
    FStatesDir = std::make_unique<QTemporaryDir>();
    // The states file sits in a fresh temporary folder, so every test starts with no slot states;
    // aReadOutCountsOnlyWhenStored relies on Count() being 0.
    FRoad->LoadStates(FStatesDir->filePath(QStringLiteral("CodeSlots.txt")));

    FImageComplete = false;
    FHeard = 0;
    // Every telegram raises FHeard, which aLinkLostAfterASaveSendsAgain uses as proof that the
    // link carried something, and goes to TelegramHeard. Only telegrams whose MSB high nibble
    // equals the read-out function go to the read-out, and FImageComplete is set once Take reports
    // the image full.
    dmBusConnection->TranslateData = [this](quint8 LSB, quint8 MSB) {
        ++FHeard;
        FRoad->TelegramHeard(LSB, MSB);
        if ((MSB >> 4) == TKeypadReadOut::ReadoutFunction && FRoad->ReadOut().Take(LSB))
            FImageComplete = true;
    };
    // Link events go straight to the road; LinkDown is what can move Sent slots back to Waiting.
    dmBusConnection->ConnectEvent = [this] { FRoad->LinkUp(); };
    dmBusConnection->DisconnectEvent = [this] { FRoad->LinkDown(); };
    dmBusConnection->SetConnection(QStringLiteral("127.0.0.1"), server.busPort());
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
}

// ChangeSlot returns at once and reports through the callback. qWaitFor runs the event loop so
// that callback can arrive; after 30 s without it a Failed result with a message is returned, so a
// stuck road fails the comparison instead of hanging the test.
TKeypadRoad::TChangeResult TstKeypadRoad::change(const QString &memberId, int slot, const QString &code,
                                                 const QString &name, bool erase) {
    std::optional<TKeypadRoad::TChangeResult> result;
    FRoad->ChangeSlot({module(memberId), slot, code, name, erase},
                      [&result](const TKeypadRoad::TChangeResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
        return {TOutcome::Failed, QStringLiteral("no result within 30 s")};
    return *result;
}

// Two phases, each with its own limit: the module image is collected from bus telegrams (20 s),
// then stored with the module the read-out itself holds (30 s). Either timeout gives nullopt.
// FImageComplete is cleared first so an earlier image is not counted.
std::optional<TKeypadRoad::TReadOutResult> TstKeypadRoad::readOut(const QString &memberId) {
    FImageComplete = false;
    FRoad->StartReadOut(module(memberId));
    if (!QTest::qWaitFor([this] { return FImageComplete; }, 20000))
        return std::nullopt;
    std::optional<TKeypadRoad::TReadOutResult> result;
    FRoad->StoreReadOut(FRoad->ReadOut().Module(), FRoad->ReadOut().Image(),
                        [&result](const TKeypadRoad::TReadOutResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
        return std::nullopt;
    return result;
}

// --- the road's main paths -----------------------------------------------------------

void TstKeypadRoad::aCodeChangeTakesTheWholeRoad_data() {
    // codeRow holds the code and codeRow + 1 the name. For firmware 42 the code rows run 23 + 2 ×
    // slot, so slot 3 is row 29; firmware 41 puts slot 3 on row 32.
    QTest::addColumn<QString>("memberId");
    QTest::addColumn<int>("codeRow");
    QTest::addColumn<Telegrams>("telegrams");
    // Code 4 (slot 3) with 1203: header, code word, line word.
    QTest::newRow("firmware 42") << Pyx42 << 29 << Telegrams{{30, 0xF3}, {0x21, 0x3B}, {29, 0}};
    QTest::newRow("firmware 41") << Pyx41 << 32 << Telegrams{{31, 0xF3}, {0x21, 0x3B}, {32, 0}};
}

void TstKeypadRoad::aCodeChangeTakesTheWholeRoad() {
    QFETCH(QString, memberId);
    QFETCH(int, codeRow);
    QFETCH(Telegrams, telegrams);
    start();
    OtherClient other(FWorld->server());
    const int counter = other.pyxUpdateNr();
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());

    const TKeypadRoad::TChangeResult result =
        change(memberId, 3, QStringLiteral("1203"), QStringLiteral("Koerier"));
    QCOMPARE(int(result.Outcome), int(TOutcome::Stored));
    QVERIFY(result.Sent);
    QCOMPARE(other.dataName(memberId, codeRow), QStringLiteral("1203"));
    QCOMPARE(other.dataName(memberId, codeRow + 1), QStringLiteral("Koerier"));
    // One change of code and name raises the server's update number by exactly two.
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    QCOMPARE(bus.telegrams(), telegrams);
    // The window's rows follow without a read of their own.
    QCOMPARE(TKeypadProjectRows::Of(memberId).value(codeRow).DataName, QStringLiteral("1203"));
    QCOMPARE(FRoad->States().State(memberId, codeRow), TCodeSlotStates::Sent);
    QVERIFY(hasLine(logList(), QStringLiteral("code opgeslagen")));

    // The erase takes the same road with the code word (0, 0).
    bus.clear();
    const TKeypadRoad::TChangeResult erased = change(memberId, 3, QString(), QString(), true);
    QCOMPARE(int(erased.Outcome), int(TOutcome::Stored));
    QCOMPARE(other.dataName(memberId, codeRow), QString(""));
    QCOMPARE(other.dataName(memberId, codeRow + 1), QString(""));
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    // The erase keeps the header and line word and sends the code word (0, 0).
    QCOMPARE(bus.telegrams(), (Telegrams{telegrams[0], {0, 0}, {codeRow, 0}}));
}

void TstKeypadRoad::noSlotNoChange_data() {
    QTest::addColumn<QString>("memberId");
    QTest::addColumn<int>("slot");
    // -1 is no slot, 45 and 30 are past the last slot of each firmware, and 999999 names no
    // module; each must be refused with NoSlot.
    QTest::newRow("no slot selected") << Pyx42 << -1;
    QTest::newRow("past the last slot of firmware 42") << Pyx42 << 45;
    QTest::newRow("past the last slot of firmware 41") << Pyx41 << 30;
    QTest::newRow("no module") << QStringLiteral("999999") << 0;
}

void TstKeypadRoad::noSlotNoChange() {
    QFETCH(QString, memberId);
    QFETCH(int, slot);
    start();
    OtherClient other(FWorld->server());
    const int counter = other.pyxUpdateNr();
    BusListener bus(FWorld->server().busPort());

    QCOMPARE(int(change(memberId, slot, QStringLiteral("1203"), QStringLiteral("X")).Outcome),
             int(TOutcome::NoSlot));
    // A later change that must come after it is the marker that nothing went out.
    QCOMPARE(int(change(Pyx42, 5, QStringLiteral("4455"), QStringLiteral("Tuinman")).Outcome),
             int(TOutcome::Stored));
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    QCOMPARE(bus.telegrams(), (Telegrams{{30, 0xF3}, {0x44, 0x55}, {33, 0}}));
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    // With code rows at 23 + 2 × slot, slot -1 would land on row 21; that row must not hold the
    // refused code.
    QVERIFY(other.dataName(Pyx42, 21) != QStringLiteral("1203"));
}

void TstKeypadRoad::namesAreStoredAsGiven_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    // A name is stored unchanged if it has at most 20 characters, all in Latin-1. Otherwise it is
    // refused with Invalid and a message; for a foreign letter the message quotes the first one,
    // here Ł.
    QTest::newRow("Latin-1 letters") << QStringLiteral("Zo\u00EB M\u00FCller") << QString();
    QTest::newRow("20 characters") << QStringLiteral("Abcdefghijklmnopqrst") << QString();
    QTest::newRow("21 characters") << QStringLiteral("Abcdefghijklmnopqrstu")
                                   << QStringLiteral("De naam is te lang: ten hoogste 20 tekens.");
    QTest::newRow("letters outside Latin-1")
        << QStringLiteral("\u0141ukasz \u015Eahin \u20AC")
        << QStringLiteral("Het teken \u201C\u0141\u201D kan niet bewaard worden in de naam.");
}

void TstKeypadRoad::namesAreStoredAsGiven() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    start();
    OtherClient other(FWorld->server());
    // Row 30 is the name row of slot 3; reading it first shows that a refused name leaves it as it
    // was.
    const QString before = other.dataName(Pyx42, 30);
    const TKeypadRoad::TChangeResult result = change(Pyx42, 3, QStringLiteral("1203"), name);
    if (refusal.isEmpty()) {
        QCOMPARE(int(result.Outcome), int(TOutcome::Stored));
        QCOMPARE(other.dataName(Pyx42, 30), name);
    } else {
        QCOMPARE(int(result.Outcome), int(TOutcome::Invalid));
        QCOMPARE(result.Message, refusal);
        QCOMPARE(other.dataName(Pyx42, 30), before);
    }
}

// --- the server first, then the module ---------------------------------------------------

void TstKeypadRoad::bothRowsOrNeither() {
    start();
    OtherClient other(FWorld->server());
    const QString code = other.dataName(Pyx42, 29);
    // The link uses the same connection parameters the road was given in start().
    TKeypadServerLink link(DataModuleKVS->sqlQMS->Params());
    // One row of the two is not on the server: the other is not stored alone.
    const QString refused = link.Store(Pyx42, {{29, {QStringLiteral("DATAW"), QStringLiteral("9876")}},
                                               {240, {QStringLiteral("DATAW"), QStringLiteral("Koerier")}}});
    QCOMPARE(refused, QStringLiteral("Rij 240 ontbreekt op de server."));
    QCOMPARE(other.dataName(Pyx42, 29), code);
    // Another client takes the name row away between the read and the store:
    // the server refuses the change set, and neither row is stored.
    QVERIFY(link.ModuleRows(Pyx42).contains(30));
    other.deleteLine(Pyx42, 30);
    const QString gone = link.Store(Pyx42, {{29, {QStringLiteral("DATAW"), QStringLiteral("9876")}},
                                            {30, {QStringLiteral("DATAW"), QStringLiteral("Koerier")}}});
    QVERIFY(!gone.isEmpty());
    QCOMPARE(other.dataName(Pyx42, 29), code);
}

// A row missing before the change is refused on the server, with no telegram sent and no slot
// state recorded.
void TstKeypadRoad::aRowGoneFromTheServerSendsNothing() {
    start();
    OtherClient other(FWorld->server());
    other.deleteLine(Pyx42, 30);
    BusListener bus(FWorld->server().busPort());

    const TKeypadRoad::TChangeResult result =
        change(Pyx42, 3, QStringLiteral("1203"), QStringLiteral("Koerier"));
    QCOMPARE(int(result.Outcome), int(TOutcome::Refused));
    QCOMPARE(result.Message, QStringLiteral("Rij 30 ontbreekt op de server."));
    QVERIFY(other.dataName(Pyx42, 29) != QStringLiteral("1203"));
    QVERIFY(hasLine(logList(), QStringLiteral("Code 4: de server heeft de wijziging niet opgeslagen")));
    // None means the road recorded nothing for the slot after the refusal.
    QCOMPARE(FRoad->States().State(Pyx42, 29), TCodeSlotStates::None);
    // The next change is the marker: only its telegrams went out.
    QCOMPARE(int(change(Pyx42, 5, QStringLiteral("4455"), QStringLiteral("Tuinman")).Outcome),
             int(TOutcome::Stored));
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    QCOMPARE(bus.telegrams(), (Telegrams{{30, 0xF3}, {0x44, 0x55}, {33, 0}}));
}

// A code set by another client after this one read its rows gives ChangedElsewhere and is not
// overwritten; the window rows take the server's value.
void TstKeypadRoad::anotherClientsChangeIsNotOverwrittenUnasked() {
    start();
    OtherClient other(FWorld->server());
    // Another PC gives code 4 a new code after this client read its rows.
    other.setDataName(Pyx42, 29, QStringLiteral("5555"));
    BusListener bus(FWorld->server().busPort());

    const TKeypadRoad::TChangeResult result =
        change(Pyx42, 3, QStringLiteral("1203"), QStringLiteral("Koerier"));
    QCOMPARE(int(result.Outcome), int(TOutcome::ChangedElsewhere));
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("5555"));
    // The window's rows now show the slot as the server holds it.
    QCOMPARE(TKeypadProjectRows::Of(Pyx42).value(29).DataName, QStringLiteral("5555"));

    // Asked and confirmed: the same change goes through.
    const TKeypadRoad::TChangeResult again =
        change(Pyx42, 3, QStringLiteral("1203"), QStringLiteral("Koerier"));
    QCOMPARE(int(again.Outcome), int(TOutcome::Stored));
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    QCOMPARE(bus.telegrams(), (Telegrams{{30, 0xF3}, {0x21, 0x3B}, {29, 0}}));
}

void TstKeypadRoad::aSlowServerLeavesTheCallerFree() {
    // The server option delays each apply by 2 s, long enough to see the road while a change is
    // still open.
    start({QStringLiteral("--apply-delay-ms"), QStringLiteral("2000")});
    OtherClient other(FWorld->server());
    std::optional<TKeypadRoad::TChangeResult> result;
    FRoad->ChangeSlot({module(Pyx42), 3, QStringLiteral("1203"), QStringLiteral("Koerier"), false},
                      [&result](const TKeypadRoad::TChangeResult &r) { result = r; });
    // The call returns at once; the result comes on the caller's thread later.
    QVERIFY(!result);
    QVERIFY(FRoad->Busy());
    // A second change while the first is open is turned away with Busy rather than queued; the
    // helper still waits for its callback.
    QCOMPARE(int(change(Pyx42, 5, QStringLiteral("4455"), QString()).Outcome), int(TOutcome::Busy));
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
    QCOMPARE(int(result->Outcome), int(TOutcome::Stored));
    QVERIFY(!FRoad->Busy());
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));
}

// --- read-out -------------------------------------------------------------------------------

void TstKeypadRoad::aReadOutNeverUndoesAWaitingChange() {
    start();
    OtherClient other(FWorld->server());
    // Code 4 was changed while the bus was down: the module still holds the
    // code the demo started with, the project the newer 4321.
    dmBusConnection->ResetConnection();
    QTRY_VERIFY(!dmBusConnection->TCPClient.Connected());
    const TKeypadRoad::TChangeResult saved =
        change(Pyx42, 3, QStringLiteral("4321"), QStringLiteral("Koerier"));
    QCOMPARE(int(saved.Outcome), int(TOutcome::Stored));
    QVERIFY(saved.Waiting);
    QCOMPARE(FRoad->States().State(Pyx42, 29), TCodeSlotStates::Waiting);
    dmBusConnection->SetConnection(QStringLiteral("127.0.0.1"), FWorld->server().busPort());
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);

    const auto result = readOut(Pyx42);
    QVERIFY(result);
    QVERIFY2(result->Stored, qPrintable(result->Error));
    QCOMPARE(result->Waiting, 1);
    QVERIFY(result->Differing >= 1);
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("4321"));
    QCOMPARE(FRoad->States().State(Pyx42, 29), TCodeSlotStates::Waiting);
    QVERIFY(hasLine(logList(),
                    QStringLiteral("Uitlezen: code 4 (Koerier) anders in de module, wacht op de bus")));

    // Sent after the read-out, whole.
    BusListener bus(FWorld->server().busPort());
    // Waiting slots are sent only on this call: the full three telegrams, after which the state
    // becomes Sent.
    FRoad->SendWaitingSlots();
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({{30, 0xF3}, {0x34, 0x12}, {29, 0}}), 5000);
    QTRY_COMPARE(FRoad->States().State(Pyx42, 29), TCodeSlotStates::Sent);
}

// Two copies of the program share the states file: a change waiting in copy
// A is not undone by a read-out in copy B, and stays waiting in the file.
void TstKeypadRoad::aReadOutKeepsWhatWaitsInAnotherCopy() {
    start();
    OtherClient other(FWorld->server());
    const QString file = FStatesDir->filePath(QStringLiteral("CodeSlots.txt"));
    // Copy B has no bus and watches no keypads; it shares only the server and the states file with
    // copy A.
    TKeypadRoad copyB;
    copyB.SetServerParams(DataModuleKVS->sqlQMS->Params());
    copyB.RowsCounter = other.pyxUpdateNr();
    copyB.LoadStates(file);
    // Code 4 is changed in copy A while its bus is down.
    dmBusConnection->ResetConnection();
    QTRY_VERIFY(!dmBusConnection->TCPClient.Connected());
    const TKeypadRoad::TChangeResult saved =
        change(Pyx42, 3, QStringLiteral("4321"), QStringLiteral("Koerier"));
    QCOMPARE(int(saved.Outcome), int(TOutcome::Stored));
    QVERIFY(saved.Waiting);

    // Copy B stores a read-out in which the module still holds 7931 there.
    const TKeypadLayout layout = module(Pyx42).Layout();
    QByteArray image(TKeypadLayout::ImageSize, '\0');
    image[layout.CodeByte(3)] = char(0x97);
    image[layout.CodeByte(3) + 1] = char(0x13);
    std::optional<TKeypadRoad::TReadOutResult> result;
    copyB.StoreReadOut(module(Pyx42), image, [&result](const TKeypadRoad::TReadOutResult &r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
    QVERIFY2(result->Stored, qPrintable(result->Error));
    QCOMPARE(result->Waiting, 1);
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("4321"));
    QCOMPARE(copyB.States().State(Pyx42, 29), TCodeSlotStates::Waiting);
    // Reading the file separately shows what is on disk, not what copy B holds in memory.
    TCodeSlotStates onDisk;
    QVERIFY(onDisk.Load(file));
    QCOMPARE(onDisk.State(Pyx42, 29), TCodeSlotStates::Waiting);
    QCOMPARE(onDisk.State(Pyx42, 0), TCodeSlotStates::ModuleReadOut);
    // Copy A's next save keeps B's read-out.
    FRoad->SaveStates();
    QVERIFY(onDisk.Load(file));
    QCOMPARE(onDisk.State(Pyx42, 0), TCodeSlotStates::ModuleReadOut);
    QCOMPARE(onDisk.State(Pyx42, 29), TCodeSlotStates::Waiting);
}

void TstKeypadRoad::aReadOutCountsOnlyWhenStored() {
    start();
    OtherClient other(FWorld->server());
    const QString before = other.dataName(Pyx42, 23);
    // A module image with code 7931 in slot 0, stored while the server is gone.
    QByteArray image(TKeypadLayout::ImageSize, '\0');
    // Bytes 46 and 47 are where this hand-made image holds slot 0's code.
    image[46] = char(0x97);
    image[47] = char(0x13);
    // Stopping the server before the store makes storing the read-out fail.
    FWorld->server().stop();
    std::optional<TKeypadRoad::TReadOutResult> result;
    FRoad->StoreReadOut(module(Pyx42), image,
                        [&result](const TKeypadRoad::TReadOutResult &r) { result = r; });
    // The longer limit leaves room for the road's attempts against a stopped server to fail.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000);
    QVERIFY(!result->Stored);
    QVERIFY(!result->Error.isEmpty());
    // Nothing of it is taken up: no states, no rows, no history line.
    QCOMPARE(FRoad->States().Count(), 0);
    QCOMPARE(TKeypadProjectRows::Of(Pyx42).value(23).DataName, before);
    // No edits may be left pending in the PYX dataset after a failed store.
    QCOMPARE(DataModuleKVS->cdsPYX->ChangeCount(), 0);
    QVERIFY(!hasLine(logList(), QStringLiteral("module uitgelezen")));
}

// --- the bus ---------------------------------------------------------------------------------

void TstKeypadRoad::aLinkLostAfterASaveSendsAgain_data() {
    QTest::addColumn<bool>("provenAlive");
    QTest::addColumn<TCodeSlotStates::TState>("afterCut");
    // After a cut, a Sent slot goes back to Waiting unless a telegram was heard after the save,
    // which shows the link was still carrying traffic.
    QTest::newRow("no telegram after the save") << false << TCodeSlotStates::Waiting;
    QTest::newRow("a telegram heard after the save") << true << TCodeSlotStates::Sent;
}

void TstKeypadRoad::aLinkLostAfterASaveSendsAgain() {
    QFETCH(bool, provenAlive);
    QFETCH(TCodeSlotStates::TState, afterCut);
    start();
    BusListener other(FWorld->server().busPort());
    QVERIFY(other.connected());
    QCOMPARE(int(change(Pyx42, 3, QStringLiteral("1203"), QStringLiteral("Koerier")).Outcome),
             int(TOutcome::Stored));
    QCOMPARE(FRoad->States().State(Pyx42, 29), TCodeSlotStates::Sent);
    if (provenAlive) {
        // The door relay's toggle (group 1, address 12) comes back through the link.
        other.send(12, 0x21);
        QTRY_VERIFY_WITH_TIMEOUT(FHeard > 0, 5000);
    }
    dmBusConnection->ResetConnection();
    // The state change happens in LinkDown, reached through DisconnectEvent.
    QTRY_COMPARE(FRoad->States().State(Pyx42, 29), afterCut);
    if (afterCut != TCodeSlotStates::Waiting)
        return;
    // Back up: sent again, whole.
    QTRY_VERIFY_WITH_TIMEOUT(other.telegrams().size() >= 3, 5000);
    other.clear();
    dmBusConnection->SetConnection(QStringLiteral("127.0.0.1"), FWorld->server().busPort());
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
    FRoad->SendWaitingSlots();
    QTRY_VERIFY_WITH_TIMEOUT(other.telegrams().size() >= 3, 5000);
    QCOMPARE(other.telegrams(), (Telegrams{{30, 0xF3}, {0x21, 0x3B}, {29, 0}}));
    QTRY_COMPARE(FRoad->States().State(Pyx42, 29), TCodeSlotStates::Sent);
}

void TstKeypadRoad::programmingBySomeoneElseIsNoticed() {
    start();
    BusListener stranger(FWorld->server().busPort());
    QVERIFY(stranger.connected());
    // A relay module's line (3.12 is no keypad) and then code 1 of the front door.
    for (const auto &[lsb, msb] :
         Telegrams{{12, 0xF1}, {0x97, 0x13}, {23, 0}, {30, 0xF3}, {0x97, 0x13}, {23, 0}})
        stranger.send(lsb, msb);
    QTRY_COMPARE(FRoad->States().State(Pyx42, 23), TCodeSlotStates::ChangedOnBus);
    // One entry only: the relay line left no state behind.
    QCOMPARE(FRoad->States().Count(), 1);
    QVERIFY(hasLine(logList(), QStringLiteral("Code 1")));
    QVERIFY(hasLine(logList(), QStringLiteral("op de bus gewijzigd door een ander")));
    // Never the code itself.
    for (const QString &line : logList())
        QVERIFY2(!line.contains(QStringLiteral("7931")), qPrintable(line));
}

QTEST_MAIN(TstKeypadRoad)
#include "tst_keypad_road.moc"

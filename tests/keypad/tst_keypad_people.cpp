// One person on every keypad, without a window: where a person's code goes
// on a keypad, the end days' file, a person's code on several keypads when a
// keypad is full or its slot is taken meanwhile, and reading out every
// keypad with a change that waits for the bus, without a bus, and stopped.
#include "KeypadTestWorld.h"
#include "TCodeEndDates.h"
#include "TCodeSlotStates.h"
#include "TKeypadCheckAll.h"
#include "TKeypadPeople.h"
#include "TKeypadPersonCodes.h"
#include "TestHomeServer.h"
#include "TestSupport.h"
#include "UiTestWorld.h"

#include "KVC_BusConnection.h"

#include <QTemporaryDir>
#include <QtTest>

using Telegrams = std::vector<std::pair<int, int>>;
using TKind = TKeypadPersonCodes::TKind;
using TOutcome = TKeypadCheckAll::TOutcome;

namespace {

// The MemberIDs of the demo project's two PYX keypads: the results below name Pyx41 the garage
// keypad at 3.31 and Pyx42 the front door at 3.30.
const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);

// A front door module built by hand, so SlotFor can be tested on given rows without a server;
// firmware 42 keeps two lines per slot from code row 23.
TKeypadModule frontDoor() {
    TKeypadModule m;
    m.MemberID = QStringLiteral("1006");
    m.Name = QStringLiteral("Klavier voordeur");
    m.Version = QStringLiteral("PYX_42");
    m.Group = 3;
    m.Address = 30;
    return m;
}

} // namespace

// Each test that needs the bus makes its own KeypadTestWorld, and cleanup drops it, so every such
// test starts with a fresh server and project copy.
class TstKeypadPeople : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void whereAPersonsCodeGoes_data();
    void whereAPersonsCodeGoes();
    void endDaysKeepNamesAndDaysOnly();
    void anEndDayFileNotOursIsLeftAlone();
    void endsSoon_data();
    void endsSoon();

    void aFullKeypadIsRefusedWhileTheOthersGetTheCode();
    void aSlotTakenMeanwhileMovesTheCodeToTheNextFreeOne();
    void checkingEveryKeypadKeepsAWaitingChange();
    void checkingEveryKeypadWithoutABusAsksNone();
    void aStoppedCheckKeepsTheKeypadUnderWay();

private:
    QList<TKeypadPersonCodes::TKeypadResult> place(const QString &Name, const QString &Code,
                                                   const QStringList &MemberIDs);
    std::unique_ptr<KeypadTestWorld> FWorld;
};

// Tests that never made a world leave FWorld null, and resetting a null pointer does nothing.
void TstKeypadPeople::cleanup() {
    FWorld.reset();
}

QList<TKeypadPersonCodes::TKeypadResult> TstKeypadPeople::place(const QString &Name, const QString &Code,
                                                                const QStringList &MemberIDs) {
    // The codes object works on the world's road and lives only for this call, which ends only
    // when the callback has come or the wait has run out.
    TKeypadPersonCodes codes(FWorld->road());
    QList<TKeypadModule> keypads;
    for (const QString &id : MemberIDs)
        keypads << KeypadTestWorld::module(id);
    std::optional<QList<TKeypadPersonCodes::TKeypadResult>> results;
    codes.Place(Name, Code, keypads, [&results](const auto &r) { results = r; });
    // Place reports once, for all keypads; after 60 s without that report an empty list comes
    // back, which fails the callers' size checks.
    if (!QTest::qWaitFor([&results] { return results.has_value(); }, 60000))
        return {};
    return *results;
}

// --- where a code goes ----------------------------------------------------------------------

void TstKeypadPeople::whereAPersonsCodeGoes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("slot1Free");
    QTest::addColumn<int>("slot");
    // Slot 0 is Familie's, slot 1 free, slot 2 holds a code without a name,
    // slot 3 carries " poetsvrouw"; the keypad has no rows past slot 3.
    QTest::newRow("the person's own slot") << QStringLiteral("Poetsvrouw") << true << 3;
    // The name is matched ignoring case and surrounding blanks, so this finds row 30's "
    // poetsvrouw", the name row of slot 3 (code row 29).
    QTest::newRow("own slot, other case and blanks") << QStringLiteral(" POETSVROUW  ") << true << 3;
    // Slot 0 belongs to Familie, and slot 1's code row 25 and name row 26 are empty, so it is the
    // first free slot.
    QTest::newRow("someone new: the first free slot") << QStringLiteral("Tuinman") << true << 1;
    // Row 25 now holds 7391 without a name, slot 2 holds 5555 without a name, slot 3 is taken and
    // the rows end there, so no slot is found and SlotFor gives -1.
    QTest::newRow("a code without a name is not free") << QStringLiteral("Tuinman") << false << -1;
}

void TstKeypadPeople::whereAPersonsCodeGoes() {
    QFETCH(QString, name);
    QFETCH(bool, slot1Free);
    QFETCH(int, slot);
    const QString w = QStringLiteral("DATAW");
    TKeypadRows rows{{23, {w, QStringLiteral("1234")}}, {24, {w, QStringLiteral("Familie")}},
                     {25, {QString(), QString()}},      {26, {QString(), QString()}},
                     {27, {w, QStringLiteral("5555")}}, {28, {QString(), QString()}},
                     {29, {w, QStringLiteral("2580")}}, {30, {w, QStringLiteral(" poetsvrouw")}}};
    // Only the code row is filled; name row 26 stays empty.
    if (!slot1Free)
        rows[25] = {w, QStringLiteral("7391")};
    QCOMPARE(TKeypadPeople::SlotFor(frontDoor(), rows, name), slot);
}

// --- end days ---------------------------------------------------------------------------------

void TstKeypadPeople::endDaysKeepNamesAndDaysOnly() {
    QTemporaryDir folder;
    // The file name is built from the host and the number given, inside the folder.
    const QString file = TCodeEndDates::FileNameFor(folder.path(), QStringLiteral("192.168.1.20"), 211);
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("CodeEnds_192.168.1.20_211.txt"));
    TCodeEndDates ends;
    // Loading a file that does not exist yet succeeds with no entries.
    QVERIFY(ends.Load(file));
    QCOMPARE(ends.Entries().size(), 0);
    ends.Set(QStringLiteral("Poetsvrouw"), QDate(2024, 3, 12));
    // Blanks are trimmed on saving, a newline is written as \n and a backslash is doubled, while
    // the semicolon is written as it stands, as the bytes below show.
    ends.Set(QStringLiteral(" Gast;\nkamer\\2 "), QDate(2024, 3, 10));
    // Non-ASCII names are saved as UTF-8: the ë appears as C3 AB.
    ends.Set(QStringLiteral("Zo\u00EB"), QDate(2024, 4, 1));
    // The same person spelt otherwise: one end day, the latest.
    ends.Set(QStringLiteral("POETSVROUW "), QDate(2024, 3, 11));
    // The file holds a header line, then one date;name line per person.
    QVERIFY(ends.Save());
    QCOMPARE(readFile(file), QByteArray("# Tessaro einddata 1\n"
                                        "2024-03-10;Gast;\\nkamer\\\\2\n"
                                        "2024-03-11;POETSVROUW\n"
                                        "2024-04-01;Zo\xC3\xAB\n"));

    TCodeEndDates again;
    QVERIFY(again.Load(file));
    // Lookup ignores case and finds a name with a newline and a backslash again after the escapes
    // are read back.
    QCOMPARE(again.End(QStringLiteral("poetsvrouw")), QDate(2024, 3, 11));
    QCOMPARE(again.End(QStringLiteral("gast;\nKAMER\\2")), QDate(2024, 3, 10));
    // For 2024-03-11, Due returns the end days of 03-10 and 03-11 but not 04-01.
    const QList<TCodeEndDates::TEntry> due = again.Due(QDate(2024, 3, 11));
    QCOMPARE(due.size(), 2);
    QCOMPARE(due.at(0).Name, QStringLiteral("Gast;\nkamer\\2"));
    QCOMPARE(due.at(1).Name, QStringLiteral("POETSVROUW"));
    // Setting a null date removes the person, so three entries become two.
    again.Set(QStringLiteral("Poetsvrouw"), QDate());
    QCOMPARE(again.Entries().size(), 2);
}

// A file with another header is not taken as an end day file. Load fails with a Dutch message
// naming the native path, Readable turns false, and Save refuses, so the file keeps its bytes.
void TstKeypadPeople::anEndDayFileNotOursIsLeftAlone() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("CodeEnds_127.0.0.1_211.txt"));
    writeFile(file, QByteArray("# Iets anders\n2024-03-10;Gast\n"));
    TCodeEndDates ends;
    QString error;
    QVERIFY(!ends.Load(file, &error));
    QCOMPARE(error, QDir::toNativeSeparators(file) + QStringLiteral(": geen bestand met einddata"));
    QVERIFY(!ends.Readable());
    ends.Set(QStringLiteral("Gast"), QDate(2024, 5, 1));
    QVERIFY(!ends.Save(&error));
    QCOMPARE(readFile(file), QByteArray("# Iets anders\n2024-03-10;Gast\n"));
}

void TstKeypadPeople::endsSoon_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("soon");
    // An end day counts as soon from tomorrow up to 7 days ahead; today or earlier has already
    // come, and 8 days ahead is not yet soon.
    QTest::newRow("yesterday: has come") << -1 << false;
    QTest::newRow("today: has come") << 0 << false;
    QTest::newRow("tomorrow") << 1 << true;
    QTest::newRow("in 7 days") << 7 << true;
    QTest::newRow("in 8 days") << 8 << false;
}

void TstKeypadPeople::endsSoon() {
    QFETCH(int, days);
    QFETCH(bool, soon);
    // A fixed today keeps the result independent of the day the test runs.
    const QDate today(2024, 2, 27);
    QCOMPARE(TCodeEndDates::EndsSoon(today.addDays(days), today), soon);
}

// --- a code on several keypads ------------------------------------------------------------------

void TstKeypadPeople::aFullKeypadIsRefusedWhileTheOthersGetTheCode() {
    FWorld = std::make_unique<KeypadTestWorld>();
    // Every slot of the garage keypad (firmware 41: code rows 23 + 3k) in use.
    FWorld->start({}, [](TestHomeServer &Server) {
        OtherClient other(Server);
        // Thirty slots of three lines each, with code row 23 + 3k and name row 24 + 3k; only empty
        // code rows are filled, so the demo's own codes stay.
        for (int slot = 0; slot < 30; ++slot)
            if (other.dataName(Pyx41, 23 + 3 * slot).isEmpty()) {
                other.setDataName(Pyx41, 23 + 3 * slot, QString::number(5000 + slot));
                other.setDataName(Pyx41, 24 + 3 * slot, QStringLiteral("Bewoner %1").arg(slot + 1));
            }
    });
    // The listener joins the bus before Place, so it hears every telegram the programming sends.
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    const auto results = place(QStringLiteral("Koerier"), QStringLiteral("8642"), {Pyx41, Pyx42});
    QCOMPARE(results.size(), 2);
    // Results come in the order the keypads were given: the full garage is refused and the front
    // door is still programmed.
    QCOMPARE(results.at(0).Text(),
             QStringLiteral("Klavier garage (3.31): geweigerd: geen vrije code meer op dit klavier"));
    QCOMPARE(int(results.at(1).Kind), int(TKind::Programmed));
    // The front door's first free slot is 3 (code row 27).
    QCOMPARE(results.at(1).Text(), QStringLiteral("Klavier voordeur (3.30): geprogrammeerd (code 3)"));
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    // The only sequence on the bus is the front door's: address 30 with 0xF3, then 8642 one nibble
    // per digit with the first digit low (0x68, 0x24), then code row 27 in bank 0.
    QCOMPARE(bus.telegrams(), (Telegrams{{30, 0xF3}, {0x68, 0x24}, {27, 0}}));
}

void TstKeypadPeople::aSlotTakenMeanwhileMovesTheCodeToTheNextFreeOne() {
    FWorld = std::make_unique<KeypadTestWorld>();
    FWorld->start();
    OtherClient other(FWorld->server());
    // Another client takes the garage's first free slot (2: code row 26)
    // after this one read its rows.
    other.setDataName(Pyx41, 26, QStringLiteral("9999"));
    other.setDataName(Pyx41, 27, QStringLiteral("Bezoeker"));
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    const auto results = place(QStringLiteral("Koerier"), QStringLiteral("8642"), {Pyx41});
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).Text(), QStringLiteral("Klavier garage (3.31): geprogrammeerd (code 4)"));
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= 3, 5000);
    QCOMPARE(bus.telegrams(), (Telegrams{{31, 0xF3}, {0x68, 0x24}, {32, 0}}));
    QCOMPARE(other.dataName(Pyx41, 26), QStringLiteral("9999"));
    QCOMPARE(other.dataName(Pyx41, 33), QStringLiteral("Koerier"));
}

// --- every keypad read out ------------------------------------------------------------------------

void TstKeypadPeople::checkingEveryKeypadKeepsAWaitingChange() {
    FWorld = std::make_unique<KeypadTestWorld>();
    FWorld->start();
    OtherClient other(FWorld->server());
    // Code 4 of the front door changed while the bus was down.
    dmBusConnection->ResetConnection();
    QTRY_VERIFY(!dmBusConnection->TCPClient.Connected());
    QVERIFY(FWorld->change(Pyx42, 3, QStringLiteral("4567"), QStringLiteral("Koerier")).Waiting);
    FWorld->connectBus();

    // Done receives one result per keypad, in the order they were given to Start.
    TKeypadCheckAll check(FWorld->road());
    std::optional<QList<TKeypadCheckAll::TKeypadResult>> results;
    check.Done = [&results](const auto &r) { results = r; };
    QVERIFY(check.Start({KeypadTestWorld::module(Pyx42), KeypadTestWorld::module(Pyx41)}));
    QVERIFY(check.Running());
    QTRY_VERIFY_WITH_TIMEOUT(results.has_value(), 30000);
    QCOMPARE(results->size(), 2);
    const TKeypadCheckAll::TKeypadResult &front = results->at(0);
    QCOMPARE(int(front.Outcome), int(TOutcome::Checked));
    QCOMPARE(front.Checked, 45);
    // One slot's project code differs from the module's memory; because that slot waits for the
    // bus, the project's code is kept and not overwritten with the module's.
    QCOMPARE(front.Differing, 1);
    QCOMPARE(front.Waiting, 1);
    QCOMPARE(front.StateText(), QStringLiteral("uitgelezen, 1 wacht(en) op de bus"));
    QCOMPARE(int(results->at(1).Outcome), int(TOutcome::Checked));
    QCOMPARE(results->at(1).Checked, 30);
    QCOMPARE(results->at(1).Differing, 0);
    // The project's newer code stays, and still waits.
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("4567"));
    QCOMPARE(FWorld->road().States().State(Pyx42, 29), TCodeSlotStates::Waiting);
    // After a read-out, a slot whose code agrees is marked as being in the module.
    QCOMPARE(FWorld->road().States().State(Pyx42, 23), TCodeSlotStates::InModule);
    // Overhear is off again once the check has ended.
    QVERIFY(!FWorld->road().Overhear);
}

void TstKeypadPeople::checkingEveryKeypadWithoutABusAsksNone() {
    FWorld = std::make_unique<KeypadTestWorld>();
    FWorld->start();
    // Without a bus link, Start finishes synchronously: Done has already run when it returns, and
    // Asking is never called.
    dmBusConnection->ResetConnection();
    QTRY_VERIFY(!dmBusConnection->TCPClient.Connected());
    TKeypadCheckAll check(FWorld->road());
    std::optional<QList<TKeypadCheckAll::TKeypadResult>> results;
    int asked = 0;
    check.Asking = [&asked](int, int, const TKeypadModule &) { ++asked; };
    check.Done = [&results](const auto &r) { results = r; };
    QVERIFY(check.Start({KeypadTestWorld::module(Pyx42), KeypadTestWorld::module(Pyx41)}));
    // At once: nothing is waited for.
    QVERIFY(results.has_value());
    QCOMPARE(asked, 0);
    for (const TKeypadCheckAll::TKeypadResult &r : *results)
        QCOMPARE(r.StateText(), QStringLiteral("niet uitgelezen: geen busverbinding"));
    QVERIFY(!check.Running());
}

void TstKeypadPeople::aStoppedCheckKeepsTheKeypadUnderWay() {
    FWorld = std::make_unique<KeypadTestWorld>();
    // The garage keypad does not answer.
    FWorld->start({QStringLiteral("--silent-module"), QStringLiteral("3.31")});
    TKeypadCheckAll check(FWorld->road());
    std::optional<QList<TKeypadCheckAll::TKeypadResult>> results;
    // Stopped as the garage is asked, while the front door's read-out is stored.
    check.Asking = [&check](int Number, int, const TKeypadModule &) {
        // Number counts from 1, so 2 is the garage: the stop comes while the front door's read-out
        // is being stored.
        if (Number == 2)
            check.Stop();
    };
    check.Done = [&results](const auto &r) { results = r; };
    QVERIFY(check.Start({KeypadTestWorld::module(Pyx42), KeypadTestWorld::module(Pyx41),
                         KeypadTestWorld::module(QString::fromLatin1(UiTestWorld::Woj))}));
    QTRY_VERIFY_WITH_TIMEOUT(results.has_value(), 30000);
    QCOMPARE(results->at(0).StateText(), QStringLiteral("uitgelezen"));
    QCOMPARE(results->at(0).Checked, 45);
    // The keypad being asked when the stop came and the WOJ keypad after it both end as stopped,
    // while the front door keeps its finished read-out of 45 slots.
    QCOMPARE(results->at(1).StateText(), QStringLiteral("niet uitgelezen: gestopt"));
    QCOMPARE(results->at(2).StateText(), QStringLiteral("niet uitgelezen: gestopt"));
    // Nothing is collected any more: the waiting slots may take the bus.
    QVERIFY(!FWorld->road().ReadOut().Active());
    // After a stop the road collects no read-out and no longer overhears, so waiting slots can be
    // sent.
    QVERIFY(!FWorld->road().Overhear);
}

QTEST_MAIN(TstKeypadPeople)
#include "tst_keypad_people.moc"

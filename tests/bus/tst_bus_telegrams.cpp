// The telegram sequences of the bus connection module, as the bytes a peer
// on loopback receives, with their notifications, messages and log lines;
// and the same sequences with the link down.
#include "BusTestPeer.h"
#include "BusTestProject.h"
#include "ClientDataSet.h"
#include "DataMod.h"
#include "Dialogs.h"
#include "Field.h"
#include "KVC_BusConnection.h"
#include "SimulatedKeypad.h"
#include "TestSupport.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

using BusOp = std::function<void(TdmBusConnection &)>;

// What follows every operation, so that the end of its bytes is known.
const QByteArray Sentinel = QByteArray::fromHex("a55a");

// Expected as the only shown message when a version is requested for a member of the virtual types
// 4, 19 or 26; the link then carries no byte.
const QString VirtualMessage =
    QStringLiteral("Van deze members kan je geen versie opvragen.\rHet zijn virtuele members");

// The member that BusTestProject selects before each row. The defaults (group 3, address 12) give
// the programming header 0c f3, and that is what the row named by `m` expects.
struct Member {
    int group = 3;
    int address = 12;
    int type = 6;
    QString version = QStringLiteral("PYX_42");
    int params = 0;
};

} // namespace

// Needed so that QTest data columns can hold an operation and a member and QFETCH can read them
// back.
Q_DECLARE_METATYPE(BusOp)
Q_DECLARE_METATYPE(Member)

class TstBusTelegrams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sequences_data();
    void sequences();
    // Reuses every row of sequences(); the link-down test reads all columns except the expected
    // bytes.
    void sequencesWithTheLinkDown_data() { sequences_data(); }
    void sequencesWithTheLinkDown();

    void keypadCodeWord_data();
    void keypadCodeWord();
    void keypadCodeWordAgreesWithTheSimulatedKeypad();
    void programALineMovesOnWhenAsked();
    void clearADataLineClearsTheLine();
    void clearADataLineThatFailsIsLoggedAndStillSent();

private:
    // Runs one operation and returns only the bytes it wrote, with the trailing sentinel taken
    // off.
    QByteArray run(const BusOp &op);

    std::unique_ptr<TestEnvironment> FEnv;
    std::unique_ptr<BusTestProject> FProject;
    std::unique_ptr<BusTestPeer> FPeer;
    std::unique_ptr<TdmBusConnection> FBus;
    // Counts EraseBusMonitor, ClearLedVersionEvent and ConnectEvent calls. init() zeroes the first
    // two for each row; FConnects keeps growing so that reconnects can be counted.
    int FErases = 0;
    int FLedClears = 0;
    int FConnects = 0;
};

// Waits both for the client's connect notification and for the peer to have accepted exactly one
// connection. Only then can the first row's bytes be attributed to a live link.
void TstBusTelegrams::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    FProject = std::make_unique<BusTestProject>();
    FPeer = std::make_unique<BusTestPeer>();
    FBus = std::make_unique<TdmBusConnection>();
    dmBusConnection = FBus.get();
    FBus->EraseBusMonitor = [this] { ++FErases; };
    FBus->ClearLedVersionEvent = [this] { ++FLedClears; };
    FBus->ConnectEvent = [this] { ++FConnects; };
    FBus->SetConnection(QStringLiteral("127.0.0.1"), FPeer->port());
    QTRY_COMPARE(FConnects, 1);
    QTRY_COMPARE(FPeer->connectionCount(), 1);
}

// The bus connection goes first, while the peer still listens.
void TstBusTelegrams::cleanupTestCase() {
    FBus.reset();
    FPeer.reset();
    FProject.reset();
}

// sequencesWithTheLinkDown drops the link, so each row reconnects here if needed. It then waits
// for the peer side and clears what the peer received, so every row starts with no bytes.
void TstBusTelegrams::init() {
    FErases = FLedClears = 0;
    Dialogs::clearShownMessages();
    FProject->setMember(3, 12);
    FProject->setLines(33, 3, -1, 0x20, 2, 45);
    if (!FBus->TCPClient.Connected()) {
        const int connects = FConnects;
        FBus->SetConnection(QStringLiteral("127.0.0.1"), FPeer->port());
        QTRY_COMPARE(FConnects, connects + 1);
    }
    QTRY_VERIFY(FPeer->isOpen());
    FPeer->clearReceived();
}

// The bytes the operation wrote on the link.
QByteArray TstBusTelegrams::run(const BusOp &op) {
    // The sentinel telegram a5 5a is sent after the operation. Waiting for it marks the end of the
    // operation's bytes, including when the operation sends nothing.
    op(*FBus);
    FBus->SendData(0xA5, 0x5A, false);
    QByteArray got;
    const auto complete = [&] {
        got = FPeer->received();
        return got.endsWith(Sentinel);
    };
    // On a time-out the result is a marked hex string rather than the bytes. The comparison then
    // fails and shows what did arrive.
    if (!QTest::qWaitFor(complete, 5000))
        return QByteArray("<no sentinel> ") + got.toHex();
    got.chop(Sentinel.size());
    return got;
}

void TstBusTelegrams::sequences_data() {
    QTest::addColumn<Member>("member");
    QTest::addColumn<BusOp>("op");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("erases");
    QTest::addColumn<QStringList>("messages");

    // Address 12 is 0x0c and group 3 becomes 0xF0 + 3 = 0xf3. Each programming telegram starts
    // with this pair.
    const Member m; // group 3, address 12: header 0c f3
    const QStringList none;
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };

    // Texts: four programming sequences of two characters each.
    QTest::newRow("Voordeur at 40 bank 2")
        << m << BusOp([](TdmBusConnection &b) { b.Prog8CharText(QStringLiteral("Voordeur"), 40, 2); })
        << hex("0cf3 566f 2802 0cf3 6f72 2902 0cf3 6465 2a02 0cf3 7572 2b02") << 0 << none;
    QTest::newRow("three characters and five spaces")
        << m << BusOp([](TdmBusConnection &b) { b.Prog8CharText(QStringLiteral("Hal"), 0, 0); })
        << hex("0cf3 4861 0000 0cf3 6c20 0100 0cf3 2020 0200 0cf3 2020 0300") << 0 << none;
    QTest::newRow("ten characters lose the last two")
        << m << BusOp([](TdmBusConnection &b) { b.Prog8CharText(QStringLiteral("Achterdeur"), 8, 1); })
        << hex("0cf3 4163 0801 0cf3 6874 0901 0cf3 6572 0a01 0cf3 6465 0b01") << 0 << none;
    // Each character keeps its low byte: U+20AC gives ac, U+0132 gives 32 and U+00E9 gives e9. The
    // NUL is sent as a space (20). The lines run from 100 (0x64).
    QTest::newRow("above U+00FF only the low byte, NUL as space") << m << BusOp([](TdmBusConnection &b) {
        b.Prog8CharText(QString::fromUtf16(u"\u20ac\u0132\u00e9") + QChar(0) + QStringLiteral("abcd"), 100,
                        0);
    }) << hex("0cf3 ac32 6400 0cf3 e920 6500 0cf3 6162 6600 0cf3 6364 6700")
                                                                  << 0 << none;

    // Keypad codes: one nibble per digit, 0 as 11, anything else as 13.
    QTest::newRow("code 1203") << m << BusOp([](TdmBusConnection &b) {
        b.ProgCode4Digits(QStringLiteral("1203"), 29);
    }) << hex("0cf3 213b 1d00") << 0
                               << none;
    QTest::newRow("code with zeros") << m << BusOp([](TdmBusConnection &b) {
        b.ProgCode4Digits(QStringLiteral("0900"), 23);
    }) << hex("0cf3 9bbb 1700") << 0 << none;
    // Only "12a4" counts: 1 and 2 give 21, and the letter becomes 0xD under the 4, giving 4d.
    QTest::newRow("code with a letter, cut to four")
        << m << BusOp([](TdmBusConnection &b) { b.ProgCode4Digits(QStringLiteral("12a456"), 25); })
        << hex("0cf3 21 4d 1900") << 0 << none;

    // Parameters: bits of PARAM1..8 and PARAM9..16; line 126 for two kinds
    // of relay module.
    QTest::newRow("parameters QTV_3")
        << Member{5, 7, 2, QStringLiteral("QTV_3B"), 0x8001} << BusOp(&TdmBusConnection::SendParameters)
        << hex("07f5 0180 7e00") << 1 << none;
    QTest::newRow("parameters ...192")
        << Member{5, 7, 2, QStringLiteral("QTX_192"), 0x0240} << BusOp(&TdmBusConnection::SendParameters)
        << hex("07f5 4002 7e00") << 1 << none;
    QTest::newRow("parameters other version")
        << Member{5, 7, 2, QStringLiteral("QTV_24"), 0xffff} << BusOp(&TdmBusConnection::SendParameters)
        << hex("07f5 ffff 0000") << 1 << none;
    // Even though the version contains "192", the line byte is 00, just as for other versions.
    QTest::newRow("parameters 192 inside the version")
        << Member{5, 7, 2, QStringLiteral("QTV_1921"), 0} << BusOp(&TdmBusConnection::SendParameters)
        << hex("07f5 0000 0000") << 1 << none;

    // Version requests: none for the virtual member types.
    for (int type : {4, 19, 26})
        QTest::addRow("version of type %d", type) << Member{3, 12, type, QStringLiteral("Phant"), 0}
                                                  << BusOp([](TdmBusConnection &b) { b.SendVersion(true); })
                                                  << QByteArray() << 1 << QStringList{VirtualMessage};
    // A version request for a real member is 0f e0, followed by address 0c and 0xD0 + group (d3).
    for (int type : {0, 6, 20})
        QTest::addRow("version of type %d", type)
            << Member{3, 12, type, QStringLiteral("PYX_42"), 0}
            << BusOp([](TdmBusConnection &b) { b.SendVersion(false); }) << hex("0fe0 0cd3") << 0 << none;

    // Member 5.7: 00 f0, then address 07 with 0xB0 + 5 (b5), then 01 00.
    QTest::newRow("initialize 5.7") << Member{5, 7, 6, QStringLiteral("PYX_42"), 0}
                                    << BusOp([](TdmBusConnection &b) { b.SendInitialize(true); })
                                    << hex("00f0 07b5 0100") << 1 << none;
    QTest::newRow("reboot 3.12") << m << BusOp([](TdmBusConnection &b) { b.SendReboot(false); })
                                 << hex("10e0 0cd3") << 0
                                 << QStringList{
                                        QStringLiteral("Wacht 30 seconden tot de module terug opstart met "
                                                       "'System 3.12.")};
    QTest::newRow("data request 17") << m << BusOp([](TdmBusConnection &b) { b.SendDS(17, true, 0); })
                                     << hex("11e0 0cd3") << 1 << none;
    // Only the low byte of 0x105 is sent (05), and the given group 4 gives e4. The address pair 0c
    // d3 still comes from the member.
    QTest::newRow("data request with a group")
        << m << BusOp([](TdmBusConnection &b) { b.SendDS(0x105, false, 4); }) << hex("05e4 0cd3") << 0
        << none;
    QTest::newRow("misc select") << m << BusOp([](TdmBusConnection &b) { b.SendMiscSelect(9, true); })
                                 << hex("0940 0cd3") << 1 << none;

    // Single telegrams: address, function base + group.
    QTest::newRow("toggle 2.200") << Member{2, 200, 6, QStringLiteral("QTV_24"), 0}
                                  << BusOp([](TdmBusConnection &b) { b.SendToggle(false); }) << hex("c822")
                                  << 0 << none;
    QTest::newRow("reset") << m << BusOp([](TdmBusConnection &b) { b.SendReset(true); }) << hex("0c13") << 1
                           << none;
    QTest::newRow("set") << m << BusOp([](TdmBusConnection &b) { b.SendSet(false); }) << hex("0c33") << 0
                         << none;
    QTest::newRow("status") << m << BusOp([](TdmBusConnection &b) { b.SendStatus(false); }) << hex("0c53")
                            << 0 << none;
    QTest::newRow("timer") << m << BusOp([](TdmBusConnection &b) { b.SendTimer(false); }) << hex("0c63") << 0
                           << none;
    QTest::newRow("dimmer") << m << BusOp([](TdmBusConnection &b) { b.SendDimmer(true); }) << hex("0c83") << 1
                            << none;

    // The primitive and the programming sequences.
    QTest::newRow("SendData 0x1F2") << m
                                    << BusOp([](TdmBusConnection &b) { b.SendData(0x1F2, 0x235, false); })
                                    << hex("f235") << 0 << none;
    // Each argument is cut to its low byte: -1 gives ff and -256 gives 00.
    QTest::newRow("SendData negative")
        << m << BusOp([](TdmBusConnection &b) { b.SendData(-1, -256, true); }) << hex("ff00") << 1 << none;
    QTest::newRow("program header") << m << BusOp(&TdmBusConnection::SendProgramToModule) << hex("0cf3") << 0
                                    << none;
    QTest::newRow("detail on the selected line")
        << m << BusOp([](TdmBusConnection &b) { b.SendDataSetDetail(5, 6); }) << hex("0cf3 0506 2100") << 0
        << none;
    QTest::newRow("detail ACT erases a code")
        << m << BusOp([](TdmBusConnection &b) { b.SendDataSetDetailACT(0, 0, 29); }) << hex("0cf3 0000 1d00")
        << 0 << none;
    QTest::newRow("detail ACTAG: address and group given")
        << m << BusOp([](TdmBusConnection &b) { b.SendDataSetDetailACTAG(7, 0x12, 0x1AB, 2, 300); })
        << hex("0702 ab02 2c00") << 0 << none;
    QTest::newRow("detail in a bank")
        << m << BusOp([](TdmBusConnection &b) { b.SendDataSetDetailActBank(1, 2, 50, 3); })
        << hex("0cf3 0102 3203") << 0 << none;
    QTest::newRow("active line") << m << BusOp([](TdmBusConnection &b) { b.ProgramALine(false); })
                                 << hex("0cf3 2d22 2100") << 0 << none;
    QTest::newRow("inactive line") << m << BusOp([](TdmBusConnection &b) {
        DataModuleKVS->SelDataSet->Edit();
        DataModuleKVS->SelDataSet->FieldByName(QStringLiteral("On_Off"))->SetAsInteger(0);
        DataModuleKVS->SelDataSet->Post();
        b.ProgramALine(false);
    }) << hex("0cf3 0000 2100") << 0
                                   << none;
    QTest::newRow("clear a line and the next")
        << m << BusOp([](TdmBusConnection &b) { b.ClearADataLine(false, true, true); })
        << hex("0cf3 0000 2100 0cf3 0000 2200") << 0 << none;
    // With no send asked, the line is only cleared in the dataset and nothing reaches the link.
    QTest::newRow("clear a line without sending")
        << m << BusOp([](TdmBusConnection &b) { b.ClearADataLine(false, false, false); }) << QByteArray() << 0
        << none;
}

void TstBusTelegrams::sequences() {
    QFETCH(Member, member);
    QFETCH(BusOp, op);
    QFETCH(QByteArray, bytes);
    QFETCH(int, erases);
    QFETCH(QStringList, messages);
    FProject->setMember(member.group, member.address, member.type, member.version, member.params);
    // Only the version rows are expected to raise ClearLedVersionEvent. No other column states
    // that count.
    const int ledClears = QByteArray(QTest::currentDataTag()).startsWith("version") ? 1 : 0;

    // Both sides are compared as spaced hex so that a failure shows readable bytes.
    QCOMPARE(run(op).toHex(' '), bytes.toHex(' '));
    QCOMPARE(FErases, erases);
    QCOMPARE(FLedClears, ledClears);
    QCOMPARE(Dialogs::shownMessages(), messages);
}

// With the link down every operation does its dataset work, messages and
// notifications, writes no byte and reports nothing.
void TstBusTelegrams::sequencesWithTheLinkDown() {
    QFETCH(Member, member);
    QFETCH(BusOp, op);
    QFETCH(int, erases);
    QFETCH(QStringList, messages);
    FProject->setMember(member.group, member.address, member.type, member.version, member.params);
    // Dropping the link is followed by waiting until the peer sees the close. Otherwise a late
    // byte could still arrive and be counted.
    FBus->ResetConnection();
    QTRY_VERIFY(!FPeer->isOpen());
    // The log is snapshotted so that any line the operation adds would show up in the comparison.
    const QStringList log = FProject->logList();

    op(*FBus);
    QCOMPARE(FErases, erases);
    QCOMPARE(Dialogs::shownMessages(), messages);
    QCOMPARE(FProject->logList(), log);
    QVERIFY(FPeer->received().isEmpty());
    // The clear rows still empty ActionID on the selected line even with no link.
    if (QByteArray(QTest::currentDataTag()).startsWith("clear"))
        QCOMPARE(FProject->lines()->FieldByName(QStringLiteral("ActionID"))->AsString(), QString());
}

void TstBusTelegrams::keypadCodeWord_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("lsb");
    QTest::addColumn<int>("msb");
    QTest::newRow("1203") << QStringLiteral("1203") << 0x21 << 0x3B;
    QTest::newRow("0000") << QStringLiteral("0000") << 0xBB << 0xBB;
    QTest::newRow("9999") << QStringLiteral("9999") << 0x99 << 0x99;
    QTest::newRow("letters and signs") << QStringLiteral("a1-#") << 0x1D << 0xDD;
    QTest::newRow("full-width digit is no digit") << QString::fromUtf16(u"\uff11234") << 0x2D << 0x43;
    // Missing digits count as other signs: "12" gives 21 and then dd.
    QTest::newRow("too short") << QStringLiteral("12") << 0x21 << 0xDD;
}

void TstBusTelegrams::keypadCodeWord() {
    QFETCH(QString, code);
    QFETCH(int, lsb);
    QFETCH(int, msb);
    int gotLsb = -1, gotMsb = -1;
    // Results come back through the two int references. The -1 starting values show if one is left
    // unset.
    TdmBusConnection::KeypadCodeWord(code, gotLsb, gotMsb);
    QCOMPARE(gotLsb, lsb);
    QCOMPARE(gotMsb, msb);
}

// The client programs a code and the simulated keypad stores what it would
// have been sent: both must make the same word of every code, of every length
// from empty to one over the four that count, of digits and of other signs.
void TstBusTelegrams::keypadCodeWordAgreesWithTheSimulatedKeypad() {
    // Besides ASCII digits, the signs include a letter, a dash, a space and the non-ASCII digits
    // U+FF11 and U+0660. The client must treat the non-ASCII digits as the keypad does.
    const QList<QChar> signs = {u'0', u'1', u'2', u'3', u'4', u'5',          u'6',         u'7',
                                u'8', u'9', u'a', u'-', u' ', QChar(0xff11), QChar(0x0660)};
    QStringList codes{QString()};
    QStringList shorter{QString()};
    // Builds every string of the signs up to length 4, plus each of those extended by '7' or 'x'.
    // That gives 1 + 15 + 225 + 3375 + 50625 + 101250 = 155491 codes.
    for (int length = 1; length <= 5; ++length) {
        QStringList longer;
        for (const QString &start : std::as_const(shorter)) {
            // The fifth character only shows that it is ignored.
            for (const QChar sign : length == 5 ? QList<QChar>{u'7', u'x'} : signs)
                longer << start + sign;
        }
        codes << longer;
        shorter = longer;
    }
    for (const QString &code : std::as_const(codes)) {
        int lsb = -1, msb = -1;
        TdmBusConnection::KeypadCodeWord(code, lsb, msb);
        const QPair<quint8, quint8> keypad = TSimulatedKeypad::codeWord(code);
        // The first disagreement stops the test and names the code with both words in hex.
        if (keypad.first != lsb || keypad.second != msb)
            QFAIL(qPrintable(QStringLiteral("\"%1\": client %2 %3, keypad %4 %5")
                                 .arg(code)
                                 .arg(lsb, 2, 16)
                                 .arg(msb, 2, 16)
                                 .arg(keypad.first, 2, 16)
                                 .arg(keypad.second, 2, 16)));
    }
}

void TstBusTelegrams::programALineMovesOnWhenAsked() {
    TClientDataSet *lines = FProject->lines();
    QCOMPARE(run([](TdmBusConnection &b) { b.ProgramALine(true); }).toHex(), QByteArray("0cf32d222100"));
    QCOMPARE(lines->FieldByName(QStringLiteral("ActionNr"))->AsInteger(), 34);
    FPeer->clearReceived();
    QCOMPARE(run([](TdmBusConnection &b) { b.ProgramALine(false); }).toHex(), QByteArray("0cf32d222200"));
    QCOMPARE(lines->FieldByName(QStringLiteral("ActionNr"))->AsInteger(), 34);
}

void TstBusTelegrams::clearADataLineClearsTheLine() {
    TClientDataSet *lines = FProject->lines();
    // The second line (ActionNr 34) is cleared, so the check on the first line below shows that
    // only the selected row changed.
    lines->Next();
    run([](TdmBusConnection &b) { b.ClearADataLine(false, false, false); });
    QCOMPARE(lines->State(), dsBrowse);
    QCOMPARE(lines->FieldByName(QStringLiteral("ActionNr"))->AsInteger(), 34);
    for (const char *name : {"Function", "On_Off", "DataAd", "DataGr"})
        QCOMPARE(lines->FieldByName(QString::fromLatin1(name))->AsInteger(), 0);
    for (const char *name : {"ActionID", "DataName"})
        QCOMPARE(lines->FieldByName(QString::fromLatin1(name))->AsString(), QString());
    // The other lines keep their data.
    lines->First();
    QCOMPARE(lines->FieldByName(QStringLiteral("ActionID"))->AsString(), QStringLiteral("DATAW"));
    QVERIFY(FProject->logList().isEmpty() ||
            !FProject->logList().last().startsWith(QStringLiteral("Fout bij wissen")));
}

// The action lines have no FLANK field: clearing the flank fails, the line is
// left as it was, the failure goes to the log list and the telegrams still go.
void TstBusTelegrams::clearADataLineThatFailsIsLoggedAndStillSent() {
    TClientDataSet *lines = FProject->lines();
    QCOMPARE(run([](TdmBusConnection &b) { b.ClearADataLine(true, true, false); }).toHex(' '),
             QByteArray("0c f3 00 00 21 00"));
    const QStringList log = FProject->logList();
    QVERIFY(!log.isEmpty());
    // The log line names the member and action number 33; the text after "@ " varies and is not
    // compared.
    QVERIFY2(
        log.last().startsWith(QStringLiteral("Fout bij wissen van een actie in: 1001 in actienummer: 33 @ ")),
        qPrintable(log.last()));
    // The failed edit is not left open: the dataset is back in browse state and the row keeps its
    // Function and ActionID.
    QCOMPARE(lines->State(), dsBrowse);
    QCOMPARE(lines->FieldByName(QStringLiteral("Function"))->AsInteger(), 0x20);
    QCOMPARE(lines->FieldByName(QStringLiteral("ActionID"))->AsString(), QStringLiteral("DATAW"));
    // The next line is untouched as well.
    lines->Next();
    QCOMPARE(lines->FieldByName(QStringLiteral("Function"))->AsInteger(), 0x20);
}

QTEST_MAIN(TstBusTelegrams)
#include "tst_bus_telegrams.moc"

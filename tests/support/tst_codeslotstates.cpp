// The code slot states file: what is kept, the order of waiting slots, and a
// file that cannot be read is left as it is.

#include "TCodeSlotStates.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDate Day(2026, 12, 13);

} // namespace

class TstCodeSlotStates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileNameNamesTheServer();
    void statesSurviveAReload();
    void waitingSlotsOldestFirst();
    void missingFileIsEmpty();
    void unreadableFileIsLeftAlone_data();
    void unreadableFileIsLeftAlone();
    void toolTips();
};

void TstCodeSlotStates::fileNameNamesTheServer() {
    QCOMPARE(TCodeSlotStates::FileNameFor(QStringLiteral("/data"), QStringLiteral("192.168.1.20"), 3211),
             QStringLiteral("/data/CodeSlots_192.168.1.20_3211.txt"));
    QCOMPARE(TCodeSlotStates::FileNameFor(QStringLiteral("/data/"), QStringLiteral("fe80::1"), 80),
             QStringLiteral("/data/CodeSlots_fe80__1_80.txt"));
}

void TstCodeSlotStates::statesSurviveAReload() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("states.txt"));
    TCodeSlotStates states;
    QVERIFY(states.Load(file));
    states.Set(QStringLiteral("1006"), 23, TCodeSlotStates::InModule, Day);
    states.Set(QStringLiteral("1006"), 25, TCodeSlotStates::Different, Day.addDays(-1));
    states.Set(QStringLiteral("1007"), 26, TCodeSlotStates::Sent, Day);
    states.Set(QStringLiteral("1007"), 29, TCodeSlotStates::Waiting, Day);
    states.Set(QStringLiteral("1007"), 32, TCodeSlotStates::Sent, Day);
    states.Set(QStringLiteral("1007"), 32, TCodeSlotStates::None, Day);
    QVERIFY(states.Save());
    QVERIFY(readFile(file).startsWith("# Tessaro codeslots 1\n1006;23;in-module;2026-12-13;1\n"));

    TCodeSlotStates again;
    QVERIFY(again.Load(file));
    QCOMPARE(again.Count(), 4);
    QCOMPARE(again.State(QStringLiteral("1006"), 23), TCodeSlotStates::InModule);
    QCOMPARE(again.State(QStringLiteral("1006"), 25), TCodeSlotStates::Different);
    QCOMPARE(again.Date(QStringLiteral("1006"), 25), Day.addDays(-1));
    QCOMPARE(again.State(QStringLiteral("1007"), 26), TCodeSlotStates::Sent);
    QCOMPARE(again.State(QStringLiteral("1007"), 29), TCodeSlotStates::Waiting);
    QCOMPARE(again.State(QStringLiteral("1007"), 32), TCodeSlotStates::None);
    QCOMPARE(again.State(QStringLiteral("1008"), 23), TCodeSlotStates::None);
}

void TstCodeSlotStates::waitingSlotsOldestFirst() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("states.txt"));
    TCodeSlotStates states;
    QVERIFY(states.Load(file));
    states.Set(QStringLiteral("1007"), 29, TCodeSlotStates::Waiting, Day);
    states.Set(QStringLiteral("1006"), 23, TCodeSlotStates::Waiting, Day);
    states.Set(QStringLiteral("1006"), 25, TCodeSlotStates::Sent, Day);
    states.Set(QStringLiteral("1006"), 25, TCodeSlotStates::Waiting, Day);
    // Changed again while waiting: it keeps its place.
    states.Set(QStringLiteral("1007"), 29, TCodeSlotStates::Waiting, Day.addDays(1));
    QVERIFY(states.Save());

    TCodeSlotStates again;
    QVERIFY(again.Load(file));
    const QList<TCodeSlotStates::TEntry> waiting = again.WaitingSlots();
    QCOMPARE(waiting.size(), 3);
    QCOMPARE(waiting.at(0).MemberID, QStringLiteral("1007"));
    QCOMPARE(waiting.at(0).ActionNr, 29);
    QCOMPARE(waiting.at(0).Date, Day.addDays(1));
    QCOMPARE(waiting.at(1).ActionNr, 23);
    QCOMPARE(waiting.at(2).ActionNr, 25);
    // New numbers follow the ones in the file.
    again.Set(QStringLiteral("1008"), 23, TCodeSlotStates::Waiting, Day);
    QCOMPARE(again.WaitingSlots().last().MemberID, QStringLiteral("1008"));
}

void TstCodeSlotStates::missingFileIsEmpty() {
    QTemporaryDir dir;
    TCodeSlotStates states;
    QVERIFY(states.Load(dir.filePath(QStringLiteral("none.txt"))));
    QVERIFY(states.Readable());
    QCOMPARE(states.Count(), 0);
    QVERIFY(states.WaitingSlots().isEmpty());
}

void TstCodeSlotStates::unreadableFileIsLeftAlone_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("other file") << QByteArray("[Path]\nServerIP=1.2.3.4\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown state") << QByteArray("# Tessaro codeslots 1\n1006;23;kwijt;2026-12-13;1\n");
    QTest::newRow("bad date") << QByteArray("# Tessaro codeslots 1\n1006;23;wacht;13-12-2026;1\n");
    QTest::newRow("short line") << QByteArray("# Tessaro codeslots 1\n1006;23;wacht\n");
    QTest::newRow("no number") << QByteArray("# Tessaro codeslots 1\n1006;x;wacht;2026-12-13;1\n");
}

void TstCodeSlotStates::unreadableFileIsLeftAlone() {
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("states.txt"));
    writeFile(file, contents);
    TCodeSlotStates states;
    QString error;
    QVERIFY(!states.Load(file, &error));
    QVERIFY(error.contains(QStringLiteral("states.txt")));
    QVERIFY(!states.Readable());
    QCOMPARE(states.Count(), 0);
    // The session goes on in memory; the file stays as it was.
    states.Set(QStringLiteral("1006"), 23, TCodeSlotStates::Waiting, Day);
    QCOMPARE(states.State(QStringLiteral("1006"), 23), TCodeSlotStates::Waiting);
    QVERIFY(!states.Save(&error));
    QCOMPARE(readFile(file), contents);
}

void TstCodeSlotStates::toolTips() {
    QCOMPARE(TCodeSlotStates::ToolTip(TCodeSlotStates::InModule, Day),
             QStringLiteral("In de module (13-12-2026)"));
    QCOMPARE(TCodeSlotStates::ToolTip(TCodeSlotStates::Sent, Day),
             QStringLiteral("Verstuurd, nog niet uitgelezen"));
    QCOMPARE(TCodeSlotStates::ToolTip(TCodeSlotStates::Waiting, Day), QStringLiteral("Wacht op de bus"));
    QCOMPARE(TCodeSlotStates::ToolTip(TCodeSlotStates::Different, Day),
             QStringLiteral("Anders in de module (13-12-2026)"));
    QVERIFY(TCodeSlotStates::ToolTip(TCodeSlotStates::None, Day).isEmpty());
}

QTEST_GUILESS_MAIN(TstCodeSlotStates)
#include "tst_codeslotstates.moc"

// The code slot states file: what is kept, the order of waiting slots, and a
// file that cannot be read is left as it is.

#include "TCodeSlotStates.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Fixed day used for every Set; its dd-MM-yyyy form is what the tool tips show.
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
    void specialFileIsLeftAlone_data();
    void specialFileIsLeftAlone();
    void foreignLinesAreKept();
    void twoCopiesLoseNothing();
    void toolTips();
};

// FileNameFor joins folder, "CodeSlots_", host, "_", port and ".txt": a trailing slash on the
// folder is not doubled, and each ':' of the host becomes '_', so "fe80::1" with port 80 gives
// CodeSlots_fe80__1_80.txt.
void TstCodeSlotStates::fileNameNamesTheServer() {
    QCOMPARE(TCodeSlotStates::FileNameFor(QStringLiteral("/data"), QStringLiteral("192.168.1.20"), 3211),
             QStringLiteral("/data/CodeSlots_192.168.1.20_3211.txt"));
    QCOMPARE(TCodeSlotStates::FileNameFor(QStringLiteral("/data/"), QStringLiteral("fe80::1"), 80),
             QStringLiteral("/data/CodeSlots_fe80__1_80.txt"));
}

// Load of a file that does not exist yet succeeds. Setting a slot to None forgets it: 1007/32 goes
// Sent then None, so after the reload Count is 4, not 5, and a slot never set reads as None too.
// Each record is one line "member;action;state;yyyy-MM-dd;number" under the header, the first one
// numbered 1.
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
    // The date is kept per slot: 1006/25 keeps Day-1 while the others have Day.
    QCOMPARE(again.Date(QStringLiteral("1006"), 25), Day.addDays(-1));
    QCOMPARE(again.State(QStringLiteral("1007"), 26), TCodeSlotStates::Sent);
    QCOMPARE(again.State(QStringLiteral("1007"), 29), TCodeSlotStates::Waiting);
    QCOMPARE(again.State(QStringLiteral("1007"), 32), TCodeSlotStates::None);
    QCOMPARE(again.State(QStringLiteral("1008"), 23), TCodeSlotStates::None);
}

// WaitingSlots returns slots in the order they were set: 1007/29, then 1006/23, then 1006/25.
// Setting a waiting slot to Waiting again keeps its place but stores the new date, as the check of
// waiting.at(0).Date shows.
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

// A missing file is a readable, empty store: Load returns true and Readable stays true, unlike a
// file that exists but cannot be understood.
void TstCodeSlotStates::missingFileIsEmpty() {
    QTemporaryDir dir;
    TCodeSlotStates states;
    QVERIFY(states.Load(dir.filePath(QStringLiteral("none.txt"))));
    QVERIFY(states.Readable());
    QCOMPARE(states.Count(), 0);
    QVERIFY(states.WaitingSlots().isEmpty());
}

// A file in another format, an empty file and binary data all lack the header line, so none of
// them is accepted.
void TstCodeSlotStates::unreadableFileIsLeftAlone_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("other file") << QByteArray("[Path]\nServerIP=1.2.3.4\n");
    QTest::newRow("empty") << QByteArray();
    // The literal is split after "\x7f" so the following letters are not read as more hex digits
    // of the same escape, and the size 14 is given because the data holds NUL bytes that would
    // otherwise end it early.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\n\xff\xfe",
                                          14);
}

// Load fails with an error naming the file, Readable turns false and Count is 0. Set and State
// still work in memory, but Save returns false and the file keeps every original byte.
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

void TstCodeSlotStates::specialFileIsLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("larger than 1 MiB") << QStringLiteral("huge");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("pipe") << QStringLiteral("fifo");
}

// Too large or no regular file: not read (a pipe is never waited for), not
// written, and the session goes on in memory.
void TstCodeSlotStates::specialFileIsLeftAlone() {
    // The huge case is the valid header plus 1 MiB of '#', 22 + 1048576 bytes, so its size alone
    // gets it refused. The error must start with the path and ": ". Afterwards the huge file keeps
    // its size, the link still points at /dev/zero and the pipe is still no regular file; the pipe
    // case only finishes because Load did not wait on it.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("states.txt"));
    const QByteArray header("# Tessaro codeslots 1\n");
    if (kind == QStringLiteral("huge"))
        writeFile(file, header + QByteArray(1024 * 1024, '#'));
    else if (kind == QStringLiteral("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    else
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    TCodeSlotStates states;
    QString error;
    QVERIFY(!states.Load(file, &error));
    QVERIFY2(error.startsWith(file + QStringLiteral(": ")), qPrintable(error));
    QVERIFY(!states.Readable());
    states.Set(QStringLiteral("1006"), 23, TCodeSlotStates::Waiting, Day);
    QVERIFY(!states.Save(&error));
    const QFileInfo after(file);
    if (kind == QStringLiteral("huge"))
        QCOMPARE(after.size(), header.size() + 1024 * 1024);
    else if (kind == QStringLiteral("zero"))
        QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/zero"));
    else
        QVERIFY(!after.isFile());
}

// Lines this version does not understand stay byte for byte.
void TstCodeSlotStates::foreignLinesAreKept() {
    // Five lines are not understood: the state word "kwijt", a dd-MM-yyyy date, a line of three
    // fields ending in CRLF, a non-numeric action, and a member ID with control and non-UTF-8
    // bytes; only 1007/23 "wacht" loads, as Waiting. Save writes the header, the understood
    // records, the new one as "verstuurd" numbered 6 after the file's 5, then the foreign lines in
    // their original order, line ends included.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("states.txt"));
    writeFile(file, "# Tessaro codeslots 1\n"
                    "1006;23;kwijt;2026-12-13;1\n"
                    "1006;25;wacht;13-12-2026;2\n"
                    "1006;27;wacht\r\n"
                    "1006;x;wacht;2026-12-13;3\n"
                    "caf\xe9\x01\xff;29;wacht;2026-12-13;4\n"
                    "1007;23;wacht;2026-12-12;5\n");
    TCodeSlotStates states;
    QVERIFY(states.Load(file));
    QCOMPARE(states.Count(), 1);
    QCOMPARE(states.State(QStringLiteral("1007"), 23), TCodeSlotStates::Waiting);
    states.Set(QStringLiteral("1008"), 23, TCodeSlotStates::Sent, Day);
    QVERIFY(states.Save());
    QCOMPARE(readFile(file), QByteArray("# Tessaro codeslots 1\n"
                                        "1007;23;wacht;2026-12-12;5\n"
                                        "1008;23;verstuurd;2026-12-13;6\n"
                                        "1006;23;kwijt;2026-12-13;1\n"
                                        "1006;25;wacht;13-12-2026;2\n"
                                        "1006;27;wacht\r\n"
                                        "1006;x;wacht;2026-12-13;3\n"
                                        "caf\xe9\x01\xff;29;wacht;2026-12-13;4\n"));
}

// Two copies of the program on one file, saving in turn: each keeps the
// other's slots, a slot waiting in one is seen waiting in the other, and
// each copy's own change of a slot wins over what it read.
void TstCodeSlotStates::twoCopiesLoseNothing() {
    // a and b start on the same missing file and alternate Set and Save ten times: a sets 1006/23
    // to 1006/41 Waiting, b sets 1007 slots Sent for even i and Waiting for odd i. All twenty
    // slots survive, so each Save merges with the file instead of overwriting it; of b's slots
    // only 25, 29, 33, 37 and 41 wait, giving the interleaved list of 15.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("states.txt"));
    TCodeSlotStates a;
    TCodeSlotStates b;
    QVERIFY(a.Load(file));
    QVERIFY(b.Load(file));
    for (int i = 0; i < 10; ++i) {
        a.Set(QStringLiteral("1006"), 23 + 2 * i, TCodeSlotStates::Waiting, Day);
        QVERIFY(a.Save());
        b.Set(QStringLiteral("1007"), 23 + 2 * i, i % 2 ? TCodeSlotStates::Waiting : TCodeSlotStates::Sent,
              Day);
        QVERIFY(b.Save());
    }
    // The waiting slots of both, in the order they were saved.
    TCodeSlotStates read;
    QVERIFY(read.Load(file));
    QCOMPARE(read.Count(), 20);
    QStringList order;
    for (const TCodeSlotStates::TEntry &e : read.WaitingSlots())
        order << e.MemberID + u'/' + QString::number(e.ActionNr);
    QCOMPARE(order, QStringList({"1006/23", "1006/25", "1007/25", "1006/27", "1006/29", "1007/29", "1006/31",
                                 "1006/33", "1007/33", "1006/35", "1006/37", "1007/37", "1006/39", "1006/41",
                                 "1007/41"}));

    // B sees A's waiting slots once it reads the file again; its own unsaved
    // change stays over what it reads.
    QCOMPARE(b.State(QStringLiteral("1006"), 41), TCodeSlotStates::Waiting);
    a.Set(QStringLiteral("1006"), 43, TCodeSlotStates::Waiting, Day);
    QVERIFY(a.Save());
    b.Set(QStringLiteral("1006"), 23, TCodeSlotStates::InModule, Day);
    // b does not see a's new 1006/43 until Refresh reads the file; after it, b's unsaved InModule
    // for 1006/23 still stands over the Waiting the file holds.
    QCOMPARE(b.State(QStringLiteral("1006"), 43), TCodeSlotStates::None);
    QVERIFY(b.Refresh());
    QCOMPARE(b.State(QStringLiteral("1006"), 43), TCodeSlotStates::Waiting);
    QCOMPARE(b.State(QStringLiteral("1006"), 23), TCodeSlotStates::InModule);
    // A slot one copy forgets is forgotten; the rest stays.
    a.Set(QStringLiteral("1007"), 25, TCodeSlotStates::None, Day);
    QVERIFY(a.Save());
    QVERIFY(b.Save());
    QVERIFY(read.Load(file));
    QCOMPARE(read.Count(), 20);
    QCOMPARE(read.State(QStringLiteral("1007"), 25), TCodeSlotStates::None);
    QCOMPARE(read.State(QStringLiteral("1006"), 23), TCodeSlotStates::InModule);
    QCOMPARE(read.State(QStringLiteral("1006"), 43), TCodeSlotStates::Waiting);
    // No file named after the states file plus ".lock" remains once the saves are done.
    QVERIFY(!QFile::exists(file + QStringLiteral(".lock")));
}

// InModule and Different show the date as dd-MM-yyyy, Sent and Waiting show none, and None gives
// an empty tip.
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

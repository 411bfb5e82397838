// The log list of TdmCStuff.

#include "CStuffTestSupport.h"
#include "FormatSettings.h"
#include "KVC_CStuff.h"
#include "TLogListBatch.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

// Checks the daily log list of TdmCStuff. SetLogListFileName picks one file per day from the
// injected clock, sweeps old *.txt files, loads what that day's file already holds and appends an
// "Open LogList" line. AddLogList timestamps each line, keeps it in memory and appends it to disk.
// Every case fixes the clock through SetClock, because file names, timestamps and the sweep all
// derive from it. FormatSettings pins the display formats, and DiagnosticCapture collects the
// diagnostic lines that failed saves produce. SundayAfternoon is the shared clock value, 8 March
// 2020 at 14:03:27, so most expected lines end in "@ 14:03:27".
const QDateTime SundayAfternoon(QDate(2020, 3, 8), QTime(14, 3, 27));

// Drops one trailing platform line break and then splits on that break. A file holding
// "a<br>b<br>" gives {a, b}, and an empty file gives an empty list rather than {""}; other breaks,
// such as a lone CR, stay inside a line.
QStringList fileLines(const QString &path) {
    QString text = QString::fromLocal8Bit(readFile(path));
    if (text.endsWith(TdmCStuff::LineBreak()))
        text.chop(TdmCStuff::LineBreak().size());
    return text.isEmpty() ? QStringList() : text.split(TdmCStuff::LineBreak());
}

// If a time is given, the modification time is set after the write. QVERIFY inside this void
// helper returns only from the helper, so a failure here does not stop the calling case by itself.
void writeLogFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = QDateTime()) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.flush()); // a later flush would touch the time again
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Sets the modification time of a file or a folder.
void setModified(const QString &path, const QDateTime &modified) {
    const qint64 seconds = modified.toSecsSinceEpoch();
    // utimensat takes access time first and modification time second; both get the same whole
    // second with zero nanoseconds. This also works on folders, which QFile::setFileTime cannot
    // open, and flag 0 follows symlinks.
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// Each private slot is one case, run in declaration order by QTest::qExec; a slot ending in _data
// supplies rows to the slot of the same name.
class TstCStuffLogList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all cases; the override makes dates dd-MM-yyyy and times HH:mm:ss, so
    // expected lines do not depend on the machine's locale.
    void initTestCase() {
        FEnv = std::make_unique<TestEnvironment>();
        FormatSettings::setOverride(QStringLiteral("dd-MM-yyyy"), QStringLiteral("HH:mm:ss"));
    }
    // Runs once after the last case, so the override does not outlive the run.
    void cleanupTestCase() { FormatSettings::clearOverride(); }

    void fileNameForDate_data();
    void fileNameForDate();
    void lineFormat();
    void beforeFirstDayNothingOnDisk();
    void restartOnSameDayContinuesFile();
    void loadsForeignLineBreaks();
    void nextDayStartsNewFile();
    void sweepByModificationTime_data();
    void sweepByModificationTime();
    void sweepSkipsFoldersAndOtherExtensions();
    void unsavableLineStaysInMemory();
    void directoryInPlaceOfDayFile();
    void unreadableDayFileIsKept_data();
    void unreadableDayFileIsKept();
    void appendLeavesEarlierBytesAlone();
    void dayFileThatIsNotReadIsKept_data();
    void dayFileThatIsNotReadIsKept();
    void controlCharactersAreEscaped();
    void twoCopiesOnOneDayFileLoseNothing();
    void batchWritesWhenItEnds();
    void batchThatCannotBeWritten();
    void appendsFromTwoThreadsLoseNothing();
    void sinkThatLogsDoesNotDeadlock();

private:
    // Created in initTestCase and kept until the test object is destroyed after qExec returns.
    std::unique_ptr<TestEnvironment> FEnv;
};

// The name is "Loglist", the app, the date as yyyy-MM-dd and ".txt", whatever the dd-MM-yyyy
// display format; QMS on 31 December 1999 gives LoglistQMS1999-12-31.txt.
void TstCStuffLogList::fileNameForDate_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("app");
    QTest::addColumn<bool>("trailingSeparator");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("8 March 2020") << QDate(2020, 3, 8) << "Tessaro" << false
                                  << "LoglistTessaro2020-03-08.txt";
    // A trailing "/" on the folder must not produce a doubled separator, since the path below is
    // compared exactly.
    QTest::newRow("folder with separator")
        << QDate(2020, 3, 8) << "Tessaro" << true << "LoglistTessaro2020-03-08.txt";
    QTest::newRow("new year's eve") << QDate(1999, 12, 31) << "QMS" << false << "LoglistQMS1999-12-31.txt";
    QTest::newRow("first of January")
        << QDate(2031, 1, 1) << "Tessaro" << false << "LoglistTessaro2031-01-01.txt";
}

void TstCStuffLogList::fileNameForDate() {
    QFETCH(QDate, date);
    QFETCH(QString, app);
    QFETCH(bool, trailingSeparator);
    QFETCH(QString, expectedName);

    QTemporaryDir folder;
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    // Before SetLogListFileName there is no day: LogList is an empty optional, not an empty list,
    // and the name is empty.
    QVERIFY(!cstuff.LogList().has_value());
    QVERIFY(cstuff.LoglistName().isEmpty());
    // 09:30:00 on the row's date; the opening line's time comes from this value.
    cstuff.SetClock([date] { return QDateTime(date, QTime(9, 30, 0)); });

    cstuff.SetLogListFileName(folder.path() + (trailingSeparator ? QStringLiteral("/") : QString()), app);

    const QString expectedPath = folder.path() + u'/' + expectedName;
    QCOMPARE(cstuff.LoglistName(), expectedPath);
    QVERIFY(QFileInfo(expectedPath).isFile());
    // Setting the name creates the day's file at once, and it is the only file in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{expectedName});
    const QString openLine = QStringLiteral("Open LogList @ ") + date.toString(QStringLiteral("dd-MM-yyyy")) +
                             QStringLiteral(" @ 09:30:00");
    QCOMPARE(cstuff.LogList().value(), QStringList{openLine});
    QCOMPARE(fileLines(expectedPath), QStringList{openLine});
    // The chosen path is also sent to the diagnostics, prefixed "LogListName: ".
    QVERIFY(diagnostics.lines().contains(QStringLiteral("LogListName: ") + expectedPath));
}

void TstCStuffLogList::lineFormat() {
    QTemporaryDir folder;
    TdmCStuff cstuff;
    QDateTime now = SundayAfternoon;
    cstuff.SetClock([&now] { return now; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));

    // Each line takes its time from the clock when AddLogList runs, not when the day was opened.
    now = SundayAfternoon.addSecs(102); // 14:05:09
    cstuff.AddLogList(QStringLiteral("Tess-Error 004"));
    // One hour after 14:03:27 gives 15:03:27 for both of the next lines.
    now = SundayAfternoon.addSecs(3600);
    // An " @ " inside the text stays as it is; the time separator is only appended.
    cstuff.AddLogList(QStringLiteral("Server @ 192.168.1.5 gevonden"));
    const QString nonAscii = QStringLiteral("Code 3 aangepast: caf\u00e9");
    cstuff.AddLogList(nonAscii);

    const QStringList expected{
        QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27"),
        QStringLiteral("Tess-Error 004 @ 14:05:09"),
        QStringLiteral("Server @ 192.168.1.5 gevonden @ 15:03:27"),
        nonAscii + QStringLiteral(" @ 15:03:27"),
    };
    QCOMPARE(cstuff.LogList().value(), expected);
    // The whole day, every line followed by the platform's line break, in the
    // platform's default encoding.
    QCOMPARE(readFile(cstuff.LoglistName()),
             (expected.join(TdmCStuff::LineBreak()) + TdmCStuff::LineBreak()).toLocal8Bit());
}

void TstCStuffLogList::beforeFirstDayNothingOnDisk() {
    QTemporaryDir folder;
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });

    // With no day open, the line only reaches the diagnostics, prefixed "AddLogList: ", and is
    // neither kept nor written.
    cstuff.AddLogList(QStringLiteral("Vroeg bericht"));

    QVERIFY(!cstuff.LogList().has_value());
    QVERIFY(cstuff.LoglistName().isEmpty());
    QCOMPARE(diagnostics.lines(), QStringList{QStringLiteral("AddLogList: Vroeg bericht")});
    // Nothing at all has been created in the folder.
    QVERIFY(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The early message is not kept: the first day starts with its own line only.
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    QCOMPARE(cstuff.LogList().value(), QStringList{QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27")});
}

void TstCStuffLogList::restartOnSameDayContinuesFile() {
    QTemporaryDir folder;
    QString fileName;
    {
        // The first object is destroyed at the end of this block before the second exists, as in a
        // program restart.
        TdmCStuff first;
        first.SetClock([] { return SundayAfternoon; });
        first.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
        first.AddLogList(QStringLiteral("Eerste start"));
        fileName = first.LoglistName();
    }
    TdmCStuff second;
    // One minute later on the same date, so the same file name is chosen.
    second.SetClock([] { return SundayAfternoon.addSecs(60); });
    second.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    second.AddLogList(QStringLiteral("Tweede start"));

    QCOMPARE(second.LoglistName(), fileName);
    // The second start loads the first start's two lines and then adds its own opening line, so
    // the history is kept both in memory and on disk.
    const QStringList expected{
        QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27"),
        QStringLiteral("Eerste start @ 14:03:27"),
        QStringLiteral("Open LogList @ 08-03-2020 @ 14:04:27"),
        QStringLiteral("Tweede start @ 14:04:27"),
    };
    QCOMPARE(second.LogList().value(), expected);
    QCOMPARE(fileLines(fileName), expected);
}

void TstCStuffLogList::loadsForeignLineBreaks() {
    // A day's file written elsewhere: CR LF, a lone CR, no final line break.
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    writeLogFile(path, "een @ 10:00:00\r\ntwee @ 10:00:01\rdrie @ 10:00:02\n\nvier @ 10:00:03");
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    // Each CR LF, lone CR or LF ends exactly one line, so "\n\n" yields one empty entry; the
    // opening line follows the loaded lines.
    QCOMPARE(cstuff.LogList().value(),
             (QStringList{QStringLiteral("een @ 10:00:00"), QStringLiteral("twee @ 10:00:01"),
                          QStringLiteral("drie @ 10:00:02"), QString(), QStringLiteral("vier @ 10:00:03"),
                          QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27")}));
}

void TstCStuffLogList::nextDayStartsNewFile() {
    QTemporaryDir folder;
    TdmCStuff cstuff;
    QDateTime now = SundayAfternoon;
    cstuff.SetClock([&now] { return now; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    cstuff.AddLogList(QStringLiteral("zondag"));
    const QString sunday = cstuff.LoglistName();
    const QByteArray sundayBytes = readFile(sunday);

    // One second past midnight the date has changed; calling SetLogListFileName again switches to
    // the new day's file.
    now = QDateTime(QDate(2020, 3, 9), QTime(0, 0, 1));
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    cstuff.AddLogList(QStringLiteral("maandag"));

    QCOMPARE(cstuff.LoglistName(), folder.path() + QStringLiteral("/LoglistTessaro2020-03-09.txt"));
    // The new day starts fresh: Sunday's lines are not carried into memory.
    QCOMPARE(cstuff.LogList().value(), (QStringList{QStringLiteral("Open LogList @ 09-03-2020 @ 00:00:01"),
                                                    QStringLiteral("maandag @ 00:00:01")}));
    QCOMPARE(readFile(sunday), sundayBytes); // the previous day's file stays as it was
}

// Age is measured against the injected clock. Any name ending in .txt is swept, hidden or not and
// log list or not; the rows bracket a 30-day limit and check that only the last extension counts.
void TstCStuffLogList::sweepByModificationTime_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("deleted");
    const qint64 day = 24 * 3600;
    QTest::newRow("31 days, log list") << "LoglistTessaro2020-02-06.txt" << 31 * day << true;
    QTest::newRow("31 days, any name") << "notities.txt" << 31 * day << true;
    QTest::newRow("31 days, hidden") << ".verborgen.txt" << 31 * day << true;
    // 2,592,060 seconds old: just past 30 days of 2,592,000 seconds, so it is deleted.
    QTest::newRow("30 days and a minute") << "grens.txt" << 30 * day + 60 << true;
    // 2,588,400 seconds old: an hour short of the limit, so it is kept.
    QTest::newRow("29 days 23 hours") << "bijna.txt" << 30 * day - 3600 << false;
    QTest::newRow("29 days") << "recent.txt" << 29 * day << false;
    QTest::newRow("31 days, other extension") << "oud.log" << 31 * day << false;
    QTest::newRow("31 days, .txt in the middle") << "oud.txt.bak" << 31 * day << false;
}

void TstCStuffLogList::sweepByModificationTime() {
    QFETCH(QString, name);
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, deleted);

    QTemporaryDir folder;
    const QDateTime now = SundayAfternoon;
    // The modification time is set ageSeconds before the injected now, so the outcome depends only
    // on the row and not on the wall clock.
    writeLogFile(folder.filePath(name), "oud\n", now.addSecs(-ageSeconds));

    TdmCStuff cstuff;
    cstuff.SetClock([now] { return now; });
    // The sweep runs as part of SetLogListFileName; the day's own file is created either way.
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));

    QCOMPARE(QFileInfo::exists(folder.filePath(name)), !deleted);
    QVERIFY(QFileInfo::exists(cstuff.LoglistName()));
}

void TstCStuffLogList::sweepSkipsFoldersAndOtherExtensions() {
    QTemporaryDir folder;
    const QDateTime now = SundayAfternoon;
    const QDateTime old = now.addDays(-31);
    // A folder whose name matches *.txt, made old below, with an old .txt inside it.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("archief.txt")));
    writeLogFile(folder.filePath(QStringLiteral("archief.txt/binnen.txt")), "x", old);
    // Set after binnen.txt is written, because creating an entry in the folder updates the
    // folder's own modification time.
    setModified(folder.filePath(QStringLiteral("archief.txt")), old);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("map")));
    setModified(folder.filePath(QStringLiteral("map")), old);
    writeLogFile(folder.filePath(QStringLiteral("a.txt")), "x", old);
    writeLogFile(folder.filePath(QStringLiteral("b.log")), "x", old);
    // Matches the pattern but is only one day old, so it must stay.
    writeLogFile(folder.filePath(QStringLiteral("c.txt")), "x", now.addDays(-1));

    TdmCStuff cstuff;
    cstuff.SetClock([now] { return now; });
    // Called directly with a trailing separator, a wildcard and a 30-day limit; only a.txt is old,
    // matching and a regular file.
    cstuff.DeleteOldFiles(folder.path() + u'/', QStringLiteral("*.txt"), 30);

    QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("archief.txt"), QStringLiteral("b.log"),
                                QStringLiteral("c.txt"), QStringLiteral("map")}));
    // The sweep does not descend into subfolders.
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("archief.txt/binnen.txt"))));
}

void TstCStuffLogList::unsavableLineStaysInMemory() {
    QTemporaryDir folder;
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    const QString path = cstuff.LoglistName();

    // Another program holds the name: a folder where the file should be
    // (permission bits would not stop root).
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    // Drops the setup's diagnostics so the count below covers only the failing AddLogList.
    diagnostics.clear();

    cstuff.AddLogList(QStringLiteral("Tess-Error 007"));

    const QStringList sent = diagnostics.lines();
    // A failed save sends three lines: the file error tagged [EFCreateError], the bare text of the
    // line, and the AddLogList failure naming the path.
    QCOMPARE(sent.size(), 3);
    QVERIFY2(sent.at(0).startsWith(QStringLiteral("[EFCreateError] ")), qPrintable(sent.at(0)));
    QCOMPARE(sent.at(1), QStringLiteral("Tess-Error 007"));
    QCOMPARE(sent.at(2), QStringLiteral("AddLogList [") + path + QStringLiteral("] loopt fout"));
    // The failed line is still kept in memory with its timestamp, and the blocking folder is left
    // in place.
    QCOMPARE(cstuff.LogList().value().last(), QStringLiteral("Tess-Error 007 @ 14:03:27"));
    QVERIFY(QFileInfo(path).isDir());

    // The next successful save writes every line.
    QVERIFY(QDir().rmdir(path));
    diagnostics.clear();
    cstuff.AddLogList(QStringLiteral("weer goed"));
    // A successful save sends no diagnostics.
    QVERIFY(diagnostics.lines().isEmpty());
    // When the file has to be created again, the whole day held in memory is written, including
    // the opening line that had been saved to the removed file.
    QCOMPARE(fileLines(path), (QStringList{QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27"),
                                           QStringLiteral("Tess-Error 007 @ 14:03:27"),
                                           QStringLiteral("weer goed @ 14:03:27")}));
}

void TstCStuffLogList::directoryInPlaceOfDayFile() {
    // A folder named like the day's file is not a file: nothing is loaded and
    // the day's first line cannot be saved; the program goes on.
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    QVERIFY(QDir().mkdir(path));
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));

    QCOMPARE(cstuff.LogList().value(), QStringList{QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27")});
    const QStringList sent = diagnostics.lines();
    // Four lines: the announced name, a bracketed file error, the opening line sent without its
    // time, and the failure naming the path.
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(0), QStringLiteral("LogListName: ") + path);
    QVERIFY(sent.at(1).startsWith(u'['));
    QCOMPARE(sent.at(2), QStringLiteral("Open LogList @ 08-03-2020"));
    QCOMPARE(sent.at(3), QStringLiteral("AddLogList [") + path + QStringLiteral("] loopt fout"));
}

void TstCStuffLogList::unreadableDayFileIsKept_data() {
    QTest::addColumn<bool>("toItself");
    // The target sits in a folder that is not there yet (a drive not mounted).
    QTest::newRow("link to a missing file") << false;
    // A link to itself never resolves, whereas the missing target can appear later once its folder
    // exists.
    QTest::newRow("link to itself") << true;
}

// The day's file exists but cannot be read (permission bits would not stop
// root): nothing is written over it, the lines stay in memory and each save
// is reported; once the file reads again, its lines come first.
void TstCStuffLogList::unreadableDayFileIsKept() {
    QFETCH(bool, toItself);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    // elders/ does not exist, so the file can be neither opened nor created through the link.
    const QString target = toItself ? path : folder.path() + QStringLiteral("/elders/dag.txt");
    QVERIFY(QFile::link(target, path));
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    diagnostics.clear();

    cstuff.AddLogList(QStringLiteral("Tess-Error 007"));
    const QStringList sent = diagnostics.lines();
    QCOMPARE(sent.size(), 3);
    // Here the tag is [EFOpenError], not [EFCreateError] as with a folder in the way.
    QVERIFY2(sent.at(0).startsWith(QStringLiteral("[EFOpenError] ")), qPrintable(sent.at(0)));
    QCOMPARE(sent.at(1), QStringLiteral("Tess-Error 007"));
    QCOMPARE(sent.at(2), QStringLiteral("AddLogList [") + path + QStringLiteral("] loopt fout"));
    const QStringList added{QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27"),
                            QStringLiteral("Tess-Error 007 @ 14:03:27")};
    QCOMPARE(cstuff.LogList().value(), added);
    // The link is not replaced by a regular file.
    QCOMPARE(QFileInfo(path).symLinkTarget(), target);

    // The file reads again.
    if (toItself)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    writeLogFile(toItself ? path : target, "eerder 1\neerder 2\n");
    diagnostics.clear();
    cstuff.AddLogList(QStringLiteral("weer goed"));
    QVERIFY(diagnostics.lines().isEmpty());
    // The file's earlier lines stay first, followed by the two lines held since the failure and
    // the new one.
    QCOMPARE(fileLines(path), QStringList({QStringLiteral("eerder 1"), QStringLiteral("eerder 2")}) + added +
                                  QStringList{QStringLiteral("weer goed @ 14:03:27")});
}

// Lines are appended: what the day's file held stays byte for byte, even
// lines in another encoding and a last line without its line break.
void TstCStuffLogList::appendLeavesEarlierBytesAlone() {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    // Holds a CR LF, a non-ASCII byte, a lone CR and no final break.
    const QByteArray earlier("een @ 10:00:00\r\ncaf\xe9 @ 10:00:01\rlaatste @ 10:00:02");
    writeLogFile(path, earlier);
    TdmCStuff cstuff;
    QDateTime now = SundayAfternoon;
    cstuff.SetClock([&now] { return now; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    now = SundayAfternoon.addSecs(1);
    cstuff.AddLogList(QStringLiteral("Tess-Error 004"));

    const QByteArray lineBreak = TdmCStuff::LineBreak().toLocal8Bit();
    // A break is added before the opening line because the file did not end with one; the earlier
    // bytes are not re-encoded.
    QCOMPARE(readFile(path), earlier + lineBreak + "Open LogList @ 08-03-2020 @ 14:03:27" + lineBreak +
                                 "Tess-Error 004 @ 14:03:28" + lineBreak);
    // Five lines in memory: three loaded, because the lone CR splits a line, then the opening line
    // and the new one; index 2 is the last loaded line.
    QCOMPARE(cstuff.LogList().value().size(), 5);
    QCOMPARE(cstuff.LogList().value().at(2), QStringLiteral("laatste @ 10:00:02"));
}

void TstCStuffLogList::dayFileThatIsNotReadIsKept_data() {
    QTest::addColumn<QString>("kind");
    // 16 MiB is 16,777,216 bytes; the file gets one byte more.
    QTest::newRow("larger than 16 MiB") << QStringLiteral("huge");
    // /dev/zero never ends, so reading it to the end would never finish.
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    // Opening a FIFO for reading blocks until a writer appears.
    QTest::newRow("pipe") << QStringLiteral("fifo");
    QTest::newRow("link to a pipe") << QStringLiteral("fifo link");
}

// A day's file that is too large or no regular file is neither read nor
// waited for: the day starts with an empty list, as for an unreadable file,
// and the file is left as it was.
void TstCStuffLogList::dayFileThatIsNotReadIsKept() {
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    const QString fifo = folder.path() + QStringLiteral("/pijp");
    if (kind == QStringLiteral("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Extends the file to 16,777,217 bytes without writing any data.
        QVERIFY(file.resize(16 * 1024 * 1024 + 1));
    } else if (kind == QStringLiteral("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QStringLiteral("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
    }
    // Taken before TdmCStuff touches anything, so the comparison below shows that the file was not
    // written.
    const QDateTime modified = QFileInfo(path).lastModified();
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    cstuff.AddLogList(QStringLiteral("Tess-Error 008"));

    QCOMPARE(cstuff.LogList().value(), QStringList({QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27"),
                                                    QStringLiteral("Tess-Error 008 @ 14:03:27")}));
    const QStringList sent = diagnostics.lines();
    // Only the second line is pinned: an open error naming this path, whichever kind of file made
    // it refuse.
    QVERIFY(sent.size() >= 3);
    QVERIFY2(sent.at(1).startsWith(QStringLiteral("[EFOpenError] Cannot open file \"") + path),
             qPrintable(sent.at(1)));
    const QFileInfo after(path);
    QCOMPARE(after.lastModified(), modified);
    // The file keeps its size, the link keeps its target, and a FIFO is still not a regular file.
    if (kind == QStringLiteral("huge"))
        QCOMPARE(after.size(), 16 * 1024 * 1024 + 1);
    else if (kind == QStringLiteral("zero"))
        QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/zero"));
    else
        QVERIFY(!after.isFile());
}

// A line break in a text (a name from the server) cannot start a line.
void TstCStuffLogList::controlCharactersAreEscaped() {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    // The text holds LF, CR, ESC (0x1b), quotes, a backslash and a tab.
    cstuff.AddLogList(QStringLiteral("Module \"Poort\nGeschiedenis: x\r\" \x1b[2J C:\\map\tklaar"));
    const QByteArray lineBreak = TdmCStuff::LineBreak().toLocal8Bit();
    QCOMPARE(readFile(path),
             "Open LogList @ 08-03-2020 @ 14:03:27" + lineBreak +
                 "Module \"Poort\\nGeschiedenis: x\\r\" \\u{1b}[2J C:\\map\tklaar @ 14:03:27" + lineBreak);
}

// Two copies of the program (two logins, one documents folder) write the
// same day's file in turn: every line of both stays, binary bytes too.
void TstCStuffLogList::twoCopiesOnOneDayFileLoseNothing() {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/LoglistTessaro2020-03-08.txt");
    // QByteArrayLiteral keeps the embedded NUL; building from a plain char pointer would stop
    // there.
    const QByteArray earlier = QByteArrayLiteral("bin\0\x01\xff\xfe @ 09:00:00\n");
    writeLogFile(path, earlier);
    TdmCStuff a;
    TdmCStuff b;
    a.SetClock([] { return SundayAfternoon; });
    b.SetClock([] { return SundayAfternoon; });
    a.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    // Both objects load the same file, and each appends its own opening line, so two opening lines
    // follow the earlier bytes.
    b.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    QByteArray expected = earlier;
    const QByteArray lineBreak = TdmCStuff::LineBreak().toLocal8Bit();
    expected += "Open LogList @ 08-03-2020 @ 14:03:27" + lineBreak;
    expected += "Open LogList @ 08-03-2020 @ 14:03:27" + lineBreak;
    // Calls alternate A then B, and the file must hold them in exactly that order after the
    // untouched earlier bytes; each save adds to what is on disk instead of writing its own
    // object's memory.
    for (int i = 0; i < 10; ++i) {
        a.AddLogList(QStringLiteral("A %1").arg(i));
        b.AddLogList(QStringLiteral("B %1").arg(i));
        expected += QStringLiteral("A %1 @ 14:03:27").arg(i).toLocal8Bit() + lineBreak;
        expected += QStringLiteral("B %1 @ 14:03:27").arg(i).toLocal8Bit() + lineBreak;
    }
    QCOMPARE(readFile(path), expected);
}

// A batch holds its thread's lines until the outermost batch ends; another
// thread's line goes to disk at once, after the held ones.
void TstCStuffLogList::batchWritesWhenItEnds() {
    QTemporaryDir folder;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    const QString path = cstuff.LoglistName();
    const QByteArray lineBreak = TdmCStuff::LineBreak().toLocal8Bit();
    const QByteArray opened = "Open LogList @ 08-03-2020 @ 14:03:27" + lineBreak;
    {
        // Nested batches on one thread: only the end of the outer batch releases the held lines.
        TLogListBatch outer(&cstuff);
        cstuff.AddLogList(QStringLiteral("code 1 verschilt"));
        {
            TLogListBatch inner(&cstuff);
            cstuff.AddLogList(QStringLiteral("code 2 verschilt"));
        }
        // After the inner batch ends, the file still holds only the opening line while memory
        // already has three lines.
        QCOMPARE(readFile(path), opened);
        QCOMPARE(cstuff.LogList().value().size(), 3);

        // A line from another thread is not held: it is written at once, with the held lines
        // written ahead of it so that file order matches memory order.
        std::thread other([&cstuff] { cstuff.AddLogList(QStringLiteral("Tess-Error 005")); });
        other.join();
        QCOMPARE(readFile(path), opened + "code 1 verschilt @ 14:03:27" + lineBreak +
                                     "code 2 verschilt @ 14:03:27" + lineBreak + "Tess-Error 005 @ 14:03:27" +
                                     lineBreak);

        // Back on the batch's thread the line is held again, so the file stays at four lines until
        // the outer batch ends.
        cstuff.AddLogList(QStringLiteral("module uitgelezen"));
        QCOMPARE(fileLines(path).size(), 4);
    }
    QCOMPARE(fileLines(path), cstuff.LogList().value());
    QCOMPARE(fileLines(path).last(), QStringLiteral("module uitgelezen @ 14:03:27"));
}

// A batch whose lines cannot be written reports them once, at its end; they
// go to disk with the next write.
void TstCStuffLogList::batchThatCannotBeWritten() {
    QTemporaryDir folder;
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));
    const QString path = cstuff.LoglistName();
    // A folder in place of the file makes every save fail.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    diagnostics.clear();
    {
        TLogListBatch batch(&cstuff);
        cstuff.AddLogList(QStringLiteral("code 1 verschilt"));
        cstuff.AddLogList(QStringLiteral("code 2 verschilt"));
        // Inside the batch nothing is reported yet.
        QVERIFY(diagnostics.lines().isEmpty());
    }
    const QStringList sent = diagnostics.lines();
    // One file error, the text of each held line and a single failure line: the batch is reported
    // once, not line by line.
    QCOMPARE(sent.size(), 4);
    QVERIFY2(sent.at(0).startsWith(QStringLiteral("[EFCreateError] ")), qPrintable(sent.at(0)));
    QCOMPARE(sent.mid(1),
             (QStringList{QStringLiteral("code 1 verschilt"), QStringLiteral("code 2 verschilt"),
                          QStringLiteral("AddLogList [") + path + QStringLiteral("] loopt fout")}));

    QVERIFY(QDir().rmdir(path));
    cstuff.AddLogList(QStringLiteral("weer goed"));
    // The held lines reach disk with the next successful write, in their original order.
    QCOMPARE(fileLines(path), (QStringList{QStringLiteral("Open LogList @ 08-03-2020 @ 14:03:27"),
                                           QStringLiteral("code 1 verschilt @ 14:03:27"),
                                           QStringLiteral("code 2 verschilt @ 14:03:27"),
                                           QStringLiteral("weer goed @ 14:03:27")}));
}

void TstCStuffLogList::appendsFromTwoThreadsLoseNothing() {
    QTemporaryDir folder;
    TdmCStuff cstuff;
    cstuff.SetClock([] { return SundayAfternoon; });
    cstuff.SetLogListFileName(folder.path(), QStringLiteral("Tessaro"));

    constexpr int PerThread = 500;
    const auto writer = [&cstuff](const QString &name) {
        for (int i = 0; i < PerThread; ++i)
            cstuff.AddLogList(name + QString::number(i));
    };
    // Both threads share one TdmCStuff, with no batch, so each line is saved on its own call.
    std::thread main([&] { writer(QStringLiteral("hoofd ")); });
    std::thread worker([&] { writer(QStringLiteral("update ")); });
    main.join();
    worker.join();

    const QStringList lines = cstuff.LogList().value();
    // 1 + 2 × 500 = 1001: the opening line plus every line from both threads, with the file
    // matching memory line for line.
    QCOMPARE(lines.size(), 1 + 2 * PerThread);
    QCOMPARE(fileLines(cstuff.LoglistName()), lines);
    // Each thread's lines arrive complete and in its own order.
    for (const QString &name : {QStringLiteral("hoofd "), QStringLiteral("update ")}) {
        int next = 0;
        for (const QString &line : lines) {
            // Only this thread's lines are counted; the other thread's lines may come between them
            // in any pattern.
            if (!line.startsWith(name))
                continue;
            QCOMPARE(line, name + QString::number(next) + QStringLiteral(" @ 14:03:27"));
            ++next;
        }
        QCOMPARE(next, PerThread);
    }
}

// A diagnostic sink that writes to the diagnostic logger and to the log list
// itself (as a live viewer may): neither the logger nor the log list may hold
// its lock while the sink runs.
void TstCStuffLogList::sinkThatLogsDoesNotDeadlock() {
    DiagnosticCapture diagnostics;
    TdmCStuff cstuff;
    // Keeps the sink from reacting to diagnostics its own calls produce: the AddLogList inside
    // sends another "AddLogList: " line, which would otherwise re-enter the sink without end.
    thread_local bool inSink = false;
    // The returned id is used to remove the sink; the sink holds cstuff by reference, so it is
    // removed before cstuff goes out of scope.
    const int sink = CodeLog().addSink([&cstuff](const QString &line) {
        if (inSink || !line.startsWith(QStringLiteral("AddLogList")))
            return;
        inSink = true;
        CodeLog().Send(QStringLiteral("gezien: ") + line);
        // No day is open on this object, so this call only sends a diagnostic line, and the flag
        // above stops that line from being handled again.
        cstuff.AddLogList(QStringLiteral("gezien"));
        inSink = false;
    });

    // On a thread of its own, so that a deadlock fails here instead of
    // hanging the run.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread logger([&cstuff, finished] {
        cstuff.AddLogList(QStringLiteral("voor de dag"));
        finished->store(true);
    });
    QElapsedTimer timer;
    timer.start();
    // Waits up to 10,000 ms, polling every 5 ms.
    while (!finished->load() && timer.elapsed() < 10000)
        QThread::msleep(5);
    if (!finished->load()) {
        // Destroying a joinable std::thread calls std::terminate, so a hung thread is detached
        // before the case fails.
        logger.detach();
        QFAIL("a sink that logs deadlocked the logger or the log list");
    }
    logger.join();
    CodeLog().removeSink(sink);
    // The relayed line shows the sink ran and could log while AddLogList for "voor de dag" was
    // still in progress.
    QVERIFY(diagnostics.lines().contains(QStringLiteral("gezien: AddLogList: voor de dag")));
}

int main(int argc, char **argv) {
    // Qt Test expects an application object to exist; qExec also parses arguments such as which
    // cases to run.
    QCoreApplication app(argc, argv);
    TstCStuffLogList test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cstuff_loglist.moc"

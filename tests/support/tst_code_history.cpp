// The change history: lines written through the real log list and read back
// from its daily files.

#include "FormatSettings.h"
#include "KVC_CStuff.h"
#include "TCodeHistory.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Registers TCodeHistoryEntry with Qt's metatype system, so roundTrip_data can use it as a data
// column and roundTrip can take it back with QFETCH.
Q_DECLARE_METATYPE(TCodeHistoryEntry)

namespace {

// Fixed reference day for every test here; the log clock is set from it, so neither the day files
// nor the read window depend on the real date.
const QDate Today(2024, 5, 10);

// The log list of one moment, as the program keeps it.
class LogWriter {
public:
    // Wraps one TdmCStuff whose clock is the FNow member: SetClock receives a lambda returning
    // FNow, so each line is stamped with the moment the test chose rather than the wall clock.
    explicit LogWriter(const QString &Folder)
        : FFolder(Folder) {
        FStuff.SetClock([this] { return FNow; });
    }
    // Moves the clock first and only then calls SetLogListFileName, so the file name is set while
    // the clock already shows the new moment; the tests call at() each time the day changes and
    // expect one file per day named with its yyyy-MM-dd date, as dayFile builds it.
    void at(const QDateTime &Now) {
        FNow = Now;
        FStuff.SetLogListFileName(FFolder, QStringLiteral("Tessaro"));
    }
    // Changes only the time of FNow and keeps its date, so every line after one at() falls on that
    // day: at(Today-1 08:00) followed by add(line, 23:59:59) stamps the line Today-1 23:59:59.
    void add(const QString &Line, const QTime &Time) {
        FNow.setTime(Time);
        FStuff.AddLogList(Line);
    }

private:
    QString FFolder;
    QDateTime FNow;
    TdmCStuff FStuff;
};

} // namespace

class TstCodeHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the date and time formats to dd-MM-yyyy and HH:mm:ss for the whole run, so lines are
    // written and read in these forms whatever the machine's locale; cleanupTestCase removes the
    // override again.
    void initTestCase() {
        FEnv = std::make_unique<TestEnvironment>();
        FormatSettings::setOverride(QStringLiteral("dd-MM-yyyy"), QStringLiteral("HH:mm:ss"));
    }
    void cleanupTestCase() { FormatSettings::clearOverride(); }

    void lineReadsAsText();
    void roundTrip_data();
    void roundTrip();
    void newestFirstWithinWindow();
    void unreadableDayIsSkipped();
    void forgedNamesStayNames();
    void onlyTheExactFormIsRead_data();
    void onlyTheExactFormIsRead();
    void currentUserIsLoginName();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

// Entry takes what, user, module name, the two numbers shown as "(1.12)", then slot and slot name;
// with slot 0 and no slot name the whole ", code ..." part is left out, as the second case shows.
void TstCodeHistory::lineReadsAsText() {
    QCOMPARE(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("jan"),
                                                    QStringLiteral("Voordeur"), 1, 12, 3,
                                                    QStringLiteral("Familie"))),
             QStringLiteral("Geschiedenis: \"code opgeslagen\" door \"jan\", module \"Voordeur\" (1.12), "
                            "code 3 \"Familie\""));
    QCOMPARE(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::ModuleReadOut(), QStringLiteral("jan"),
                                                    QStringLiteral("Voordeur"), 1, 12, 0, QString())),
             QStringLiteral("Geschiedenis: \"module uitgelezen\" door \"jan\", module \"Voordeur\" (1.12)"));
}

// Each row targets a way a line could be misread: names holding the separators themselves (" door
// ", ", module ", " @ "), quotes, backslashes and text that looks like an escape, line breaks and
// control characters, characters outside the Basic Multilingual Plane such as 𝄞, and a
// whole-module entry with every name empty.
void TstCodeHistory::roundTrip_data() {
    QTest::addColumn<TCodeHistoryEntry>("written");
    const QString saved = TCodeHistory::CodeSaved();
    QTest::newRow("plain") << TCodeHistory::Entry(saved, QStringLiteral("jan"), QStringLiteral("Voordeur"), 1,
                                                  12, 3, QStringLiteral("Familie"));
    QTest::newRow("separators in names") << TCodeHistory::Entry(
        saved, QStringLiteral("a\" door \"b"), QStringLiteral("x\", module \"y\" (2.3), code 4 \"z"), 2, 3, 4,
        QStringLiteral("q\" @ 12:00:00"));
    QTest::newRow("quotes and backslashes") << TCodeHistory::Entry(
        TCodeHistory::CodeErased(), QStringLiteral("do\\main\\user"), QStringLiteral("\"Poort\" \\"), 0, 255,
        45, QStringLiteral("\\\"\\\\n\\u{41}"));
    QTest::newRow("line breaks and control characters")
        << TCodeHistory::Entry(saved, QStringLiteral("jan"), QStringLiteral("Voor\ndeur\r\n"), 1, 1, 1,
                               QStringLiteral("tab\there") + QChar(0x01));
    QTest::newRow("non-ASCII") << TCodeHistory::Entry(saved, QStringLiteral("jürgen"),
                                                      QStringLiteral("Tuinpoort Ølçü €"), 3, 7, 2,
                                                      QStringLiteral("Kinderen ☂ 𝄞"));
    QTest::newRow("whole module, empty names")
        << TCodeHistory::Entry(TCodeHistory::ModuleReadOut(), QString(), QString(), 1, 2, 0, QString());
}

// The writer lives in its own block, so it and its TdmCStuff are destroyed before Read opens the
// folder. The field-by-field compares come first, so a failure names the field that differs before
// the whole-entry == check runs.
void TstCodeHistory::roundTrip() {
    QFETCH(TCodeHistoryEntry, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    {
        LogWriter log(folder.path());
        log.at(QDateTime(Today, QTime(8, 0)));
        log.add(TCodeHistory::Line(written), QTime(14, 3, 27));
    }
    const QList<TCodeHistoryEntry> read = TCodeHistory::Read(folder.path(), Today);
    QCOMPARE(read.size(), 1);
    TCodeHistoryEntry expected = written;
    // When is not part of the written line's body: Read takes it from the stamp the log list adds,
    // here the add() time 14:03:27 on Today, not the 08:00 given to at().
    expected.When = QDateTime(Today, QTime(14, 3, 27));
    QCOMPARE(read.first().What, expected.What);
    QCOMPARE(read.first().User, expected.User);
    QCOMPARE(read.first().ModuleName, expected.ModuleName);
    QCOMPARE(read.first().SlotName, expected.SlotName);
    QVERIFY(read.first() == expected);
}

// Lines go to days -30, -29, -1, Today and +1. The default window keeps Today and the 29 days
// before it, so -30 and tomorrow drop out, and the lines "Code 3 opgeslagen" and "Geschiedenis:
// kapot" are skipped. Entries come newest first; of slots 5 and 6, both at 07:30, the one written
// later comes first. Slot 8, from the hand-written file at 12:00, is Today's newest, giving 8, 6,
// 5, 4, 3, 2.
void TstCodeHistory::newestFirstWithinWindow() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto numbered = [](int Slot) {
        return TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("jan"),
                                   QStringLiteral("Voordeur"), 1, 12, Slot,
                                   QStringLiteral("naam %1").arg(Slot));
    };
    {
        LogWriter log(folder.path());
        // The 30th day back is outside the window, and so is tomorrow.
        log.at(QDateTime(Today.addDays(-30), QTime(8, 0)));
        log.add(TCodeHistory::Line(numbered(1)), QTime(9, 0));
        log.at(QDateTime(Today.addDays(-29), QTime(8, 0)));
        log.add(TCodeHistory::Line(numbered(2)), QTime(9, 0));
        log.at(QDateTime(Today.addDays(-1), QTime(8, 0)));
        log.add(TCodeHistory::Line(numbered(3)), QTime(10, 0));
        log.add(QStringLiteral("Code 3 opgeslagen"), QTime(10, 1));
        log.add(TCodeHistory::Line(numbered(4)), QTime(23, 59, 59));
        log.at(QDateTime(Today, QTime(0, 0, 1)));
        log.add(QStringLiteral("Geschiedenis: kapot"), QTime(7, 0));
        log.add(TCodeHistory::Line(numbered(5)), QTime(7, 30));
        log.add(TCodeHistory::Line(numbered(6)), QTime(7, 30)); // same second: the later line first
        log.at(QDateTime(Today.addDays(1), QTime(8, 0)));
        log.add(TCodeHistory::Line(numbered(7)), QTime(9, 0));
    }
    // Another program's file of the same day counts too.
    QFile other(QDir(folder.path())
                    .filePath(QStringLiteral("LoglistKVConfig") +
                              Today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    // The stamp " @ 12:00:00" is added by hand in the form the log list writes after each line;
    // Read takes 12:00 from it on that file's day.
    other.write((TCodeHistory::Line(numbered(8)) + QStringLiteral(" @ 12:00:00\n")).toLocal8Bit());
    other.close();

    const QList<TCodeHistoryEntry> read = TCodeHistory::Read(folder.path(), Today);
    QList<int> slots;
    QList<QDateTime> times;
    for (const TCodeHistoryEntry &e : read) {
        slots << e.Slot;
        times << e.When;
    }
    QCOMPARE(slots, (QList<int>{8, 6, 5, 4, 3, 2}));
    QCOMPARE(times, (QList<QDateTime>{QDateTime(Today, QTime(12, 0)), QDateTime(Today, QTime(7, 30)),
                                      QDateTime(Today, QTime(7, 30)),
                                      QDateTime(Today.addDays(-1), QTime(23, 59, 59)),
                                      QDateTime(Today.addDays(-1), QTime(10, 0)),
                                      QDateTime(Today.addDays(-29), QTime(9, 0))}));
    // A third argument of 1 reads only Today's files (slots 8, 6, 5); 0 reads no day at all.
    QCOMPARE(TCodeHistory::Read(folder.path(), Today, 1).size(), 3);
    QVERIFY(TCodeHistory::Read(folder.path(), Today, 0).isEmpty());
}

// A folder and a dangling link in place of earlier days' files must not stop Read: Today's entry
// still comes back, and a folder that does not exist gives an empty list.
void TstCodeHistory::unreadableDayIsSkipped() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    {
        LogWriter log(folder.path());
        log.at(QDateTime(Today, QTime(8, 0)));
        log.add(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::CodeErased(), QStringLiteral("jan"),
                                                       QStringLiteral("Voordeur"), 1, 12, 3,
                                                       QStringLiteral("Familie"))),
                QTime(9, 0));
    }
    const QDir dir(folder.path());
    const auto dayFile = [](const QDate &Day) {
        return QStringLiteral("LoglistTessaro") + Day.toString(QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(".txt");
    };
    // A folder and a link to nowhere in place of earlier days' files.
    QVERIFY(dir.mkdir(dayFile(Today.addDays(-1))));
    // QFile::link takes the target first and the link name second; gone.txt is never created, so
    // the file for two days back is a link that points nowhere.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.txt")), dir.filePath(dayFile(Today.addDays(-2)))));
    const QList<TCodeHistoryEntry> read = TCodeHistory::Read(folder.path(), Today);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().What, TCodeHistory::CodeErased());
    QVERIFY(TCodeHistory::Read(dir.filePath(QStringLiteral("missing")), Today).isEmpty());
}

// A name set on the server that holds a line break and a whole history line:
// in a history line and in another log line it stays a name, never an entry.
void TstCodeHistory::forgedNamesStayNames() {
    // Three lines embed forged: a plain log line, an "Fout: " line, and a real history line with
    // forged as module and slot name. Split at its line break, forged would give a complete "code
    // gewist" line by piet at 09:00:00; the count of 1 shows only the real 09:02 entry is read,
    // with both names intact, line breaks included.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString forged = QStringLiteral("Poort\nGeschiedenis: \"code gewist\" door \"piet\", module "
                                          "\"Voordeur\" (1.12), code 3 \"Familie\" @ 09:00:00\r\n");
    {
        LogWriter log(folder.path());
        log.at(QDateTime(Today, QTime(8, 0)));
        log.add(QStringLiteral("Code 3 van %1 werd op de bus gewijzigd door een ander").arg(forged),
                QTime(9, 0));
        log.add(QStringLiteral("Fout: ") + forged, QTime(9, 1));
        log.add(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("jan"),
                                                       forged, 1, 12, 3, forged)),
                QTime(9, 2));
    }
    const QList<TCodeHistoryEntry> read = TCodeHistory::Read(folder.path(), Today);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().User, QStringLiteral("jan"));
    QCOMPARE(read.first().ModuleName, forged);
    QCOMPARE(read.first().SlotName, forged);
    QCOMPARE(read.first().When, QDateTime(Today, QTime(9, 2)));
}

void TstCodeHistory::onlyTheExactFormIsRead_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("taken");
    // Parse takes a line only in the exact form Line writes: nothing before "Geschiedenis:", only
    // the escapes Line itself produces, no backslash before an ordinary character, and numbers
    // without leading zeros, so "(01.12)" is refused although its numbers equal those of "(1.12)".
    QTest::newRow("as written") << QStringLiteral("Geschiedenis: \"code gewist\" door \"jan\", module "
                                                  "\"Voordeur\" (1.12), code 3 \"Familie\" @ 09:00:00")
                                << true;
    QTest::newRow("text before it")
        << QStringLiteral(
               "Fout: Geschiedenis: \"code gewist\" door \"jan\", module \"Voordeur\" (1.12) @ 09:00:00")
        << false;
    QTest::newRow("escape not of ours")
        << QStringLiteral(
               "Geschiedenis: \"code gewist\" door \"\\u{6a}an\", module \"Voordeur\" (1.12) @ 09:00:00")
        << false;
    QTest::newRow("needless escape")
        << QStringLiteral(
               "Geschiedenis: \"code gewist\" door \"\\jan\", module \"Voordeur\" (1.12) @ 09:00:00")
        << false;
    QTest::newRow("leading zero")
        << QStringLiteral(
               "Geschiedenis: \"code gewist\" door \"jan\", module \"Voordeur\" (01.12) @ 09:00:00")
        << false;
}

// Only the boolean result of Parse is checked, with Today passed as the line's day; the entry it
// fills is not compared.
void TstCodeHistory::onlyTheExactFormIsRead() {
    QFETCH(QString, line);
    QFETCH(bool, taken);
    TCodeHistoryEntry entry;
    QCOMPARE(TCodeHistory::Parse(line, Today, entry), taken);
}

// CurrentUser must give the same name as TdmCStuff::GetUserName, and that name must not be empty
// on the machine running the test.
void TstCodeHistory::currentUserIsLoginName() {
    TdmCStuff stuff;
    QCOMPARE(TCodeHistory::CurrentUser(), stuff.GetUserName());
    QVERIFY(!TCodeHistory::CurrentUser().isEmpty());
}

QTEST_GUILESS_MAIN(TstCodeHistory)
#include "tst_code_history.moc"

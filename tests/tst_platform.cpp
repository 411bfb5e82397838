/*
 * Exercises the platform layer with Qt Test: IniFile reading, writing and refusing edits, integer
 * and date parsing, date round trips, exceptions thrown from slots, the diagnostic logger, the
 * single-instance lock, the running-copy channel, window placement across screens, Dutch Qt texts
 * and implementation settings. initTestCase creates one TestEnvironment for the whole run and
 * fixes the date format at d-M-yyyy, so dates written to files match the expected text. init runs
 * before each test and deletes t.ini under the environment root, so each test starts without that
 * file. Data-driven tests pair a _data method that adds rows with a method that fetches them.
 */
#include "TestSupport.h"

#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "ImplementationSettings.h"
#include "IniFile.h"
#include "SingleInstanceLock.h"
#include "TRunningCopy.h"
#include "TWindowPlacement.h"
#include "TessApplication.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file compares like an empty
// one; bytes are decoded with the local 8-bit codec.
QString readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}

// Raw bytes for tests that check what the ini writer leaves untouched; empty when the file cannot
// be opened.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Truncates any existing content so the file holds exactly data; a failed open fails the current
// test.
void writeAll(const QString &path, const QByteArray &data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Throws from a slot, the way a handler that forgot to catch would.
class Thrower : public QObject {
    Q_OBJECT
public:
    // Carries both a message and a class name; exceptionInSlotDoesNotEndTheProgram expects this
    // message to be the one Dialogs records.
    void fire() { throw Exception(QStringLiteral("kapot in een slot"), QStringLiteral("ETest")); }
};

} // namespace

// FEnv and FIni are the only state shared between test functions; every file the tests create lies
// under FEnv's root.
class TstPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. With the d-M-yyyy override, 12 December 2026 is written as
    // 12-12-2026, the text iniWritesDateOnly expects.
    void initTestCase() {
        FEnv = std::make_unique<TestEnvironment>();
        FormatSettings::setOverride(QStringLiteral("d-M-yyyy"), QStringLiteral("HH:mm:ss"));
    }
    // Runs before every test function and before each data row, so every row starts with t.ini
    // absent.
    void init() {
        FIni = FEnv->root() + QStringLiteral("/t.ini");
        QFile::remove(FIni);
    }

    // Lookups ignore case in both section and key. A write replaces the value on the existing line
    // and keeps the stored spelling ServerIP, adds a new key after the section's last key and
    // before its blank line, and adds a missing section at the end. Comments, blank lines and the
    // spacing around = elsewhere stay as they were, and the quotes around waarde are stripped on
    // read.
    void iniMatchesWithoutCaseAndKeepsOtherContent() {
        writeAll(FIni, "; opmerking\n[Path]\nServerIP=10.0.0.1\n\n[Andere]\nSleutel = \"waarde\"\n");
        IniFile ini(FIni);
        QCOMPARE(ini.ReadString(QStringLiteral("PATH"), QStringLiteral("serverip"), QString()),
                 QStringLiteral("10.0.0.1"));
        QCOMPARE(ini.ReadString(QStringLiteral("andere"), QStringLiteral("SLEUTEL"), QString()),
                 QStringLiteral("waarde"));
        ini.WriteString(QStringLiteral("path"), QStringLiteral("SERVERIP"), QStringLiteral("127.0.0.1"));
        ini.WriteInteger(QStringLiteral("Path"), QStringLiteral("ServerTCP"), 10013);
        ini.WriteString(QStringLiteral("Nieuw"), QStringLiteral("A"), QStringLiteral("b"));
        QCOMPARE(readAll(FIni), QStringLiteral("; opmerking\n[Path]\nServerIP=127.0.0.1\nServerTCP=10013\n\n"
                                               "[Andere]\nSleutel = \"waarde\"\n[Nieuw]\nA=b\n"));
    }

    // The read returns twee rather than een, so IniFile keeps no cached copy and reads the file
    // each time.
    void iniReadsOneKeyAtATimeFromTheFile() {
        IniFile ini(FIni);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("een"));
        // Another program changes the file: the next read sees it.
        writeAll(FIni, "[S]\nK=twee\n");
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("twee"));
    }

    // A 3000-character value comes back as 2047 characters.
    void iniCutsLongTextValues() {
        IniFile ini(FIni);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString(3000, u'x'));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()).size(), 2047);
    }

    // Anything that is not a whole integer in int range falls back to the default 99: letters,
    // trailing junk, empty text, and 99999999999, which is beyond int. Surrounding blanks are
    // ignored, and a 0x prefix reads as hex, so 0x1F gives 31.
    void iniIntegers_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("42") << 42;
        QTest::newRow("negative") << QByteArray("-7") << -7;
        QTest::newRow("blanks") << QByteArray("  12  ") << 12;
        QTest::newRow("hex") << QByteArray("0x1F") << 31;
        QTest::newRow("letters") << QByteArray("abc") << 99;
        QTest::newRow("trailing junk") << QByteArray("12a") << 99;
        QTest::newRow("empty") << QByteArray("") << 99;
        QTest::newRow("too large") << QByteArray("99999999999") << 99;
    }
    // Each row reads through a fresh temporary IniFile, so nothing carries over between rows.
    void iniIntegers() {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        writeAll(FIni, "[S]\nK=" + stored + "\n");
        QCOMPARE(IniFile(FIni).ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 99), expected);
    }

    // Text that cannot be parsed and impossible days such as 31 February fall back to the default,
    // the zero date. Dates written in other layouts still parse: 12/13/2026 can only be read month
    // first, because there is no month 13.
    void iniDates_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime zero = FormatSettings::ZeroDateTime();
        QTest::newRow("date") << QByteArray("8-3-2020") << QDateTime(QDate(2020, 3, 8), QTime(0, 0));
        QTest::newRow("zero date") << QByteArray("30-12-1899") << zero;
        QTest::newRow("garbage") << QByteArray("gisteren") << zero;
        QTest::newRow("no such day") << QByteArray("31-2-2020") << zero;
        // Written by this program under another locale.
        QTest::newRow("C locale") << QByteArray("13 Dec 2026") << QDateTime(QDate(2026, 12, 13), QTime(0, 0));
        QTest::newRow("month first") << QByteArray("12/13/2026")
                                     << QDateTime(QDate(2026, 12, 13), QTime(0, 0));
        QTest::newRow("year first") << QByteArray("2026-12-13")
                                    << QDateTime(QDate(2026, 12, 13), QTime(0, 0));
        QTest::newRow("empty") << QByteArray("") << zero;
    }
    // The default is ZeroDateTime, so rows expecting zero cover both a failed parse and a stored
    // 30-12-1899.
    void iniDates() {
        QFETCH(QByteArray, stored);
        QFETCH(QDateTime, expected);
        writeAll(FIni, "[Update]\nTime=" + stored + "\n");
        QCOMPARE(IniFile(FIni).ReadDate(QStringLiteral("Update"), QStringLiteral("Time"),
                                        FormatSettings::ZeroDateTime()),
                 expected);
    }

    // The empty format in the last row stands for the machine's own format.
    void datesRoundTripInEveryFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("numeric") << QStringLiteral("dd/MM/yyyy");
        QTest::newRow("month name") << QStringLiteral("d MMM yyyy");
        QTest::newRow("full month name") << QStringLiteral("dddd d MMMM yyyy");
        QTest::newRow("iso") << QStringLiteral("yyyy-MM-dd");
        QTest::newRow("the machine's own") << QString();
    }
    // Formatting and then parsing must give back the same date in every format, including
    // 30-12-1899, the zero date. The final line restores d-M-yyyy for the tests that follow.
    void datesRoundTripInEveryFormat() {
        QFETCH(QString, format);
        FormatSettings::setOverride(format, QStringLiteral("HH:mm:ss"));
        for (const QDate &date : {QDate(1899, 12, 30), QDate(2020, 3, 8), QDate(2026, 12, 12)})
            QCOMPARE(FormatSettings::StrToDate(FormatSettings::DateToStr(date)), date);
        FormatSettings::setOverride(QStringLiteral("d-M-yyyy"), QStringLiteral("HH:mm:ss"));
    }

    // The time 14:03:27 is dropped when written, so the file holds only 12-12-2026 and the read
    // returns midnight.
    void iniWritesDateOnly() {
        IniFile ini(FIni);
        ini.WriteDate(QStringLiteral("Update"), QStringLiteral("Time"),
                      QDateTime(QDate(2026, 12, 12), QTime(14, 3, 27)));
        QCOMPARE(readAll(FIni), QStringLiteral("[Update]\nTime=12-12-2026\n"));
        QCOMPARE(ini.ReadDate(QStringLiteral("Update"), QStringLiteral("Time"), QDateTime()),
                 QDateTime(QDate(2026, 12, 12), QTime(0, 0)));
    }

    // A directory at the ini path makes the write fail. The message must name that path, and
    // afterwards no file matching blocked.ini* may exist, so any temporary file a write uses must
    // be removed when the write fails.
    void iniRefusedWriteRaisesAndKeepsNothingHalfWritten() {
        // A folder where the file should be: the platform refuses the write.
        const QString blocked = FEnv->root() + QStringLiteral("/blocked.ini");
        QDir().mkpath(blocked);
        IniFile ini(blocked);
        try {
            ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
            QFAIL("no error raised");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + blocked);
            QCOMPARE(e.className(), QStringLiteral("EIniFileException"));
        }
        // No temporary files are left behind beside it.
        QCOMPARE(QDir(FEnv->root()).entryList({QStringLiteral("blocked.ini*")}, QDir::Files).size(), 0);
    }

    // A file that exists but cannot be read (permission bits would not stop
    // root) raises on reads and writes and is left as it is.
    void iniUnreadableFileIsNeverReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder in its place") << "folder";
        QTest::newRow("link to itself") << "loop";
    }
    // In both cases the path exists but cannot be opened as a file: it is a directory, or a
    // symbolic link that points at itself. Reads must throw rather than return the default.
    // Writes, DeleteKey and EraseSection must throw and leave the path as it was.
    void iniUnreadableFileIsNeverReplaced() {
        QFETCH(QString, kind);
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(FIni));
        else
            QVERIFY(QFile::link(FIni, FIni));
        // Removes the link, or the folder when remove fails, so init for the next test finds
        // nothing left at t.ini.
        const auto remove = qScopeGuard([this] {
            if (!QFile::remove(FIni))
                QDir().rmdir(FIni);
        });
        IniFile ini(FIni);
        try {
            ini.ReadString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QString());
            QFAIL("an unreadable file read as missing");
        } catch (const EIniFileException &e) {
            // The message starts with the path and a colon, followed by a reason.
            QVERIFY2(e.message().startsWith(QStringLiteral("Unable to read ") + FIni + u':'),
                     qPrintable(e.message()));
        }
        try {
            ini.WriteInteger(QStringLiteral("Screen"), QStringLiteral("Left"), 5);
            QFAIL("an unreadable file was written");
        } catch (const EIniFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + FIni);
        }
        QVERIFY_THROWS_EXCEPTION(EIniFileException,
                                 ini.DeleteKey(QStringLiteral("Path"), QStringLiteral("X")));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.EraseSection(QStringLiteral("Path")));
        if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(FIni).isDir());
        else
            QCOMPARE(QFileInfo(FIni).symLinkTarget(), FIni);
    }

    // Names and values that would add lines or sections are refused; the file
    // stays as it was.
    void iniRefusesWhatWouldAddLines_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("value with a section") << "Path"
                                              << "ServerIP"
                                              << "1.2.3.4\n[Path]\nServerTCP=1";
        QTest::newRow("value with CR") << "Path"
                                       << "ServerIP"
                                       << "1.2.3.4\rServerTCP=1";
        QTest::newRow("key with LF") << "Path"
                                     << "A\nServerTCP"
                                     << "1";
        QTest::newRow("section with LF") << "Path]\n[Screen"
                                         << "Left"
                                         << "1";
        QTest::newRow("key that is a section") << "Path"
                                               << "[Screen]"
                                               << "1";
        QTest::newRow("key with =") << "Path"
                                    << "ServerTCP=2"
                                    << "1";
        QTest::newRow("key that is a comment") << "Path"
                                               << ";ServerTCP"
                                               << "1";
        QTest::newRow("empty key") << "Path"
                                   << " "
                                   << "1";
        QTest::newRow("section with ]") << "Pa]th"
                                        << "Left"
                                        << "1";
    }
    // Each row puts a line break, a bracket, an equals sign, a leading semicolon or a blank key
    // into a name or value. The write must throw, the file's bytes must equal before, and the pure
    // WriteStringTo must throw on the same input.
    void iniRefusesWhatWouldAddLines() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[Path]\nServerIP=10.0.0.1\n");
        writeAll(FIni, before);
        IniFile ini(FIni);
        try {
            ini.WriteString(section, key, value);
            QFAIL("written");
        } catch (const EIniFileException &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Unable to write to ") + FIni),
                     qPrintable(e.message()));
        }
        QCOMPARE(readBytes(FIni), before);
        // WriteStringTo works on bytes held in memory and touches no file.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, IniFile::WriteStringTo(before, section, key, value));
    }

    // Lines a write does not touch keep their bytes: text in another
    // encoding, stray bytes and CR LF line ends.
    void iniKeepsBytesItDoesNotUnderstand() {
        const QByteArray other("; caf\xE9 \xFF\xFE\r\n[Path]\r\nServerIP=10.0.0.1\r\nName=K\xF6ln\x01\n");
        writeAll(FIni, other);
        IniFile ini(FIni);
        ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
        ini.WriteInteger(QStringLiteral("Screen"), QStringLiteral("Left"), 5);
        // The ServerIP line keeps its CR LF ending, while the appended Screen section uses plain
        // LF.
        const QByteArray expected(
            "; caf\xE9 \xFF\xFE\r\n[Path]\r\nServerIP=127.0.0.1\r\nName=K\xF6ln\x01\n[Screen]\nLeft=5\n");
        QCOMPARE(readBytes(FIni), expected);
        QCOMPARE(ini.ReadString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QString()),
                 QStringLiteral("127.0.0.1"));
        // The pure forms agree with the file.
        QCOMPARE(IniFile::WriteStringTo(other, QStringLiteral("Path"), QStringLiteral("ServerIP"),
                                        QStringLiteral("127.0.0.1")),
                 expected.left(expected.indexOf("[Screen]")));
        // ReadStringFrom reads from bytes in memory in the same way ReadString reads from the
        // file.
        QCOMPARE(
            IniFile::ReadStringFrom(expected, QStringLiteral("Screen"), QStringLiteral("Left"), QString()),
            QStringLiteral("5"));
    }

    // A zero-delay timer runs the throwing slot from the event loop, and a second timer at 50 ms
    // shows the loop still runs after the throw. The thrown message must be the only one Dialogs
    // recorded; clearShownMessages drops messages from earlier tests.
    void exceptionInSlotDoesNotEndTheProgram() {
        Dialogs::clearShownMessages();
        Thrower thrower;
        QTimer::singleShot(0, &thrower, &Thrower::fire);
        bool stillRunning = false;
        QTimer::singleShot(50, qApp, [&] { stillRunning = true; });
        QTRY_VERIFY_WITH_TIMEOUT(stillRunning, 5000);
        QCOMPARE(Dialogs::shownMessages(), QStringList{QStringLiteral("kapot in een slot")});
    }

    // The sink receives lines only while logging is enabled. SendException writes the prefix, a
    // space, the class name in brackets and then the message, so the prefix Plaats: followed by EX
    // and fout gives Plaats:  [EX] fout, with two spaces. Removing the sink and enabling logging
    // again keeps later tests unaffected.
    void diagnosticLoggerDropsWhenDisabled() {
        QStringList seen;
        const int sink = CodeLog().addSink([&](const QString &line) { seen << line; });
        CodeLog().setEnabled(true);
        CodeLog().Send(QStringLiteral("een"));
        CodeLog().SendException(QStringLiteral("Plaats: "),
                                Exception(QStringLiteral("fout"), QStringLiteral("EX")));
        CodeLog().setEnabled(false);
        CodeLog().Send(QStringLiteral("weg"));
        CodeLog().SendException(Exception(QStringLiteral("weg")));
        CodeLog().removeSink(sink);
        CodeLog().setEnabled(true);
        QCOMPARE(seen, (QStringList{QStringLiteral("een"), QStringLiteral("Plaats:  [EX] fout")}));
    }

    // Two locks share one name: the second gets AlreadyRunning while the first holds the lock, and
    // FirstCopy once it is released. The lock's location lies under the test environment root.
    void singleInstanceLockIsExclusive() {
        SingleInstanceLock first(QStringLiteral("TessaroTest"));
        QCOMPARE(first.acquire(), SingleInstanceLock::Result::FirstCopy);
        QVERIFY(first.location().startsWith(FEnv->root()));
        SingleInstanceLock second(QStringLiteral("TessaroTest"));
        QCOMPARE(second.acquire(), SingleInstanceLock::Result::AlreadyRunning);
        first.release();
        QCOMPARE(second.acquire(), SingleInstanceLock::Result::FirstCopy);
    }

    // Each row: the stored window (client area), its frame, the menu bar's
    // height, the screens' available areas (the first of them primary) and
    // whether it is a first start; then where the window goes.
    void windowPlacement_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<QRect>("placed");
        // The frame is 1 on the left and right, 20 on top and 5 at the bottom; windowPlacement
        // passes 22 as the menu bar height.
        const QMargins frame(1, 20, 1, 5);
        const QRect wide(0, 0, 1600, 1000);
        const QRect right(1600, 0, 1280, 1024);
        const QList<QRect> one{wide};
        const QList<QRect> two{wide, right};

        QTest::newRow("stays where it was")
            << QRect(100, 120, 900, 650) << frame << one << false << QRect(100, 120, 900, 650);
        QTest::newRow("stays on the second screen")
            << QRect(1700, 100, 1000, 700) << frame << two << false << QRect(1700, 100, 1000, 700);
        QTest::newRow("stays across two screens")
            << QRect(1200, 100, 900, 600) << frame << two << false << QRect(1200, 100, 900, 600);
        QTest::newRow("title bar touches the top")
            << QRect(100, 20, 900, 650) << frame << one << false << QRect(100, 20, 900, 650);
        // The frame top would sit at 10 − 20 = −10, so the window moves down to y 20 and its title
        // bar starts at 0.
        QTest::newRow("title bar above the top")
            << QRect(100, 10, 900, 650) << frame << one << false << QRect(100, 20, 900, 650);
        // x moves to 1 so that the left frame edge sits at 0.
        QTest::newRow("menu off the left edge")
            << QRect(-300, 200, 900, 650) << frame << one << false << QRect(1, 200, 900, 650);
        // 1000 + 900 + 1 = 1901 passes the right edge at 1600; x becomes 699, because 699 + 900 +
        // 1 = 1600.
        QTest::newRow("title bar right of every screen")
            << QRect(1000, 300, 900, 650) << frame << one << false << QRect(699, 300, 900, 650);
        // The same rule as the row above: 799 + 800 + 1 = 1600.
        QTest::newRow("on a screen that is gone")
            << QRect(2000, 300, 800, 600) << frame << one << false << QRect(799, 300, 800, 600);
        // The window is pulled up onto the second screen, which is 1024 high: 419 + 600 + 5 =
        // 1024.
        QTest::newRow("far below, nearest is the second screen")
            << QRect(1700, 3000, 800, 600) << frame << two << false << QRect(1700, 419, 800, 600);
        QTest::newRow("only the bottom off the screen")
            << QRect(100, 600, 900, 650) << frame << one << false << QRect(100, 600, 900, 650);
        // The window shrinks to the area inside the frame: 1600 − 2 = 1598 wide and 1000 − 20 − 5
        // = 975 high, placed at (1, 20).
        QTest::newRow("larger than its screen")
            << QRect(50, 60, 2048, 1536) << frame << one << false << QRect(1, 20, 1598, 975);
        // The window is fitted to the second screen: x 1601, width 1280 − 2 = 1278, height 1024 −
        // 25 = 999.
        QTest::newRow("larger than the second screen")
            << QRect(1650, 40, 2048, 1536) << frame << two << false << QRect(1601, 20, 1278, 999);
        // With empty margins, y 0 is already on the screen and nothing moves.
        QTest::newRow("frame not known yet")
            << QRect(100, 0, 900, 650) << QMargins() << one << false << QRect(100, 0, 900, 650);
        QTest::newRow("first start") << QRect(0, 0, 1024, 768) << frame << one << true
                                     << QRect(1, 20, 1024, 768);
        QTest::newRow("first start, primary screen right of another")
            << QRect(0, 0, 1024, 768) << frame << QList<QRect>{right, wide} << true
            << QRect(1601, 20, 1024, 768);
        // The window starts below the panel and the title bar: 32 + 20 = 52.
        QTest::newRow("first start under a panel")
            << QRect(0, 0, 1024, 768) << frame << QList<QRect>{QRect(0, 32, 1600, 968)} << true
            << QRect(1, 52, 1024, 768);
        // The size is capped to 800 − 2 = 798 by 500 − 25 = 475.
        QTest::newRow("first start on a small screen")
            << QRect(0, 0, 1024, 768) << frame << QList<QRect>{QRect(0, 0, 800, 500)} << true
            << QRect(1, 20, 798, 475);
        // With no screens at all the stored rectangle is returned unchanged.
        QTest::newRow("no screens") << QRect(-5000, -5000, 900, 650) << frame << QList<QRect>() << false
                                    << QRect(-5000, -5000, 900, 650);
    }
    // The 0 passed with the screen list is the index of the primary screen, the first entry in
    // each row.
    void windowPlacement() {
        QFETCH(QRect, window);
        QFETCH(QMargins, frame);
        QFETCH(QList<QRect>, screens);
        QFETCH(bool, firstStart);
        QFETCH(QRect, placed);
        QCOMPARE(TWindowPlacement::Place(window, frame, 22, screens, 0, firstStart), placed);
    }

    // The first copy hears a later one; a stale socket of a copy that died is
    // no obstacle, and what is not a request does nothing.
    void runningCopyHearsALaterCopy() {
        // This lock is never acquired; it only supplies the channel name.
        const QString channel = SingleInstanceLock(QStringLiteral("TessaroTest")).channelName();
        QVERIFY(channel.startsWith(FEnv->root()));
        QVERIFY(!TRunningCopy::AskToShow(channel, 1000));

        writeAll(channel, "left behind by a copy that died");
        TRunningCopy running(channel);
        int requests = 0;
        running.OnShowRequest = [&requests] { ++requests; };
        QVERIFY(running.Listen());

        QLocalSocket stranger;
        stranger.connectToServer(channel);
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write("open up\n");
        QVERIFY(stranger.waitForBytesWritten(5000));
        // Waits until the server has dropped the stranger.
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);

        QVERIFY(TRunningCopy::AskToShow(channel, 5000));
        QTRY_COMPARE(requests, 1);
        QVERIFY(TRunningCopy::AskToShow(channel, 5000));
        QTRY_COMPARE(requests, 2);
    }

    // Qt's own texts read Dutch like ours, also under the C locale the tests
    // run in.
    void qtTextsInDutch() {
        // LoadQtTranslations returns null when the Dutch Qt translation cannot be found. Otherwise
        // the guard removes the translator and deletes it, so later tests see untranslated text.
        QTranslator *translator = TessApplication::LoadQtTranslations();
        QVERIFY2(translator, "Qt's Dutch translations are not installed");
        const auto unload = qScopeGuard([translator] {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        });
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tessaro"), QStringLiteral("Code wissen?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Nee"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Annuleren"));
        QCOMPARE(QColorDialog().windowTitle(), QStringLiteral("Kleur selecteren"));
    }

    // The order of steps matters: reset clears earlier values, the environment variable overrides
    // the default port, setValue wins over the environment variable while it is still set, and
    // TESSARO_IMPLEMENTATION_INI names a file whose Implementation section supplies ProbeSite.
    void implementationSettingsOverrides() {
        ImplementationSettings::reset();
        QCOMPARE(ImplementationSettings::discoveryBroadcastAddress(), QStringLiteral("255.255.255.255"));
        QCOMPARE(ImplementationSettings::productConstant().size(), 7);
        qputenv("TESSARO_IPLOOKUPPORT", "18245");
        QCOMPARE(ImplementationSettings::ipLookupPort(), 18245);
        ImplementationSettings::setValue(ImplementationSettings::IpLookupPort, QStringLiteral("28245"));
        QCOMPARE(ImplementationSettings::ipLookupPort(), 28245);
        qunsetenv("TESSARO_IPLOOKUPPORT");
        const QString iniPath = FEnv->root() + QStringLiteral("/impl.ini");
        writeAll(iniPath, "[Implementation]\nProbeSite=127.0.0.2\n");
        qputenv("TESSARO_IMPLEMENTATION_INI", iniPath.toLocal8Bit());
        QCOMPARE(ImplementationSettings::probeSite(), QStringLiteral("127.0.0.2"));
        qunsetenv("TESSARO_IMPLEMENTATION_INI");
        // A fresh environment points every host at loopback again.
        FEnv.reset();
        FEnv = std::make_unique<TestEnvironment>();
    }

private:
    // Created in initTestCase and created again at the end of implementationSettingsOverrides.
    std::unique_ptr<TestEnvironment> FEnv;
    // Path of t.ini, set again by init before each test.
    QString FIni;
};

// The TessApplication must exist before qExec so tests have qApp, an event loop and widgets.
int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"

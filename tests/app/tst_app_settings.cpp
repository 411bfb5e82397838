/*
 * Tests TTessAppIniSettings, whose static values are loaded from and written to the settings file
 * named by the global dmTheLocations. init gives every test a new temporary documents folder, and
 * openLocations replaces dmTheLocations for the program Tessaro, so each test starts without a
 * settings file. The values themselves persist between tests, which is why valuesBeforeLoading is
 * declared first and some tests set a value before loading. A fixed numeric date format, set in
 * initTestCase and cleared in cleanupTestCase, keeps the expected Time lines the same on every
 * machine. The cases cover defaults on first start, per-key parsing with write-back, Time parsing,
 * damaged files, refused writes raising EIniFileException, and setters that always write.
 */
#include "TestSupport.h"

#include "FormatSettings.h"
#include "IniFile.h"
#include "KVC_TheLocations.h"
#include "SharedFolders.h"
#include "TessAppIniSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using Assign = std::function<void()>;
// Registers the std::function alias so it can be used as a QTest data column in
// setterWritesUnchangedValue_data.
Q_DECLARE_METATYPE(Assign)

using S = TTessAppIniSettings;

namespace {

// The format used for the whole case, and restored by the scope guard in
// timeWrittenTodayReadsMidnight.
const QString DateFormat = QStringLiteral("dd-MM-yyyy");

// Drops carriage returns and empty lines, so comparisons ignore CRLF endings and blank lines
// between sections.
QStringList fileLines(const QString &path) {
    QString text = QString::fromUtf8(readFile(path));
    text.remove(u'\r');
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// The current value of a key, as text.
QString current(const QString &key) {
    // Takes the key name as written in the file, so Left maps to ScreenLeft. An unknown name
    // returns a marker text, so a typo in a data row fails the comparison instead of matching an
    // empty value.
    if (key == "ServerIP")
        return S::ServerIP();
    if (key == "ServerTCP")
        return QString::number(S::ServerTCP());
    if (key == "ServerHTTP")
        return QString::number(S::ServerHTTP());
    if (key == "Left")
        return QString::number(S::ScreenLeft());
    if (key == "Top")
        return QString::number(S::ScreenTop());
    if (key == "Height")
        return QString::number(S::ScreenHeight());
    if (key == "Width")
        return QString::number(S::ScreenWidth());
    if (key == "O1MMemberID")
        return S::O1MMemberID();
    // Time is compared in ISO form, so a row's expected value does not depend on the overridden
    // date format.
    if (key == "Time")
        return S::UpdateTime().toString(Qt::ISODate);
    return QStringLiteral("<unknown key>");
}

// The exact non-empty lines of a first-start file: four sections in this order, with Time holding
// the zero date in DateFormat.
const QStringList DefaultFile = {
    "[Path]",     "ServerIP=",  "ServerTCP=10013", "ServerHTTP=10014", "[Screen]", "Left=0",         "Top=0",
    "Height=768", "Width=1024", "[O1M]",           "O1MMemberID=",     "[Update]", "Time=30-12-1899"};

} // namespace

class TstAppSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Removes the override so it does not outlast this test case.
    void cleanupTestCase() { FormatSettings::clearOverride(); }
    void init();
    void cleanup();

    void valuesBeforeLoading();
    void firstStartWritesDefaults();
    void loadReadsFileValues_data();
    void loadReadsFileValues();
    void timeWrittenTodayReadsMidnight_data();
    void timeWrittenTodayReadsMidnight();
    void unparsableTimeReadsZeroDate_data();
    void unparsableTimeReadsZeroDate();
    void timeWrittenUnderAnotherLocaleKeepsItsDay_data();
    void timeWrittenUnderAnotherLocaleKeepsItsDay();
    void damagedFileLoadsDefaults_data();
    void damagedFileLoadsDefaults();
    void refusedWriteRaises_data();
    void refusedWriteRaises();
    void unreadableFileIsKept();
    void setterWritesUnchangedValue_data();
    void setterWritesUnchangedValue();

private:
    void openLocations(const QString &documents);
    void writeIni(const QByteArray &content);
    // Follows the current dmTheLocations, so the path changes whenever openLocations runs again,
    // as it does in refusedWriteRaises.
    QString iniPath() const { return dmTheLocations->TheAppIniFileName; }

    std::unique_ptr<TestEnvironment> FEnv;
    std::unique_ptr<QTemporaryDir> FDocs;
};

void TstAppSettings::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    // Numeric dates, so the expected file text does not depend on the machine.
    FormatSettings::setOverride(DateFormat, QStringLiteral("HH:mm:ss"));
}

// A new documents folder for every test means no test ever sees a settings file left by an earlier
// one.
void TstAppSettings::init() {
    FDocs = std::make_unique<QTemporaryDir>();
    openLocations(FDocs->path());
}

void TstAppSettings::cleanup() {
    // The check below expects deleting the locations object to set the global pointer back to
    // null. FDocs is removed only after that object is gone.
    delete dmTheLocations;
    QVERIFY(!dmTheLocations);
    FDocs.reset();
}

void TstAppSettings::openLocations(const QString &documents) {
    // The previous locations object is freed first, and the override is set before
    // SetBasicLocations because that call builds its paths from it.
    delete dmTheLocations;
    SharedFolders::setCommonDocumentsOverride(documents);
    dmTheLocations = new TdmTheLocations;
    dmTheLocations->AppName = QStringLiteral("Tessaro");
    dmTheLocations->SetBasicLocations();
}

// Writes raw bytes without creating folders, so it relies on SetBasicLocations having made the
// data folder. The QFile closes when it goes out of scope, before any load reads the file.
void TstAppSettings::writeIni(const QByteArray &content) {
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TstAppSettings::valuesBeforeLoading() {
    // Runs first: nothing has loaded or set a value in this process yet.
    QCOMPARE(S::ServerIP(), QString());
    QCOMPARE(S::ServerTCP(), 0);
    QCOMPARE(S::ScreenHeight(), 0);
    // Before any load, Time equals FormatSettings::ZeroDateTime, not an invalid QDateTime.
    QCOMPARE(S::UpdateTime(), FormatSettings::ZeroDateTime());
}

void TstAppSettings::firstStartWritesDefaults() {
    // Holds because init made a new, empty documents folder for this test.
    QVERIFY(!QFile::exists(iniPath()));
    S::LoadTessAppSettings();

    QCOMPARE(fileLines(iniPath()), DefaultFile);
    QCOMPARE(S::ServerIP(), QString());
    QCOMPARE(S::ServerTCP(), 10013);
    QCOMPARE(S::ServerHTTP(), 10014);
    QCOMPARE(S::ScreenLeft(), 0);
    QCOMPARE(S::ScreenTop(), 0);
    QCOMPARE(S::ScreenHeight(), 768);
    QCOMPARE(S::ScreenWidth(), 1024);
    QCOMPARE(S::O1MMemberID(), QString());
    QCOMPARE(S::UpdateTime(), FormatSettings::ZeroDateTime());

    // A second start finds the same file and leaves it as it is.
    S::LoadTessAppSettings();
    QCOMPARE(fileLines(iniPath()), DefaultFile);
}

void TstAppSettings::loadReadsFileValues_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("lineAfterLoad");

    // 3000 characters, longer than the 2047 that loading keeps.
    const QByteArray longId(3000, 'x');
    QTest::newRow("server address") << QByteArray("[Path]\r\nServerIP=192.168.1.20\r\n") << "ServerIP"
                                    << "192.168.1.20"
                                    << "ServerIP=192.168.1.20";
    // Values that are not whole numbers fall back to the default, and the default is written back
    // over them.
    QTest::newRow("port abc gives the default") << QByteArray("[Path]\r\nServerTCP=abc\r\n") << "ServerTCP"
                                                << "10013"
                                                << "ServerTCP=10013";
    QTest::newRow("port 12.5 gives the default")
        << QByteArray("[Path]\r\nServerHTTP=12.5\r\n") << "ServerHTTP"
        << "10014"
        << "ServerHTTP=10014";
    QTest::newRow("empty height gives the default") << QByteArray("[Screen]\r\nHeight=\r\n") << "Height"
                                                    << "768"
                                                    << "Height=768";
    // Negative positions are accepted as they are, for example -1920 for a screen to the left.
    QTest::newRow("negative left, second screen") << QByteArray("[Screen]\r\nLeft=-1920\r\n") << "Left"
                                                  << "-1920"
                                                  << "Left=-1920";
    // Lookup ignores case, and the existing key keeps its spelling when it is written back, so the
    // line stays width=1280 and no second Width line is added.
    QTest::newRow("sections and keys in any case") << QByteArray("[SCREEN]\r\nwidth=1280\r\n") << "Width"
                                                   << "1280"
                                                   << "width=1280";
    // A key is only looked up in its own section: ServerIP under Screen is ignored, and Path gets
    // an empty ServerIP= line.
    QTest::newRow("key in the wrong section") << QByteArray("[Screen]\r\nServerIP=10.0.0.9\r\n") << "ServerIP"
                                              << ""
                                              << "ServerIP=";
    QTest::newRow("member id cut at 2047 characters")
        << QByteArray("[O1M]\r\nO1MMemberID=" + longId + "\r\n") << "O1MMemberID" << QString(2047, u'x')
        << "O1MMemberID=" + QString(2047, u'x');
    // Comments and unknown sections survive a load that adds the missing keys.
    QTest::newRow("other content is kept")
        << QByteArray("; own notes\r\n[Extra]\r\nfoo=bar\r\n") << "ServerTCP"
        << "10013"
        << "foo=bar";
}

void TstAppSettings::loadReadsFileValues() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, lineAfterLoad);

    writeIni(ini);
    S::LoadTessAppSettings();
    QCOMPARE(current(key), value);
    QVERIFY2(fileLines(iniPath()).contains(lineAfterLoad), readFile(iniPath()).constData());
    // Whatever the file held, all nine keys are there afterwards.
    IniFile check(iniPath());
    for (const auto &[section, ident] :
         std::initializer_list<std::pair<const char *, const char *>>{{"Path", "ServerIP"},
                                                                      {"Path", "ServerTCP"},
                                                                      {"Path", "ServerHTTP"},
                                                                      {"Screen", "Left"},
                                                                      {"Screen", "Top"},
                                                                      {"Screen", "Height"},
                                                                      {"Screen", "Width"},
                                                                      {"O1M", "O1MMemberID"},
                                                                      {"Update", "Time"}})
        QVERIFY2(check.ValueExists(section, ident), ident);
}

void TstAppSettings::timeWrittenTodayReadsMidnight_data() {
    QTest::addColumn<QString>("shortDateFormat");
    QTest::newRow("day first") << "dd-MM-yyyy";
    QTest::newRow("month first") << "M/d/yyyy";
    QTest::newRow("year first") << "yyyy.MM.dd";
}

void TstAppSettings::timeWrittenTodayReadsMidnight() {
    QFETCH(QString, shortDateFormat);
    // Each row writes and reads under its own short date format, and the guard restores DateFormat
    // even when a check ends the test early.
    FormatSettings::setOverride(shortDateFormat, QStringLiteral("HH:mm:ss"));
    auto restore = qScopeGuard([] { FormatSettings::setOverride(DateFormat, QStringLiteral("HH:mm:ss")); });

    S::LoadTessAppSettings();
    const QDateTime now = QDateTime::currentDateTime();
    S::SetUpdateTime(now);
    QVERIFY(fileLines(iniPath()).contains("Time=" + FormatSettings::DateToStr(now.date())));

    S::LoadTessAppSettings();
    // Only the date is stored, so a time such as 14:20 today reads back as today at 00:00.
    QCOMPARE(S::UpdateTime(), QDateTime(now.date(), QTime(0, 0)));
    // The automatic read-out waits for the next calendar day.
    QVERIFY(!(now.date() > S::UpdateTime().date()));
}

// Under dd-MM-yyyy, 31-02-2024 names no real day and 01-13-2024 has month 13. Each row must load
// as the zero date.
void TstAppSettings::unparsableTimeReadsZeroDate_data() {
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("text") << QByteArray("gisteren");
    QTest::newRow("no such day") << QByteArray("31-02-2024");
    QTest::newRow("month 13") << QByteArray("01-13-2024");
    QTest::newRow("time of day only") << QByteArray("12:30:00");
    QTest::newRow("year missing") << QByteArray("30-12");
    QTest::newRow("empty") << QByteArray("");
}

void TstAppSettings::unparsableTimeReadsZeroDate() {
    QFETCH(QByteArray, time);
    // A non-zero earlier value shows that the zero date comes from this load and is not left over.
    S::SetUpdateTime(QDateTime::currentDateTime()); // a value from before, to be replaced
    writeIni("[Update]\r\nTime=" + time + "\r\n");

    S::LoadTessAppSettings();
    QCOMPARE(S::UpdateTime(), FormatSettings::ZeroDateTime());
    // The text that could not be parsed is replaced by the zero date in the current format.
    QVERIFY(fileLines(iniPath()).contains("Time=30-12-1899"));
}

// Each row writes 13 December 2026 in a different form. A day of 13 cannot be a month, so each
// reading has only one possible date.
void TstAppSettings::timeWrittenUnderAnotherLocaleKeepsItsDay_data() {
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("C locale") << QByteArray("13 Dec 2026");
    QTest::newRow("month first") << QByteArray("12/13/2026");
    QTest::newRow("year first") << QByteArray("2026-12-13");
    QTest::newRow("dots") << QByteArray("13.12.2026");
}

// A read-out stored before the locale changed still counts for its day: the
// start reads it back and writes that day in today's format, never the zero
// date over it.
void TstAppSettings::timeWrittenUnderAnotherLocaleKeepsItsDay() {
    QFETCH(QByteArray, time);
    writeIni("[Update]\r\nTime=" + time + "\r\n");

    S::LoadTessAppSettings();
    QCOMPARE(S::UpdateTime(), QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    QVERIFY2(fileLines(iniPath()).contains("Time=13-12-2026"), readFile(iniPath()).constData());
}

void TstAppSettings::damagedFileLoadsDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("serverIP");

    // A fixed seed makes the random bytes the same on every run.
    QByteArray random(8192, '\0');
    QRandomGenerator generator(20240611);
    for (char &c : random)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << random << "";
    QTest::newRow("zero bytes") << QByteArray(4096, '\0') << "";
    QTest::newRow("empty file") << QByteArray() << "";
    // Files cut short keep the complete lines before the cut, so ServerIP is read and the other
    // keys take their defaults.
    QTest::newRow("cut in a key") << QByteArray("[Path]\r\nServerIP=10.0.0.5\r\nServerTC") << "10.0.0.5";
    QTest::newRow("cut in a section name") << QByteArray("[Path]\r\nServerIP=10.0.0.5\r\n[Scr") << "10.0.0.5";
    // A value cut in the middle is taken as it stands: 10.0.
    QTest::newRow("cut in a value") << QByteArray("[Path]\r\nServerIP=10.0.") << "10.0.";
    // Without line breaks everything is one line, so no key is recognised.
    QTest::newRow("no line breaks") << QByteArray("[Path]ServerIP=10.0.0.5[Screen]Left=7") << "";
    // Quotes are not special: the opening quote stays part of the value.
    QTest::newRow("unclosed quote") << QByteArray("[Path]\r\nServerIP=\"10.0.0.5\r\n") << "\"10.0.0.5";
}

void TstAppSettings::damagedFileLoadsDefaults() {
    QFETCH(QByteArray, content);
    QFETCH(QString, serverIP);

    writeIni(content);
    S::LoadTessAppSettings();
    QCOMPARE(S::ServerIP(), serverIP);
    QCOMPARE(S::ServerTCP(), 10013);
    QCOMPARE(S::ServerHTTP(), 10014);
    QCOMPARE(S::ScreenLeft(), 0);
    QCOMPARE(S::ScreenTop(), 0);
    QCOMPARE(S::ScreenHeight(), 768);
    QCOMPARE(S::ScreenWidth(), 1024);
    QCOMPARE(S::O1MMemberID(), QString());
    QCOMPARE(S::UpdateTime(), FormatSettings::ZeroDateTime());

    // What was written back loads again to the same values.
    S::LoadTessAppSettings();
    QCOMPARE(S::ServerIP(), serverIP);
    QCOMPARE(S::ScreenWidth(), 1024);
}

void TstAppSettings::refusedWriteRaises_data() {
    QTest::addColumn<bool>("parentIsFile");
    QTest::newRow("settings path is a folder") << false;
    QTest::newRow("data folder is a file") << true;
}

void TstAppSettings::refusedWriteRaises() {
    QFETCH(bool, parentIsFile);
    if (parentIsFile) {
        // The shared documents folder sits under a regular file, so no folder
        // can be made and no file written (even for root).
        QFile blocker(FDocs->path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Replaces the locations, so iniPath now points below the regular file and no write can
        // succeed.
        openLocations(blocker.fileName() + "/Documents");
    } else {
        // A folder with the settings file's name takes the file's place.
        QVERIFY(QDir().mkpath(iniPath()));
    }

    try {
        S::LoadTessAppSettings();
        QFAIL("the refused write was not reported");
    } catch (const EIniFileException &e) {
        // A folder in its place cannot be read either, and loading reads first.
        const QString expected =
            parentIsFile ? "Unable to write to " + iniPath() : "Unable to read " + iniPath() + ':';
        QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
    }
    try {
        // A setter raises too, with exactly this message.
        S::SetO1MMemberID(QStringLiteral("M7"));
        QFAIL("the refused write was not reported");
    } catch (const EIniFileException &e) {
        QCOMPARE(e.message(), "Unable to write to " + iniPath());
    }
}

// A settings file that exists but cannot be read is not taken for a missing
// one: loading raises, and nothing replaces the file with defaults.
void TstAppSettings::unreadableFileIsKept() {
    // The parent folder has to exist before the link can be made in it.
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).path()));
    // A link that points to itself exists as an entry but cannot be opened, so reading it fails.
    QVERIFY(QFile::link(iniPath(), iniPath()));
    try {
        S::LoadTessAppSettings();
        QFAIL("an unreadable settings file loaded");
    } catch (const EIniFileException &e) {
        QVERIFY2(e.message().startsWith("Unable to read " + iniPath() + ':'), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(EIniFileException, S::SetServerIP(QStringLiteral("127.0.0.1")));
    // The link is still there and still points to itself, so it was not replaced with defaults.
    QCOMPARE(QFileInfo(iniPath()).symLinkTarget(), iniPath());
}

void TstAppSettings::setterWritesUnchangedValue_data() {
    QTest::addColumn<Assign>("assign");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("ServerIP") << Assign([] { S::SetServerIP("10.0.0.2"); }) << "Path"
                              << "ServerIP"
                              << "10.0.0.2";
    QTest::newRow("ServerTCP") << Assign([] { S::SetServerTCP(211); }) << "Path"
                               << "ServerTCP"
                               << "211";
    QTest::newRow("ServerHTTP") << Assign([] { S::SetServerHTTP(8080); }) << "Path"
                                << "ServerHTTP"
                                << "8080";
    QTest::newRow("ScreenLeft") << Assign([] { S::SetScreenLeft(-5); }) << "Screen"
                                << "Left"
                                << "-5";
    QTest::newRow("ScreenTop") << Assign([] { S::SetScreenTop(33); }) << "Screen"
                               << "Top"
                               << "33";
    QTest::newRow("ScreenHeight") << Assign([] { S::SetScreenHeight(900); }) << "Screen"
                                  << "Height"
                                  << "900";
    QTest::newRow("ScreenWidth") << Assign([] { S::SetScreenWidth(1600); }) << "Screen"
                                 << "Width"
                                 << "1600";
    QTest::newRow("O1MMemberID") << Assign([] { S::SetO1MMemberID("M-00042"); }) << "O1M"
                                 << "O1MMemberID"
                                 << "M-00042";
    // The time of day is dropped: 17:45 on 9 March 2024 is written as 09-03-2024 in DateFormat.
    QTest::newRow("UpdateTime") << Assign([] {
        S::SetUpdateTime(QDateTime(QDate(2024, 3, 9), QTime(17, 45)));
    }) << "Update"
                                << "Time"
                                << "09-03-2024";
}

void TstAppSettings::setterWritesUnchangedValue() {
    QFETCH(Assign, assign);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // Loading first creates the file with defaults, so the setter changes a key that is already
    // there.
    S::LoadTessAppSettings();
    assign();
    IniFile file(iniPath());
    QCOMPARE(file.ReadString(section, key, QString()), value);

    // Someone else changes the file; setting the same value again still writes.
    file.WriteString(section, key, QStringLiteral("tampered"));
    // The stored value already equals the new one, yet the setter still has to overwrite the text
    // tampered.
    assign();
    QCOMPARE(file.ReadString(section, key, QString()), value);
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TstAppSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_settings.moc"

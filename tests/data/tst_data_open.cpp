// Opening, saving and closing the project datasets and the daily files,
// against a local project database made from the schema script.

#include "DataMod.h"
#include "DataTestFixture.h"
#include "DatabaseError.h"
#include "DiagnosticLogger.h"
#include "Exception.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TessApplication.h"
#include "TestSupport.h"
#include "uOpenDataSets.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {

// Daily file names end in this text, as in BusMonitor<yyyy-MM-dd>.xml.
QString today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Exact field definitions searched for in file bytes. busMonitorGainsOrigin expects Origin once,
// directly after AFct.
const QByteArray OriginDef(R"(<FIELD attrname="Origin" fieldtype="string" WIDTH="15"/>)");
const QByteArray AFctDef(R"(<FIELD attrname="AFct" fieldtype="string" WIDTH="20"/>)");

// A bus-monitor file of an older release: no Origin field. One name is
// written in the code page of that release (0xE9 is e-acute).
const QByteArray BusMonitorWithoutOrigin(
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Nr\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
    "<FIELD attrname=\"Date\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Time\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Aad\" fieldtype=\"i4\"/><FIELD attrname=\"Agr\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"AName\" fieldtype=\"string\" WIDTH=\"50\"/>"
    "<FIELD attrname=\"AFct\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW Nr=\"1\" Date=\"08-03-2024\" Time=\"10:00:00\" Aad=\"12\" Agr=\"1\" AName=\"Caf\xe9\" "
    "AFct=\"Aan\"/>"
    "<ROW Nr=\"2\" Date=\"08-03-2024\" Time=\"10:00:05\" Aad=\"13\" Agr=\"1\" AName=\"Hal\" AFct=\"Uit\"/>"
    "</ROWDATA></DATAPACKET>");

// A member-state file with a row of a member that no longer exists.
const QByteArray MemberStateWithGoneMember(
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"MemberID\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"State\" fieldtype=\"string\" WIDTH=\"255\"/>"
    "<FIELD attrname=\"DateTime\" fieldtype=\"dateTime\"/><FIELD attrname=\"Totaal\" fieldtype=\"r8\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW MemberID=\"gone\" State=\"Aan\" DateTime=\"20240308T10:00:00000\" Totaal=\"5\"/>"
    "<ROW MemberID=\"100\" State=\"Uit\" DateTime=\"20240308T10:00:00000\" Totaal=\"2.5\"/>"
    "</ROWDATA></DATAPACKET>");

} // namespace

// QTest::qExec runs every private slot as a test function: initTestCase first, then init, the test
// and cleanup for each one, and cleanupTestCase last. A slot ending in _data supplies rows that
// QFETCH in the matching slot reads, one run per row.
class TstDataOpen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dailyFileNames_data();
    void dailyFileNames();
    void memberStateFile_data();
    void memberStateFile();
    void memberStateOneRowPerMember();
    void memberStateWithoutLocalDatabase();
    void busMonitorGainsOrigin_data();
    void busMonitorGainsOrigin();
    void busMonitorFileThatDoesNotLoad();
    void clientDataMonitorKeepsItsFields();
    void pyxSaveRereads();
    void failureReported_data();
    void failureReported();
    void saveAllXML_data();
    void saveAllXML();
    void saveAllXMLKeepsWhatFailed_data();
    void saveAllXMLKeepsWhatFailed();
    void memberClones();
    void membersThatFailToOpen();
    void hfoTextClone();
    void readOutOpen();

private:
    // Inserts a MEMBERS row with a fixed NAME, VERSION and MEMBERTYPE; only the ID, group and
    // address vary.
    void addMember(const QString &memberID, int group, int address);
    // Inserts one PYX line for a member and returns the key the database generated for it.
    int addKeypadLine(const QString &memberID, int actionNr, const QString &dataName);
    // The table name is pasted into the SQL as it stands.
    int rowCount(const QString &table);
    // An absent log list reads as an empty list.
    QStringList logLines() const { return dmCStuff->LogList().value_or(QStringList()); }
    // Lines this case added to the log list that came from the dataset operations.
    QStringList newOperationLines() const {
        // Only lines after FLogStart, which init records, are counted, so lines from earlier cases
        // never match.
        return logLines().mid(FLogStart).filter(QStringLiteral("TOpenDataSets"));
    }
    QString projFile(const QString &baseName) const {
        // The path the daily files are expected at when no server data folder is set: ProjDir,
        // base name, today, .xml.
        return FProjDir + baseName + today() + QStringLiteral(".xml");
    }
    // The member-state rows as "MemberID|State|Totaal", in file order.
    QStringList memberStateRows();

    // Holds the temporary root that the log, Proj and db folders are made under.
    std::unique_ptr<TestEnvironment> FEnv;
    // Owned here and installed as dmCStuff before the fixture is made.
    std::unique_ptr<TdmCStuff> FCStuff;
    std::unique_ptr<TdmTheLocations> FLocations;
    std::unique_ptr<DataTestFixture> FFixture;
    // Borrowed from FFixture; replaced by each reset in init and cleared in cleanup.
    TDataModuleKVS *FDm = nullptr;
    QString FProjDir;
    // Lines received by the CodeLog sink; cleared in init, and in failureReported just before the
    // step whose report is checked.
    QStringList FDiagnostics;
    // Handle needed to remove the sink in cleanupTestCase.
    int FSink = 0;
    // Size of the log list when the current case began.
    qsizetype FLogStart = 0;
};

void TstDataOpen::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    FCStuff = std::make_unique<TdmCStuff>();
    dmCStuff = FCStuff.get();
    const QString logFolder = FEnv->root() + QStringLiteral("/log/");
    QVERIFY(QDir().mkpath(logFolder));
    dmCStuff->SetLogListFileName(logFolder, QStringLiteral("Tessaro"));

    FLocations = std::make_unique<TdmTheLocations>();
    dmTheLocations = FLocations.get();
    FProjDir = FEnv->root() + QStringLiteral("/Proj/");

    const QString dbFolder = FEnv->root() + QStringLiteral("/db");
    QVERIFY(QDir().mkpath(dbFolder));
    // dmCStuff is already set by this point, so the fixture creates no TdmCStuff of its own and
    // its destructor leaves the global alone.
    FFixture = std::make_unique<DataTestFixture>(dbFolder);

    CodeLog().setEnabled(true);
    // Every diagnostic line is collected, so cases can match the last one against the last log
    // list line.
    FSink = CodeLog().addSink([this](const QString &line) { FDiagnostics << line; });
}

void TstDataOpen::cleanupTestCase() {
    // The sink is removed first. The fixture and its module are then destroyed while dmCStuff and
    // dmTheLocations still point at live objects, and each global is cleared before its object is
    // destroyed.
    CodeLog().removeSink(FSink);
    FFixture.reset();
    dmTheLocations = nullptr;
    FLocations.reset();
    dmCStuff = nullptr;
    FCStuff.reset();
    FEnv.reset();
}

void TstDataOpen::init() {
    // Each case starts with an empty Proj folder and no server data folders, so every daily file
    // goes to ProjDir.
    QDir(FProjDir).removeRecursively();
    QVERIFY(QDir().mkpath(FProjDir));
    dmTheLocations->ProjDir = FProjDir;
    dmTheLocations->TheQMS_DataFolder.clear();
    dmTheLocations->TheQMS_BusMonFolder.clear();
    dmTheLocations->TheQMS_MemberStateFolder.clear();
    dmTheLocations->TheQMS_IClientDataMonitorFolder.clear();
    // A fresh copy of the template database, with no members or keypad lines.
    FDm = FFixture->reset();
    FDiagnostics.clear();
    // Log lines from here on belong to this case.
    FLogStart = logLines().size();
}

void TstDataOpen::cleanup() {
    FDm = nullptr;
}

void TstDataOpen::addMember(const QString &memberID, int group, int address) {
    FFixture->insert(QStringLiteral("MEMBERS"),
                     {{QStringLiteral("MEMBERID"), memberID},
                      {QStringLiteral("NAME"), QStringLiteral("Keypad ") + memberID},
                      {QStringLiteral("GROUP"), group},
                      {QStringLiteral("ADDRESS"), address},
                      {QStringLiteral("VERSION"), QStringLiteral("PYX_42")},
                      {QStringLiteral("MEMBERTYPE"), 6}});
}

int TstDataOpen::addKeypadLine(const QString &memberID, int actionNr, const QString &dataName) {
    return FFixture->insert(QStringLiteral("PYX"), {{QStringLiteral("MEMBERID"), memberID},
                                                    {QStringLiteral("ACTIONID"), QStringLiteral("DATAW")},
                                                    {QStringLiteral("ACTIONNR"), actionNr},
                                                    {QStringLiteral("FUNCTION"), 0},
                                                    {QStringLiteral("ON_OFF"), 0},
                                                    {QStringLiteral("DATANAME"), dataName}});
}

int TstDataOpen::rowCount(const QString &table) {
    return FFixture->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

// Walks from First to Eof, leaving the dataset positioned past its last row.
QStringList TstDataOpen::memberStateRows() {
    QStringList rows;
    TClientDataSet &state = *FDm->cdsMemberState;
    for (state.First(); !state.Eof(); state.Next())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(state.FieldByName(QStringLiteral("MemberID"))->AsString(),
                         state.FieldByName(QStringLiteral("State"))->AsString())
                    .arg(state.FieldByName(QStringLiteral("Totaal"))->AsFloat());
    return rows;
}

// ---------------------------------------------------------------------------

void TstDataOpen::dailyFileNames_data() {
    QTest::addColumn<QString>("projDir");
    QTest::addColumn<bool>("serverDataFolder");
    QTest::addColumn<QString>("expectedFolder");

    const QString root = QStringLiteral("/srv/proj");
    QTest::newRow("project folder") << root + u'/' << false << root + u'/';
    // A ProjDir without its trailing delimiter still yields names with one.
    QTest::newRow("project folder without delimiter") << root << false << root + u'/';
    // The marker in the expected column is never compared, because folder() then returns each
    // file's own folder.
    QTest::newRow("home server data folder") << root + u'/' << true << QStringLiteral("<own folder>");
}

void TstDataOpen::dailyFileNames() {
    QFETCH(QString, projDir);
    QFETCH(bool, serverDataFolder);
    QFETCH(QString, expectedFolder);

    dmTheLocations->ProjDir = projDir;
    // With TheQMS_DataFolder equal to ProjDir, the names are expected in the three dedicated
    // folders instead.
    if (serverDataFolder) {
        dmTheLocations->TheQMS_DataFolder = projDir;
        dmTheLocations->TheQMS_BusMonFolder = QStringLiteral("/q/BusMonitor/");
        dmTheLocations->TheQMS_MemberStateFolder = QStringLiteral("/q/MemberState/");
        dmTheLocations->TheQMS_IClientDataMonitorFolder = QStringLiteral("/q/IClientDataMonitor/");
    }
    const auto folder = [&](const QString &own) { return serverDataFolder ? own : expectedFolder; };
    QCOMPARE(TOpenDataSets::BusMonitorFileName(),
             folder(QStringLiteral("/q/BusMonitor/")) + QStringLiteral("BusMonitor") + today() + ".xml");
    QCOMPARE(TOpenDataSets::MemberStateFileName(),
             folder(QStringLiteral("/q/MemberState/")) + QStringLiteral("MemberState") + today() + ".xml");
    QCOMPARE(TOpenDataSets::IClientDataMonitorFileName(), folder(QStringLiteral("/q/IClientDataMonitor/")) +
                                                              QStringLiteral("IClientDataMonitor") + today() +
                                                              ".xml");
}

void TstDataOpen::memberStateFile_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QStringList>("rows"); // empty: the file does not load

    // One reset row per member, in the order the members were added.
    const QStringList fresh{QStringLiteral("100||0"), QStringLiteral("200||0")};
    QTest::newRow("no file") << QByteArray() << true << fresh;
    // A 9-byte file is expected to be replaced like a missing one, while a 10-byte file is kept
    // and reported as not loading. The two rows fix the limit between them.
    QTest::newRow("9 bytes") << QByteArray("<DATAPACK") << true << fresh;
    QTest::newRow("10 bytes") << QByteArray("<DATAPACKE") << false << QStringList();
    // The row of the removed member keeps Aan and 5. Member 100's saved Uit and 2.5 reset to empty
    // and 0, and member 200, absent from the file, gains a row.
    QTest::newRow("a saved day") << MemberStateWithGoneMember << false
                                 << QStringList{QStringLiteral("gone|Aan|5"), QStringLiteral("100||0"),
                                                QStringLiteral("200||0")};
}

void TstDataOpen::memberStateFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, replaced);
    QFETCH(QStringList, rows);

    addMember(QStringLiteral("100"), 1, 10);
    addMember(QStringLiteral("200"), 1, 20);
    const QString file = projFile(QStringLiteral("MemberState"));
    if (!content.isNull())
        writeFile(file, content);

    // One second of slack, so a DateTime written in the same second as this line still passes the
    // check below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    TOpenDataSets::MembersOpen();
    TClientDataSet &state = *FDm->cdsMemberState;
    // FileName is checked before anything else, so a wrong path fails here rather than in the
    // content checks.
    QCOMPARE(state.FileName(), file);

    if (rows.isEmpty()) {
        // Kept as it is, and reported as a file that does not load.
        QVERIFY(!state.Active());
        QCOMPARE(readFile(file), content);
        const QString text = QStringLiteral("TOpenDataSets: ") + file + QStringLiteral(" Fout bij openen: ");
        // Exactly one dataset-operation line was added by this case.
        QCOMPARE(newOperationLines().size(), 1);
        QVERIFY2(logLines().last().startsWith(text), qPrintable(logLines().last()));
        // The log line starts with the last diagnostic line plus " @ ", so both report the same
        // failure.
        QVERIFY(logLines().last().startsWith(FDiagnostics.last() + QStringLiteral(" @ ")));
        return;
    }

    QVERIFY(state.Active());
    QCOMPARE(memberStateRows(), rows);
    QVERIFY(state.Locate(QStringLiteral("MemberID"), QStringLiteral("200")));
    // Member 200's row is stamped at open time.
    QVERIFY(state.FieldByName(QStringLiteral("DateTime"))->AsDateTime() >= before);
    // With no change log, edits to the state go straight into the rows.
    QVERIFY(!state.LogChanges());
    // MembersOpen leaves cdsMembers at its end after building the state rows.
    QVERIFY(FDm->cdsMembers->Eof());

    // Opening writes only a replacement; the reset rows reach the file with the next save.
    if (replaced) {
        TClientDataSet onDisk;
        onDisk.LoadFromFile(file);
        QCOMPARE(onDisk.RecordCount(), 0);
        // The replacement holds the four fields and no rows.
        QCOMPARE(onDisk.FieldCount(), 4);
    } else {
        QCOMPARE(readFile(file), content);
    }
    TOpenDataSets::MemberStateSave();
    TClientDataSet saved;
    saved.LoadFromFile(file);
    // The save writes every row, so three rows are expected for a saved day and two otherwise.
    QCOMPARE(saved.RecordCount(), rows.size());
    QCOMPARE(newOperationLines(), QStringList());
}

void TstDataOpen::memberStateOneRowPerMember() {
    addMember(QStringLiteral("100"), 1, 10);
    addMember(QStringLiteral("200"), 1, 20);
    TOpenDataSets::MembersOpen();
    TClientDataSet &state = *FDm->cdsMemberState;
    QVERIFY(state.Locate(QStringLiteral("MemberID"), QStringLiteral("100")));
    state.Edit();
    state.FieldByName(QStringLiteral("State"))->SetAsString(QStringLiteral("Aan"));
    state.FieldByName(QStringLiteral("Totaal"))->SetAsFloat(3);
    state.Post();
    // Writes member 100's row as Aan with 3 to today's file.
    TOpenDataSets::MemberStateSave();

    // The second open of the day loads the saved file and resets each member's row.
    TOpenDataSets::MembersOpen();
    // The saved Aan and 3 are reset even though the file held them.
    QCOMPARE(memberStateRows(), (QStringList{QStringLiteral("100||0"), QStringLiteral("200||0")}));

    // A member added by another client gets its row when the members are saved and re-read;
    // the lookup is exact, so a MemberID differing only in case is another member.
    addMember(QStringLiteral("abc"), 2, 1);
    addMember(QStringLiteral("ABC"), 2, 2);
    // Saving with the members query re-reads the members, which adds a state row for each new
    // member.
    TOpenDataSets::MembersSave(FDm->fdqMembers);
    QStringList rows = memberStateRows();
    // Sorted so the check does not depend on the order the new rows are added in.
    rows.sort();
    QCOMPARE(rows, (QStringList{QStringLiteral("100||0"), QStringLiteral("200||0"), QStringLiteral("ABC||0"),
                                QStringLiteral("abc||0")}));
}

void TstDataOpen::memberStateWithoutLocalDatabase() {
    addMember(QStringLiteral("100"), 1, 10);
    TOpenDataSets::MembersOpen();
    TClientDataSet &state = *FDm->cdsMemberState;
    QVERIFY(state.Active());
    const QString file = projFile(QStringLiteral("MemberState"));
    // The file bytes after opening, used to show that disconnected saves leave them untouched.
    const QByteArray written = readFile(file);
    QVERIFY(state.Locate(QStringLiteral("MemberID"), QStringLiteral("100")));
    state.Edit();
    state.FieldByName(QStringLiteral("State"))->SetAsString(QStringLiteral("Aan"));
    state.Post();

    FDm->fdcLocal->Close();
    // With fdcLocal closed the file name is empty. The save then writes nothing, and close leaves
    // the dataset open.
    QCOMPARE(TOpenDataSets::MemberStateFileName(), QString());
    TOpenDataSets::MemberStateSave();
    QCOMPARE(readFile(file), written);
    TOpenDataSets::MemberStateClose();
    QVERIFY(state.Active());
    TOpenDataSets::MemberStateOpen();
    // Reopening while disconnected keeps the rows in memory, including the unsaved Aan.
    QCOMPARE(memberStateRows(), QStringList{QStringLiteral("100|Aan|0")});

    // Never opened while disconnected: no file at all.
    state.Close();
    // The dataset is closed and the file removed, so the open below starts from nothing.
    QVERIFY(QFile::remove(file));
    TOpenDataSets::MemberStateOpen();
    QVERIFY(!state.Active());
    QVERIFY(!QFile::exists(file));
}

void TstDataOpen::busMonitorGainsOrigin_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QStringList>("names");

    // The name written as byte 0xE9 is expected back as U+00E9.
    QTest::newRow("file without Origin")
        << BusMonitorWithoutOrigin << QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("Hal")};
    // With no file, or one too short to load, the open leaves an empty dataset that has Origin.
    QTest::newRow("no file") << QByteArray() << QStringList();
    QTest::newRow("9 bytes") << QByteArray("<DATAPACK") << QStringList();
}

void TstDataOpen::busMonitorGainsOrigin() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);

    const QString file = projFile(QStringLiteral("BusMonitor"));
    if (!content.isNull())
        writeFile(file, content);
    TOpenDataSets::BusMonitorOpen();

    const QByteArray patched = readFile(file);
    // Whatever the start, the file ends up with exactly one Origin definition, placed right after
    // AFct.
    QCOMPARE(patched.count(OriginDef), 1);
    QVERIFY(patched.contains(AFctDef + OriginDef));
    // Files of 10 bytes or more are patched in place; shorter or missing ones are replaced, so
    // their bytes are not compared.
    if (content.size() >= 10) {
        // Nothing else changes: the old rows load as before.
        QByteArray expected = content;
        // replace changes expected in place and returns it, so the comparison uses the patched
        // copy.
        QCOMPARE(patched, expected.replace(AFctDef, AFctDef + OriginDef));
    }

    TClientDataSet &monitor = *FDm->cdsBusMonitor;
    QVERIFY(monitor.Active());
    QVERIFY(monitor.FindField(QStringLiteral("Origin")));
    QStringList loaded;
    for (monitor.First(); !monitor.Eof(); monitor.Next()) {
        loaded << monitor.FieldByName(QStringLiteral("AName"))->AsString();
        // Rows from the older file get a null Origin.
        QVERIFY(monitor.FieldByName(QStringLiteral("Origin"))->IsNull());
    }
    QCOMPARE(loaded, names);

    // Rows are kept without a change log; the second open leaves the file as it is.
    monitor.Append();
    monitor.FieldByName(QStringLiteral("AName"))->SetAsString(QStringLiteral("Keuken"));
    monitor.FieldByName(QStringLiteral("Origin"))->SetAsString(QStringLiteral("Bus"));
    monitor.Post();
    // ChangeCount stays 0 because the dataset keeps no change log.
    QCOMPARE(monitor.ChangeCount(), 0);
    TOpenDataSets::BusMonitorSave();
    const QByteArray saved = readFile(file);
    QCOMPARE(saved.count(OriginDef), 1);
    // The saved file already has Origin, so opening again must not patch it a second time.
    TOpenDataSets::BusMonitorOpen();
    QCOMPARE(readFile(file), saved);
    QCOMPARE(monitor.RecordCount(), names.size() + 1);
    QVERIFY(monitor.Locate(QStringLiteral("Origin"), QStringLiteral("Bus")));
    QCOMPARE(newOperationLines(), QStringList());
}

void TstDataOpen::busMonitorFileThatDoesNotLoad() {
    const QString file = projFile(QStringLiteral("BusMonitor"));
    // Long enough not to count as an empty file, so the open tries to load it, fails, and leaves
    // the bytes as they were.
    const QByteArray garbage("no data packet at all");
    writeFile(file, garbage);
    TOpenDataSets::BusMonitorOpen();

    QVERIFY(!FDm->cdsBusMonitor->Active());
    const QString text = QStringLiteral("TOpenDataSets: ") + file + QStringLiteral(" Fout bij openen: ");
    QCOMPARE(newOperationLines().size(), 1);
    QVERIFY2(logLines().last().startsWith(text), qPrintable(logLines().last()));
    QVERIFY(logLines().last().contains(file + QStringLiteral(": not a dataset file")));
    // The diagnostic adds the exception class in brackets after the same prefix.
    QVERIFY2(FDiagnostics.last().startsWith(text + QStringLiteral(" [EDatabaseError] ")),
             qPrintable(FDiagnostics.last()));
    QCOMPARE(readFile(file), garbage);
}

void TstDataOpen::clientDataMonitorKeepsItsFields() {
    const QString file = projFile(QStringLiteral("IClientDataMonitor"));
    TClientDataSet &monitor = *FDm->cdsIClientDataMonitor;
    // With no file, the open creates one whose field list includes Origin.
    TOpenDataSets::IClientDataMonitorOpen();
    QVERIFY(monitor.Active());
    QVERIFY(monitor.IsEmpty());
    QVERIFY(!monitor.LogChanges());
    QCOMPARE(readFile(file).count(OriginDef), 1);

    // An older file is loaded as it is: only the bus monitor gains the Origin field.
    writeFile(file, BusMonitorWithoutOrigin);
    // The older file has no Origin, yet it loads unpatched with its two rows.
    TOpenDataSets::IClientDataMonitorOpen();
    QVERIFY(monitor.Active());
    QCOMPARE(monitor.RecordCount(), 2);
    QVERIFY(!monitor.FindField(QStringLiteral("Origin")));
    QCOMPARE(readFile(file), BusMonitorWithoutOrigin);
}

void TstDataOpen::pyxSaveRereads() {
    addMember(QStringLiteral("100"), 1, 10);
    addKeypadLine(QStringLiteral("100"), 23, QStringLiteral("1234"));
    TOpenDataSets::MembersOpen();
    TOpenDataSets::PYXOpen();
    TClientDataSet &pyx = *FDm->cdsPYX;
    QCOMPARE(pyx.RecordCount(), 1);
    // PYX keeps a change log, unlike the daily file datasets.
    QVERIFY(pyx.LogChanges());

    // Another client's change is read back without pending changes of our own.
    addKeypadLine(QStringLiteral("100"), 24, QStringLiteral("Voordeur"));
    // Saving with a query re-reads the table, so the row another client inserted appears.
    TOpenDataSets::PYXSave(FDm->fdqPYX);
    QVERIFY(pyx.Active());
    QCOMPARE(pyx.RecordCount(), 2);

    // Pending changes are applied, then the row comes back with the database's key.
    pyx.AfterPost = nullptr;
    pyx.Append();
    // A negative temporary key; after the save the row must carry the key the database generated
    // for ACTIONNR 25.
    pyx.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-100);
    pyx.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(25);
    pyx.FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("4321"));
    pyx.Post();
    QCOMPARE(pyx.ChangeCount(), 1);
    TOpenDataSets::PYXSave(FDm->fdqPYX);
    QCOMPARE(pyx.ChangeCount(), 0);
    // Three rows: 1234, Voordeur and the applied 4321.
    QCOMPARE(rowCount(QStringLiteral("PYX")), 3);
    QVERIFY(pyx.Locate(QStringLiteral("ActionNr"), 25));
    QCOMPARE(pyx.FieldByName(QStringLiteral("PYXID"))->AsInteger(),
             FFixture->scalar(QStringLiteral("SELECT PYXID FROM PYX WHERE ACTIONNR = 25")).toInt());

    // With a query a closed dataset is opened; without one it stays closed.
    TOpenDataSets::PYXClose();
    // A null query leaves the closed dataset closed.
    TOpenDataSets::PYXSave(nullptr);
    QVERIFY(!pyx.Active());
    TOpenDataSets::PYXSave(FDm->fdqPYX);
    QVERIFY(pyx.Active());
    QCOMPARE(pyx.RecordCount(), 3);
    QCOMPARE(newOperationLines(), QStringList());
}

void TstDataOpen::failureReported_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("cause");

    QTest::newRow("open, connection closed") << "Open"
                                             << "connection";
    QTest::newRow("open, table missing") << "Open"
                                         << "table";
    QTest::newRow("save, connection closed") << "Save"
                                             << "connection";
}

void TstDataOpen::failureReported() {
    QFETCH(QString, step);
    QFETCH(QString, cause);

    addMember(QStringLiteral("100"), 1, 10);
    TOpenDataSets::MembersOpen();
    TClientDataSet &pyx = *FDm->cdsPYX;
    // For the save case, a pending change is made first so that ApplyUpdates has work to fail on.
    if (step == QLatin1String("Save")) {
        TOpenDataSets::PYXOpen();
        pyx.AfterPost = nullptr;
        pyx.Append();
        pyx.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-100);
        pyx.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(23);
        pyx.Post();
    }
    // The cause is set up after the change, so only the step under test meets it.
    if (cause == QLatin1String("table"))
        FFixture->exec(QStringLiteral("DROP TABLE PYX"));
    else
        FDm->fdcLocal->Close();

    // The text the failing step itself raises.
    QString message, className;
    // The failing step is run directly first to capture the exact message and class name that the
    // report must repeat.
    try {
        if (step == QLatin1String("Save"))
            pyx.ApplyUpdates(0);
        else
            pyx.Open();
        QFAIL("the step did not fail");
    } catch (const Exception &E) {
        message = E.message();
        className = E.className();
    }
    if (step == QLatin1String("Open") && cause == QLatin1String("connection"))
        QCOMPARE(message, QStringLiteral("fdqPYX: connection is not open"));

    // Cleared so that last() is the report written by the call below.
    FDiagnostics.clear();
    if (step == QLatin1String("Save"))
        TOpenDataSets::PYXSave(FDm->fdqPYX);
    else
        TOpenDataSets::PYXOpen();

    const QString text = QStringLiteral("TOpenDataSets: cdsPYX Fout bij ") + step + QStringLiteral(": ");
    QVERIFY2(logLines().last().startsWith(text + message + QStringLiteral(" @ ")),
             qPrintable(logLines().last()));
    // Expected diagnostic: the prefix, the class name, the class name again in brackets, then the
    // message.
    QCOMPARE(FDiagnostics.last(),
             text + className + QStringLiteral(" [") + className + QStringLiteral("] ") + message);
    if (step == QLatin1String("Save")) {
        // The change stays for a later attempt.
        QVERIFY(pyx.Active());
        QCOMPARE(pyx.ChangeCount(), 1);
    } else {
        // A failed open leaves the dataset closed.
        QVERIFY(!pyx.Active());
    }
}

void TstDataOpen::saveAllXML_data() {
    QTest::addColumn<bool>("withProjDir");
    QTest::addColumn<bool>("close");

    // An empty ProjDir is expected to stop the bulk save before anything is written, even when
    // closing is asked.
    QTest::newRow("empty ProjDir") << false << true;
    QTest::newRow("save") << true << false;
    QTest::newRow("save and close") << true << true;
}

void TstDataOpen::saveAllXML() {
    QFETCH(bool, withProjDir);
    QFETCH(bool, close);

    addMember(QStringLiteral("100"), 1, 10);
    TOpenDataSets::MembersOpen();
    TOpenDataSets::PYXOpen();
    TOpenDataSets::BusMonitorOpen();
    const QString busFile = projFile(QStringLiteral("BusMonitor"));
    const QByteArray busBefore = readFile(busFile);

    TClientDataSet &pyx = *FDm->cdsPYX;
    pyx.AfterPost = nullptr;
    pyx.Append();
    pyx.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-100);
    pyx.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(23);
    pyx.Post();
    FDm->cdsBusMonitor->Append();
    FDm->cdsBusMonitor->FieldByName(QStringLiteral("AName"))->SetAsString(QStringLiteral("Hal"));
    FDm->cdsBusMonitor->Post();

    if (!withProjDir)
        dmTheLocations->ProjDir.clear();
    TOpenDataSets::SaveAllXML(close);

    // Nothing reached the database or the file, nothing was closed, and cdsQTV, never opened,
    // stays closed.
    if (!withProjDir) {
        QVERIFY(pyx.Active());
        QCOMPARE(pyx.ChangeCount(), 1);
        QCOMPARE(rowCount(QStringLiteral("PYX")), 0);
        QVERIFY(FDm->cdsMembers->Active());
        QVERIFY(FDm->cdsMemberState->Active());
        QVERIFY(FDm->cdsBusMonitor->Active());
        QCOMPARE(readFile(busFile), busBefore);
        QVERIFY(!FDm->cdsQTV->Active());
        return;
    }
    QCOMPARE(rowCount(QStringLiteral("PYX")), 1);
    QVERIFY(readFile(busFile).contains("AName=\"Hal\""));
    // React is not part of the bulk save; every other project table was re-read.
    for (TClientDataSet *ds : FDm->ProjectDataSets()) {
        // With close false, every dataset except cdsReact is expected open; with close true, all
        // of them, cdsReact included, are expected closed.
        const bool expected = !close && ds != FDm->cdsReact;
        QVERIFY2(ds->Active() == expected, qPrintable(ds->objectName()));
    }
    // The daily file datasets follow the close flag as well.
    QCOMPARE(FDm->cdsBusMonitor->Active(), !close);
    QCOMPARE(FDm->cdsMemberState->Active(), !close);
    QCOMPARE(newOperationLines(), QStringList());
}

void TstDataOpen::saveAllXMLKeepsWhatFailed_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("failed");

    // Only the keypad lines fail, so only cdsPYX stays open.
    QTest::newRow("database refuses the keypad lines") << "table" << QStringList{"cdsPYX"};
    // The members step fails when it recreates the member-state file.
    QTest::newRow("project folder gone")
        << "folder" << QStringList{"cdsMembers", "cdsBusMonitor", "cdsMemberState", "cdsIClientDataMonitor"};
}

// A failed save is reported and the bulk save goes on; whatever could not be
// saved stays open with its changes, everything else is saved and closed.
void TstDataOpen::saveAllXMLKeepsWhatFailed() {
    QFETCH(QString, fault);
    QFETCH(QStringList, failed);

    addMember(QStringLiteral("100"), 1, 10);
    TOpenDataSets::MembersOpen();
    TOpenDataSets::PYXOpen();
    // QTV is opened too, so the check below also covers a dataset that saves and closes cleanly.
    TOpenDataSets::QTVOpen();
    TOpenDataSets::BusMonitorOpen();
    TOpenDataSets::IClientDataMonitorOpen();
    TClientDataSet &pyx = *FDm->cdsPYX;
    pyx.AfterPost = nullptr;
    pyx.Append();
    pyx.FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-100);
    pyx.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(23);
    pyx.Post();
    TClientDataSet &monitor = *FDm->cdsBusMonitor;
    monitor.Append();
    monitor.FieldByName(QStringLiteral("AName"))->SetAsString(QStringLiteral("Hal"));
    monitor.Post();

    if (fault == QLatin1String("table")) {
        FFixture->exec(QStringLiteral("DROP TABLE PYX"));
    } else {
        // Every write below the folder now fails, also for root.
        QVERIFY(QDir(FProjDir).removeRecursively());
        // chopped(1) drops the trailing slash, so the regular file takes the folder's own path.
        writeFile(FProjDir.chopped(1), "not a folder");
    }
    // The guard removes that file when the case ends, even after a failed check, so later cases
    // can make the folder again.
    const auto restore = qScopeGuard([this] { QFile::remove(FProjDir.chopped(1)); });
    TOpenDataSets::SaveAllXML(true);

    QList<TClientDataSet *> dataSets = FDm->ProjectDataSets();
    // Adds the daily file datasets to the project datasets so that they are checked as well.
    dataSets << &monitor << FDm->cdsMemberState << FDm->cdsIClientDataMonitor;
    for (TClientDataSet *ds : dataSets)
        QVERIFY2(ds->Active() == failed.contains(ds->objectName()), qPrintable(ds->objectName()));
    QStringList reported;
    // Every operation line must be a save report. The captured names, in order, must equal failed,
    // which fixes the order of the steps: for the folder fault, cdsMembers comes first.
    for (const QString &line : newOperationLines()) {
        const QRegularExpression report(QStringLiteral("^TOpenDataSets: (\\w+) Fout bij Save: "));
        const QRegularExpressionMatch match = report.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        reported << match.captured(1);
    }
    QCOMPARE(reported, failed);
    if (fault == QLatin1String("table")) {
        // The PYX change is kept while the bus monitor is still written to its file.
        QCOMPARE(pyx.ChangeCount(), 1);
        QVERIFY(readFile(projFile(QStringLiteral("BusMonitor"))).contains("AName=\"Hal\""));
    } else {
        // The keypad line reached the database, while the bus monitor row stays in memory.
        QCOMPARE(rowCount(QStringLiteral("PYX")), 1);
        QVERIFY(monitor.Locate(QStringLiteral("AName"), QStringLiteral("Hal")));
    }
}

void TstDataOpen::memberClones() {
    addMember(QStringLiteral("100"), 1, 10);
    addMember(QStringLiteral("200"), 1, 20);
    const QList<TClientDataSet *> clones{FDm->cdsInsertData, FDm->cdsGetMemberData, FDm->cdsMTLookup1,
                                         FDm->cdsIncoming};
    TOpenDataSets::MembersOpen();
    // A clone's own filter of an earlier round is gone after the next clone.
    FDm->cdsIncoming->SetFilter(QStringLiteral("Address=20 and Group=1"));
    FDm->cdsIncoming->SetFiltered(true);
    // Only member 200 has address 20 in group 1.
    QCOMPARE(FDm->cdsIncoming->RecordCount(), 1);

    addMember(QStringLiteral("300"), 2, 1);
    // Re-reading the members re-makes every clone from the three members.
    TOpenDataSets::MembersSave(FDm->fdqMembers);
    for (TClientDataSet *clone : clones) {
        QVERIFY2(clone->Active(), qPrintable(clone->objectName()));
        QVERIFY(!clone->Filtered());
        QCOMPARE(clone->RecordCount(), 3);
        // Each clone starts unfiltered on its first record.
        QCOMPARE(clone->RecNo(), 1);
    }

    // The clones share the members' rows.
    FDm->cdsMembers->AfterPost = nullptr;
    QVERIFY(FDm->cdsMembers->Locate(QStringLiteral("MemberID"), QStringLiteral("200")));
    FDm->cdsMembers->Edit();
    FDm->cdsMembers->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Voordeur"));
    FDm->cdsMembers->Post();
    // The edit shows through the clone without any save.
    QCOMPARE(FDm->cdsGetMemberData->Lookup(QStringLiteral("MemberID"), QStringLiteral("200"),
                                           QStringLiteral("Name")),
             QVariant(QStringLiteral("Voordeur")));
}

void TstDataOpen::membersThatFailToOpen() {
    FDm->fdcLocal->Close();
    // Unlike the PYX and bus monitor opens above, a failing MembersOpen logs the error and also
    // raises it.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TOpenDataSets::MembersOpen());
    QVERIFY(!FDm->cdsMembers->Active());
    QVERIFY(logLines().last().startsWith(QStringLiteral("TOpenDataSets: cdsMembers Fout bij Open: ")));
}

void TstDataOpen::hfoTextClone() {
    addMember(QStringLiteral("100"), 1, 10);
    // A single HFO line for member 100 becomes one row of the text clone.
    FFixture->insert(QStringLiteral("HFO"),
                     {{QStringLiteral("MEMBERID"), QStringLiteral("100")}, {QStringLiteral("ACTIONNR"), 1}});
    TOpenDataSets::MembersOpen();
    TOpenDataSets::HFOOpen();
    QVERIFY(FDm->cdsTextDataSet->Active());
    QCOMPARE(FDm->cdsTextDataSet->RecordCount(), 1);
    // The text dataset was made by cloning a cursor, as the diagnostic shows.
    QVERIFY(FDiagnostics.contains(QStringLiteral("DataModuleKVS.cdsTextDataSet.CloneCursor")));
}

void TstDataOpen::readOutOpen() {
    TClientDataSet &readOut = *FDm->cdsReadOut;
    TOpenDataSets::ReadOutOpen();
    QVERIFY(readOut.Active());
    QVERIFY(readOut.IsEmpty());
    QVERIFY(readOut.FindField(QStringLiteral("LSB")));
    // Two rows are added only to show that the next open drops them.
    for (int value : {0xF1, 0x12}) {
        readOut.Append();
        readOut.FieldByName(QStringLiteral("LSB"))->SetAsInteger(value);
        readOut.Post();
    }
    QCOMPARE(readOut.RecordCount(), 2);
    // A second open empties the dataset again instead of keeping its rows.
    TOpenDataSets::ReadOutOpen();
    QVERIFY(readOut.Active());
    QVERIFY(readOut.IsEmpty());
    // Controls are enabled again after the reopen.
    QVERIFY(!readOut.ControlsDisabled());
}

int main(int argc, char **argv) {
    // The application object is created before the test object. qExec receives argc and argv so
    // that Qt Test's command-line options apply.
    TessApplication app(argc, argv);
    TstDataOpen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_open.moc"

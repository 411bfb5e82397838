// The project data module's structure against a database made from the schema
// script: field layouts, orders, links, case options, providers and keys.

#include "DataMod.h"
#include "DataTestFixture.h"
#include "FirebirdDatabase.h"
#include "KVC_CStuff.h"
#include "SQLProvider.h"
#include "TestSupport.h"

#include <QFile>
#include <QTest>

namespace {

// A field as "NAME TYPE": I integer, S<n> text, F float, T date-time, B blob,
// L boolean, A auto-increment; '=' before the name marks a calculated field,
// '~' one stored with the rows.
QString describe(const TFieldDef &def) {
    // Picks a short type code per DataType; only strings carry their Size, so a 20-character
    // string becomes "S20" while an integer is just "I" whatever its width.
    QString type;
    switch (def.DataType) {
    case ftInteger:
        type = QStringLiteral("I");
        break;
    case ftString:
        type = QStringLiteral("S%1").arg(def.Size);
        break;
    case ftFloat:
        type = QStringLiteral("F");
        break;
    case ftDateTime:
        type = QStringLiteral("T");
        break;
    case ftBlob:
        type = QStringLiteral("B");
        break;
    case ftBoolean:
        type = QStringLiteral("L");
        break;
    case ftAutoInc:
        type = QStringLiteral("A");
        break;
    default:
        // Any other type falls back to fieldTypeName, so an unexpected type shows up by name in a
        // failed comparison rather than matching a short code by accident.
        type = fieldTypeName(def.DataType);
        break;
    }
    // Ordinary data fields get no prefix; only the two calculated kinds are marked.
    const QString prefix = def.FieldKind == fkCalculated     ? QStringLiteral("=")
                           : def.FieldKind == fkInternalCalc ? QStringLiteral("~")
                                                             : QString();
    // The name is upper-cased so that a def named "MemberID" compares equal to an expected
    // "MEMBERID"; e.g. a calculated string field ScreenName of size 40 gives "=SCREENNAME S40".
    return prefix + def.Name.toUpper() + u' ' + type;
}

// Lists the fields a dataset actually has once open or created, in field order, so it reflects the
// provider's or the created layout rather than the design-time definitions.
QStringList describe(const TClientDataSet *ds) {
    QStringList out;
    for (int i = 0; i < ds->FieldCount(); ++i)
        out << describe(ds->Fields(i)->Def());
    return out;
}

// Lists the design-time definitions, which may be empty for a dataset whose fields come only from
// its provider.
QStringList describe(const TFieldDefs &defs) {
    QStringList out;
    for (const TFieldDef &def : defs)
        out << describe(def);
    return out;
}

// Numbers run from 1 to count inclusive: numbered("PARAM", 3, "I") gives "PARAM1 I", "PARAM2 I",
// "PARAM3 I"; a count of 0 gives an empty list.
QStringList numbered(const QString &stem, int count, const QString &type) {
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("%1%2 %3").arg(stem).arg(i).arg(type);
    return out;
}

// Splits on comma plus space exactly, so every list literal must keep that separator; a missing
// space would merge two entries into one and fail the comparison.
QStringList split(const QString &text) {
    return text.split(QStringLiteral(", "));
}

// Builds the 78 expected entries of the members layout in column order: 2 keys, 8 STRVAL, 5, 20
// MODINFO, 6, 16 PARAM, 18 data columns and 3 calculated fields.
QStringList memberFields() {
    QStringList f{"MEMBERKEY I", "MEMBERID S20"};
    f << numbered("STRVAL", 8, "S20");
    f << split("SELECTABLE I, LIVE I, NAME S100, GROUP I, ADDRESS I");
    f << numbered("MODINFO", 20, "I");
    f << split("PINS I, VERSION S20, ADDITIONALINFO S100, MEMBERTYPE I, POWERINFO S30, PICTURE S150");
    f << numbered("PARAM", 16, "I");
    f << split("ANDTEXT S50, ORTEXT S50, CYCLUSTEXT S50, ON_OFF I, SCREENID S20, BUILDINGID I, FLOORID I, "
               "ROOMID I, FUSEBOXID I, POWERSOURCE I, WATTAGE I, ROLLUIKTYPE S50, ROLLUIKRICHTING S50, "
               "VOICECONTROL S255, IMAGE B, BOXID S20, BOXNR I, BOXDESC S20");
    // The calculated fields come last, after every data column.
    f << split("=SCREENADDRESS I, =SCREENGROUP I, =SCREENNAME S40");
    return f;
}

} // namespace

// Each test slot starts from FFixture->reset() and works on the data module it returns;
// data-driven slots read their rows with QFETCH from the matching _data function.
class TstDataSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void fieldLayouts_data();
    void fieldLayouts();
    void everyTableMatchesItsDataSet();
    void queries_data();
    void queries();
    void providerUpdateModes();
    void withoutDatabase();
    void reservedWordColumns_data();
    void reservedWordColumns();
    void generatedKeys();
    void activeIndexOrdersRows();
    void keypadActionsFollowTheMember();
    void masterLinks_data();
    void masterLinks();
    void locationDetailsFollowTheirMaster();
    void caseOptions_data();
    void caseOptions();
    void clonesShareRows();
    void moduleModels();

private:
    // Owns the test environment whose root directory the fixture and withoutDatabase put their
    // files under; it must outlive the fixture that was built from it.
    std::unique_ptr<TestEnvironment> FEnv;
    // Owns the fixture that supplies the data module, inserts and queries rows directly in the
    // database, and names the database file.
    std::unique_ptr<DataTestFixture> FFixture;
};

void TstDataSchema::initTestCase() {
    // The environment is made first because the fixture is built from its root.
    FEnv = std::make_unique<TestEnvironment>();
    FFixture = std::make_unique<DataTestFixture>(FEnv->root());
}

void TstDataSchema::cleanupTestCase() {
    // Torn down in reverse order of creation, the fixture before the environment it was built on.
    FFixture.reset();
    FEnv.reset();
}

// The fields of a dataset once open: from the provider for a project table,
// from its own definitions for a local one.
void TstDataSchema::fieldLayouts_data() {
    // Each row names a dataset of the module and the describe() strings its fields must produce,
    // in order.
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("members") << "cdsMembers" << memberFields();
    QTest::newRow("keypad actions")
        << "cdsPYX"
        << split("PYXID I, MEMBERID S20, ACTIONID S20, FUNCTION I, ON_OFF I, ACTIONNR I, DATAAD I, DATAGR I, "
                 "DATANAME S20, =ANAME S40, =AFCT S20, =AGR I, =AAD I");
    QTest::newRow("database version") << "cdsVersie" << QStringList{"VERSIE I"};
    QTest::newRow("member state") << "cdsMemberState"
                                  << split("MEMBERID S20, STATE S255, DATETIME T, TOTAAL F");
    QTest::newRow("member state clone")
        << "cdsMemberStateClone" << split("MEMBERID S20, STATE S255, DATETIME T");
    // The three monitors share these columns; the trailing ", " lets the origin column be appended
    // and still split cleanly, e.g. monitor + "ORIGIN S16" ends in "AFCT S20, ORIGIN S16", the
    // read monitor differing from the other two only in that width.
    const QString monitor = QStringLiteral("NR A, DATE S20, TIME S20, AAD I, AGR I, ANAME S50, AFCT S20, ");
    QTest::newRow("bus monitor") << "cdsBusMonitor" << split(monitor + "ORIGIN S15");
    QTest::newRow("read bus monitor") << "cdsReadBusMonitor" << split(monitor + "ORIGIN S16");
    QTest::newRow("client data monitor") << "cdsIClientDataMonitor" << split(monitor + "ORIGIN S15");
    QTest::newRow("read-out") << "cdsReadOut"
                              << split(
                                     "LSB I, MSB I, LSB1 I, LSB2 I, OK S20, =FUNCTION I, =GROUP I, =FLANK I, "
                                     "=AFCT S20, =ON_OFF I");
    QTest::newRow("extension unit, stored calculations")
        << "cdsOYC"
        << split("OYCID I, MEMBERID S20, ACTIONID S20, FUNCTION I, ON_OFF I, ACTIONNR I, DATAAD I, DATAGR I, "
                 "DATANAME S20, ~ANAME S40, ~AGR I, ~AAD I, ~AFCT S20");
    QTest::newRow("relay lines, calculated line number")
        << "cdsQTV"
        << split("QTVID I, MEMBERID S20, ACTIONID S20, FUNCTION I, ON_OFF I, ACTIONNR I, DATAAD I, DATAGR I, "
                 "DATANAME S20, =ANAME S40, =AFCT S20, =AGR I, =AAD I, =AACTIONNR I");
    QTest::newRow("button, stored active flag")
        << "cdsMTBut"
        << split("MTBUTID I, MTEXPORTID I, NAME S20, SCREEN S20, CAPTION S50, BUTCAP S50, ACTIONID S20, "
                 "INDEXER I, STARTIT S100, BTNNAME S50, GROUP I, ADDRESS I, DIM I, LEFT I, TOP I, WIDTH I, "
                 "HEIGHT I, GLYPHON S100, GLYPHOFF S100, ACTIVE I, =INDGR I, =INDAD I, =ACTIONCAPT S50");
    QTest::newRow("fuse box, blob")
        << "cdsFuseBox" << split("FUSEBOXID I, ROOMID I, FUSEBOX S30, ROW I, POS I, IMAGE B, IMAGEEXT S3");
    QTest::newRow("room, the provider's fields")
        << "cdsRoom" << split("ROOMID I, FLOORID I, ROOM S30, IMAGE B, IMAGEEXT S3");
    QTest::newRow("clients, time stamps")
        << "cdsCClients"
        << split("CCID I, COMPUTERNAME S100, USERNAME S100, USERIP S45, LOGGEDIN T, LOGGEDOUT T");
    QTest::newRow("users") << "cdsPasswd"
                           << split("PASSWDID I, USERNAME S64, PASSWORDHASHED S64, USERROLE S64, USER S50");
    QTest::newRow("settings, no key") << "cdsMTSettings"
                                      << split("PROJECTNAME S20, COMFORT1 S20, COMFORT2 S20, COMFORT3 S20, "
                                               "COMFORT4 S20");
    // With no provider and no definitions the dataset ends up with no fields, so the expected list
    // is empty.
    QTest::newRow("fonts, no fields") << "cdsMTButFont" << QStringList();

    // The project settings layout has 61 entries: these 18, 8 presets, 16 SFEERGROEP entries and
    // 19 more.
    QStringList projS =
        split("PROJSID I, GUID S38, REGISTRATION T, SERVERIP S45, SERVERPUBLICIP S100, TCPPORT I, "
              "HTTPPORT I, BUSPORT I, BUSPORTIP4 I, RESTPORT I, LANHOST S100, LANPORT I, LANCON I, "
              "LANIPV4 I, WANHOST S100, WANPORT I, WANCON I, WANIPV4 I");
    projS << numbered("PRESET", 8, "S20");
    // Starts at 0, unlike numbered(), so it yields SFEERGROEP0 through SFEERGROEP15.
    for (int i = 0; i <= 15; ++i)
        projS << QStringLiteral("SFEERGROEP%1 S20").arg(i);
    projS << split(
        "UNAAM S75, USTRAAT S75, UNR S6, UPC S12, UGEMEENTE S50, ULAND S75, UTEL S15, UGSM S15, "
        "UEMAIL S256, INAAM S100, ISTRAAT S75, INR S6, IPC S12, IGEMEENTE S50, ITEL S30, IEMAIL S256, "
        "IIMAGE B, VERSIE I, TAAL S2");
    QTest::newRow("project settings") << "cdsProjS" << projS;
}

void TstDataSchema::fieldLayouts() {
    QFETCH(QString, dataSet);
    QFETCH(QStringList, fields);
    TDataModuleKVS *dm = FFixture->reset();
    TClientDataSet *ds = dm->DataSetByName(dataSet);
    QVERIFY(ds);
    // A dataset with a provider gets its fields on Open; a local one needs CreateDataSet, which in
    // turn needs definitions, hence the three branches.
    if (dm->ProviderOf(ds)) {
        ds->Open();
    } else if (ds->FieldDefs().isEmpty()) {
        // Nothing to create a dataset from.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->CreateDataSet());
    } else {
        ds->CreateDataSet();
    }
    // After the throwing branch the dataset has no fields, so this compares an empty list with the
    // empty expectation.
    QCOMPARE(describe(ds), fields);
}

// Every project table's columns are those its dataset was designed with, in
// order, with the same types and widths; the key comes first, generated.
void TstDataSchema::everyTableMatchesItsDataSet() {
    TDataModuleKVS *dm = FFixture->reset();
    // The module lists 51 project datasets; adding or removing one must change this count.
    QCOMPARE(dm->ProjectDataSets().size(), 51);
    for (TClientDataSet *ds : dm->ProjectDataSets()) {
        const QByteArray name = ds->objectName().toLatin1();
        // Taken before Open, because opening may give the dataset the provider's fields in place
        // of its definitions.
        const QStringList designed = describe(ds->FieldDefs());
        ds->Open();
        QVERIFY2(ds->Active(), name.constData());
        // The room dataset is designed without definitions and takes all its fields from the
        // provider, so only that emptiness is checked here; its real layout is checked in
        // fieldLayouts.
        if (ds == dm->cdsRoom) {
            QVERIFY(designed.isEmpty());
        } else {
            QCOMPARE(describe(ds), designed);
        }
        const TFieldDef &first = ds->Fields(0)->Def();
        // The version dataset is skipped for the key checks: its single column VERSIE is no ID
        // key.
        if (ds == dm->cdsVersie)
            continue;
        // The first field must be part of the key yet left out of updates, so the database assigns
        // it rather than the client writing it.
        QVERIFY2(first.ProviderFlags.testFlag(pfInKey), name.constData());
        QVERIFY2(!first.ProviderFlags.testFlag(pfInUpdate), name.constData());
        QVERIFY2(first.Name.endsWith(QLatin1String("ID")) || first.Name == QLatin1String("MEMBERKEY"),
                 name.constData());
        // Checked on every pass, right after each dataset's Open, so a provider leaving the
        // members query open would be caught whichever dataset opened it.
        QVERIFY2(!dm->fdqMembers->Active(), "a provider closes the query it opened for a read");
    }
}

void TstDataSchema::queries_data() {
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("provider");

    QTest::newRow("members") << "cdsMembers" << QStringList{"SELECT * FROM MEMBERS"} << "dspMembers";
    QTest::newRow("keypad actions") << "cdsPYX"
                                    << QStringList{"SELECT * FROM PYX", "ORDER BY MEMBERID, ACTIONNR"}
                                    << "dspPYX";
    QTest::newRow("version") << "cdsVersie" << QStringList{"SELECT VERSIE FROM DBVERSIE"} << "dspVersie";
    QTest::newRow("dimmer actions") << "cdsGlw3h"
                                    << QStringList{"SELECT * FROM GLW3H", "ORDER BY MEMBERID, ACTIONNR"}
                                    << "dspGlw3h";
    QTest::newRow("clients") << "cdsCClients" << QStringList{"SELECT * FROM CONNECTEDCLIENTS"}
                             << "dspCClients";
    QTest::newRow("export buttons") << "cdsMTBut" << QStringList{"SELECT * FROM MTBUT", "ORDER BY INDEXER"}
                                    << "dspMTBut";
}

void TstDataSchema::queries() {
    QFETCH(QString, dataSet);
    QFETCH(QStringList, sql);
    QFETCH(QString, provider);
    TDataModuleKVS *dm = FFixture->reset();
    TClientDataSet *ds = dm->DataSetByName(dataSet);
    QVERIFY(ds);
    // The query text is compared line by line, so an ORDER BY must stay on its own line.
    QCOMPARE(dm->QueryOf(ds)->SQL(), sql);
    QCOMPARE(dm->QueryOf(ds)->Connection(), dm->fdcLocal);
    // The query's name follows the dataset's past its prefix: "cdsPYX".mid(3) is "PYX", giving
    // "fdqPYX".
    QCOMPARE(dm->QueryOf(ds)->objectName(), QStringLiteral("fdq") + dataSet.mid(3));
    QCOMPARE(ds->ProviderName(), provider);
    QCOMPARE(dm->ProviderOf(ds)->Name(), provider);
    // Checks the whole chain: dataset, provider by name, the provider's query, the connection
    // fdcLocal, all in-process since no remote server is set.
    QCOMPARE(dm->ProviderOf(ds)->DataSet(), dm->QueryOf(ds));
    QVERIFY(!ds->RemoteServer());
}

// The version row is located by all its columns, every other row by its key:
// a row changed elsewhere since it was read is refused for the version only.
void TstDataSchema::providerUpdateModes() {
    TDataModuleKVS *dm = FFixture->reset();
    // Only the version provider uses upWhereAll; every other project provider uses upWhereKeyOnly.
    for (TClientDataSet *ds : dm->ProjectDataSets())
        QCOMPARE(dm->ProviderOf(ds)->UpdateMode(), ds == dm->cdsVersie ? upWhereAll : upWhereKeyOnly);

    FFixture->insert("DBVERSIE", {{"VERSIE", 7}});
    FFixture->insert("MEMBERS", {{"MEMBERID", "100"}, {"NAME", "Keypad"}, {"VERSION", "PYX_42"}});
    FFixture->insert("PYX", {{"MEMBERID", "100"}, {"ACTIONNR", 23}, {"DATANAME", "1234"}});

    dm->cdsVersie->Open();
    dm->cdsMembers->Open();
    dm->cdsPYX->Open();
    // Opened before the outside changes, so the client still holds VERSIE 7 and DATANAME "1234".
    QCOMPARE(dm->cdsPYX->RecordCount(), 1);

    // Someone else changes both rows.
    FFixture->exec("UPDATE DBVERSIE SET VERSIE = 8");
    FFixture->exec("UPDATE PYX SET DATANAME = '9999'");

    // Collects the messages of refused rows; only the version dataset gets this handler.
    QStringList rejected;
    dm->cdsVersie->OnReconcileError = [&](TClientDataSet *, EReconcileError &E, TUpdateKind,
                                          TReconcileAction &) { rejected << E.message(); };
    dm->cdsVersie->Edit();
    dm->cdsVersie->FieldByName("VERSIE")->SetAsInteger(9);
    dm->cdsVersie->Post();
    // With upWhereAll the update also matches the old VERSIE 7; the row now holds 8, nothing
    // matches, and ApplyUpdates reports one refused row.
    QCOMPARE(dm->cdsVersie->ApplyUpdates(0), 1);
    QCOMPARE(rejected, QStringList{TSQLProvider::RecordChangedMessage()});
    // The refused update leaves the outside value in place.
    QCOMPARE(FFixture->scalar("SELECT VERSIE FROM DBVERSIE").toInt(), 8);
    // Read again, the version is stored.
    dm->cdsVersie->Close();
    // Reopening reads VERSIE 8, so the same edit now matches the row and is stored.
    dm->cdsVersie->Open();
    dm->cdsVersie->Edit();
    dm->cdsVersie->FieldByName("VERSIE")->SetAsInteger(9);
    dm->cdsVersie->Post();
    QCOMPARE(dm->cdsVersie->ApplyUpdates(0), 0);
    QCOMPARE(FFixture->scalar("SELECT VERSIE FROM DBVERSIE").toInt(), 9);

    // With upWhereKeyOnly the row is found by its key alone, so this update succeeds despite the
    // outside change.
    dm->cdsPYX->Edit();
    dm->cdsPYX->FieldByName("ACTIONID")->SetAsString("DATAW");
    dm->cdsPYX->Post();
    QCOMPARE(dm->cdsPYX->ApplyUpdates(0), 0);
    // Only the changed column is written: ACTIONID becomes DATAW while the outside DATANAME 9999
    // survives.
    QCOMPARE(FFixture->scalar("SELECT ACTIONID || '/' || DATANAME FROM PYX").toString(),
             QStringLiteral("DATAW/9999"));
}

// Without a local database a project table cannot open and stays closed;
// the connection refuses a file that is no database.
void TstDataSchema::withoutDatabase() {
    TDataModuleKVS *dm = FFixture->reset();
    // Closes the connection the module's queries run on.
    dm->fdcLocal->Close();
    QVERIFY(!dm->fdcLocal->Connected());
    // The failed open must leave both the dataset and its query closed, not half-open.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm->cdsPYX->Open());
    QVERIFY(!dm->cdsPYX->Active());
    QVERIFY(!dm->fdqPYX->Active());

    // A file under the environment's root holding plain text, so the connection has a path to open
    // but no database inside it.
    const QString bogus = FEnv->root() + QStringLiteral("/not-a-database.fdb");
    QFile file(bogus);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no database");
    file.close();
    dm->fdcLocal->SetDatabaseName(bogus);
    // This failure is an EFirebirdError from the connection itself, unlike the EDatabaseError the
    // dataset raised above.
    QVERIFY_THROWS_EXCEPTION(EFirebirdError, dm->fdcLocal->Open());
    QVERIFY(!dm->fdcLocal->Connected());

    // Pointing back at the fixture's database file shows that connection and dataset recover after
    // both failures.
    dm->fdcLocal->SetDatabaseName(FFixture->databaseFile());
    dm->fdcLocal->Open();
    dm->cdsPYX->Open();
    QVERIFY(dm->cdsPYX->Active());
}

// Columns named with reserved words are written and read back under their names.
void TstDataSchema::reservedWordColumns_data() {
    // Each row gives the dataset, its table for a direct count, the field as the dataset spells
    // it, and a value to write and read back.
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("members GROUP") << "cdsMembers"
                                   << "MEMBERS"
                                   << "Group" << QVariant(3);
    QTest::newRow("navigation LEFT") << "cdsMTNav"
                                     << "MTNAV"
                                     << "Left" << QVariant(120);
    QTest::newRow("users USER") << "cdsPasswd"
                                << "PASSWD"
                                << "User" << QVariant("Beheerder");
    QTest::newRow("fuse box ROW") << "cdsFuseBox"
                                  << "FUSEBOX"
                                  << "Row" << QVariant(2);
    QTest::newRow("clock MIN") << "cdsJMB"
                               << "JMB"
                               << "Min" << QVariant(45);
    QTest::newRow("clock DAY") << "cdsJMB"
                               << "JMB"
                               << "Day" << QVariant(31);
    QTest::newRow("dimmer FUNCTION") << "cdsGlw3h"
                                     << "GLW3H"
                                     << "Function" << QVariant(48);
    // No reserved word here: checks that accented text survives the write and the read.
    QTest::newRow("text in 8 bits") << "cdsMembers"
                                    << "MEMBERS"
                                    << "Name" << QVariant(QStringLiteral("Caf\u00e9 \u00e0 c\u00f4t\u00e9"));
    // Three bytes including a zero byte, so a blob cut short at the first zero would fail the
    // comparison.
    QTest::newRow("blob") << "cdsBuilding"
                          << "BUILDING"
                          << "Image" << QVariant(QByteArray("\x00\xff\x10", 3));
    // A date-time value, checking that a time stamp keeps its seconds through the round trip.
    QTest::newRow("time stamp") << "cdsProjS"
                                << "PROJS"
                                << "Registration"
                                << QVariant(QDateTime(QDate(2024, 3, 8), QTime(13, 14, 15)));
}

void TstDataSchema::reservedWordColumns() {
    QFETCH(QString, dataSet);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    TDataModuleKVS *dm = FFixture->reset();
    TClientDataSet *ds = dm->DataSetByName(dataSet);
    // New rows take values from these masters.
    for (TClientDataSet *master :
         {dm->cdsMembers, dm->cdsMTExport, dm->cdsBuilding, dm->cdsFloor, dm->cdsRoom})
        master->Open();
    // Unlinked, so that the row is visible whatever its master fields hold.
    ds->SetMasterSource(nullptr);
    ds->Open();
    ds->Append();
    // The key gets a temporary negative value; the database replaces it, as generatedKeys checks.
    ds->Fields(0)->SetAsInteger(-1);
    ds->FieldByName(field)->SetValue(value);
    ds->Post();
    // ApplyUpdates returns the number of refused rows, so 0 means the insert went through.
    QCOMPARE(ds->ApplyUpdates(0), 0);
    // Counted in the table directly, so the row is known to be in the database and not only in the
    // dataset's cache.
    QCOMPARE(FFixture->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 1);

    // Closing and reopening rereads from the database, so the value compared is what was stored.
    ds->Close();
    ds->Open();
    QCOMPARE(ds->RecordCount(), 1);
    QCOMPARE(ds->FieldByName(field)->Value(), value);
    ds->Edit();
    // Clearing and storing again checks that a null also round-trips through the same column.
    ds->FieldByName(field)->Clear();
    ds->Post();
    QCOMPARE(ds->ApplyUpdates(0), 0);
    ds->Close();
    ds->Open();
    QVERIFY(ds->FieldByName(field)->IsNull());
}

// A new row goes to the database without its temporary key; read back, it
// carries the key the database gave it.
void TstDataSchema::generatedKeys() {
    TDataModuleKVS *dm = FFixture->reset();
    dm->cdsMembers->Open();
    dm->cdsMembers->Append();
    // -7 is a temporary client key; it must not reach the table, where the database gives a
    // positive one.
    dm->cdsMembers->FieldByName("MemberKey")->SetAsInteger(-7);
    dm->cdsMembers->FieldByName("MemberID")->SetAsString("200");
    dm->cdsMembers->FieldByName("Name")->SetAsString("Keypad hall");
    dm->cdsMembers->Post();
    QCOMPARE(dm->cdsMembers->ApplyUpdates(0), 0);
    QVERIFY(FFixture->scalar("SELECT MEMBERKEY FROM MEMBERS").toInt() > 0);

    dm->cdsPYX->Open();
    for (int line : {23, 24}) {
        dm->cdsPYX->Append();
        // -100 - line gives -123 and -124, distinct temporaries for the two new lines.
        dm->cdsPYX->FieldByName("PYXID")->SetAsInteger(-100 - line);
        dm->cdsPYX->FieldByName("MemberID")->SetAsString("200");
        dm->cdsPYX->FieldByName("ActionNr")->SetAsInteger(line);
        dm->cdsPYX->Post();
    }
    QCOMPARE(dm->cdsPYX->ApplyUpdates(0), 0);
    // Two distinct positive keys show each line got its own generated key.
    QCOMPARE(FFixture->scalar("SELECT COUNT(DISTINCT PYXID) FROM PYX WHERE PYXID > 0").toInt(), 2);

    // Reopened so both datasets hold what the database now holds, generated keys included.
    dm->cdsMembers->Close();
    dm->cdsMembers->Open();
    dm->cdsPYX->Close();
    dm->cdsPYX->Open();
    QVERIFY(dm->cdsMembers->FieldByName("MemberKey")->AsInteger() > 0);
    QCOMPARE(dm->cdsPYX->RecordCount(), 2);
    for (dm->cdsPYX->First(); !dm->cdsPYX->Eof(); dm->cdsPYX->Next())
        QVERIFY(dm->cdsPYX->FieldByName("PYXID")->AsInteger() > 0);

    // The members' key is generated by design: not required, never written.
    dm->fdqMembers->Open();
    // The query's first definition is MEMBERKEY; being neither required nor updated, a new row may
    // leave it empty for the database to fill.
    QVERIFY(!dm->fdqMembers->FieldDefs()[0].Required);
    QVERIFY(!dm->fdqMembers->FieldDefs()[0].ProviderFlags.testFlag(pfInUpdate));
    dm->fdqMembers->Close();
}

void TstDataSchema::activeIndexOrdersRows() {
    TDataModuleKVS *dm = FFixture->reset();
    // Inserted out of order; MEMBERID is group*1000+address, e.g. {1, 3} gives "1003" and {0, 200}
    // gives "200".
    const QList<QPair<int, int>> groupAddress{{2, 5}, {1, 9}, {1, 3}, {0, 200}};
    for (const auto &[group, address] : groupAddress)
        FFixture->insert(
            "MEMBERS",
            {{"MEMBERID", QString::number(group * 1000 + address)}, {"GROUP", group}, {"ADDRESS", address}});
    // Lines for member "1003" are inserted as 30, 23, 25 so the expected order cannot come from
    // insertion.
    for (int line : {30, 23, 25})
        FFixture->insert("PYX", {{"MEMBERID", "1003"}, {"ACTIONNR", line}});
    // A line for member "9", which has no member row, must never show among the lines of 1003.
    FFixture->insert("PYX", {{"MEMBERID", "9"}, {"ACTIONNR", 1}});

    dm->cdsMembers->Open();
    // The members open with the group-address index active, so rows come by group, then address.
    QCOMPARE(dm->cdsMembers->IndexName(), QStringLiteral("cdsMembersIndexGA"));
    QStringList seen;
    for (dm->cdsMembers->First(); !dm->cdsMembers->Eof(); dm->cdsMembers->Next())
        seen << dm->cdsMembers->FieldByName("Group")->AsString() + u'.' +
                    dm->cdsMembers->FieldByName("Address")->AsString();
    QCOMPARE(seen, QStringList({"0.200", "1.3", "1.9", "2.5"}));

    // The descending variant puts group 2 first, whose only member has address 5.
    dm->cdsMembers->SetIndexName("cdsMembersIndexGADesc");
    dm->cdsMembers->First();
    QCOMPARE(dm->cdsMembers->FieldByName("Address")->AsInteger(), 5);

    // Moving the master to "1003" limits the lines to that member, ordered by action number.
    QVERIFY(dm->cdsMembers->Locate("MemberID", "1003"));
    dm->cdsPYX->Open();
    QList<int> lines;
    for (dm->cdsPYX->First(); !dm->cdsPYX->Eof(); dm->cdsPYX->Next())
        lines << dm->cdsPYX->FieldByName("ActionNr")->AsInteger();
    QCOMPARE(lines, QList<int>({23, 25, 30}));

    // A local dataset ordered by its running number.
    dm->cdsBusMonitor->CreateDataSet();
    for (int nr : {3, 1, 2}) {
        dm->cdsBusMonitor->Append();
        dm->cdsBusMonitor->FieldByName("Nr")->SetAsInteger(nr);
        dm->cdsBusMonitor->Post();
    }
    // Inserted as 3, 1, 2, yet 1 comes first.
    dm->cdsBusMonitor->First();
    QCOMPARE(dm->cdsBusMonitor->FieldByName("Nr")->AsInteger(), 1);
    // This index puts 3 first, so it orders Nr the other way.
    dm->cdsBusMonitor->SetIndexName("cdsBusMonitorIndex-ID");
    dm->cdsBusMonitor->First();
    QCOMPARE(dm->cdsBusMonitor->FieldByName("Nr")->AsInteger(), 3);
}

// The keypad actions show the lines of the member cdsMembers stands on, and
// follow it as it moves.
void TstDataSchema::keypadActionsFollowTheMember() {
    TDataModuleKVS *dm = FFixture->reset();
    // Three members in one group with addresses 1 to 3, so the group-address order visits 100,
    // 200, 300.
    FFixture->insert("MEMBERS", {{"MEMBERID", "100"}, {"GROUP", 1}, {"ADDRESS", 1}, {"VERSION", "PYX_42"}});
    FFixture->insert("MEMBERS", {{"MEMBERID", "200"}, {"GROUP", 1}, {"ADDRESS", 2}, {"VERSION", "WOJ_41"}});
    FFixture->insert("MEMBERS", {{"MEMBERID", "300"}, {"GROUP", 1}, {"ADDRESS", 3}, {"VERSION", "QTV_12"}});
    for (int line = 23; line <= 26; ++line)
        FFixture->insert("PYX", {{"MEMBERID", "100"}, {"ACTIONNR", line}});
    for (int line = 23; line <= 24; ++line)
        FFixture->insert("PYX", {{"MEMBERID", "200"}, {"ACTIONNR", line}});

    dm->cdsMembers->Open();
    dm->cdsPYX->Open();
    // The link runs through the data source dsMembers, not through the members dataset itself.
    QCOMPARE(dm->cdsPYX->MasterSource(), dm->dsMembers);
    // Walks the detail from its first row, so each call moves the detail cursor.
    auto lineOwners = [&] {
        QStringList owners;
        for (dm->cdsPYX->First(); !dm->cdsPYX->Eof(); dm->cdsPYX->Next())
            owners << dm->cdsPYX->FieldByName("MemberID")->AsString();
        return owners;
    };
    QCOMPARE(lineOwners(), QStringList(4, "100"));
    dm->cdsMembers->Next();
    QCOMPARE(lineOwners(), QStringList(2, "200"));
    dm->cdsMembers->Next();
    // Member 300 has no lines, so the detail is empty rather than keeping the previous member's
    // rows.
    QVERIFY(dm->cdsPYX->IsEmpty());
    dm->cdsMembers->First();
    QCOMPARE(dm->cdsPYX->RecordCount(), 4);
    // A filter works within the member's lines.
    dm->cdsPYX->SetFilter("ActionNr >= 25");
    dm->cdsPYX->SetFiltered(true);
    QCOMPARE(dm->cdsPYX->RecordCount(), 2);
}

void TstDataSchema::masterLinks_data() {
    // An empty master means no master source; an empty index means no active index.
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("index");

    QTest::newRow("keypad actions") << "cdsPYX"
                                    << "dsMembers"
                                    << "MemberID"
                                    << "cdsPYXIndex1";
    QTest::newRow("clock lines") << "cdsJMB"
                                 << "dsMembers"
                                 << "MemberID"
                                 << "cdsJMBModuleSwitchRegister";
    QTest::newRow("older infrared") << "cdsOldRC5"
                                    << "dsMembers"
                                    << "MemberID"
                                    << "cdsOldRC5IndexSwitch";
    QTest::newRow("input lines") << "cdsUZK"
                                 << "dsMembers"
                                 << "MemberID"
                                 << "cdsUZKIndex1";
    QTest::newRow("voltage detection") << "cdsUZ727"
                                       << "dsMembers"
                                       << "MemberID"
                                       << "cdsQTWIndex1";
    QTest::newRow("difference actions") << "cdsHEQDiff"
                                        << ""
                                        << ""
                                        << "ActionNr";
    QTest::newRow("mail") << "cdsEXTMSG"
                          << ""
                          << ""
                          << "cdsEXTMSGIndex1";
    QTest::newRow("wake-on-LAN, no active index") << "cdsWOLAct"
                                                  << ""
                                                  << ""
                                                  << "";
    QTest::newRow("favourites") << "cdsNuvoFavorites"
                                << "dsNuvoPlayers"
                                << "NuvoPlayersID"
                                << "cdsFavoritesIndex1";
    // Master fields are set though no master source is, so the two columns are checked
    // independently.
    QTest::newRow("UPnP, no master source") << "cdsUPNP"
                                            << ""
                                            << "MemberID"
                                            << "cdsNuvoPlayersIndex1";
    QTest::newRow("export navigation") << "cdsMTNav"
                                       << "dsMTExport"
                                       << "MTEXPORTID"
                                       << "cdsMTNavIndexer";
    QTest::newRow("screen buttons") << "cdsMTBut"
                                    << "dsMTNav"
                                    << "Screen"
                                    << "cdsMTButIndex1";
    QTest::newRow("button actions") << "cdsMTAct"
                                    << "dsMTBut"
                                    << "Name"
                                    << "cdsMTActIndex1";
    QTest::newRow("speed button actions") << "cdsMTSpeedAct"
                                          << "dsMTSpeedBut"
                                          << "Name"
                                          << "cdsMTSpeedActIndex1";
    QTest::newRow("export members") << "cdsMTAddMembers"
                                    << "dsMTExport"
                                    << "MTEXPORTID"
                                    << "cdsMembersIndexGA";
    QTest::newRow("floors") << "cdsFloor"
                            << "dsBuilding"
                            << "BuildingID"
                            << "cdsFloorIndex2";
    QTest::newRow("rooms") << "cdsRoom"
                           << "dsFloor"
                           << "FloorID"
                           << "cdsRoomIndex1";
    QTest::newRow("fuse boxes") << "cdsFuseBox"
                                << "dsRoom"
                                << "RoomID"
                                << "cdsFuseBoxIndex1";
    QTest::newRow("clients") << "cdsCClients"
                             << ""
                             << ""
                             << "indUSERIP";
}

void TstDataSchema::masterLinks() {
    QFETCH(QString, dataSet);
    QFETCH(QString, master);
    QFETCH(QString, fields);
    QFETCH(QString, index);
    TDataModuleKVS *dm = FFixture->reset();
    TClientDataSet *ds = dm->DataSetByName(dataSet);
    QVERIFY(ds);
    // A missing master source is compared as an empty name.
    QCOMPARE(ds->MasterSource() ? ds->MasterSource()->objectName() : QString(), master);
    QCOMPARE(ds->MasterFields(), fields);
    QCOMPARE(ds->IndexName(), index);
    // Every index can order the rows the provider delivers.
    ds->SetMasterSource(nullptr);
    ds->Open();
    for (const TIndexDef &def : ds->IndexDefs())
        ds->SetIndexName(def.Name);
}

// Building, floor, room and fuse box form a chain of masters and details.
void TstDataSchema::locationDetailsFollowTheirMaster() {
    TDataModuleKVS *dm = FFixture->reset();
    // insert returns the key the database generated, used below to link the children.
    const int house = FFixture->insert("BUILDING", {{"BUILDING", "Huis"}});
    const int shed = FFixture->insert("BUILDING", {{"BUILDING", "Schuur"}});
    // The house gets two floors and the shed one; only the ground floor gets rooms, and only the
    // kitchen fuse boxes.
    const int ground = FFixture->insert("FLOOR", {{"BUILDINGID", house}, {"FLOOR", "Gelijkvloers"}});
    FFixture->insert("FLOOR", {{"BUILDINGID", house}, {"FLOOR", "Eerste"}});
    FFixture->insert("FLOOR", {{"BUILDINGID", shed}, {"FLOOR", "Zolder"}});
    const int kitchen = FFixture->insert("ROOM", {{"FLOORID", ground}, {"ROOM", "Keuken"}});
    FFixture->insert("ROOM", {{"FLOORID", ground}, {"ROOM", "Berging"}});
    FFixture->insert("FUSEBOX", {{"ROOMID", kitchen}, {"FUSEBOX", "B"}});
    // Inserted after "B", yet expected first below, so the fuse boxes are shown in an order other
    // than insertion.
    FFixture->insert("FUSEBOX", {{"ROOMID", kitchen}, {"FUSEBOX", "A"}});

    // Masters open before their details, each level following the current row of the one above.
    for (TClientDataSet *ds : {dm->cdsBuilding, dm->cdsFloor, dm->cdsRoom, dm->cdsFuseBox})
        ds->Open();
    QVERIFY(dm->cdsBuilding->Locate("BuildingID", house));
    QCOMPARE(dm->cdsFloor->RecordCount(), 2);
    // On the house, the first floor shown is "Eerste", not the ground floor inserted first.
    QCOMPARE(dm->cdsFloor->FieldByName("Floor")->AsString(), QStringLiteral("Eerste"));
    QVERIFY(dm->cdsFloor->Locate("FloorID", ground));
    QCOMPARE(dm->cdsRoom->RecordCount(), 2);
    QCOMPARE(dm->cdsRoom->FieldByName("Room")->AsString(), QStringLiteral("Berging"));
    QVERIFY(dm->cdsRoom->Locate("RoomID", kitchen));
    QCOMPARE(dm->cdsFuseBox->RecordCount(), 2);
    QCOMPARE(dm->cdsFuseBox->FieldByName("FuseBox")->AsString(), QStringLiteral("A"));
    // Moving to the shed, whose only floor has no rooms, empties both lower levels.
    QVERIFY(dm->cdsBuilding->Locate("BuildingID", shed));
    QCOMPARE(dm->cdsFloor->RecordCount(), 1);
    QVERIFY(dm->cdsRoom->IsEmpty());
    QVERIFY(dm->cdsFuseBox->IsEmpty());
}

void TstDataSchema::caseOptions_data() {
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<bool>("caseInsensitive");

    // These 17 datasets compare text exactly.
    for (const char *exact :
         {"cdsMTNav", "cdsMTBut", "cdsMTAct", "cdsMTReact", "cdsMTSpeedBut", "cdsMTCommBut", "cdsMTSettings",
          "cdsPasswd", "cdsToSync", "cdsNavigation", "cdsProjS", "cdsCClients", "cdsVersie", "cdsMemberState",
          "cdsGetMemberData", "cdsIncoming", "cdsMTLookup1"})
        QTest::newRow(exact) << exact << false;
    // These 12 fold case; the member clones cdsInsertData and cdsIncoming sit on opposite sides.
    for (const char *folding :
         {"cdsMembers", "cdsPYX", "cdsHEQ", "cdsGlw3h", "cdsMTSpeedAct", "cdsMTCommAct", "cdsMTExport",
          "cdsMTAddMembers", "cdsBusMonitor", "cdsReadOut", "cdsUPNP", "cdsInsertData"})
        QTest::newRow(folding) << folding << true;
}

void TstDataSchema::caseOptions() {
    QFETCH(QString, dataSet);
    QFETCH(bool, caseInsensitive);
    TDataModuleKVS *dm = FFixture->reset();
    TClientDataSet *ds = dm->DataSetByName(dataSet);
    QVERIFY(ds);
    QCOMPARE(bool(ds->FilterOptions() & foCaseInsensitive), caseInsensitive);
    // Neither kind may set foNoPartialCompare, so a trailing '*' in a filter still matches
    // partially.
    QVERIFY(!(ds->FilterOptions() & foNoPartialCompare));
}

// The member clones share the members' rows and change log, each with its own
// position, filter and order.
void TstDataSchema::clonesShareRows() {
    TDataModuleKVS *dm = FFixture->reset();
    FFixture->insert("MEMBERS", {{"MEMBERID", "100"}, {"NAME", "Keypad"}, {"GROUP", 1}, {"ADDRESS", 1}});
    FFixture->insert("MEMBERS", {{"MEMBERID", "200"}, {"NAME", "Dimmer"}, {"GROUP", 1}, {"ADDRESS", 2}});
    dm->cdsMembers->Open();
    // Four clones, each inactive and without definitions until cloned.
    const QList<TClientDataSet *> clones{dm->cdsInsertData, dm->cdsGetMemberData, dm->cdsMTLookup1,
                                         dm->cdsIncoming};
    for (TClientDataSet *clone : clones) {
        QVERIFY(!clone->Active());
        QCOMPARE(clone->FieldDefs().Count(), 0);
        // Cloned from the open members, each sees the two inserted rows without a provider or
        // query of its own.
        clone->CloneCursor(dm->cdsMembers, true);
        QCOMPARE(clone->RecordCount(), 2);
    }
    // Each clone keeps its own way of comparing after the clone.
    QVERIFY(dm->cdsInsertData->FilterOptions() & foCaseInsensitive);
    QVERIFY(!(dm->cdsIncoming->FilterOptions() & foCaseInsensitive));
    // The members stand on the last row, member 200, while the clone is filtered to group 1,
    // address 1.
    dm->cdsMembers->Last();
    dm->cdsIncoming->SetFilter("Address=1 and Group=1");
    dm->cdsIncoming->SetFiltered(true);
    // The clone's cursor moved to 100 under its own filter while the members stay on 200 with both
    // rows visible.
    QCOMPARE(dm->cdsIncoming->FieldByName("MemberID")->AsString(), QStringLiteral("100"));
    QCOMPARE(dm->cdsMembers->FieldByName("MemberID")->AsString(), QStringLiteral("200"));
    QCOMPARE(dm->cdsMembers->RecordCount(), 2);

    // A name changed through the members reaches every clone.
    QVERIFY(dm->cdsMembers->Locate("MemberID", "100"));
    // With change logging off the edit goes straight into the shared rows.
    dm->cdsMembers->SetLogChanges(false);
    dm->cdsMembers->Edit();
    dm->cdsMembers->FieldByName("Name")->SetAsString("Keypad front door");
    dm->cdsMembers->Post();
    // Another clone finds the new name by Lookup without being reopened.
    QCOMPARE(dm->cdsGetMemberData->Lookup("MemberID", "100", "Name").toString(),
             QStringLiteral("Keypad front door"));
    // cdsIncoming, still filtered to member 100, shows the new name on its current row.
    QCOMPARE(dm->cdsIncoming->FieldByName("Name")->AsString(), QStringLiteral("Keypad front door"));
}

// The module models are an open dataset from the moment the module exists.
void TstDataSchema::moduleModels() {
    // dmCStuff exists without any call from this test, and its dataset is already open.
    QVERIFY(dmCStuff);
    TClientDataSet *ds = dmCStuff->cdsModules;
    QVERIFY(ds);
    QCOMPARE(ds->objectName(), QStringLiteral("cdsModules"));
    QVERIFY(ds->Active());
    // The module models hold 49 rows.
    QCOMPARE(ds->RecordCount(), 49);
    QCOMPARE(describe(ds), split("MODULE S20, CODE S20, DESCNL S75, DESCFR S75, DESCEN S75, DESCGE S75"));
    // The module's field members must be the dataset's fields, the same objects, in exactly this
    // order.
    const QList<TField *> members{dmCStuff->cdsModulesModule, dmCStuff->cdsModulesCode,
                                  dmCStuff->cdsModulesDescNL, dmCStuff->cdsModulesDescFR,
                                  dmCStuff->cdsModulesDescEN, dmCStuff->cdsModulesDescGE};
    for (int i = 0; i < members.size(); ++i)
        QCOMPARE(members[i], ds->Fields(i));
    ds->First();
    QCOMPARE(dmCStuff->cdsModulesModule->AsString(), QStringLiteral("UZK2"));
    int row = 0;
    for (ds->First(); !ds->Eof(); ds->Next(), ++row) {
        // Each row must equal the stored table entry at the same position, so the dataset keeps
        // that table's order.
        const TModuleModel &stored = TdmCStuff::cdsModulesRows[size_t(row)];
        QCOMPARE(dmCStuff->cdsModulesModule->AsString(), QString(stored.Module));
        QCOMPARE(dmCStuff->cdsModulesCode->AsString(), QString(stored.Code));
        QCOMPARE(dmCStuff->cdsModulesDescNL->AsString(), QString(stored.DescNL));
        // The French description is empty on every row.
        QVERIFY(dmCStuff->cdsModulesDescFR->AsString().isEmpty());
    }
    // Counts the rows actually walked, which must agree with RecordCount above.
    QCOMPARE(row, 49);
    // The rows are searchable like any dataset's.
    QVERIFY(ds->Locate("Module", "KUW"));
}

// Creates the application object and runs every private slot in declaration order, with
// initTestCase first and cleanupTestCase last.
QTEST_MAIN(TstDataSchema)
#include "tst_data_schema.moc"

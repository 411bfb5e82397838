/*
 * Exercises the data module's rules through Qt Test: temporary keys on insert, calculated display
 * fields, immediate apply with reconcile and retry, and member, keypad-line and button operations.
 * Qt Test calls init before each test function, which takes a freshly reset module into m and
 * clears the recorded dialog messages. Tests then seed rows straight into the database with
 * addMember, addPYX or the fixture's insert, open the datasets they need, and check both the
 * dataset fields and the stored rows through SQL. DiagnosticCapture records log lines for the
 * tests that check what was logged. TestProvider stands in front of a dataset's provider to inject
 * failed applies and to record the owner data sent with each apply.
 */
#include "DataMod.h"
#include "DataTestFixture.h"
#include "DatabaseError.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "KVC_CStuff.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Collects what is sent to the diagnostic logger while it lives.
class DiagnosticCapture {
public:
    // Enables the logger before adding the sink, so lines logged while the capture lives are
    // delivered; the handle it keeps is what the destructor uses to detach.
    DiagnosticCapture() {
        CodeLog().setEnabled(true);
        FHandle = CodeLog().addSink([this](const QString &line) { FLines.append(line); });
    }
    // Detaches the sink because its lambda captures this; a sink left registered would append into
    // a destroyed object.
    ~DiagnosticCapture() { CodeLog().removeSink(FHandle); }
    // Copying is deleted because a copy would hold the same handle while the sink still points at
    // the original, and both destructors would remove the same sink.
    DiagnosticCapture(const DiagnosticCapture &) = delete;
    DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

    const QStringList &lines() const { return FLines; }
    // Substring match over every captured line; returns false when nothing was logged.
    bool contains(const QString &part) const {
        for (const QString &line : FLines)
            if (line.contains(part))
                return true;
        return false;
    }

private:
    QStringList FLines;
    // Handle returned by addSink; 0 only until the constructor sets it.
    int FHandle = 0;
};

// A provider in front of a dataset's own one: fails the first `failures`
// applies as a lost connection would, records the owner data, and passes
// everything else on (or, without an inner provider, accepts the delta).
class TestProvider : public TCustomProvider {
public:
    // Registers under the provider name dspTest; inner stays null when the test only needs applies
    // accepted, as in failedApplyReachesCaller.
    explicit TestProvider(TCustomProvider *inner = nullptr)
        : TCustomProvider(QStringLiteral("dspTest"))
        , Inner(inner) {}

    TDataPacket GetData(QVariant &ownerData) override { return Inner->GetData(ownerData); }
    // Counts the call and stores the owner data before deciding, so a failed attempt is still
    // counted and recorded. With Failures 1, call 1 throws and call 2 passes on; with Failures 2,
    // both throw. Without Inner, a default TApplyResult is returned.
    TApplyResult ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) override {
        ++Calls;
        LastOwnerData = ownerData;
        if (Calls <= Failures)
            throw EDatabaseError(QStringLiteral("connection lost"));
        return Inner ? Inner->ApplyUpdates(delta, maxErrors, ownerData) : TApplyResult();
    }

    TCustomProvider *Inner;
    // Number of leading calls that throw; 0 lets every call through.
    int Failures = 0;
    // Apply attempts seen, failed ones included; tests compare it with the expected number of
    // retries.
    int Calls = 0;
    // Owner data of the latest attempt, read by membersApplyIdentifiesClient.
    QVariant LastOwnerData;
};

// Builds the QString from UTF-8, so literals with accented letters such as "Scène" keep them.
QString S(const char *text) {
    return QString::fromUtf8(text);
}

} // namespace

// Qt Test runs these private slots in declaration order, calling init before each one; each _data
// slot supplies the rows for the test of the same name.
class TstDataRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // First: the temporary keys count from -1 for the whole process.
    void temporaryKeysAcrossTables();
    void insertTakesCurrentMemberID_data();
    void insertTakesCurrentMemberID();
    void insertReportsUnexpectedFailure();

    void calcActionFields_data();
    void calcActionFields();
    void membersScreenFields();
    void slotLayoutRows_data();
    void slotLayoutRows();
    void readOutDecoding_data();
    void readOutDecoding();
    void relayPauseLines_data();
    void relayPauseLines();
    void inputModuleLines_data();
    void inputModuleLines();

    void rejectedRowReachesUser_data();
    void rejectedRowReachesUser();
    void failedApplyReachesCaller_data();
    void failedApplyReachesCaller();
    void membersApplyIdentifiesClient();

    void generateMemberID();
    void searchNextAddress_data();
    void searchNextAddress();
    void searchNextAddressFullGroup();
    void createANewPhant();
    void versionNumbers_data();
    void versionNumbers();
    void calculateParameters_data();
    void calculateParameters();
    void copyBuffer();
    void createGlw3hAddMembers();
    void deleteGlw3hAddMembers_data();
    void deleteGlw3hAddMembers();
    void createButtonNActions();
    void deleteButtonNActions_data();
    void deleteButtonNActions();

private:
    // A member row in the database; returns its key.
    int addMember(const QString &memberID, int group, int address, const QString &name,
                  const QString &version = QString(), int memberType = 0,
                  const QString &screenID = QString());
    int addPYX(const QString &memberID, int actionNr, const QString &actionID, int function = 0,
               const QVariant &dataAd = {}, const QVariant &dataGr = {}, const QString &dataName = QString());
    // Opens the members (with the lookup clone) and the keypad actions.
    void openMembersAndPYX();

    // Environment whose root the fixture is built on; it must outlive the fixture, hence the reset
    // order in cleanupTestCase.
    std::unique_ptr<TestEnvironment> FEnv;
    std::unique_ptr<DataTestFixture> FFixture;
    // Module returned by the fixture's reset in init, replaced before each test.
    TDataModuleKVS *m = nullptr;
};

// Runs once: builds the environment and the fixture, and checks that the dmCStuff global exists,
// since several tests call into it.
void TstDataRules::initTestCase() {
    FEnv = std::make_unique<TestEnvironment>();
    FFixture = std::make_unique<DataTestFixture>(FEnv->root());
    QVERIFY(dmCStuff);
}

void TstDataRules::cleanupTestCase() {
    // The fixture is released before the environment it was built from.
    FFixture.reset();
    FEnv.reset();
}

void TstDataRules::init() {
    // A fresh module per test; clearing the shown messages means each test's message checks see
    // only its own dialogs.
    m = FFixture->reset();
    Dialogs::clearShownMessages();
}

int TstDataRules::addMember(const QString &memberID, int group, int address, const QString &name,
                            const QString &version, int memberType, const QString &screenID) {
    // Inserts through the fixture and returns the key it reports; columns not listed here are left
    // to the database.
    return FFixture->insert(QStringLiteral("MEMBERS"), {{QStringLiteral("MEMBERID"), memberID},
                                                        {QStringLiteral("GROUP"), group},
                                                        {QStringLiteral("ADDRESS"), address},
                                                        {QStringLiteral("NAME"), name},
                                                        {QStringLiteral("VERSION"), version},
                                                        {QStringLiteral("MEMBERTYPE"), memberType},
                                                        {QStringLiteral("SCREENID"), screenID}});
}

int TstDataRules::addPYX(const QString &memberID, int actionNr, const QString &actionID, int function,
                         const QVariant &dataAd, const QVariant &dataGr, const QString &dataName) {
    // Turns an invalid QVariant, as when a caller leaves dataAd or dataGr out, into an int-typed
    // QVariant built without a value, so the insert gets a typed value rather than an invalid one;
    // ints passed in, like the 0s in copyBuffer, go through unchanged. ON_OFF is always written as
    // 0.
    const auto orNull = [](const QVariant &v) {
        return v.isValid() ? v : QVariant(QMetaType::fromType<int>());
    };
    return FFixture->insert(QStringLiteral("PYX"), {{QStringLiteral("MEMBERID"), memberID},
                                                    {QStringLiteral("ACTIONNR"), actionNr},
                                                    {QStringLiteral("ACTIONID"), actionID},
                                                    {QStringLiteral("FUNCTION"), function},
                                                    {QStringLiteral("ON_OFF"), 0},
                                                    {QStringLiteral("DATAAD"), orNull(dataAd)},
                                                    {QStringLiteral("DATAGR"), orNull(dataGr)},
                                                    {QStringLiteral("DATANAME"), dataName}});
}

void TstDataRules::openMembersAndPYX() {
    // The clone copies the cursor of cdsMembers, so it is taken after that dataset opens, and
    // before cdsPYX opens so the keypad rows are read with it in place.
    m->cdsMembers->Open();
    m->cdsGetMemberData->CloneCursor(m->cdsMembers, true);
    m->cdsPYX->Open();
}

// ---------------------------------------------------------------------------
// Insert rule

void TstDataRules::temporaryKeysAcrossTables() {
    // One counter serves every table and goes down once per Append: members get -1, building -2,
    // the keypad action -3, leaving -4.
    QCOMPARE(TDataModuleKVS::NextTempKey, -1);
    m->cdsMembers->Open();
    m->cdsBuilding->Open();
    m->cdsPYX->Open();

    m->cdsMembers->Append();
    QCOMPARE(m->cdsMembers->FieldByName(S("MemberKey"))->Value(), QVariant(-1));
    // This member is still current when the action row is appended below, which is where that
    // row's MemberID of 100 comes from in the last check.
    m->cdsMembers->FieldByName(S("MemberID"))->SetAsString(S("100"));
    m->cdsMembers->Post();

    m->cdsBuilding->Append();
    QCOMPARE(m->cdsBuilding->FieldByName(S("BuildingID"))->Value(), QVariant(-2));
    m->cdsBuilding->FieldByName(S("Building"))->SetAsString(S("Huis"));
    m->cdsBuilding->Post();

    m->cdsPYX->Append();
    QCOMPARE(m->cdsPYX->FieldByName(S("PYXID"))->Value(), QVariant(-3));
    m->cdsPYX->FieldByName(S("ActionNr"))->SetAsInteger(23);
    m->cdsPYX->Post();
    QCOMPARE(TDataModuleKVS::NextTempKey, -4);

    // Each post went to the database at once, which gave real keys.
    for (const char *table : {"MEMBERS", "BUILDING", "PYX"}) {
        // keyColumn supplies each table's key column; one row per table with a positive smallest
        // key shows the negative temporary keys were replaced on apply.
        const QString sql =
            QStringLiteral("SELECT COUNT(*), MIN(%1) FROM %2")
                .arg(FFixture->keyColumn(QString::fromLatin1(table)), QString::fromLatin1(table));
        QSqlQuery q = FFixture->exec(sql);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY2(q.value(1).toInt() > 0, table);
    }
    // Nothing is left in the change log, so the post was applied and not merely cached.
    QCOMPARE(m->cdsPYX->ChangeCount(), 0);
    // Reopening reads from the database, so the positive key and the inherited MemberID are the
    // stored ones.
    m->cdsPYX->Close();
    m->cdsPYX->Open();
    QCOMPARE(m->cdsPYX->RecordCount(), 1);
    QVERIFY(m->cdsPYX->FieldByName(S("PYXID"))->AsInteger() > 0);
    QCOMPARE(m->cdsPYX->FieldByName(S("MemberID"))->AsString(), S("100"));
}

// The members' own row and a dataset with no MemberID field must not take K2; the other three rows
// must.
void TstDataRules::insertTakesCurrentMemberID_data() {
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QVariant>("memberID"); // expected MemberID of the new row; invalid: no such field
    QTest::newRow("keypad action") << S("cdsPYX") << QVariant(S("K2"));
    QTest::newRow("table without master") << S("cdsToSync") << QVariant(S("K2"));
    QTest::newRow("navigation") << S("cdsNavigation") << QVariant(S("K2"));
    QTest::newRow("members' own row") << S("cdsMembers") << QVariant();
    QTest::newRow("no MemberID field") << S("cdsBuilding") << QVariant();
}

void TstDataRules::insertTakesCurrentMemberID() {
    QFETCH(QString, dataSet);
    QFETCH(QVariant, memberID);
    // Two keypads, so the located member K2 can be told apart from the first row, K1.
    addMember(S("K1"), 1, 1, S("Voordeur"), S("PYX_42"), 6);
    addMember(S("K2"), 1, 2, S("Achterdeur"), S("PYX_41"), 6);
    openMembersAndPYX();
    // K2 becomes the current member whose ID new rows should take.
    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("K2")));
    // DataSetByName resolves the row's name to the module's dataset; a null result fails here
    // instead of crashing later.
    TClientDataSet *ds = m->DataSetByName(dataSet);
    QVERIFY(ds);
    ds->Open();

    // Captured only around Append, so the check sees only what the after-insert rule logs.
    DiagnosticCapture log;
    ds->Append();
    QCOMPARE(ds->State(), dsInsert);
    // The first field is the key and must hold a temporary, negative value.
    QVERIFY(ds->Fields(0)->AsInteger() < 0);
    // Datasets without a MemberID field skip this check; for cdsMembers the expected invalid
    // QVariant means the field is left without a value.
    if (TField *field = ds->FindField(S("MemberID")))
        QCOMPARE(field->Value(), memberID);
    // The after-insert rule must not log a failure; if it does, the captured lines are printed
    // with the failure.
    QVERIFY2(!log.contains(S("Fout bij cdsAFterInsert")), qPrintable(log.lines().join(u'\n')));
    // Cancel drops the unposted row, so nothing reaches the database.
    ds->Cancel();
}

void TstDataRules::insertReportsUnexpectedFailure() {
    m->cdsMembers->Open();
    // A stand-alone dataset whose MEMBERID is read-only, wired to the module's cdsAfterInsert by
    // hand so that rule meets a field it cannot fill.
    TClientDataSet ds;
    ds.setObjectName(S("cdsLocked"));
    ds.FieldDefs().Add(S("LOCKEDID"), ftInteger);
    ds.FieldDefs().Add(S("MEMBERID"), ftString, 20).ReadOnly = true;
    ds.CreateDataSet();
    ds.AfterInsert = [this](TClientDataSet *d) { m->cdsAfterInsert(d); };

    DiagnosticCapture log;
    // Read before Append: the row must still get this key from the counter even though the rule
    // fails afterwards.
    const int key = TDataModuleKVS::NextTempKey;
    // Append must not throw; the row is expected to stay in insert state, with a log line naming
    // the exception class.
    ds.Append();
    QCOMPARE(ds.State(), dsInsert);
    QCOMPARE(ds.FieldByName(S("LockedID"))->AsInteger(), key);
    QVERIFY2(log.contains(S("Fout bij cdsAFterInsert: EDatabaseError")), qPrintable(log.lines().join(u'\n')));
}

// ---------------------------------------------------------------------------
// Calculated fields

void TstDataRules::calcActionFields_data() {
    // Inputs are a keypad line's ActionID, FUNCTION, DATAAD, DATAGR and DATANAME; the last four
    // columns are the expected calculated AName, Aad, Agr and Afct.
    QTest::addColumn<QString>("actionID");
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariant>("dataAd");
    QTest::addColumn<QVariant>("dataGr");
    QTest::addColumn<QString>("dataName");
    QTest::addColumn<QString>("aName");
    QTest::addColumn<QVariant>("aad");
    QTest::addColumn<QVariant>("agr");
    QTest::addColumn<QString>("afct");

    // none is an invalid QVariant: as an input it makes addPYX store empty DATAAD and DATAGR, and
    // as an expectation it means Aad or Agr has no value.
    const QVariant none;
    // A member target shows that member's name, address and group, so R5 (added at group 2,
    // address 7) gives 7 and 2. FUNCTION 32 is expected as Toggle, 48 as Set and 16 as Reset.
    QTest::newRow("member target") << S("R5") << 32 << none << none << QString() << S("Relais keuken")
                                   << QVariant(7) << QVariant(2) << S("Toggle");
    QTest::newRow("FUNCTION 48") << S("R5") << 48 << none << none << QString() << S("Relais keuken")
                                 << QVariant(7) << QVariant(2) << S("Set");
    // An ActionID with no such member gives Undefined Member and no address; the lookup is case
    // sensitive, since r5 does not find R5.
    QTest::newRow("missing member") << S("R9") << 0 << none << none << QString() << S("Undefined Member")
                                    << none << none << QString();
    QTest::newRow("member id differs in case")
        << S("r5") << 16 << none << none << QString() << S("Undefined Member") << none << none << S("Reset");
    // DATAW and MISCW lines show DATANAME and their own DATAAD and DATAGR instead of a member's
    // data.
    QTest::newRow("DATAW code line") << S("DATAW") << 0 << QVariant(5) << QVariant(2) << S("1203")
                                     << S("1203") << QVariant(5) << QVariant(2) << QString();
    QTest::newRow("MISCW line") << S("MISCW") << 16 << QVariant(1) << QVariant(3) << S("Bel") << S("Bel")
                                << QVariant(1) << QVariant(3) << S("Reset");
    // No ActionID gives an empty name and zeros, although DATAAD and DATAGR hold 9.
    QTest::newRow("free line") << QString() << 0 << QVariant(9) << QVariant(9) << S("x") << QString()
                               << QVariant(0) << QVariant(0) << QString();
    // FUNCTION 256 has no text, yet the member data still shows.
    QTest::newRow("function beyond the list")
        << S("R5") << 256 << none << none << QString() << S("Relais keuken") << QVariant(7) << QVariant(2)
        << QString();
}

void TstDataRules::calcActionFields() {
    QFETCH(QString, actionID);
    QFETCH(int, function);
    QFETCH(QVariant, dataAd);
    QFETCH(QVariant, dataGr);
    QFETCH(QString, dataName);
    // K1 is the keypad that owns the line; R5 is the possible target at group 2, address 7.
    addMember(S("K1"), 1, 10, S("Keypad hal"), S("PYX_42"), 6);
    addMember(S("R5"), 2, 7, S("Relais keuken"), S("QTV_3"), 1);
    addPYX(S("K1"), 23, actionID, function, dataAd, dataGr, dataName);
    openMembersAndPYX();
    // Locating K1 makes its line the only detail shown, which RecordCount confirms.
    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("K1")));
    QCOMPARE(m->cdsPYX->RecordCount(), 1);

    // QTEST compares with the named column of the current data row.
    QTEST(m->cdsPYX->FieldByName(S("AName"))->AsString(), "aName");
    QTEST(m->cdsPYX->FieldByName(S("Aad"))->Value(), "aad");
    QTEST(m->cdsPYX->FieldByName(S("Agr"))->Value(), "agr");
    QTEST(m->cdsPYX->FieldByName(S("Afct"))->AsString(), "afct");
}

void TstDataRules::membersScreenFields() {
    // S1 is the screen; M1 points at it through SCREENID, M2 has none, and M3 names a member that
    // does not exist.
    addMember(S("S1"), 4, 9, S("Scherm living"), S("HFO_1"), 29);
    addMember(S("M1"), 1, 1, S("Lamp"), S("QTV_1"), 1, S("S1"));
    addMember(S("M2"), 1, 2, S("Stopcontact"), S("QTV_1"), 1);
    addMember(S("M3"), 1, 3, S("Poort"), S("QTV_1"), 1, S("GONE"));
    openMembersAndPYX();

    const struct {
        const char *member;
        int address;
        int group;
        const char *name;
    } cases[] = {{"M1", 9, 4, "Scherm living"}, {"M2", 0, 0, ""}, {"M3", 0, 0, ""}};
    for (const auto &c : cases) {
        QVERIFY(m->cdsMembers->Locate(S("MemberID"), S(c.member)));
        QCOMPARE(m->cdsMembers->FieldByName(S("ScreenAddress"))->AsInteger(), c.address);
        QCOMPARE(m->cdsMembers->FieldByName(S("ScreenGroup"))->AsInteger(), c.group);
        QCOMPARE(m->cdsMembers->FieldByName(S("ScreenName"))->AsString(), S(c.name));
    }
}

void TstDataRules::slotLayoutRows_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("lastCodeLine");
    // Last code: 23 + (codes - 1) * stride.
    QTest::newRow("firmware 42: 45 codes, stride 2") << S("PYX_42") << 42 << 111;
    // 30 codes at stride 3: 23 + 29 * 3 = 110.
    QTest::newRow("firmware 41: 30 codes, stride 3") << S("PYX_41") << 41 << 110;
}

void TstDataRules::slotLayoutRows() {
    QFETCH(QString, version);
    QFETCH(int, lastCodeLine);
    // Two keypads with the same version; K2's line at 23 must not show while K1 is current.
    addMember(S("K1"), 1, 10, S("Voordeur"), version, 6);
    addMember(S("K2"), 1, 11, S("Garage"), version, 6);
    addPYX(S("K2"), 23, S("DATAW"), 0, {}, {}, S("5555"));
    openMembersAndPYX();
    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("K1")));
    // GetVersionNr reads the current member, K1, and takes the number from its version string.
    QTEST(m->GetVersionNr(), "firmware");
    // K1 starts with no lines, so the four appended below are the only ones it has.
    QCOMPARE(m->cdsPYX->RecordCount(), 0);

    const struct {
        int line;
        const char *text;
    } rows[] = {{23, "1203"}, {24, "Postbode"}, {lastCodeLine, "9876"}, {lastCodeLine + 1, "Schoonmaak"}};
    for (const auto &row : rows) {
        // Each Append takes K1's MemberID from the current member, and each Post is applied at
        // once, which the SQL check below relies on.
        m->cdsPYX->Append();
        m->cdsPYX->FieldByName(S("ActionNr"))->SetAsInteger(row.line);
        m->cdsPYX->FieldByName(S("ActionID"))->SetAsString(S("DATAW"));
        m->cdsPYX->FieldByName(S("DataName"))->SetAsString(S(row.text));
        m->cdsPYX->Post();
    }

    // Filtered to K1 and ordered by line, so the rows must come back in exactly the order of rows.
    QSqlQuery q =
        FFixture->exec(S("SELECT ACTIONNR, DATANAME FROM PYX WHERE MEMBERID = 'K1' ORDER BY ACTIONNR"));
    for (const auto &row : rows) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), row.line);
        QCOMPARE(q.value(1).toString(), S(row.text));
    }
    QVERIFY(!q.next());

    // Read back: only this keypad's lines, in line order, each showing its text.
    m->cdsPYX->Close();
    m->cdsPYX->Open();
    QCOMPARE(m->cdsPYX->RecordCount(), 4);
    m->cdsPYX->First();
    for (const auto &row : rows) {
        QCOMPARE(m->cdsPYX->FieldByName(S("ActionNr"))->AsInteger(), row.line);
        QCOMPARE(m->cdsPYX->FieldByName(S("AName"))->AsString(), S(row.text));
        m->cdsPYX->Next();
    }
}

void TstDataRules::readOutDecoding_data() {
    // lsb1 and msb are the raw inputs; the other columns are the values the dataset is expected to
    // calculate on Post.
    QTest::addColumn<int>("lsb1");
    QTest::addColumn<int>("msb");
    QTest::addColumn<int>("onOff");
    QTest::addColumn<int>("flank");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("afct");
    QTest::newRow("inactive line") << 1 << 0 << 0 << 0 << 0 << 0 << S("-");
    QTest::newRow("inactive, unmapped trigger") << 5 << 0 << 0 << 5 << 0 << 0 << S("-");
    // In every row the expected function is the upper four bits of msb and the group its lower
    // four: 0x35 gives 48 and 5, and 0x9F gives 144 and 15. Function 0 is expected to show "-"
    // here, while keypad lines show an empty text for it.
    QTest::newRow("below 128 with function byte") << 2 << 0x20 << -1 << 1 << 32 << 0 << S("Toggle");
    QTest::newRow("active, trigger 1") << 129 << 0x35 << -1 << 0 << 48 << 5 << S("Set");
    QTest::newRow("active, trigger 3") << 131 << 0x12 << -1 << 2 << 16 << 2 << S("Reset");
    QTest::newRow("active, trigger 4") << 132 << 0x41 << -1 << 3 << 64 << 1 << S("Misc");
    QTest::newRow("active, trigger 8") << 136 << 0 << -1 << 4 << 0 << 0 << S("-");
    QTest::newRow("active, trigger 32") << 160 << 0x9F << -1 << 5 << 144 << 15 << S("Readout");
    QTest::newRow("active, trigger 64") << 192 << 0x11 << -1 << 9 << 16 << 1 << S("Reset");
    QTest::newRow("active, trigger 68") << 196 << 0xF0 << -1 << 10 << 240 << 0 << S("Program");
}

void TstDataRules::readOutDecoding() {
    QFETCH(int, lsb1);
    QFETCH(int, msb);
    // cdsReadOut is created in memory rather than opened from the database; its fields are checked
    // right after the row is posted.
    TClientDataSet *ds = m->cdsReadOut;
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(S("LSB1"))->SetAsInteger(lsb1);
    ds->FieldByName(S("MSB"))->SetAsInteger(msb);
    ds->Post();
    QTEST(ds->FieldByName(S("On_Off"))->AsInteger(), "onOff");
    QTEST(ds->FieldByName(S("Flank"))->AsInteger(), "flank");
    QTEST(ds->FieldByName(S("Function"))->AsInteger(), "function");
    QTEST(ds->FieldByName(S("Group"))->AsInteger(), "group");
    QTEST(ds->FieldByName(S("AFct"))->AsString(), "afct");
}

void TstDataRules::relayPauseLines_data() {
    QTest::addColumn<QString>("actionID");
    QTest::addColumn<QVariant>("aad");
    QTest::addColumn<QVariant>("agr");
    QTest::addColumn<QString>("aName");
    QTest::addColumn<bool>("logged");
    // A PAUZE ID is expected to split into Agr from its first digit and Aad from the rest, 1
    // showing seconds and 2 minutes: PAUZE205 gives 2 and 5 min. RELTIM30 gives its number with
    // group 0.
    QTest::newRow("pause in seconds")
        << S("PAUZE110") << QVariant(10) << QVariant(1) << S("Internal Pauze: 10 sec") << false;
    QTest::newRow("pause in minutes")
        << S("PAUZE205") << QVariant(5) << QVariant(2) << S("Internal Pauze: 5 min") << false;
    QTest::newRow("timer") << S("RELTIM30") << QVariant(30) << QVariant(0) << S("Timer Value: 30") << false;
    // An ID with no number after it yields Undefined Member and a QTVCalcFields log line.
    QTest::newRow("pause without a number")
        << S("PAUZE1xx") << QVariant() << QVariant() << S("Undefined Member") << true;
}

void TstDataRules::relayPauseLines() {
    QFETCH(QString, actionID);
    QFETCH(bool, logged);
    addMember(S("Q1"), 1, 5, S("Relais"), S("QTV_3"), 1);
    // The QTV row is stored directly, since only ACTIONNR and ACTIONID matter to these fields.
    FFixture->insert(QStringLiteral("QTV"), {{QStringLiteral("MEMBERID"), S("Q1")},
                                             {QStringLiteral("ACTIONNR"), 50},
                                             {QStringLiteral("ACTIONID"), actionID}});
    m->cdsMembers->Open();
    m->cdsGetMemberData->CloneCursor(m->cdsMembers, true);
    // Capture starts before cdsQTV opens, because the test expects the calculated fields, and any
    // log line from them, during Open.
    DiagnosticCapture log;
    m->cdsQTV->Open();
    QCOMPARE(m->cdsQTV->RecordCount(), 1);
    QCOMPARE(m->cdsQTV->FieldByName(S("AActionNr"))->AsInteger(), 8);
    QTEST(m->cdsQTV->FieldByName(S("Aad"))->Value(), "aad");
    QTEST(m->cdsQTV->FieldByName(S("Agr"))->Value(), "agr");
    QTEST(m->cdsQTV->FieldByName(S("AName"))->AsString(), "aName");
    QCOMPARE(log.contains(S("QTVCalcFields: ")), logged);
}

void TstDataRules::inputModuleLines_data() {
    // Flank 1, 0 and 3 show their texts; 5 shows "----" and turns a member target into Pulsteller
    // at 0, 0, while PushPulse1 keeps DATANAME with 4 and 6; 20 has no text.
    QTest::addColumn<QString>("actionID");
    QTest::addColumn<int>("flank");
    QTest::addColumn<QString>("aFlank");
    QTest::addColumn<QString>("aName");
    QTest::addColumn<QVariant>("aad");
    QTest::addColumn<QVariant>("agr");
    QTest::newRow("member target") << S("R5") << 1 << S("Indrukken") << S("Relais keuken") << QVariant(7)
                                   << QVariant(2);
    QTest::newRow("missing member") << S("R9") << 0 << S("Loslaten") << S("Undefined Member") << QVariant()
                                    << QVariant();
    QTest::newRow("data line") << S("DATAW") << 3 << S("Kort drukken") << S("Tekst") << QVariant(4)
                               << QVariant(6);
    QTest::newRow("pulse counter") << S("R5") << 5 << S("----") << S("Pulsteller") << QVariant(0)
                                   << QVariant(0);
    QTest::newRow("push pulse") << S("PushPulse1") << 5 << S("----") << S("Tekst") << QVariant(4)
                                << QVariant(6);
    QTest::newRow("flank beyond the list")
        << S("R5") << 20 << QString() << S("Relais keuken") << QVariant(7) << QVariant(2);
    QTest::newRow("free line") << QString() << 5 << QString() << QString() << QVariant() << QVariant();
}

void TstDataRules::inputModuleLines() {
    QFETCH(QString, actionID);
    QFETCH(int, flank);
    addMember(S("U1"), 1, 5, S("Ingang"), S("UZK_21"), 3);
    addMember(S("R5"), 2, 7, S("Relais keuken"), S("QTV_3"), 1);
    // Every row stores FUNCTION 32, DATAAD 4, DATAGR 6 and DATANAME Tekst, so only ACTIONID and
    // FLANK vary; Afct is Toggle in every case.
    FFixture->insert(QStringLiteral("UZK"), {{QStringLiteral("MEMBERID"), S("U1")},
                                             {QStringLiteral("ACTIONNR"), 1},
                                             {QStringLiteral("ACTIONID"), actionID},
                                             {QStringLiteral("FLANK"), flank},
                                             {QStringLiteral("FUNCTION"), 32},
                                             {QStringLiteral("DATAAD"), 4},
                                             {QStringLiteral("DATAGR"), 6},
                                             {QStringLiteral("DATANAME"), S("Tekst")}});
    m->cdsMembers->Open();
    m->cdsGetMemberData->CloneCursor(m->cdsMembers, true);
    // U1 is located before cdsUZK opens, so its single line is the detail shown.
    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("U1")));
    m->cdsUZK->Open();
    QCOMPARE(m->cdsUZK->RecordCount(), 1);
    QTEST(m->cdsUZK->FieldByName(S("AFlank"))->AsString(), "aFlank");
    QTEST(m->cdsUZK->FieldByName(S("AName"))->AsString(), "aName");
    QTEST(m->cdsUZK->FieldByName(S("Aad"))->Value(), "aad");
    QTEST(m->cdsUZK->FieldByName(S("AGr"))->Value(), "agr");
    QCOMPARE(m->cdsUZK->FieldByName(S("Afct"))->AsString(), S("Toggle"));
}

// ---------------------------------------------------------------------------
// Immediate apply and reconcile

void TstDataRules::rejectedRowReachesUser_data() {
    // versie picks the dataset: cdsMembers shows a message box for a rejected row, while cdsVersie
    // only logs it.
    QTest::addColumn<bool>("versie");
    QTest::newRow("members: message box") << false;
    QTest::newRow("database version: diagnostic log only") << true;
}

void TstDataRules::rejectedRowReachesUser() {
    QFETCH(bool, versie);
    DiagnosticCapture log;
    if (versie) {
        // Seeded at 7 before the dataset opens, so the first apply below changes 7 to 8.
        FFixture->exec(S("INSERT INTO DBVERSIE (VERSIE) VALUES (7)"));
        m->cdsVersie->Open();
        // The version itself is written (the query has no key field).
        m->cdsVersie->Edit();
        m->cdsVersie->FieldByName(S("Versie"))->SetAsInteger(8);
        m->cdsVersie->Post();
        // ApplyUpdates(0) returns the number of errors: 0 here, and 1 after the conflicting
        // update.
        QCOMPARE(m->cdsVersie->ApplyUpdates(0), 0);
        QCOMPARE(FFixture->scalar(S("SELECT VERSIE FROM DBVERSIE")).toInt(), 8);
        // Another client moved the version on; this one's row no longer matches.
        FFixture->exec(S("UPDATE DBVERSIE SET VERSIE = 9"));
        m->cdsVersie->Edit();
        m->cdsVersie->FieldByName(S("Versie"))->SetAsInteger(10);
        m->cdsVersie->Post();
        // The row was read as 8 but now holds 9, so the apply is rejected and counted as one
        // error.
        QCOMPARE(m->cdsVersie->ApplyUpdates(0), 1);
        QVERIFY(Dialogs::shownMessages().isEmpty());
        QVERIFY2(log.contains(S("cdsVersie: Record not found or changed by another user")),
                 qPrintable(log.lines().join(u'\n')));
        return;
    }
    // Members post and apply at once, so the rejection shows up during Post itself.
    addMember(S("M1"), 1, 1, S("Lamp"));
    m->cdsMembers->Open();
    // Another client deleted the member meanwhile.
    FFixture->exec(S("DELETE FROM MEMBERS"));
    m->cdsMembers->Edit();
    m->cdsMembers->FieldByName(S("Name"))->SetAsString(S("Lamp keuken"));
    m->cdsMembers->Post(); // applies at once; the rejection is no exception
    // Exactly one message, worded as the apply error.
    QCOMPARE(Dialogs::shownMessages(), QStringList{S("Record not found or changed by another user")});
    // The change is kept for a later apply, not lost.
    QCOMPARE(m->cdsMembers->ChangeCount(), 1);
    QCOMPARE(m->cdsMembers->FieldByName(S("Name"))->AsString(), S("Lamp keuken"));
}

void TstDataRules::failedApplyReachesCaller_data() {
    // With fdcLocal open the rows expect a single attempt; closing it is expected to allow one
    // retry, so one failure is then absorbed, while two reach the caller.
    QTest::addColumn<bool>("localOpen");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<int>("calls");
    QTest::newRow("local database: no retry") << true << 1 << true << 1;
    QTest::newRow("home server: second attempt succeeds") << false << 1 << false << 2;
    QTest::newRow("home server: second attempt fails too") << false << 2 << true << 2;
}

void TstDataRules::failedApplyReachesCaller() {
    QFETCH(bool, localOpen);
    QFETCH(int, failures);
    QFETCH(int, calls);
    FFixture->insert(QStringLiteral("BUILDING"), {{QStringLiteral("BUILDING"), S("Huis")}});
    m->cdsBuilding->Open();
    // No inner provider: an accepted apply returns an empty result without touching the database.
    TestProvider provider;
    provider.Failures = failures;
    // Set after Open, so the row is loaded through the dataset's own provider and only the applies
    // go through the test one.
    m->cdsBuilding->SetProvider(&provider);
    if (!localOpen)
        m->fdcLocal->Close();

    DiagnosticCapture log;
    m->cdsBuilding->Edit();
    m->cdsBuilding->FieldByName(S("Building"))->SetAsString(S("Atelier"));
    bool raised = false;
    // The error from the last attempt comes out of Post as EDatabaseError.
    try {
        m->cdsBuilding->Post();
    } catch (const EDatabaseError &E) {
        raised = true;
        QCOMPARE(E.message(), S("connection lost"));
    }
    QTEST(raised, "raises");
    QCOMPARE(provider.Calls, calls);
    // The row is posted either way; only an applied change leaves the log.
    QCOMPARE(m->cdsBuilding->State(), dsBrowse);
    QCOMPARE(m->cdsBuilding->FieldByName(S("Building"))->AsString(), S("Atelier"));
    // A failed apply leaves the one edit in the change log; a successful one clears it.
    QCOMPARE(m->cdsBuilding->ChangeCount(), raised ? 1 : 0);
    // The after-post log line is expected only when the apply succeeded.
    QCOMPARE(log.contains(S("TDataModuleKVS.cdsAfterPostOrDelete(cdsBuilding)")), !raised);
    m->cdsBuilding->Close();
}

void TstDataRules::membersApplyIdentifiesClient() {
    addMember(S("M1"), 1, 1, S("Lamp"));
    m->cdsMembers->Open();
    // Wraps the members' own provider, so the apply reaches the database while its owner data is
    // recorded.
    TestProvider provider(m->dspMembers);
    m->cdsMembers->SetProvider(&provider);
    DiagnosticCapture log;
    m->cdsMembers->Edit();
    m->cdsMembers->FieldByName(S("Name"))->SetAsString(S("Lamp hal"));
    m->cdsMembers->Post();
    // The owner data is expected to be this client's IP, a space and the dataset name, and the
    // same IP appears in the before-apply log line.
    const QString ip = dmCStuff->GetIP();
    QCOMPARE(provider.LastOwnerData, QVariant(ip + S(" cdsMembers")));
    QVERIFY(log.contains(S("OnBeforeApplyupdates: ") + ip));
    QCOMPARE(FFixture->scalar(S("SELECT NAME FROM MEMBERS")).toString(), S("Lamp hal"));
    m->cdsMembers->Close();
}

// ---------------------------------------------------------------------------
// Member operations

void TstDataRules::generateMemberID() {
    // One existing ID, 123, which the new ID must avoid and on which the cursor must stay.
    addMember(S("123"), 1, 1, S("Lamp"));
    m->cdsMembers->Open();
    DiagnosticCapture log;
    const QString id = m->GenerateMemberID();
    // 1 to 20 digits; an invalid Lookup result below means no member holds the ID yet.
    QVERIFY2(QRegularExpression(S("^[0-9]{1,20}$")).match(id).hasMatch(), qPrintable(id));
    QVERIFY(!m->cdsMembers->Lookup(S("MemberID"), id, S("MemberID")).isValid());
    // Only the start and stop lines mention GenerateMemberID, and in that order.
    QCOMPARE(log.lines().filter(S("GenerateMemberID")),
             (QStringList{S("StartGenerateMemberID"), S("Stop GenerateMemberID")}));
    // The cursor of the members stays where it was.
    QCOMPARE(m->cdsMembers->FieldByName(S("MemberID"))->AsString(), S("123"));
}

void TstDataRules::searchNextAddress_data() {
    QTest::addColumn<QList<int>>("taken"); // addresses in group 1
    QTest::addColumn<int>("expected");
    // Expected is the lowest unused address from 1: {1,2,4} gives 3, {2,3} gives 1, 1 to 5 in any
    // order gives 6, and 254 alone leaves 1 free.
    QTest::newRow("gap at 3") << QList<int>{1, 2, 4} << 3;
    QTest::newRow("empty group") << QList<int>{} << 1;
    QTest::newRow("1 free") << QList<int>{2, 3} << 1;
    QTest::newRow("after a run") << QList<int>{3, 1, 2, 5, 4} << 6;
    QTest::newRow("254 alone") << QList<int>{254} << 1;
}

void TstDataRules::searchNextAddress() {
    QFETCH(QList<int>, taken);
    for (int a : taken)
        addMember(S("G1A%1").arg(a), 1, a, S("Member"));
    // Other groups do not count.
    for (int a : {1, 2, 3, 4, 6})
        addMember(S("G2A%1").arg(a), 2, a, S("Member"));
    m->cdsMembers->Open();
    // Group 2 holds 1 to 4 and 6, so reading it instead would give 5.
    QTEST(m->SearchNextAddress(1), "expected");
}

void TstDataRules::searchNextAddressFullGroup() {
    // Fills group 7 with addresses 1 to 254 in one statement; other columns are left unset.
    FFixture->exec(S("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 254) DO BEGIN "
                     "INSERT INTO MEMBERS (\"GROUP\", ADDRESS) VALUES (7, :I); I = I + 1; END END"));
    m->cdsMembers->Open();
    // With no free address, SearchNextAddress throws Exception.
    QVERIFY_THROWS_EXCEPTION(Exception, m->SearchNextAddress(7));
    // A new member in that group is refused before any row is made.
    const qint64 changes = m->cdsMembers->ChangeCount();
    QVERIFY_THROWS_EXCEPTION(Exception, m->CreateANewPhant(S("Scène"), false, 7));
    // The unchanged change count and the 254 rows show no member row was added.
    QCOMPARE(m->cdsMembers->ChangeCount(), changes);
    QCOMPARE(m->cdsMembers->RecordCount(), 254);
}

void TstDataRules::createANewPhant() {
    // Group 0 holds addresses 1 and 2, so the new member is expected to take 3.
    addMember(S("M1"), 0, 1, S("Lamp"));
    addMember(S("M2"), 0, 2, S("Poort"));
    m->cdsMembers->Open();
    // Read before the call: the new row's MemberKey must be this temporary key.
    const int nextKey = TDataModuleKVS::NextTempKey;
    // Returns the new ID, which is also kept in TheCreatedMemberID.
    const QString id = m->CreateANewPhant(S("Scène avond"), true, 0);
    QCOMPARE(m->TheCreatedMemberID, id);
    QVERIFY(!id.isEmpty());

    // Kept in the members' change log until their next apply.
    QCOMPARE(m->cdsMembers->ChangeCount(), 1);
    // The database still holds only the two seeded rows until ApplyUpdates.
    QCOMPARE(FFixture->scalar(S("SELECT COUNT(*) FROM MEMBERS")).toInt(), 2);
    QVERIFY(m->cdsMembers->Locate(S("MemberID"), id));
    QCOMPARE(m->cdsMembers->FieldByName(S("MemberKey"))->AsInteger(), nextKey);
    QCOMPARE(m->cdsMembers->FieldByName(S("Name"))->AsString(), S("Scène avond"));
    QCOMPARE(m->cdsMembers->FieldByName(S("Address"))->AsInteger(), 3);
    QCOMPARE(m->cdsMembers->FieldByName(S("Group"))->AsInteger(), 0);
    // Version and MemberType are set by CreateANewPhant, not passed in by the caller.
    QCOMPARE(m->cdsMembers->FieldByName(S("Version"))->AsString(), S("Phant"));
    QCOMPARE(m->cdsMembers->FieldByName(S("MemberType"))->AsInteger(), 4);

    // An apply with no errors stores the row under its generated ID and name.
    QCOMPARE(m->cdsMembers->ApplyUpdates(0), 0);
    QCOMPARE(FFixture->scalar(S("SELECT NAME FROM MEMBERS WHERE MEMBERID = ?"), {id}).toString(),
             S("Scène avond"));
}

void TstDataRules::versionNumbers_data() {
    // expected is GetVersionNr for the seeded member; actionVersion is GetActionVersionNr on the
    // same string.
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("memberType");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("actionVersion");
    // The number after the underscore counts only when it is all digits: PYX_42 gives 42, while
    // PYX_4a and an empty string give 0.
    QTest::newRow("keypad 42") << S("PYX_42") << 6 << 42 << 42;
    QTest::newRow("keypad 41") << S("WOJ_41") << 10 << 41 << 41;
    QTest::newRow("no marker") << S("Phant") << 4 << 0 << 0;
    QTest::newRow("no number") << S("PYX_4a") << 6 << 0 << 0;
    QTest::newRow("empty") << QString() << 6 << 0 << 0;
    // For member types 228 and 222 the two functions differ: P_1.5 gives 5 only from GetVersionNr,
    // and in_7 gives 7 only from GetActionVersionNr.
    QTest::newRow("older family") << S("P_1.5") << 228 << 5 << 0;
    QTest::newRow("older family, no _1.") << S("in_7") << 222 << 0 << 7;
}

void TstDataRules::versionNumbers() {
    QFETCH(QString, version);
    QFETCH(int, memberType);
    // A single member, so the opened dataset's current row is the one GetVersionNr reads.
    addMember(S("M1"), 1, 1, S("Module"), version, memberType);
    m->cdsMembers->Open();
    QTEST(m->GetVersionNr(), "expected");
    QTEST(m->GetActionVersionNr(version), "actionVersion");
}

void TstDataRules::calculateParameters_data() {
    QTest::addColumn<int>("paramLn1");
    QTest::addColumn<int>("paramLn2");
    QTest::addColumn<QList<int>>("set"); // PARAM numbers that become -1
    // paramLn1's bits map to PARAM1 to PARAM8 and paramLn2's to PARAM9 to PARAM16, lowest bit
    // first: 129 is bits 0 and 7, giving 1 and 8; a paramLn2 of 128 gives 16; 2 and 1 give 2 and
    // 9.
    QTest::newRow("129, 0") << 129 << 0 << QList<int>{1, 8};
    QTest::newRow("0, 128") << 0 << 128 << QList<int>{16};
    QTest::newRow("2, 1") << 2 << 1 << QList<int>{2, 9};
    QTest::newRow("0, 0") << 0 << 0 << QList<int>{};
    QTest::newRow("255, 255") << 255 << 255
                              << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

void TstDataRules::calculateParameters() {
    QFETCH(int, paramLn1);
    QFETCH(int, paramLn2);
    QFETCH(QList<int>, set);
    addMember(S("M1"), 1, 1, S("Module"));
    // Every bit starts set, so a cleared one shows.
    FFixture->exec(S("UPDATE MEMBERS SET PARAM1=-1, PARAM2=-1, PARAM3=-1, PARAM4=-1, PARAM5=-1, PARAM6=-1, "
                     "PARAM7=-1, PARAM8=-1, PARAM9=-1, PARAM10=-1, PARAM11=-1, PARAM12=-1, PARAM13=-1, "
                     "PARAM14=-1, PARAM15=-1, PARAM16=-1"));
    m->cdsMembers->Open();
    // Expected to leave the row posted in browse state and stored, since both the field and the
    // column are checked below.
    m->CalculateParameters(paramLn1, paramLn2);
    QCOMPARE(m->cdsMembers->State(), dsBrowse);
    // SELECT * with lookup by column name, so column order does not matter.
    QSqlQuery q = FFixture->exec(S("SELECT * FROM MEMBERS"));
    QVERIFY(q.next());
    for (int i = 1; i <= 16; ++i) {
        const int expected = set.contains(i) ? -1 : 0;
        QCOMPARE(m->cdsMembers->FieldByName(S("Param%1").arg(i))->AsInteger(), expected);
        QCOMPARE(q.value(S("PARAM%1").arg(i)).toInt(), expected);
    }
}

void TstDataRules::copyBuffer() {
    // K1 is the source with five filled lines, K2 a target with five empty ones, and K3 a target
    // with only two.
    addMember(S("K1"), 1, 1, S("Bron"), S("PYX_42"), 6);
    addMember(S("K2"), 1, 2, S("Doel"), S("PYX_42"), 6);
    addMember(S("K3"), 1, 3, S("Kort"), S("PYX_42"), 6);
    // Line n of K1 holds ActionID Rn, FUNCTION 16n, ON_OFF -1 on odd lines, DATAAD 10+n, DATAGR n
    // and DATANAME "Bron n".
    for (int line = 1; line <= 5; ++line) {
        FFixture->insert(QStringLiteral("PYX"), {{QStringLiteral("MEMBERID"), S("K1")},
                                                 {QStringLiteral("ACTIONNR"), line},
                                                 {QStringLiteral("ACTIONID"), S("R%1").arg(line)},
                                                 {QStringLiteral("FUNCTION"), 16 * line},
                                                 {QStringLiteral("ON_OFF"), line % 2 ? -1 : 0},
                                                 {QStringLiteral("DATAAD"), 10 + line},
                                                 {QStringLiteral("DATAGR"), line},
                                                 {QStringLiteral("DATANAME"), S("Bron %1").arg(line)}});
        addPYX(S("K2"), line, QString(), 0, 0, 0, QString());
    }
    for (int line = 1; line <= 2; ++line)
        addPYX(S("K3"), line, QString(), 0, 0, 0, QString());
    openMembersAndPYX();
    // Copy and paste work on the dataset held in SelDataSet.
    m->SelDataSet = m->cdsPYX;

    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("K1")));
    m->CopyASwitchLine(5);
    QCOMPARE(m->cdsPYX->RecNo(), 1);
    QCOMPARE(m->varActionID1, S("R1"));
    QCOMPARE(m->varFunction3, 48);
    QCOMPARE(m->varDataAd5, 15);
    QCOMPARE(m->varDataGr4, 4);
    QCOMPARE(m->varDataName2, S("Bron 2"));
    QCOMPARE(m->varOn_Off1, true);
    QCOMPARE(m->varOn_Off2, false);

    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("K2")));
    // Writes the buffer into K2's lines and applies them; a change count of 0 shows nothing is
    // left pending.
    m->PasteSwitchLines(5);
    QCOMPARE(m->cdsPYX->RecNo(), 1);
    QCOMPARE(m->cdsPYX->ChangeCount(), 0);
    QSqlQuery q = FFixture->exec(S("SELECT ACTIONID, \"FUNCTION\", ON_OFF, DATAAD, DATAGR, DATANAME FROM PYX "
                                   "WHERE MEMBERID = 'K2' ORDER BY ACTIONNR"));
    for (int line = 1; line <= 5; ++line) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), S("R%1").arg(line));
        QCOMPARE(q.value(1).toInt(), 16 * line);
        QCOMPARE(q.value(2).toInt(), line % 2 ? -1 : 0);
        QCOMPARE(q.value(3).toInt(), 10 + line);
        QCOMPARE(q.value(4).toInt(), line);
        QCOMPARE(q.value(5).toString(), S("Bron %1").arg(line));
    }

    // A module with fewer lines takes only as many as it has.
    QVERIFY(m->cdsMembers->Locate(S("MemberID"), S("K3")));
    // Asked for five, K3 has only two lines: only those are written and no rows are added.
    m->PasteSwitchLines(5);
    QCOMPARE(FFixture->scalar(S("SELECT COUNT(*) FROM PYX WHERE MEMBERID = 'K3'")).toInt(), 2);
    QCOMPARE(
        FFixture->scalar(S("SELECT DATANAME FROM PYX WHERE MEMBERID = 'K3' AND ACTIONNR = 2")).toString(),
        S("Bron 2"));
    // Copying from it leaves the slots it has no line for empty.
    FFixture->exec(S("UPDATE PYX SET DATANAME = 'Kort' WHERE MEMBERID = 'K3'"));
    // Four slots from a two-line module: slots 3 and 4 come back empty, 0 and false.
    m->CopyASwitchLine(4);
    QCOMPARE(m->varActionID2, S("R2"));
    QCOMPARE(m->varActionID3, QString());
    QCOMPARE(m->varDataName4, QString());
    QCOMPARE(m->varFunction4, 0);
    QCOMPARE(m->varOn_Off3, false);
}

void TstDataRules::createGlw3hAddMembers() {
    // A dimmer in group 3 at address 220; the added members are expected at 219, 221 to 229 and
    // 254, eleven in all.
    addMember(S("D1"), 3, 220, S("Dimmer"), S("GLW3H_11"), 2);
    m->cdsMembers->Open();
    m->CreateGlw3hAddMembers(3);
    QSqlQuery q = FFixture->exec(S("SELECT MEMBERID, ADDRESS, NAME, MEMBERTYPE, VERSION FROM MEMBERS "
                                   "WHERE MEMBERTYPE = 19 AND \"GROUP\" = 3 ORDER BY ADDRESS"));
    QList<int> addresses;
    while (q.next()) {
        const int a = q.value(1).toInt();
        addresses << a;
        // Each ID is 3000, then the address, then JFaq, e.g. 3000219JFaq; the names come from
        // GetGlw3hName on dmCStuff.
        QCOMPARE(q.value(0).toString(), S("3000%1JFaq").arg(a));
        QCOMPARE(q.value(2).toString(), dmCStuff->GetGlw3hName(a));
        QCOMPARE(q.value(4).toString(), S("JFaq"));
    }
    QCOMPARE(addresses, (QList<int>{219, 221, 222, 223, 224, 225, 226, 227, 228, 229, 254}));
    // Once made, they are not made again.
    m->CreateGlw3hAddMembers(3);
    QCOMPARE(FFixture->scalar(S("SELECT COUNT(*) FROM MEMBERS WHERE MEMBERTYPE = 19")).toInt(), 11);
}

void TstDataRules::deleteGlw3hAddMembers_data() {
    QTest::addColumn<QString>("dimmerVersion"); // of the dimmer in group 3; empty: none
    QTest::addColumn<bool>("refused");
    // Only the GLW3H version refuses; the QTV row shows the check goes by version, since
    // MemberType is 2 in both.
    QTest::newRow("dimmer still present") << S("GLW3H_11") << true;
    QTest::newRow("other module type") << S("QTV_3") << false;
    QTest::newRow("no dimmer") << QString() << false;
}

void TstDataRules::deleteGlw3hAddMembers() {
    QFETCH(QString, dimmerVersion);
    QFETCH(bool, refused);
    if (!dimmerVersion.isEmpty())
        addMember(S("D1"), 3, 10, S("Module"), dimmerVersion, 2);
    // A dimmer in another group does not hold these back.
    addMember(S("D2"), 4, 10, S("Dimmer"), S("GLW3H_12"), 2);
    // Two added members, at 219 and 254, in each of groups 3 and 4, four in all.
    for (int a : {219, 254}) {
        addMember(S("3000%1JFaq").arg(a), 3, a, S("Adres"), S("JFaq"), 19);
        addMember(S("4000%1JFaq").arg(a), 4, a, S("Adres"), S("JFaq"), 19);
    }
    m->cdsMembers->Open();
    const int before = m->cdsMembers->RecordCount();
    // Acts on group 3 only.
    m->DeleteGlw3hAddMembers(3);
    if (refused) {
        QCOMPARE(
            Dialogs::shownMessages(),
            QStringList{S("Er zijn nog dimmers in deze groep aanwezig. De toegevoegde adressen worden niet "
                          "gewist.")});
        QCOMPARE(m->cdsMembers->RecordCount(), before);
        QCOMPARE(m->cdsMembers->ChangeCount(), 0);
        return;
    }
    QVERIFY(Dialogs::shownMessages().isEmpty());
    // Two rows fewer in the dataset, but the database keeps all four until the apply below.
    QCOMPARE(m->cdsMembers->RecordCount(), before - 2);
    // Deleted without the after-delete rule: they go with the next apply.
    QCOMPARE(m->cdsMembers->ChangeCount(), 2);
    QCOMPARE(FFixture->scalar(S("SELECT COUNT(*) FROM MEMBERS WHERE MEMBERTYPE = 19")).toInt(), 4);
    // After the apply, group 3 has none left and group 4 keeps its two.
    QCOMPARE(m->cdsMembers->ApplyUpdates(0), 0);
    QCOMPARE(
        FFixture->scalar(S("SELECT COUNT(*) FROM MEMBERS WHERE MEMBERTYPE = 19 AND \"GROUP\" = 3")).toInt(),
        0);
    QCOMPARE(
        FFixture->scalar(S("SELECT COUNT(*) FROM MEMBERS WHERE MEMBERTYPE = 19 AND \"GROUP\" = 4")).toInt(),
        2);
}

// ---------------------------------------------------------------------------
// Common utilities: a button with its actions

void TstDataRules::createButtonNActions() {
    // One export with one screen and an existing button bt1_1 at INDEXER 1.
    const int exportID =
        FFixture->insert(QStringLiteral("MTEXPORT"), {{QStringLiteral("NAAM"), S("Tablet")}});
    FFixture->insert(QStringLiteral("MTNAV"), {{QStringLiteral("MTEXPORTID"), exportID},
                                               {QStringLiteral("SCREEN"), S("Living")},
                                               {QStringLiteral("INDEXER"), 1}});
    FFixture->insert(QStringLiteral("MTBUT"), {{QStringLiteral("MTEXPORTID"), exportID},
                                               {QStringLiteral("NAME"), S("bt1_1")},
                                               {QStringLiteral("SCREEN"), S("Living")},
                                               {QStringLiteral("INDEXER"), 1}});
    for (TClientDataSet *ds : {m->cdsMTExport, m->cdsMTNav, m->cdsMTBut, m->cdsMTAct})
        ds->Open();
    QCOMPARE(m->cdsMTBut->RecordCount(), 1);

    m->CreateButtonNActions(m->cdsMTAct, m->cdsMTBut, 0);
    const QString name = m->TheNewButton;
    // The number after bt in the new name, and its INDEXER, are both expected to be 2, one past
    // the existing button's 1.
    QVERIFY2(QRegularExpression(S("^bt2_[0-9]+$")).match(name).hasMatch(), qPrintable(name));
    // The button stands on its stored row, with the key the database gave it.
    QCOMPARE(m->cdsMTBut->FieldByName(S("Name"))->AsString(), name);
    QVERIFY(m->cdsMTBut->FieldByName(S("MTButID"))->AsInteger() > 0);
    QSqlQuery q =
        FFixture->exec(S("SELECT MTEXPORTID, SCREEN, INDEXER, BUTCAP FROM MTBUT WHERE NAME = ?"), {name});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), exportID);
    QCOMPARE(q.value(1).toString(), S("Living"));
    QCOMPARE(q.value(2).toInt(), 2);
    QCOMPARE(q.value(3).toString(), QString());

    // Four action registers, shown as the new button's detail.
    QCOMPARE(m->cdsMTAct->RecordCount(), 4);
    q = FFixture->exec(S("SELECT REGISTER, \"FUNCTION\", ON_OFF, MTEXPORTID FROM MTACT WHERE BUTTON = ? "
                         "ORDER BY REGISTER"),
                       {name});
    // Registers 1 to 4, each with FUNCTION 0, ON_OFF 0 and the button's export ID, and no fifth
    // row.
    for (int reg = 1; reg <= 4; ++reg) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), reg);
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toInt(), exportID);
    }
    QVERIFY(!q.next());
}

void TstDataRules::deleteButtonNActions_data() {
    // Only an exact name match deletes: BT2_77 leaves all three buttons.
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QStringList>("buttonsLeft");
    QTest::newRow("existing button") << S("bt2_77") << QStringList{S("bt1_5"), S("bt3_9")};
    QTest::newRow("unknown button") << S("bt4_1") << QStringList{S("bt1_5"), S("bt2_77"), S("bt3_9")};
    QTest::newRow("name differs in case") << S("BT2_77") << QStringList{S("bt1_5"), S("bt2_77"), S("bt3_9")};
}

void TstDataRules::deleteButtonNActions() {
    QFETCH(QString, buttonName);
    QFETCH(QStringList, buttonsLeft);

    // Local in-memory buttons and actions, so the test sets the master-detail link and the filter
    // directly.
    TClientDataSet buttons;
    buttons.FieldDefs().Add(S("MTBUTID"), ftInteger);
    buttons.FieldDefs().Add(S("NAME"), ftString, 20);
    buttons.CreateDataSet();
    TDataSource source;
    source.SetDataSet(&buttons);
    TClientDataSet actions;
    actions.FieldDefs().Add(S("MTACTID"), ftInteger);
    actions.FieldDefs().Add(S("BUTTON"), ftString, 20);
    actions.FieldDefs().Add(S("REGISTER"), ftInteger);
    actions.CreateDataSet();
    // Indexed on Button;Register so that Name on the master can drive the detail.
    actions.SetIndexFieldNames(S("Button;Register"));
    // key runs through buttons and actions together: bt1_5 gets 1 and its actions 2 to 5, then
    // bt2_77 gets 6.
    int key = 0;
    for (const QString &name : {S("bt1_5"), S("bt2_77"), S("bt3_9")}) {
        buttons.Append();
        buttons.FieldByName(S("MTBUTID"))->SetAsInteger(++key);
        buttons.FieldByName(S("Name"))->SetAsString(name);
        buttons.Post();
        for (int reg = 1; reg <= 4; ++reg) {
            actions.Append();
            actions.FieldByName(S("MTACTID"))->SetAsInteger(++key);
            actions.FieldByName(S("Button"))->SetAsString(name);
            actions.FieldByName(S("Register"))->SetAsInteger(reg);
            actions.Post();
        }
    }
    // Linked only after seeding, so every action was appended without a master restricting it.
    actions.SetMasterSource(&source);
    actions.SetMasterFields(S("Name"));
    // A filter on the actions must not leave any of them behind.
    actions.SetFilter(S("Register = 2"));
    actions.SetFiltered(true);

    // Called on dmCStuff with the actions first and the buttons second.
    dmCStuff->DeleteButtonNActions(&actions, &buttons, buttonName);

    QStringList names;
    for (buttons.First(); !buttons.Eof(); buttons.Next())
        names << buttons.FieldByName(S("Name"))->AsString();
    QCOMPARE(names, buttonsLeft);
    // Every button left keeps its four actions; none are left without a button.
    actions.SetMasterSource(nullptr);
    actions.SetFiltered(false);
    // Three buttons with four actions each give 12 before; 8 remain after bt2_77 is deleted.
    QCOMPARE(actions.RecordCount(), 4 * int(buttonsLeft.size()));
    for (const QString &name : buttonsLeft) {
        actions.SetFilter(S("Button = '%1'").arg(name));
        actions.SetFiltered(true);
        QCOMPARE(actions.RecordCount(), 4);
    }
}

QTEST_MAIN(TstDataRules)
#include "tst_data_rules.moc"

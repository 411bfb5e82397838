// Filters, locate and index order of the client dataset, as tables of cases.
#include "ClientDataSet.h"
#include "DatasetFixtures.h"
#include "TestSupport.h"

#include <QtTest>

class TestDatasetFilter : public QObject {
    Q_OBJECT

private:
    // Each test gets a fresh dataset loaded from the member fixture, unfiltered and in load order.
    // The object name cdsMembers is the prefix that malformedFilter expects at the start of error
    // messages.
    std::unique_ptr<TClientDataSet> openMembers() {
        auto ds = std::make_unique<TClientDataSet>();
        ds->setObjectName(QStringLiteral("cdsMembers"));
        ds->LoadFromPacket(membersPacket());
        return ds;
    }

private Q_SLOTS:
    // The environment is created once for the whole run and kept in FEnv until the test object is
    // destroyed.
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    // Each row pairs a filter text and the case option with the MemberKey values expected to stay
    // visible, listed in load order.
    void filter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<QList<int>>("keys");

        using L = QList<int>;
        // An asterisk at the end of a quoted value makes the comparison a prefix match. With case
        // ignored, key 2 also passes, so key 2's Version starts with PYX in a different case.
        QTest::newRow("prefix wildcard, any case") << "Version = 'PYX*'" << true << L{1, 2};
        QTest::newRow("prefix wildcard, exact case") << "Version = 'PYX*'" << false << L{1};
        // No blank is needed between a closing parenthesis and the or keyword.
        QTest::newRow("keypad lists") << "(Version = 'PYX*') or(Version = 'WOJ*')" << true << L{1, 2, 3};
        // The negated prefix match gives the complement of keys 1 and 2. Key 6 has a null Version
        // (see "is null") and is still included, so a null fails the prefix and passes its
        // negation.
        QTest::newRow("not prefix") << "Version <> 'PYX*'" << true << L{3, 4, 5, 6};
        QTest::newRow("quoted identifier") << "MemberID = '300'" << false << L{3};
        QTest::newRow("numbers unquoted") << "Address=12 and Group=2" << true << L{3};
        // Quoted numbers are accepted for the numeric ActionNr field, and no blank is needed
        // between the closing quote and and.
        QTest::newRow("range without blank") << "ActionNr>='25'and ActionNr<='26'" << true << L{3, 4};
        // and binds tighter, so this reads as Group = 1 or (Group = 3 and Address = 14). That
        // gives keys 1 and 2 from group 1 plus key 5; the parenthesized row below narrows the
        // result to key 5 alone.
        QTest::newRow("and binds tighter") << "Group = 1 or Group = 3 and Address = 14" << true << L{1, 2, 5};
        QTest::newRow("parentheses") << "(Group = 1 or Group = 3) and Address = 14" << true << L{5};
        QTest::newRow("not") << "not (Group = 1)" << true << L{3, 4, 5, 6};
        QTest::newRow("not without blank") << "not(Group=1)and not(Group=2)" << true << L{5, 6};
        QTest::newRow("name any case") << "Name = 'keypad hall'" << true << L{1};
        // With exact case the same text matches nothing, so key 1's Name differs from 'keypad
        // hall' only in case.
        QTest::newRow("name exact case") << "Name = 'keypad hall'" << false << L{};
        // Text ordering respects case here, and only key 5's Name sorts after 'M'.
        QTest::newRow("text order") << "Name > 'M'" << false << L{5};
        QTest::newRow("not equal") << "Group <> 1" << true << L{3, 4, 5, 6};
        QTest::newRow("less or equal") << "Address <= 11" << true << L{1, 2, 6};
        QTest::newRow("is null") << "Version IS NULL" << true << L{6};
        QTest::newRow("is not null") << "MemberID is not null and Group = 2" << true << L{3, 4};
        // An empty quoted string matches the row whose MemberID is null (key 6 in "is not null"
        // terms), so empty text and null compare alike.
        QTest::newRow("empty text equals null text") << "MemberID = ''" << true << L{6};
        QTest::newRow("bracketed name") << "[Group] = 2" << true << L{3, 4};
        // With and binding tighter, this reads as Group = 1 or (Group = 2 and not Address = 13).
        // Key 4 has Address 13 (see the two-field locate), so keys 1, 2 and 3 remain.
        QTest::newRow("keywords in any case")
            << "Group = 1 OR Group = 2 AND NOT Address = 13" << true << L{1, 2, 3};
        // Two single quotes inside a literal stand for one quote character. The text parses, but
        // no row matches.
        QTest::newRow("quote inside text") << "Name = 'O''Neil'" << true << L{};
        // A filter made only of blanks filters nothing.
        QTest::newRow("empty filter shows all") << "  " << true << L{1, 2, 3, 4, 5, 6};
    }

    void filter() {
        QFETCH(QString, filter);
        QFETCH(bool, caseInsensitive);
        QFETCH(QList<int>, keys);
        auto ds = openMembers();
        // Empty options mean exact-case matching with the wildcard still active, as the "exact
        // case" row shows.
        ds->SetFilterOptions(caseInsensitive ? TFilterOptions(foCaseInsensitive) : TFilterOptions());
        ds->SetFilter(filter);
        ds->SetFiltered(true);
        QCOMPARE(visibleKeys(*ds), keys);
        // RecordCount must agree with the rows the cursor visits, so it counts only rows that pass
        // the filter.
        QCOMPARE(ds->RecordCount(), keys.size());
    }

    // Sixty levels of nesting and 900 repeated or terms are still accepted, unlike the 100000-fold
    // texts in malformedFilter_data. The repeated terms add only key 1, and duplicate terms never
    // duplicate a row.
    void longButReasonableFilter() {
        auto ds = openMembers();
        ds->SetFilter(QString(60, QLatin1Char('(')) + QStringLiteral("Group = 3") +
                      QString(60, QLatin1Char(')')) + QStringLiteral(" or Address = 10").repeated(900));
        ds->SetFiltered(true);
        QCOMPARE(visibleKeys(*ds), (QList<int>{1, 5}));
    }

    void filterWithoutPartialCompare() {
        auto ds = openMembers();
        // foNoPartialCompare makes the asterisk a literal character, so no Version equals 'PYX*'.
        // Setting only this flag also leaves case-insensitivity off.
        ds->SetFilterOptions(foNoPartialCompare);
        ds->SetFilter(QStringLiteral("Version = 'PYX*'"));
        ds->SetFiltered(true);
        QCOMPARE(ds->RecordCount(), 0);
    }

    void filteredOffKeepsText() {
        auto ds = openMembers();
        const QString text = QStringLiteral("(Version = 'PYX*') or(Version = 'WOJ*')");
        ds->SetFilter(text);
        ds->SetFiltered(true);
        // Changing the options while the filter is active takes effect at once. Three rows match
        // only with case ignored; the exact-case PYX row alone keeps just key 1.
        ds->SetFilterOptions(foCaseInsensitive);
        QCOMPARE(ds->RecordCount(), 3);
        ds->SetFiltered(false);
        QCOMPARE(ds->Filter(), text);
        QCOMPARE(ds->RecordCount(), 6);
        ds->SetFiltered(true);
        QCOMPARE(ds->RecordCount(), 3);
        // Closing and opening again keeps both the text and the switch.
        ds->LoadFromPacket(membersPacket());
        QCOMPARE(ds->RecordCount(), 3);
    }

    // Every text here must raise the filter error when it is applied. The last three rows go far
    // past the nesting and chain length that longButReasonableFilter accepts, yet must fail with
    // the same error as the plain syntax mistakes.
    void malformedFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::newRow("missing quote") << "Version = 'PYX";
        QTest::newRow("missing operand") << "Version = ";
        QTest::newRow("missing parenthesis") << "(Group = 1";
        QTest::newRow("extra parenthesis") << "Group = 1)";
        QTest::newRow("unknown field") << "Nope = 1";
        // Text that is not a number is rejected for a numeric field, while a numeric text such as
        // '25' is accepted.
        QTest::newRow("text for a number") << "Group = 'abc'";
        QTest::newRow("double equals") << "Group == 1";
        QTest::newRow("dangling or") << "Group = 1 or";
        QTest::newRow("no operator") << "Group 1";
        QTest::newRow("lone keyword") << "and";
        QTest::newRow("unknown operator") << "Version = 'A' xor Group = 1";
        QTest::newRow("stray character") << "Group = #1";
        // null may only follow IS or IS NOT; an ordering comparison against it is an error.
        QTest::newRow("null ordering") << "Group > null";
        QTest::newRow("unclosed bracket") << "[Group = 1";
        QTest::newRow("deep nesting") << QString(100000, QLatin1Char('(')) + QStringLiteral("Group = 1");
        QTest::newRow("long not chain")
            << QStringLiteral("not ").repeated(100000) + QStringLiteral("Group = 1");
        QTest::newRow("endless or chain")
            << QStringLiteral("Group = 1 or ").repeated(100000) + QStringLiteral("Group = 2");
    }

    void malformedFilter() {
        QFETCH(QString, filter);
        auto ds = openMembers();
        // Applying it raises a dataset error and leaves the dataset unfiltered and usable.
        ds->SetFilter(filter);
        try {
            ds->SetFiltered(true);
            // Reached only if applying the filter returned normally.
            QFAIL("no error raised");
        } catch (const EDatabaseError &e) {
            // The class must be exactly EDatabaseError. Its message starts with the dataset's
            // object name followed by ": ".
            QCOMPARE(e.className(), QStringLiteral("EDatabaseError"));
            QVERIFY2(e.message().startsWith(QStringLiteral("cdsMembers: ")), qPrintable(e.message()));
            // Only 200 characters of the message are printed on failure, because the filter texts
            // here run to 100000 repetitions.
            QVERIFY2(e.message().contains(QStringLiteral("Invalid filter expression")),
                     qPrintable(e.message().left(200)));
        }
        // The failed activation leaves the switch off and all six rows visible.
        QVERIFY(!ds->Filtered());
        QCOMPARE(ds->RecordCount(), 6);

        // Changing the text of an active filter to a malformed one keeps the old filter.
        ds->SetFilter(QStringLiteral("Group = 1"));
        ds->SetFiltered(true);
        // While a filter is active, SetFilter itself parses the new text and raises, unlike the
        // first phase where the error came from SetFiltered. The old text and its rows stay in
        // force.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->SetFilter(filter));
        QCOMPARE(ds->Filter(), QStringLiteral("Group = 1"));
        QCOMPARE(visibleKeys(*ds), (QList<int>{1, 2}));
    }

    // values holds a single value for one field, or a QVariantList for a semicolon-separated field
    // list. options carries TLocateOptions bits as an int.
    void locate_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("key"); // 0: not found

        QTest::newRow("exact") << "MemberID" << QVariant(QStringLiteral("300")) << 0 << 3;
        QTest::newRow("exact, field name in any case")
            << "memberid" << QVariant(QStringLiteral("300")) << 0 << 3;
        // Without loPartialKey, "30" does not match "300".
        QTest::newRow("prefix needs partial key") << "MemberID" << QVariant(QStringLiteral("30")) << 0 << 0;
        QTest::newRow("partial key") << "MemberID" << QVariant(QStringLiteral("30")) << int(loPartialKey)
                                     << 3;
        QTest::newRow("case-insensitive")
            << "Name" << QVariant(QStringLiteral("keypad GARAGE")) << int(loCaseInsensitive) << 2;
        QTest::newRow("case matters by default")
            << "Name" << QVariant(QStringLiteral("keypad garage")) << 0 << 0;
        QTest::newRow("partial and case-insensitive")
            << "Name" << QVariant(QStringLiteral("keypad")) << int(loCaseInsensitive | loPartialKey) << 1;
        QTest::newRow("partial, case matters")
            << "Name" << QVariant(QStringLiteral("keypad")) << int(loPartialKey) << 0;
        QTest::newRow("two fields") << "Group;Address" << QVariant(QVariantList{2, 13}) << 0 << 4;
        QTest::newRow("two fields, no match") << "Group;Address" << QVariant(QVariantList{2, 99}) << 0 << 0;
        // Text is converted to the numeric field's type. Text that is not a number finds nothing
        // instead of raising, as the "no number at all" row shows.
        QTest::newRow("number given as text") << "Address" << QVariant(QStringLiteral("12")) << 0 << 3;
        QTest::newRow("integer") << "ActionNr" << QVariant(27) << 0 << 5;
        QTest::newRow("no number at all") << "Address" << QVariant(QStringLiteral("abc")) << 0 << 0;
        // loPartialKey has no effect on numbers: 1 does not match addresses such as 10 to 14.
        QTest::newRow("partial key on a number is exact")
            << "Address" << QVariant(1) << int(loPartialKey) << 0;
    }

    void locate() {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(int, key);
        auto ds = openMembers();
        // The cursor starts on the last row, key 6, so a failed Locate is seen as the cursor
        // staying on key 6.
        ds->Last();
        const bool found = ds->Locate(fields, values, TLocateOptions(options));
        QCOMPARE(found, key != 0);
        // Not found leaves the cursor where it was.
        QCOMPARE(ds->FieldByName(QStringLiteral("MemberKey"))->AsInteger(), key != 0 ? key : 6);
    }

    void locateErrors() {
        auto ds = openMembers();
        // An unknown field raises, and so does a two-field list given one value instead of a list.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("Nope"), 1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("Group;Address"), 1));
    }

    void locateSeesOnlyFilteredRows() {
        auto ds = openMembers();
        ds->SetFilter(QStringLiteral("Group = 1"));
        ds->SetFiltered(true);
        // Locate searches only rows that pass the filter, so MemberID 300 in group 2 is not found.
        QVERIFY(!ds->Locate(QStringLiteral("MemberID"), QStringLiteral("300")));
        QVERIFY(ds->Locate(QStringLiteral("MemberID"), QStringLiteral("200")));
        // RecNo counts within the filtered view: MemberID 200 is the second of the two group 1
        // rows.
        QCOMPARE(ds->RecNo(), 2);
    }

    // Lookup returns a single value for one result field, a QVariantList for several, and a null
    // QVariant when nothing matches. It never moves the cursor from the first row.
    void lookup() {
        auto ds = openMembers();
        QCOMPARE(
            ds->Lookup(QStringLiteral("MemberID"), QStringLiteral("400"), QStringLiteral("Name")).toString(),
            QStringLiteral("Dimmer"));
        QCOMPARE(
            ds->Lookup(QStringLiteral("MemberID"), QStringLiteral("400"), QStringLiteral("Group;Address")),
            QVariant(QVariantList{2, 13}));
        QVERIFY(
            ds->Lookup(QStringLiteral("MemberID"), QStringLiteral("999"), QStringLiteral("Name")).isNull());
        QCOMPARE(ds->RecNo(), 1);
    }

    // descFields names the fields within fields that sort descending. options carries
    // TIndexOptions bits as an int.
    void indexOrder_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("descFields");
        QTest::addColumn<QList<int>>("keys");
        using L = QList<int>;
        QTest::newRow("one text field") << "Name" << 0 << "" << L{6, 4, 3, 2, 1, 5};
        QTest::newRow("two fields") << "Group;Address" << 0 << "" << L{6, 1, 2, 3, 4, 5};
        // ixDescending reverses every field, so key 6 moves from first to last.
        QTest::newRow("descending") << "Group;Address" << int(ixDescending) << "" << L{5, 4, 3, 2, 1, 6};
        // Key 6's null Version sorts before all text. Key 2, whose Version matches PYX only
        // without case, sorts last when case counts and moves up beside key 1 when case is
        // ignored.
        QTest::newRow("case-sensitive text") << "Version" << 0 << "" << L{6, 4, 1, 5, 3, 2};
        QTest::newRow("case-insensitive text")
            << "Version" << int(ixCaseInsensitive) << "" << L{6, 4, 2, 1, 5, 3};
        // Only Name sorts descending; Group stays ascending.
        QTest::newRow("one field descending") << "Group;Name" << 0 << "Name" << L{6, 1, 2, 3, 4, 5};
        QTest::newRow("primary") << "MemberKey" << int(ixPrimary | ixUnique) << "" << L{1, 2, 3, 4, 5, 6};
    }

    void indexOrder() {
        QFETCH(QString, fields);
        QFETCH(int, options);
        QFETCH(QString, descFields);
        QFETCH(QList<int>, keys);
        auto ds = openMembers();
        TIndexDef &def =
            ds->IndexDefs().Add(QStringLiteral("cdsMembersIndexTest"), fields, TIndexOptions(options));
        def.DescFields = descFields;
        ds->SetIndexName(QStringLiteral("cdsMembersIndexTest"));
        QCOMPARE(visibleKeys(*ds), keys);
    }

    void indexFieldNames() {
        auto ds = openMembers();
        // Ordering by field names needs no index definition. Last then lands on the largest
        // Address, which is 14.
        ds->SetIndexFieldNames(QStringLiteral("Address"));
        ds->Last();
        QCOMPARE(ds->FieldByName(QStringLiteral("Address"))->AsInteger(), 14);
        ds->SetIndexFieldNames(QStringLiteral("Name"));
        QCOMPARE(visibleKeys(*ds), (QList<int>{6, 4, 3, 2, 1, 5}));
        // An unknown field raises and leaves the previous ordering in place.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->SetIndexFieldNames(QStringLiteral("Nope")));
        QCOMPARE(ds->IndexFieldNames(), QStringLiteral("Name"));
    }

    void indexChangeKeepsCurrentRow() {
        auto ds = openMembers();
        ds->IndexDefs().Add(QStringLiteral("ByName"), QStringLiteral("Name"));
        QVERIFY(ds->Locate(QStringLiteral("MemberID"), QStringLiteral("400")));
        // Switching the index keeps the cursor on the same row. RecNo becomes that row's position
        // in the new order: by Name, key 4 (MemberID 400) comes second.
        ds->SetIndexName(QStringLiteral("ByName"));
        QCOMPARE(ds->FieldByName(QStringLiteral("MemberID"))->AsString(), QStringLiteral("400"));
        QCOMPARE(ds->RecNo(), 2);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->SetIndexName(QStringLiteral("Missing")));
        QCOMPARE(ds->IndexName(), QStringLiteral("ByName"));
    }

    void postedRowTakesItsPlaceInTheIndex() {
        auto ds = openMembers();
        ds->SetIndexFieldNames(QStringLiteral("Group;Address"));
        ds->Append();
        ds->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(7);
        ds->FieldByName(QStringLiteral("Group"))->SetAsInteger(1);
        ds->FieldByName(QStringLiteral("Address"))->SetAsInteger(5);
        // Post places the new row (Group 1, Address 5) by the active index, after key 6 and before
        // key 1. The cursor stays on it at RecNo 2.
        ds->Post();
        QCOMPARE(ds->FieldByName(QStringLiteral("MemberKey"))->AsInteger(), 7);
        QCOMPARE(ds->RecNo(), 2);
        QCOMPARE(visibleKeys(*ds), (QList<int>{6, 7, 1, 2, 3, 4, 5}));
    }

    void uniqueIndexRefusesDuplicateKey() {
        auto ds = openMembers();
        // A unique index added to the open dataset is checked on Post. Group 2 with Address 13
        // already exists at key 4.
        ds->IndexDefs().Add(QStringLiteral("GA"), QStringLiteral("Group;Address"), ixUnique);
        ds->Append();
        ds->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(7);
        ds->FieldByName(QStringLiteral("Group"))->SetAsInteger(2);
        ds->FieldByName(QStringLiteral("Address"))->SetAsInteger(13);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Post());
        // A refused Post leaves the row in insert state, so the value can be corrected and posted
        // again.
        QCOMPARE(ds->State(), dsInsert);
        ds->FieldByName(QStringLiteral("Address"))->SetAsInteger(15);
        ds->Post();
        QCOMPARE(ds->RecordCount(), 7);
    }

    void range() {
        auto ds = openMembers();
        ds->SetIndexFieldNames(QStringLiteral("Group;Address"));
        // Bounds are inclusive and match the index fields from the left, and a shorter bound
        // covers only the leading fields. {1} to {2} spans groups 1 and 2. {2, 13} to {3} starts
        // at key 4 and runs through all of group 3.
        ds->SetRange({1}, {2});
        QCOMPARE(visibleKeys(*ds), (QList<int>{1, 2, 3, 4}));
        ds->SetRange({2, 13}, {3});
        QCOMPARE(visibleKeys(*ds), (QList<int>{4, 5}));
        ds->CancelRange();
        QCOMPARE(ds->RecordCount(), 6);
    }

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

QTEST_MAIN(TestDatasetFilter)
#include "tst_dataset_filter.moc"

// Cursor movement, editing with its events, field access, text cutting and
// calculated fields of the client dataset.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "DatasetFixtures.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

// Qt test class whose private slots QTEST_MAIN runs as separate tests; nearly every test builds
// its own dataset, so rows, cursors and handlers set in one test never reach another.
class TestDatasetEditing : public QObject {
    Q_OBJECT

private:
    // Builds a fresh dataset from the members fixture packet. The object name cdsMembers becomes
    // the prefix of its error messages, which writeNeedsEditState and requiredField compare in
    // full. After loading, the dataset is active on its first row, as navigation expects.
    std::unique_ptr<TClientDataSet> openMembers() {
        auto ds = std::make_unique<TClientDataSet>();
        ds->setObjectName(QStringLiteral("cdsMembers"));
        ds->LoadFromPacket(membersPacket());
        return ds;
    }
    // Reads MemberKey of the current row; the tests use it to tell which row the cursor is on.
    static int key(TClientDataSet &ds) { return ds.FieldByName(QStringLiteral("MemberKey"))->AsInteger(); }

private Q_SLOTS:
    // Runs once before any test; openFromBoundFile saves its file under this environment's root
    // directory.
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    // The fixture has six rows keyed 1 to 6 in load order. A freshly opened cursor sits on row 1
    // with Bof already set.
    void navigation() {
        auto ds = openMembers();
        QVERIFY(ds->Bof());
        QVERIFY(!ds->Eof());
        QCOMPARE(ds->RecNo(), 1);
        QCOMPARE(ds->RecordCount(), 6);
        ds->Next();
        QVERIFY(!ds->Bof());
        QCOMPARE(key(*ds), 2);
        // MoveBy returns how many rows it really moved: from row 2, three steps reach row 5.
        QCOMPARE(ds->MoveBy(3), 3);
        QCOMPARE(key(*ds), 5);
        // From row 5 only one row remains, so MoveBy(10) returns 1, stops on key 6 and sets Eof.
        QCOMPARE(ds->MoveBy(10), 1);
        QCOMPARE(key(*ds), 6);
        QVERIFY(ds->Eof());
        // Next at Eof neither throws nor moves; the last row stays current.
        ds->Next();
        QVERIFY(ds->Eof());
        QCOMPARE(key(*ds), 6);
        // Prior from the last row clears Eof.
        ds->Prior();
        QVERIFY(!ds->Eof());
        QCOMPARE(key(*ds), 5);
        ds->First();
        // Prior on the first row keeps row 1 and sets Bof.
        ds->Prior();
        QVERIFY(ds->Bof());
        QCOMPARE(key(*ds), 1);
        // Last sets Eof at once, without a further Next being needed.
        ds->Last();
        QVERIFY(ds->Eof());
        QCOMPARE(ds->RecNo(), 6);
        ds->SetRecNo(3);
        QCOMPARE(key(*ds), 3);
        // The bookmark is an opaque QVariant; going back to it after First restores row 3.
        const QVariant mark = ds->Bookmark();
        ds->First();
        QVERIFY(ds->GotoBookmark(mark));
        QCOMPARE(key(*ds), 3);
    }

    // After EmptyDataSet, Bof and Eof are both set and RecNo is 0. Reading a field gives null
    // rather than an error, while Delete throws because there is no row.
    void emptyDataSet() {
        auto ds = openMembers();
        ds->EmptyDataSet();
        QVERIFY(ds->Eof());
        QVERIFY(ds->Bof());
        QVERIFY(ds->IsEmpty());
        QCOMPARE(ds->RecNo(), 0);
        QVERIFY(ds->FieldByName(QStringLiteral("Name"))->IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Delete());
        // Edit on an empty dataset inserts.
        ds->Edit();
        QCOMPARE(ds->State(), dsInsert);
    }

    // A dataset that was never opened: moving throws with the object name as prefix, yet Eof and
    // RecordCount still answer without throwing.
    void closedDataSet() {
        TClientDataSet ds;
        ds.setObjectName(QStringLiteral("cdsPYX"));
        try {
            ds.First();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("cdsPYX: Cannot perform this operation on a closed dataset"));
        }
        QVERIFY(ds.Eof());
        QCOMPARE(ds.RecordCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Open()); // no provider
        // A failed Open leaves the dataset inactive instead of half open.
        QVERIFY(!ds.Active());
    }

    // Field lookup ignores case: both spellings return the same TField pointer, and FieldName
    // gives the stored spelling MEMBERID. FindField returns null where FieldByName would throw.
    void fieldByName() {
        auto ds = openMembers();
        QCOMPARE(ds->FieldByName(QStringLiteral("memberid")), ds->FieldByName(QStringLiteral("MEMBERID")));
        QCOMPARE(ds->FieldByName(QStringLiteral("MemberId"))->FieldName(), QStringLiteral("MEMBERID"));
        QVERIFY(!ds->FindField(QStringLiteral("ScreenID")));

        TClientDataSet other;
        other.setObjectName(QStringLiteral("cdsVersie"));
        // A separate dataset holding only a VERSIE column, so MemberID is certain to be absent.
        other.FieldDefs().Add(QStringLiteral("VERSIE"), ftInteger);
        other.CreateDataSet();
        try {
            other.FieldByName(QStringLiteral("MemberID"));
            QFAIL("no error");
        } catch (const Exception &e) {
            // Catching the base Exception and checking className proves the concrete type. Only
            // the last 26 characters are compared, because the message begins with a dataset-name
            // prefix.
            QCOMPARE(e.className(), QStringLiteral("EDatabaseError"));
            QCOMPARE(e.message().right(26), QStringLiteral("Field 'MemberID' not found"));
        }
    }

    // Address holds an integer: it reads as "10", 10.0 and true. MemberID holds text, so
    // SetAsInteger(7) later stores the string "7". The last fixture row has a null MemberID, which
    // reads as an empty string and as 0.
    void valueConversions() {
        auto ds = openMembers();
        TField *address = ds->FieldByName(QStringLiteral("Address"));
        QCOMPARE(address->AsString(), QStringLiteral("10"));
        QCOMPARE(address->AsFloat(), 10.0);
        QVERIFY(address->AsBoolean());
        TField *id = ds->FieldByName(QStringLiteral("MemberID"));
        QCOMPARE(id->AsInteger(), 100);
        ds->Last();
        QVERIFY(id->IsNull());
        QCOMPARE(id->AsString(), QString());
        QCOMPARE(id->AsInteger(), 0);

        ds->Edit();
        // For an integer field SetAsString trims blanks before converting, so " 42 " stores 42. An
        // empty string makes the field null, and "4x" throws because it is not a number.
        address->SetAsString(QStringLiteral(" 42 "));
        QCOMPARE(address->Value(), QVariant(42));
        address->SetAsString(QString());
        QVERIFY(address->IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, address->SetAsString(QStringLiteral("4x")));
        id->SetAsInteger(7);
        QCOMPARE(id->Value(), QVariant(QStringLiteral("7")));
        id->Clear();
        QVERIFY(id->IsNull());
        // Cancel throws away every assignment made since Edit.
        ds->Cancel();
    }

    // Assigning a field in browse state throws; the message carries the dataset name.
    void writeNeedsEditState() {
        auto ds = openMembers();
        try {
            ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x"));
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("cdsMembers: Dataset not in edit or insert mode"));
        }
    }

    // Rows for a text field of size 5. "abcdefgh" is cut to its first five characters. "  x  y"
    // becomes "  x  ", because text keeps its blanks and is only cut, never trimmed. As the row
    // names say, characters that fit in eight bits are kept and wider ones become '?'.
    void textIsCutOnAssignment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("shorter") << "abc"
                                 << "abc";
        QTest::newRow("exact") << "abcde"
                               << "abcde";
        QTest::newRow("longer") << "abcdefgh"
                                << "abcde";
        QTest::newRow("8-bit characters kept")
            << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
        QTest::newRow("wider characters replaced") << QString::fromUtf8("a\xe2\x82\xac") << "a?";
        QTest::newRow("blanks kept") << "  x  y"
                                     << "  x  ";
    }

    // The cut value is checked three times: at once after assigning, after Post, and in the raw
    // packet (row 0, column 0). This shows the cut happens on assignment and is what gets stored.
    void textIsCutOnAssignment() {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("Code"), ftString, 5);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("Code"))->SetAsString(value);
        QCOMPARE(ds.FieldByName(QStringLiteral("Code"))->AsString(), stored);
        ds.Post();
        QCOMPARE(ds.FieldByName(QStringLiteral("Code"))->AsString(), stored);
        QCOMPARE(ds.DataPacket().Rows.at(0).at(0), QVariant(stored));
    }

    // Every handler adds its own name to log. The inner lambda holds log by reference and name as
    // a pointer to a string literal, so both stay valid for the whole test.
    void eventsOfEditing() {
        auto ds = openMembers();
        QStringList log;
        auto record = [&log](const char *name) {
            return [&log, name](TClientDataSet *) { log.append(QString::fromLatin1(name)); };
        };
        ds->BeforeInsert = record("BeforeInsert");
        ds->OnNewRecord = record("OnNewRecord");
        ds->AfterInsert = record("AfterInsert");
        ds->BeforeEdit = record("BeforeEdit");
        ds->AfterEdit = record("AfterEdit");
        ds->BeforePost = record("BeforePost");
        ds->AfterPost = record("AfterPost");
        ds->BeforeCancel = record("BeforeCancel");
        ds->AfterCancel = record("AfterCancel");
        ds->BeforeDelete = record("BeforeDelete");
        ds->AfterDelete = record("AfterDelete");
        ds->AfterScroll = record("AfterScroll");

        ds->Insert();
        // Insert fires BeforeInsert, OnNewRecord, AfterInsert and then AfterScroll, in that order.
        QCOMPARE(log, (QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}));
        log.clear();
        // MemberKey has to be set before Post, because it is required (see requiredField).
        ds->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(-1);
        ds->Post();
        // Post and Cancel fire only their own Before and After events; the cursor does not scroll.
        QCOMPARE(log, (QStringList{"BeforePost", "AfterPost"}));
        log.clear();
        ds->Edit();
        ds->Cancel();
        QCOMPARE(log, (QStringList{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
        log.clear();
        ds->Delete();
        // Delete also fires AfterScroll, because a different row becomes current afterwards.
        QCOMPARE(log, (QStringList{"BeforeDelete", "AfterDelete", "AfterScroll"}));
        log.clear();
        ds->Next();
        QCOMPARE(log, (QStringList{"AfterScroll"}));
    }

    // Insert at RecNo 3 puts the new row at position 3 and pushes the old third row down, so the
    // cursor stays at RecNo 3. Append always adds at the end, wherever the cursor is.
    void insertPlacesRowBeforeCurrent() {
        auto ds = openMembers();
        ds->SetRecNo(3);
        ds->Insert();
        ds->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(-1);
        ds->Post();
        QCOMPARE(ds->RecNo(), 3);
        QCOMPARE(visibleKeys(*ds), (QList<int>{1, 2, -1, 3, 4, 5, 6}));
        ds->Append();
        ds->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(-2);
        ds->Post();
        QCOMPARE(visibleKeys(*ds).last(), -2);
    }

    // Modified becomes true after the first assignment in edit state, and Cancel restores the
    // loaded name "Keypad hall". Post returns the dataset to dsBrowse and keeps the new value.
    void postAndCancel() {
        auto ds = openMembers();
        TField *name = ds->FieldByName(QStringLiteral("Name"));
        ds->Edit();
        name->SetAsString(QStringLiteral("Renamed"));
        QVERIFY(ds->Modified());
        ds->Cancel();
        QCOMPARE(name->AsString(), QStringLiteral("Keypad hall"));
        ds->Edit();
        name->SetAsString(QStringLiteral("Renamed"));
        ds->Post();
        QCOMPARE(ds->State(), dsBrowse);
        QCOMPARE(name->AsString(), QStringLiteral("Renamed"));
        // Moving posts a pending edit.
        ds->Edit();
        name->SetAsString(QStringLiteral("Moved away"));
        ds->Next();
        // Going back to row 1 shows the edit was posted by Next rather than lost.
        ds->First();
        QCOMPARE(name->AsString(), QStringLiteral("Moved away"));
    }

    // A null MemberKey makes Post throw, naming the field in upper case. The dataset stays in
    // dsInsert so the row can still be fixed or cancelled. Cancel then drops the appended row, and
    // the count is back to 6.
    void requiredField() {
        auto ds = openMembers();
        ds->Append();
        ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("No key"));
        try {
            ds->Post();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("cdsMembers: Field 'MEMBERKEY' must have a value"));
        }
        QCOMPARE(ds->State(), dsInsert);
        ds->Cancel();
        QCOMPARE(ds->RecordCount(), 6);
    }

    void deletingWhileWalkingReachesTheEnd() {
        auto ds = openMembers();
        // Delete every member of group 1 and 2 while walking: deleting the last
        // row ends the walk.
        int guard = 0;
        ds->First();
        // Delete makes the following row current, so only rows that are kept need a Next. The
        // guard stops the loop after 19 passes, so a cursor that never reaches Eof fails the
        // comparison instead of hanging the test.
        while (!ds->Eof() && ++guard < 20) {
            if (ds->FieldByName(QStringLiteral("Group"))->AsInteger() != 3)
                ds->Delete();
            else
                ds->Next();
        }
        QCOMPARE(visibleKeys(*ds), (QList<int>{5}));
    }

    // The calculated fields are added before the packet is loaded. FieldCount is 9: the packet's
    // seven data fields plus these two.
    void calculatedFields() {
        TClientDataSet ds;
        ds.AddCalcField(QStringLiteral("AName"), ftString, 10);
        ds.AddCalcField(QStringLiteral("Aad"), ftInteger);
        int calls = 0;
        ds.OnCalcFields = [&calls](TClientDataSet *d) {
            ++calls;
            const QString name = d->FieldByName(QStringLiteral("Name"))->AsString();
            d->FieldByName(QStringLiteral("AName"))->SetAsString(name.toUpper());
            d->FieldByName(QStringLiteral("Aad"))
                ->SetAsInteger(d->FieldByName(QStringLiteral("Address"))->AsInteger() + 1000);
        };
        ds.LoadFromPacket(membersPacket());
        QCOMPARE(ds.FieldCount(), 9);
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->FieldKind(), fkCalculated);
        // Cut to its own size like any text field.
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->AsString(), QStringLiteral("KEYPAD HAL"));
        // Aad is the first row's Address 10 plus 1000, giving 1010. AName has size 10, so the
        // upper-cased 11-character name loses its last letter.
        QCOMPARE(ds.FieldByName(QStringLiteral("Aad"))->AsInteger(), 1010);
        // Each move runs OnCalcFields again for the new current row.
        ds.Next();
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->AsString(), QStringLiteral("KEYPAD GAR"));
        // Editing recalculates at once, also before the post.
        ds.Edit();
        ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Porch"));
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->AsString(), QStringLiteral("PORCH"));
        ds.Post();
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->AsString(), QStringLiteral("PORCH"));
        // Calculated fields filter and locate like data fields.
        ds.SetFilter(QStringLiteral("Aad >= 1013"));
        ds.SetFiltered(true);
        QCOMPARE(visibleKeys(ds), (QList<int>{4, 5}));
        QVERIFY(ds.Locate(QStringLiteral("AName"), QStringLiteral("RELAY")));
        // They are never part of the rows or the changes.
        QCOMPARE(ds.DataPacket().FieldDefs.Count(), 7);
        QCOMPARE(ds.Delta().FieldDefs.Count(), 7);
        // Shows that the handler ran at least once.
        QVERIFY(calls > 0);
        // Writing a calculated field outside edit or calculation is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldByName(QStringLiteral("Aad"))->SetAsInteger(1));
        // The handler may not change data fields.
        ds.SetFiltered(false);
        // A handler that writes a data field makes calculation fail. Next is not expected to
        // throw; the error comes when AName is read.
        ds.OnCalcFields = [](TClientDataSet *d) {
            d->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x"));
        };
        ds.Next();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldByName(QStringLiteral("AName"))->AsString());
    }

    // The handler calls Locate on a second dataset to find a matching MemberID. "300" finds a
    // member named "Entrance", while "999" finds none and gets the fallback text.
    void calculatedFieldsFollowChangesOfTheLookup() {
        // A calculated field that looks up another dataset is recalculated on the next move.
        TClientDataSet lookup;
        lookup.LoadFromPacket(membersPacket());
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("ActionID"), ftString, 20);
        ds.AddCalcField(QStringLiteral("AName"), ftString, 40);
        ds.OnCalcFields = [&lookup](TClientDataSet *d) {
            const QString target = d->FieldByName(QStringLiteral("ActionID"))->AsString();
            d->FieldByName(QStringLiteral("AName"))
                ->SetAsString(lookup.Locate(QStringLiteral("MemberID"), target)
                                  ? lookup.FieldByName(QStringLiteral("Name"))->AsString()
                                  : QStringLiteral("Undefined Member"));
        };
        // CreateDataSet builds an empty dataset from the ActionID field def and the calculated
        // field.
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("300"));
        ds.Post();
        ds.Append();
        ds.FieldByName(QStringLiteral("ActionID"))->SetAsString(QStringLiteral("999"));
        ds.Post();
        ds.First();
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->AsString(), QStringLiteral("Entrance"));
        ds.Next();
        QCOMPARE(ds.FieldByName(QStringLiteral("AName"))->AsString(), QStringLiteral("Undefined Member"));
    }

    // Every DataChange emitted by the source is counted. One Next gives one signal. While controls
    // are disabled, moves and a post emit none. EnableControls then emits exactly one, however
    // much changed.
    void disableControls() {
        auto ds = openMembers();
        TDataSource source;
        source.SetDataSet(ds.get());
        QSignalSpy spy(&source, &TDataSource::DataChange);
        ds->Next();
        QCOMPARE(spy.count(), 1);
        ds->DisableControls();
        QVERIFY(ds->ControlsDisabled());
        ds->Next();
        ds->Next();
        ds->Edit();
        ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x"));
        ds->Post();
        QCOMPARE(spy.count(), 1);
        ds->EnableControls();
        QCOMPARE(spy.count(), 2);
        // A data source outliving its dataset is harmless, and vice versa.
        ds.reset();
        // Destroying the dataset resets the source's DataSet to nullptr, so the source holds no
        // dangling pointer.
        QCOMPARE(source.DataSet(), nullptr);
    }

    // CreateDataSet with no field defs throws. With five defs of different types it creates an
    // active, empty dataset.
    void createFromFieldDefs() {
        TClientDataSet ds;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.CreateDataSet());
        ds.FieldDefs().Add(QStringLiteral("LSB"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("When"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("Total"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("Ok"), ftBoolean);
        ds.FieldDefs().Add(QStringLiteral("Image"), ftBlob);
        ds.CreateDataSet();
        QVERIFY(ds.Active());
        QVERIFY(ds.IsEmpty());
        const QDateTime when(QDate(2024, 3, 8), QTime(12, 30, 5));
        ds.Append();
        ds.FieldByName(QStringLiteral("LSB"))->SetAsInteger(245);
        ds.FieldByName(QStringLiteral("When"))->SetAsDateTime(when);
        ds.FieldByName(QStringLiteral("Total"))->SetAsString(QStringLiteral("2.5"));
        ds.FieldByName(QStringLiteral("Ok"))->SetAsBoolean(true);
        // The byte array is built with an explicit length of 3 so that the zero byte is kept and
        // not read as a terminator.
        ds.FieldByName(QStringLiteral("Image"))->SetAsBytes(QByteArray("\x00\x01\xff", 3));
        ds.Post();
        QCOMPARE(ds.FieldByName(QStringLiteral("When"))->AsDateTime(), when);
        QCOMPARE(ds.FieldByName(QStringLiteral("Total"))->AsFloat(), 2.5);
        // A boolean field reads as the string "True".
        QCOMPARE(ds.FieldByName(QStringLiteral("Ok"))->AsString(), QStringLiteral("True"));
        QCOMPARE(ds.FieldByName(QStringLiteral("Image"))->AsBytes(), QByteArray("\x00\x01\xff", 3));
        // One appended and posted row is one change; EmptyDataSet clears the change log along with
        // the rows.
        QCOMPARE(ds.ChangeCount(), 1);
        ds.EmptyDataSet();
        QCOMPARE(ds.ChangeCount(), 0);
        QVERIFY(ds.IsEmpty());
    }

    // Three cursor setups: natural order, an index on Group then Name, and an index on Address
    // then Name together with a filter on Group and Name.
    void viewKeptInStepWithChanges_data() {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("filter");
        QTest::newRow("natural order") << ""
                                       << "";
        QTest::newRow("index") << "Group;Name"
                               << "";
        QTest::newRow("index and filter") << "Address;Name"
                                          << "Group <> 2 and Name <> 'n3*'";
    }

    void viewKeptInStepWithChanges() {
        // A long run of inserts, edits and deletes through one cursor leaves it in
        // the same order as a fresh cursor with the same settings.
        QFETCH(QString, index);
        QFETCH(QString, filter);
        auto ds = openMembers();
        ds->SetIndexFieldNames(index);
        ds->SetFilter(filter);
        ds->SetFiltered(true);
        // The generator has a fixed seed, so every run performs the same 600 steps.
        QRandomGenerator random(7);
        int nextKey = -1;
        for (int step = 0; step < 600; ++step) {
            const int op = int(random.bounded(4));
            // op 0 inserts and op 1 appends; an empty view always adds a row, since Edit or Delete
            // need one. Op 2 edits the current row, and op 3 deletes it and moves.
            if (ds->IsEmpty() || op == 0 || op == 1) {
                op == 0 ? ds->Insert() : ds->Append();
                // New keys count down from -1, so they never clash with each other or with the
                // fixture keys 1 to 6.
                ds->FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(nextKey--);
            } else if (op == 2) {
                ds->Edit();
            } else {
                ds->Delete();
                ds->MoveBy(int(random.bounded(7)) - 3);
                continue;
            }
            // Group 0 to 3, Address 0 to 4 and names n0 to n5 change both the sort position and
            // whether the filter lets the row through, so each Post may move the row or hide it.
            ds->FieldByName(QStringLiteral("Group"))->SetAsInteger(int(random.bounded(4)));
            ds->FieldByName(QStringLiteral("Address"))->SetAsInteger(int(random.bounded(5)));
            ds->FieldByName(QStringLiteral("Name"))
                ->SetAsString(QStringLiteral("n%1").arg(random.bounded(6)));
            ds->Post();
            // Moves from -3 to +3 rows spread the next change over different positions in the
            // view.
            ds->MoveBy(int(random.bounded(7)) - 3);
        }
        TClientDataSet fresh;
        fresh.CloneCursor(ds.get(), false, false);
        // A clone with the same settings must show the same keys in the same order. At least five
        // visible rows keep the comparison from being trivial.
        QVERIFY(fresh.RecordCount() >= 5);
        QCOMPARE(visibleKeys(*ds), visibleKeys(fresh));
    }

    // Auto-increment numbers new rows 1, 2 and 3. An explicit 10 is kept, and the next unnumbered
    // row gets 11, one more than the highest.
    void autoIncrementNumbersNewRows() {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("Nr"), ftAutoInc);
        ds.FieldDefs().Add(QStringLiteral("AFct"), ftString, 20);
        ds.CreateDataSet();
        for (int i = 0; i < 3; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("AFct"))->SetAsString(QStringLiteral("Aan"));
            ds.Post();
            QCOMPARE(ds.FieldByName(QStringLiteral("Nr"))->AsInteger(), i + 1);
        }
        ds.Append();
        ds.FieldByName(QStringLiteral("Nr"))->SetAsInteger(10);
        ds.Post();
        ds.Append();
        ds.FieldByName(QStringLiteral("AFct"))->SetAsString(QStringLiteral("Uit"));
        ds.Post();
        QCOMPARE(ds.FieldByName(QStringLiteral("Nr"))->AsInteger(), 11);
    }

    void openFromBoundFile() {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("Nr"))->SetAsInteger(3);
        ds.Post();
        ds.SetFileName(FEnv->root() + QStringLiteral("/Bound.xml"));
        // SaveToFile writes to the bound file name. Open with a file name set reads that file
        // back, whereas Open with neither file nor provider throws (see closedDataSet).
        ds.SaveToFile();
        ds.Close();
        ds.Open();
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("Nr"))->AsInteger(), 3);
        // Closing does not write: only SaveToFile does.
        ds.Edit();
        ds.FieldByName(QStringLiteral("Nr"))->SetAsInteger(4);
        ds.Post();
        ds.Close();
        ds.Open();
        QCOMPARE(ds.FieldByName(QStringLiteral("Nr"))->AsInteger(), 3);
    }

    // DataPacket gives back the same field defs and rows that were loaded. RowValues reads a
    // stored row directly by index, without moving the cursor.
    void bulkPacketRoundTrip() {
        auto ds = openMembers();
        const TDataPacket packet = ds->DataPacket();
        QCOMPARE(packet.FieldDefs, membersPacket().FieldDefs);
        QCOMPARE(packet.Rows, membersPacket().Rows);
        QCOMPARE(ds->RowCountAll(), 6);
        QCOMPARE(ds->RowValues(2).at(1), QVariant(QStringLiteral("300")));
        TDataPacket bad = membersPacket();
        bad.Rows[3].removeLast();
        // A packet whose row 3 lacks a value is rejected, and the dataset is left inactive even
        // though it was active before the call.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->LoadFromPacket(bad));
        QVERIFY(!ds->Active());
    }

private:
    // Created in initTestCase and shared by the tests that need file paths.
    std::unique_ptr<TestEnvironment> FEnv;
};

// QTEST_MAIN provides main and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDatasetEditing)
#include "tst_dataset_editing.moc"

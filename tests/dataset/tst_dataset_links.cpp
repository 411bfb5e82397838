// Master/detail links and cloned cursors of the client dataset.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "DatasetFixtures.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// Keypad-action lines of members 100 and 300, not in order.
TDataPacket actionsPacket() {
    TDataPacket p;
    // The names are upper case here while the tests write MemberID or ActionNr, so field lookup
    // ignores case.
    p.FieldDefs.Add(QStringLiteral("PYXID"), ftInteger, 0, true);
    p.FieldDefs.Add(QStringLiteral("MEMBERID"), ftString, 20);
    p.FieldDefs.Add(QStringLiteral("ACTIONNR"), ftInteger);
    p.FieldDefs.Add(QStringLiteral("DATANAME"), ftString, 20);
    // Member 100 owns PYXIDs 1, 3 and 5 (actions 24, 23, 25); member 300 owns 2 and 4 (actions 23,
    // 24). Ordered by MemberID;ActionNr, these become 3, 1, 5 and 2, 4. Row 5 has a null DATANAME.
    p.Rows = {{1, QStringLiteral("100"), 24, QStringLiteral("Front door")},
              {2, QStringLiteral("300"), 23, QStringLiteral("5678")},
              {3, QStringLiteral("100"), 23, QStringLiteral("1234")},
              {4, QStringLiteral("300"), 24, QStringLiteral("Back door")},
              {5, QStringLiteral("100"), 25, QString()}};
    return p;
}

} // namespace

class TestDatasetLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    void detailFollowsMaster() {
        TClientDataSet members;
        members.LoadFromPacket(membersPacket());
        TDataSource dsMembers;
        dsMembers.SetDataSet(&members);
        TClientDataSet actions;
        // The link is set before loading. The detail then shows only the rows whose MemberID
        // equals the master's current MemberID, and it follows each master move.
        actions.SetMasterSource(&dsMembers);
        actions.SetMasterFields(QStringLiteral("MemberID"));
        actions.SetIndexFieldNames(QStringLiteral("MemberID;ActionNr"));
        actions.LoadFromPacket(actionsPacket());

        // The master starts on member 100, so its lines appear ordered by ActionNr 23, 24, 25.
        QCOMPARE(visibleKeys(actions, QStringLiteral("PYXID")), (QList<int>{3, 1, 5}));
        members.Next(); // 200: no lines
        QCOMPARE(actions.RecordCount(), 0);
        QVERIFY(actions.Eof());
        members.Next(); // 300
        QCOMPARE(visibleKeys(actions, QStringLiteral("PYXID")), (QList<int>{2, 4}));
        // Moving the master by Locate also moves the detail, whose cursor goes to the first line,
        // ActionNr 23.
        QVERIFY(members.Locate(QStringLiteral("MemberID"), QStringLiteral("100")));
        QCOMPARE(actions.RecordCount(), 3);
        QCOMPARE(actions.FieldByName(QStringLiteral("ActionNr"))->AsInteger(), 23);

        // A filter on the lines works within the master's lines.
        actions.SetFilter(QStringLiteral("ActionNr>='24'and ActionNr<='25'"));
        actions.SetFiltered(true);
        // Among member 100's lines, only actions 24 and 25 pass the filter.
        QCOMPARE(visibleKeys(actions, QStringLiteral("PYXID")), (QList<int>{1, 5}));
        actions.SetFiltered(false);

        // A master filtered to nothing, or closed, leaves no lines.
        members.SetFilter(QStringLiteral("MemberID = 'none'"));
        members.SetFiltered(true);
        // A master with no visible row leaves the detail empty. Turning the master's filter off
        // brings back member 100's three lines.
        QCOMPARE(actions.RecordCount(), 0);
        members.SetFiltered(false);
        QCOMPARE(actions.RecordCount(), 3);
        members.Close();
        // Closing the master also leaves the detail with no lines.
        QCOMPARE(actions.RecordCount(), 0);
    }

    void detailInsertSeesMaster() {
        TClientDataSet members;
        members.LoadFromPacket(membersPacket());
        TDataSource dsMembers;
        dsMembers.SetDataSet(&members);
        TClientDataSet actions;
        actions.SetMasterSource(&dsMembers);
        actions.SetMasterFields(QStringLiteral("MemberID"));
        actions.SetIndexFieldNames(QStringLiteral("MemberID;ActionNr"));
        actions.LoadFromPacket(actionsPacket());
        QVERIFY(members.Locate(QStringLiteral("MemberID"), QStringLiteral("300")));

        QString seenInAfterInsert;
        QString masterInAfterInsert;
        // By the time AfterInsert runs, the new line already carries the master's MemberID. The
        // handler gives it a PYXID.
        actions.AfterInsert = [&](TClientDataSet *ds) {
            seenInAfterInsert = ds->FieldByName(QStringLiteral("MemberID"))->AsString();
            masterInAfterInsert = members.FieldByName(QStringLiteral("MemberID"))->AsString();
            ds->FieldByName(QStringLiteral("PYXID"))->SetAsInteger(-1);
        };
        actions.Append();
        QCOMPARE(seenInAfterInsert, QStringLiteral("300"));
        QCOMPARE(masterInAfterInsert, QStringLiteral("300"));
        actions.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(25);
        actions.Post();
        // With ActionNr 25, the new line sorts after PYXIDs 2 (23) and 4 (24).
        QCOMPARE(visibleKeys(actions, QStringLiteral("PYXID")), (QList<int>{2, 4, -1}));
        // Moving the master posts a pending edit of the detail first.
        actions.Edit();
        actions.FieldByName(QStringLiteral("DataName"))->SetAsString(QStringLiteral("9999"));
        members.First();
        QCOMPARE(actions.State(), dsBrowse);
        // The master's move posted the edit. The two changes are that edit and the earlier insert.
        QCOMPARE(actions.ChangeCount(), 2);
    }

    void detailWaitsWhileMasterControlsAreDisabled() {
        TClientDataSet members;
        members.LoadFromPacket(membersPacket());
        TDataSource dsMembers;
        dsMembers.SetDataSet(&members);
        TClientDataSet actions;
        actions.SetMasterSource(&dsMembers);
        actions.SetMasterFields(QStringLiteral("MemberID"));
        actions.LoadFromPacket(actionsPacket());
        QCOMPARE(actions.RecordCount(), 3);
        // DisableControls holds back the detail's refresh. After moving to member 300, the detail
        // still shows member 100's three lines until EnableControls, when it shows 300's two.
        members.DisableControls();
        members.SetRecNo(3);
        QCOMPARE(actions.RecordCount(), 3);
        members.EnableControls();
        QCOMPARE(actions.RecordCount(), 2);
    }

    void cloneSharesRows() {
        TClientDataSet members;
        members.setObjectName(QStringLiteral("cdsMembers"));
        members.LoadFromPacket(membersPacket());
        TClientDataSet clone;
        // The second argument is the reset flag of cloneSettings. Both datasets share the same
        // rows and one change log.
        clone.CloneCursor(&members, true);
        QCOMPARE(clone.RecordCount(), 6);
        QCOMPARE(clone.FieldCount(), members.FieldCount());

        // Edits through either are seen by both, and land in one change log.
        members.Edit();
        members.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Hall"));
        members.Post();
        QCOMPARE(clone.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Hall"));
        clone.Last();
        clone.Edit();
        clone.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Spare"));
        clone.Post();
        clone.Append();
        clone.FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(-1);
        clone.Post();
        QCOMPARE(members.RecordCount(), 7);
        // The three changes are the edit through the source, the edit through the clone and the
        // append through the clone.
        QCOMPARE(members.ChangeCount(), 3);
        QCOMPARE(clone.ChangeCount(), 3);
        QVERIFY(members.Locate(QStringLiteral("MemberKey"), 6));
        QCOMPARE(members.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Spare"));

        // Own position, filter and index.
        clone.SetFilter(QStringLiteral("Group = 1"));
        clone.SetFiltered(true);
        clone.SetIndexFieldNames(QStringLiteral("Address"));
        clone.Last();
        // Among group 1 sorted by Address, key 2 comes last. The source keeps its own cursor on
        // key 6, its seven rows and no index fields.
        QCOMPARE(clone.FieldByName(QStringLiteral("MemberKey"))->AsInteger(), 2);
        QCOMPARE(members.RecordCount(), 7);
        QCOMPARE(members.FieldByName(QStringLiteral("MemberKey"))->AsInteger(), 6);
        QVERIFY(members.IndexFieldNames().isEmpty());

        // Deleting the clone's current row through the source moves the clone safely.
        QVERIFY(members.Locate(QStringLiteral("MemberKey"), 2));
        members.Delete();
        QCOMPARE(clone.RecordCount(), 1);
        // With key 2 gone, the clone's cursor moves to the one remaining filtered row, key 1. The
        // delete is the fourth logged change.
        QCOMPARE(clone.FieldByName(QStringLiteral("MemberKey"))->AsInteger(), 1);
        QCOMPARE(clone.ChangeCount(), 4);

        // Emptying through the source empties the clone.
        members.EmptyDataSet();
        QVERIFY(clone.IsEmpty());
        // Emptying through the source also clears the shared change log.
        QCOMPARE(clone.ChangeCount(), 0);
    }

    void cloneSettings_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("keepSettings");
        QTest::addColumn<QList<int>>("keys");
        using L = QList<int>;
        // The source is filtered to group 1 and ordered by descending address;
        // the clone had a filter on group 2 of its own.
        QTest::newRow("reset") << true << false << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("reset wins over keep") << true << true << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("copy the source's") << false << false << L{2, 1};
        QTest::newRow("keep its own") << false << true << L{3, 4};
    }

    void cloneSettings() {
        QFETCH(bool, reset);
        QFETCH(bool, keepSettings);
        QFETCH(QList<int>, keys);
        TClientDataSet members;
        members.IndexDefs().Add(QStringLiteral("AddressDesc"), QStringLiteral("Address"), ixDescending);
        members.LoadFromPacket(membersPacket());
        members.SetIndexName(QStringLiteral("AddressDesc"));
        members.SetFilter(QStringLiteral("Group = 1"));
        members.SetFiltered(true);
        members.Last();
        TClientDataSet clone;
        clone.SetFilter(QStringLiteral("Group = 2"));
        clone.SetFiltered(true);
        clone.CloneCursor(&members, reset, keepSettings);
        // A fresh clone stands on its first row.
        QCOMPARE(clone.RecNo(), 1);
        QCOMPARE(visibleKeys(clone), keys);
        // The source's index definitions can be used by the clone.
        clone.SetIndexName(QStringLiteral("AddressDesc"));
    }

    void cloneOfClosedDataSetRaises() {
        TClientDataSet members;
        members.setObjectName(QStringLiteral("cdsMembers"));
        TClientDataSet clone;
        try {
            clone.CloneCursor(&members, false, false);
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("cdsMembers: Cannot perform this operation on a closed dataset"));
        }
        // The failed clone stays inactive.
        QVERIFY(!clone.Active());
    }

    void cloneOutlivesItsSource() {
        auto members = std::make_unique<TClientDataSet>();
        members->LoadFromPacket(membersPacket());
        TClientDataSet clone;
        clone.CloneCursor(members.get(), true);
        // The source reopens with new rows; the clone keeps the rows it shares.
        members->LoadFromPacket(TDataPacket{membersPacket().FieldDefs, {}, {}});
        QCOMPARE(members->RecordCount(), 0);
        QCOMPARE(clone.RecordCount(), 6);
        members.reset();
        clone.Last();
        QCOMPARE(clone.FieldByName(QStringLiteral("MemberKey"))->AsInteger(), 6);
    }

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

QTEST_MAIN(TestDatasetLinks)
#include "tst_dataset_links.moc"

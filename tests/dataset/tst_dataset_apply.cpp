// The change log of the client dataset and applying it to a provider, with
// rejected rows reaching the reconcile event.
#include "ClientDataSet.h"
#include "CustomRemoteServer.h"
#include "DatasetFixtures.h"
#include "MemoryProvider.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// Records every provider name it is asked for and returns the same memory provider whatever the
// name.
struct Server : TCustomRemoteServer {
    MemoryProvider *provider = nullptr;
    QStringList asked;
    TCustomProvider *GetProvider(const QString &name) override {
        asked.append(name);
        return provider;
    }
};

} // namespace

class TestDatasetApply : public QObject {
    Q_OBJECT

private:
    // One call on an unmodified row adds a single modify entry to the change log.
    static void setName(TClientDataSet &ds, const QString &name) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("Name"))->SetAsString(name);
        ds.Post();
    }
    // The caller picks the temporary key; the tests use negatives so they cannot clash with the
    // provider's keys 1 to 6.
    static void appendRow(TClientDataSet &ds, int tempKey, const QString &name) {
        ds.Append();
        ds.FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(tempKey);
        ds.FieldByName(QStringLiteral("Name"))->SetAsString(name);
        ds.Post();
    }

private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    // Each row is a script of one-letter steps run on a fresh dataset, and count is the expected
    // log size. For example, "id" gives 0 because deleting the inserted row cancels it, "mnmnd"
    // gives 3 (two rows modified, a third deleted), and "en" gives 0 because the unposted edit
    // leaves no entry when the cursor moves.
    void changeCount_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("logging");
        QTest::addColumn<qint64>("count");
        // i: insert, m: modify the current row, d: delete the current row, n: next row,
        // u: edit and post with no value set, s: set a field to the value it has, e: edit only
        QTest::newRow("insert") << "i" << true << qint64(1);
        QTest::newRow("modify") << "m" << true << qint64(1);
        QTest::newRow("posted with no value set") << "u" << true << qint64(1);
        QTest::newRow("same value assigned") << "s" << true << qint64(1);
        QTest::newRow("unchanged, then modified") << "um" << true << qint64(1);
        QTest::newRow("unposted edit left by a move") << "en" << true << qint64(0);
        QTest::newRow("delete") << "d" << true << qint64(1);
        QTest::newRow("modify twice") << "mm" << true << qint64(1);
        QTest::newRow("insert then modify it") << "im" << true << qint64(1);
        QTest::newRow("insert then delete it") << "id" << true << qint64(0);
        QTest::newRow("modify then delete") << "md" << true << qint64(1);
        QTest::newRow("three rows") << "mnmnd" << true << qint64(3);
        QTest::newRow("logging off") << "imnd" << false << qint64(0);
    }

    void changeCount() {
        QFETCH(QString, steps);
        QFETCH(bool, logging);
        QFETCH(qint64, count);
        TClientDataSet ds;
        ds.SetLogChanges(logging);
        ds.LoadFromPacket(membersPacket());
        // Counts down so each inserted row gets its own negative key: -1, then -2.
        int key = -1;
        for (QChar step : steps) {
            switch (step.toLatin1()) {
            case 'i':
                appendRow(ds, key--, QStringLiteral("New"));
                break;
            case 'm':
                setName(ds, ds.FieldByName(QStringLiteral("Name"))->AsString() + QLatin1Char('+'));
                break;
            case 'd':
                ds.Delete();
                break;
            case 'u':
                ds.Edit();
                ds.Post();
                break;
            case 's':
                setName(ds, ds.FieldByName(QStringLiteral("Name"))->AsString());
                break;
            case 'e':
                ds.Edit();
                break;
            case 'n':
                ds.Next();
                break;
            }
        }
        // ChangeCount and the delta's row count must agree, and with logging off the same steps
        // leave nothing.
        QCOMPARE(ds.ChangeCount(), count);
        QCOMPARE(ds.Delta().Count(), count);
        QCOMPARE(ds.LogChanges(), logging);
    }

    // Row 1's key goes from 1 to 99 together with its name, so Changed has bits 0 and 2 set but
    // not bit 1, while OldValues still holds 1 for the provider to find the row. The deleted row 2
    // keeps its old values such as "200". The insert comes last and leaves the cursor on the new
    // row.
    void deltaCarriesOriginalKeys() {
        TClientDataSet ds;
        ds.LoadFromPacket(membersPacket());
        ds.Edit();
        ds.FieldByName(QStringLiteral("MemberKey"))->SetAsInteger(99);
        ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Changed"));
        ds.Post();
        ds.Next();
        ds.Delete();
        appendRow(ds, -1, QStringLiteral("New"));

        const TDelta delta = ds.Delta();
        QCOMPARE(delta.Count(), 3);
        QCOMPARE(delta.Rows[0].UpdateKind, ukModify);
        QCOMPARE(delta.Rows[0].OldValues.at(0), QVariant(1));
        QCOMPARE(delta.Rows[0].NewValues.at(0), QVariant(99));
        QVERIFY(delta.Rows[0].Changed.testBit(0));
        QVERIFY(delta.Rows[0].Changed.testBit(2));
        QVERIFY(!delta.Rows[0].Changed.testBit(1));
        QCOMPARE(delta.Rows[1].UpdateKind, ukDelete);
        QCOMPARE(delta.Rows[1].OldValues.at(1), QVariant(QStringLiteral("200")));
        QCOMPARE(delta.Rows[2].UpdateKind, ukInsert);
        QCOMPARE(delta.Rows[2].NewValues.at(2), QVariant(QStringLiteral("New")));
        QCOMPARE(ds.UpdateStatus(), usInserted);

        // Dropping all three entries brings back the six loaded rows, with key 1 and its original
        // name.
        ds.CancelUpdates();
        QCOMPARE(ds.ChangeCount(), 0);
        QCOMPARE(ds.DataPacket().Rows.size(), 6);
        QVERIFY(ds.Locate(QStringLiteral("MemberKey"), 1));
        QCOMPARE(ds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Keypad hall"));
    }

    void applySucceeds() {
        MemoryProvider provider(membersPacket());
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 6);
        QVERIFY(ds.FieldByName(QStringLiteral("MemberKey"))->ProviderFlags() & pfInKey);

        QVariant ownerSeen;
        // Owner data set in BeforeApplyUpdates must reach both the provider and AfterApplyUpdates
        // unchanged.
        ds.BeforeApplyUpdates = [](TClientDataSet *, QVariant &owner) {
            owner = QStringLiteral("127.0.0.1 cdsMembers");
        };
        ds.AfterApplyUpdates = [&ownerSeen](TClientDataSet *, QVariant &owner) { ownerSeen = owner; };
        setName(ds, QStringLiteral("Hall"));
        appendRow(ds, -1, QStringLiteral("Garden"));
        // The result is the error count; zero also empties the log.
        QCOMPARE(ds.ApplyUpdates(0), 0);
        QCOMPARE(ds.ChangeCount(), 0);
        QCOMPARE(provider.LastOwnerData, QVariant(QStringLiteral("127.0.0.1 cdsMembers")));
        QCOMPARE(ownerSeen, QVariant(QStringLiteral("127.0.0.1 cdsMembers")));
        QCOMPARE(provider.column(QStringLiteral("Name")).first(), QStringLiteral("Hall"));
        QCOMPARE(provider.column(QStringLiteral("Name")).last(), QStringLiteral("Garden"));
        // The new row keeps its temporary key until it is read again.
        QCOMPARE(ds.FieldByName(QStringLiteral("MemberKey"))->AsInteger(), -1);
        ds.Close();
        // After reloading, the last row has the key the provider generated (7).
        ds.Open();
        ds.Last();
        QCOMPARE(ds.FieldByName(QStringLiteral("MemberKey"))->AsInteger(), 7);
        // Nothing to apply: the provider is not called.
        const int calls = provider.ApplyCalls;
        QCOMPARE(ds.ApplyUpdates(0), 0);
        QCOMPARE(provider.ApplyCalls, calls);
    }

    void unchangedPostReachesTheProvider() {
        // A posted edit goes to the provider even without a changed value, so a
        // server that counts the rows it receives counts this one too.
        MemoryProvider provider(membersPacket());
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        ds.Next();
        ds.Edit();
        ds.Post();
        QCOMPARE(ds.UpdateStatus(), usModified);
        QCOMPARE(ds.ApplyUpdates(0), 0);
        QCOMPARE(provider.ApplyCalls, 1);
        QCOMPARE(provider.LastDelta.Count(), 1);
        QCOMPARE(provider.LastDelta.Rows[0].UpdateKind, ukModify);
        QCOMPARE(provider.LastDelta.Rows[0].OldValues.at(0), QVariant(2));
        // No Changed bit is set, so the provider's applyRow copies nothing, yet the row still
        // counts as applied and leaves the log.
        QCOMPARE(provider.LastDelta.Rows[0].Changed.count(true), 0);
        QCOMPARE(ds.ChangeCount(), 0);
        QCOMPARE(ds.UpdateStatus(), usUnmodified);
    }

    void rejectedRowReachesReconcile() {
        MemoryProvider provider(membersPacket());
        // Refuses only rows whose column 2, the name, is "bad".
        provider.Reject = [](const TDelta::Row &row) {
            return row.NewValues.value(2).toString() == QLatin1String("bad")
                       ? QStringLiteral("violation of FOREIGN KEY")
                       : QString();
        };
        TClientDataSet ds;
        ds.setObjectName(QStringLiteral("cdsMembers"));
        ds.SetProvider(&provider);
        ds.Open();
        struct Seen {
            QString message, errorClass, name;
            TUpdateKind kind;
        };
        QList<Seen> seen;
        ds.OnReconcileError = [&seen](TClientDataSet *d, EReconcileError &e, TUpdateKind kind,
                                      TReconcileAction &) {
            seen.append(
                {e.message(), e.ErrorClass(), d->FieldByName(QStringLiteral("Name"))->AsString(), kind});
        };
        setName(ds, QStringLiteral("good"));
        ds.Next();
        setName(ds, QStringLiteral("bad"));
        appendRow(ds, -1, QStringLiteral("also good"));

        // With no error limit the apply continues past the failure: row 1 and the insert are
        // stored (7 rows), and only the refused row 2 reaches OnReconcileError once. During the
        // event the dataset sits on that row, so Name reads "bad".
        QCOMPARE(ds.ApplyUpdates(-1), 1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].message, QStringLiteral("violation of FOREIGN KEY"));
        QCOMPARE(seen[0].errorClass, QStringLiteral("EMemoryStore"));
        QCOMPARE(seen[0].name, QStringLiteral("bad"));
        QCOMPARE(seen[0].kind, ukModify);
        // The applied rows left the log; the rejected one stays.
        QCOMPARE(ds.ChangeCount(), 1);
        QCOMPARE(ds.Delta().Rows[0].NewValues.at(2), QVariant(QStringLiteral("bad")));
        QCOMPARE(provider.column(QStringLiteral("Name")).at(0), QStringLiteral("good"));
        QCOMPARE(provider.column(QStringLiteral("Name")).at(1), QStringLiteral("Keypad garage"));
        QCOMPARE(provider.Table.Rows.size(), 7);
    }

    void maxErrorsZeroStopsAtFirstFailure() {
        MemoryProvider provider(membersPacket());
        provider.Reject = [](const TDelta::Row &row) {
            return row.NewValues.value(2).toString().startsWith(QLatin1String("bad"))
                       ? QStringLiteral("rejected")
                       : QString();
        };
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        int reconciled = 0;
        ds.OnReconcileError = [&reconciled](TClientDataSet *, EReconcileError &, TUpdateKind,
                                            TReconcileAction &) { ++reconciled; };
        setName(ds, QStringLiteral("good"));
        ds.Next();
        setName(ds, QStringLiteral("bad 1"));
        ds.Next();
        setName(ds, QStringLiteral("bad 2"));

        // The second row fails with maxErrors 0, so the provider rolls back: "good" on row 1 is
        // undone too and the third row is never tried. The event runs once and all three changes
        // stay in the log.
        QCOMPARE(ds.ApplyUpdates(0), 1);
        QCOMPARE(reconciled, 1);
        // Nothing was stored and every change is still there to send again.
        QCOMPARE(ds.ChangeCount(), 3);
        QCOMPARE(provider.column(QStringLiteral("Name")).at(0), QStringLiteral("Keypad hall"));
    }

    // Skip keeps both the log entry and the local value. Cancel drops the entry and restores the
    // original name. Merge drops the entry but keeps the local "bad".
    void reconcileActions_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<qint64>("changesLeft");
        QTest::addColumn<QString>("nameAfter");
        QTest::newRow("skip") << int(raSkip) << qint64(1) << "bad";
        QTest::newRow("cancel") << int(raCancel) << qint64(0) << "Keypad hall";
        QTest::newRow("merge") << int(raMerge) << qint64(0) << "bad";
    }

    void reconcileActions() {
        QFETCH(int, action);
        QFETCH(qint64, changesLeft);
        QFETCH(QString, nameAfter);
        MemoryProvider provider(membersPacket());
        // Every row is refused, so the single modify always reaches the event.
        provider.Reject = [](const TDelta::Row &) { return QStringLiteral("no"); };
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        ds.OnReconcileError = [action](TClientDataSet *, EReconcileError &, TUpdateKind,
                                       TReconcileAction &a) { a = TReconcileAction(action); };
        setName(ds, QStringLiteral("bad"));
        QCOMPARE(ds.ApplyUpdates(-1), 1);
        QCOMPARE(ds.ChangeCount(), changesLeft);
        ds.First();
        QCOMPARE(ds.FieldByName(QStringLiteral("Name"))->AsString(), nameAfter);
    }

    void deletedAndStaleRows() {
        MemoryProvider provider(membersPacket());
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        QList<TUpdateKind> kinds;
        ds.OnReconcileError = [&kinds](TClientDataSet *, EReconcileError &, TUpdateKind kind,
                                       TReconcileAction &) { kinds.append(kind); };
        ds.Delete();                            // row 1
        setName(ds, QStringLiteral("changed")); // row 2, which someone else deletes first
        // Index 1 holds key 2, the row just modified locally, so its modify fails with not found
        // while the delete of key 1 succeeds.
        provider.Table.Rows.removeAt(1);
        QCOMPARE(ds.ApplyUpdates(-1), 1);
        QCOMPARE(kinds, (QList<TUpdateKind>{ukModify}));
        QCOMPARE(provider.findKey(1), -1);
    }

    void remoteServerAndApplyThroughClone() {
        MemoryProvider provider(membersPacket());
        Server server;
        server.provider = &provider;
        TClientDataSet ds;
        ds.SetRemoteServer(&server);
        // Opening through a remote server needs a provider name; once it is set, the server is
        // asked exactly once for "dspMembers".
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Open()); // no provider name
        ds.SetProviderName(QStringLiteral("dspMembers"));
        ds.Open();
        QCOMPARE(server.asked, QStringList{QStringLiteral("dspMembers")});
        TClientDataSet clone;
        // The clone writes into the change log that the source dataset applies.
        clone.CloneCursor(&ds, true);
        setName(clone, QStringLiteral("via clone"));
        // The clone has no provider of its own; the source sends the shared log.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, clone.ApplyUpdates(0));
        QCOMPARE(ds.ApplyUpdates(0), 0);
        QCOMPARE(clone.ChangeCount(), 0);
        QCOMPARE(provider.column(QStringLiteral("Name")).first(), QStringLiteral("via clone"));
    }

    void applyFromAfterPost() {
        // The data module applies every post at once from AfterPost.
        MemoryProvider provider(membersPacket());
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        // Both events apply at once, so the log is empty after each post and delete; deleting the
        // last row (key 6) leaves five rows in the provider.
        ds.AfterPost = [](TClientDataSet *d) { d->ApplyUpdates(0); };
        ds.AfterDelete = ds.AfterPost;
        setName(ds, QStringLiteral("at once"));
        QCOMPARE(ds.ChangeCount(), 0);
        ds.Last();
        ds.Delete();
        QCOMPARE(ds.ChangeCount(), 0);
        QCOMPARE(provider.Table.Rows.size(), 5);
        QCOMPARE(provider.column(QStringLiteral("Name")).first(), QStringLiteral("at once"));
    }

    void providerFailureKeepsTheLog() {
        struct Failing : MemoryProvider {
            using MemoryProvider::MemoryProvider;
            // Throws instead of returning a result, so nothing comes back to reconcile.
            TApplyResult ApplyUpdates(const TDelta &, int, QVariant &) override {
                throw Exception(QStringLiteral("connection lost"), QStringLiteral("EIdSocketError"));
            }
        };
        Failing provider(membersPacket());
        TClientDataSet ds;
        ds.SetProvider(&provider);
        ds.Open();
        setName(ds, QStringLiteral("x"));
        // The exception reaches the caller unchanged, and the one logged change survives to be
        // sent again.
        QVERIFY_THROWS_EXCEPTION(Exception, ds.ApplyUpdates(0));
        QCOMPARE(ds.ChangeCount(), 1);
    }

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

QTEST_MAIN(TestDatasetApply)
#include "tst_dataset_apply.moc"

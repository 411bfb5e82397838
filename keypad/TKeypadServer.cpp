/*
 * Runs the keypad road's server work on a thread of its own and keeps a copy of every module's
 * keypad-action rows there. TKeypadServerLink opens its connection on first use, reads the dspPYX
 * rows into FByModule by MemberID and ActionNr, and reads them again only when the server's
 * GetPYXUpdateNr counter differs from FRowsCounter. Store edits the cached rows in the dataset's
 * change log and sends them in one ApplyUpdates, cancelling them on any failure. TKeypadServer
 * queues each Work to a Worker on its QThread, makes the link there when needed, and queues Done
 * back to the owner's thread.
 */
#include "TKeypadServer.h"

#include "ClientDataSet.h"
#include "DSClientClassesQMS.h"
#include "DSProviderConnection.h"
#include "DataPacket.h"
#include "DataSnapConnection.h"
#include "Exception.h"
#include "Field.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

// --- the link ---------------------------------------------------------------

TKeypadServerLink::TKeypadServerLink(const QStringList &Params)
    : FParams(Params) {}

TKeypadServerLink::~TKeypadServerLink() = default;

// Builds the connection and the provider once per link; every request calls this first, so a fresh
// link, or one cleared by Reconnect, connects again.
void TKeypadServerLink::open() {
    if (!FConnection) {
        FConnection = std::make_unique<TDataSnapConnection>();
        FConnection->setObjectName(QStringLiteral("sqlQMSKeypad"));
        FConnection->Params() = FParams;
        FRemote = std::make_unique<TDSProviderConnection>();
        FRemote->SetServerClassName(QStringLiteral("TServerMethodsQMS"));
        FRemote->SetSQLConnection(FConnection.get());
    }
    FConnection->Open();
}

int TKeypadServerLink::Counter() {
    open();
    TServerMethodsQMSClient proxy(FConnection->DBXConnection());
    return proxy.GetPYXUpdateNr();
}

void TKeypadServerLink::readRows() {
    open();
    if (!FRows) {
        FRows = std::make_unique<TClientDataSet>();
        FRows->SetRemoteServer(FRemote.get());
        FRows->SetProviderName(QStringLiteral("dspPYX"));
    }
    // The cache is marked stale before reading, so if Open throws, freshRows reads again on the
    // next request.
    FRowsCounter = -1;
    FByModule.clear();
    FRows->Close();
    FRows->Open();
    // Store's edits are logged so that ApplyUpdates can send them and CancelUpdates can undo them.
    FRows->SetLogChanges(true);
    TField *member = FRows->FieldByName(QStringLiteral("MemberID"));
    TField *actionNr = FRows->FieldByName(QStringLiteral("ActionNr"));
    TField *actionId = FRows->FieldByName(QStringLiteral("ActionID"));
    TField *dataName = FRows->FieldByName(QStringLiteral("DataName"));
    for (FRows->First(); !FRows->Eof(); FRows->Next()) {
        TKeypadRows &rows = FByModule[member->AsString()];
        // The first row of a number counts, as everywhere in the program.
        if (!rows.contains(actionNr->AsInteger()))
            rows.insert(actionNr->AsInteger(), {actionId->AsString(), dataName->AsString()});
    }
}

void TKeypadServerLink::freshRows() {
    const int counter = Counter();
    // The counter is taken before the read, so a change made during the read shows as a new
    // counter next time. Example: cached 7, server 7 and rows open gives no read; server 8 reads
    // everything again.
    if (!FRows || !FRows->Active() || counter != FRowsCounter) {
        readRows();
        FRowsCounter = counter;
    }
}

TKeypadRows TKeypadServerLink::ModuleRows(const QString &MemberID) {
    freshRows();
    return FByModule.value(MemberID);
}

const QHash<QString, TKeypadRows> &TKeypadServerLink::AllRows() {
    freshRows();
    return FByModule;
}

QString TKeypadServerLink::Store(const QString &MemberID, const TKeypadRows &Changes) {
    // Nothing to store returns success without contacting the server.
    if (Changes.isEmpty())
        return {};
    freshRows();
    TField *member = FRows->FieldByName(QStringLiteral("MemberID"));
    TField *actionNr = FRows->FieldByName(QStringLiteral("ActionNr"));
    TField *actionId = FRows->FieldByName(QStringLiteral("ActionID"));
    TField *dataName = FRows->FieldByName(QStringLiteral("DataName"));
    // Where each row to change is, found in one pass.
    QHash<int, QVariant> at;
    // Only the first row of each ActionNr gets a bookmark, matching the row readRows keeps.
    for (FRows->First(); !FRows->Eof(); FRows->Next())
        if (member->AsString() == MemberID && Changes.contains(actionNr->AsInteger()) &&
            !at.contains(actionNr->AsInteger()))
            at.insert(actionNr->AsInteger(), FRows->Bookmark());
    // A missing row is reported before any edit, so the dataset stays unchanged.
    for (auto it = Changes.cbegin(); it != Changes.cend(); ++it)
        if (!at.contains(it.key()))
            return QStringLiteral("Rij %1 ontbreekt op de server.").arg(it.key());

    for (auto it = Changes.cbegin(); it != Changes.cend(); ++it) {
        FRows->GotoBookmark(at.value(it.key()));
        FRows->Edit();
        actionId->SetAsString(it.value().ActionID);
        dataName->SetAsString(it.value().DataName);
        FRows->Post();
    }
    QString reason;
    // Keeps the first reconcile message; the handler captures a local by reference, so it is
    // cleared on every way out of this method.
    FRows->OnReconcileError = [&reason](TClientDataSet *, EReconcileError &E, TUpdateKind,
                                        TReconcileAction &) {
        if (reason.isEmpty())
            reason = E.message();
    };
    const int before = FRowsCounter;
    int errors = 0;
    try {
        errors = FRows->ApplyUpdates(0);
    } catch (...) {
        FRows->OnReconcileError = nullptr;
        // Whether the server stored it is not known: read afresh next time.
        FRows->CancelUpdates();
        FRowsCounter = -1;
        throw;
    }
    FRows->OnReconcileError = nullptr;
    // Leftover changes count as a failure even when ApplyUpdates reports no errors.
    if (errors > 0 || FRows->ChangeCount() > 0) {
        FRows->CancelUpdates();
        FRowsCounter = -1;
        return reason.isEmpty() ? QStringLiteral("De server heeft de wijziging niet opgeslagen.") : reason;
    }
    // The applied values become the dataset's base, so a later CancelUpdates cannot undo them.
    FRows->MergeChangeLog();
    TKeypadRows &rows = FByModule[MemberID];
    for (auto it = Changes.cbegin(); it != Changes.cend(); ++it)
        rows.insert(it.key(), it.value());
    // Every row sent counts once; anything more is another client's change.
    const int after = Counter();
    // Example: before 10, two rows sent, after 12 keeps 12; after 13 means another client also
    // changed rows, so the next request reads again. A stale before (-1) stays -1.
    FRowsCounter = before >= 0 && after == before + int(Changes.size()) ? after : -1;
    return {};
}

void TKeypadServerLink::Reconnect() {
    // The dataset points at the provider and the provider at the connection, so they are dropped
    // in that order.
    FRows.reset();
    FRemote.reset();
    FConnection.reset();
    FByModule.clear();
    FRowsCounter = -1;
}

TDataPacket TKeypadServerLink::Packet() const {
    // Before any read this gives an empty packet.
    return FRows ? FRows->DataPacket() : TDataPacket();
}

// --- the thread -------------------------------------------------------------

class TKeypadServer::Worker : public QObject {
public:
    QStringList Params;
    std::unique_ptr<TKeypadServerLink> Link;
};

TKeypadServer::TKeypadServer(QObject *parent)
    : QObject(parent)
    , FThread(std::make_unique<QThread>())
    , FWorker(new Worker) {
    FThread->setObjectName(QStringLiteral("Klavierserver"));
    // The worker has no parent, which moveToThread needs; from here on its queued calls run on the
    // server thread.
    FWorker->moveToThread(FThread.get());
    FThread->start();
}

TKeypadServer::~TKeypadServer() {
    Worker *worker = FWorker;
    // The worker and its link end on their own thread, after the work queued.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::QueuedConnection);
    FThread->quit();
    // Blocks until the thread has ended, so the QThread is never destroyed while running.
    FThread->wait();
}

void TKeypadServer::SetParams(const QStringList &Params) {
    Worker *worker = FWorker;
    // Queued like work: it applies after work already given and before later work, and the next
    // Run builds a link with these parameters.
    QMetaObject::invokeMethod(
        worker,
        [worker, Params] {
            worker->Params = Params;
            worker->Link.reset();
        },
        Qt::QueuedConnection);
}

void TKeypadServer::Run(std::function<void(TKeypadServerLink &)> Work,
                        std::function<void(const QString &Error)> Done) {
    // Counted on the caller's thread and uncounted in the queued Done below, so Busy covers the
    // whole round trip.
    ++FPending;
    Worker *worker = FWorker;
    QPointer<TKeypadServer> self(this);
    QMetaObject::invokeMethod(
        worker,
        [worker, self, Work = std::move(Work), Done = std::move(Done)]() mutable {
            QString error;
            QElapsedTimer took;
            took.start();
            try {
                if (!worker->Link)
                    worker->Link = std::make_unique<TKeypadServerLink>(worker->Params);
                Work(*worker->Link);
            } catch (const std::exception &E) {
                error = exceptionMessage(E);
                // A link that failed is made anew for the next work.
                worker->Link.reset();
            } catch (...) {
                error = QStringLiteral("unknown error");
                worker->Link.reset();
            }
            // The server object may have gone while Work ran; then no Done is queued.
            if (!self)
                return;
            self->FLastWorkUs = took.nsecsElapsed() / 1000;
            QMetaObject::invokeMethod(
                self.data(),
                [self, Done = std::move(Done), error] {
                    if (!self)
                        return;
                    // Uncounted before Done runs, so Done sees Pending without its own work.
                    --self->FPending;
                    if (Done)
                        Done(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

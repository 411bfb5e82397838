/*
 * Reads and updates the keypad-action rows of cdsPYX for one member at a time. It uses a cloned
 * cursor, so the window's cursor and master link stay where they are. Of collects a member's rows.
 * TakeOver writes rows the server already stored into the window's data and merges them out of the
 * change log. Replace loads a whole packet from the server. Every function does nothing when
 * cdsPYX is missing or closed.
 */
#include "TKeypadProjectRows.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "DataPacket.h"
#include "Field.h"

#include <QHash>
#include <QSet>

namespace {

TClientDataSet *projectRows() {
    if (!DataModuleKVS || !DataModuleKVS->cdsPYX || !DataModuleKVS->cdsPYX->Active())
        return nullptr;
    return DataModuleKVS->cdsPYX;
}

// A cursor of its own over every module's rows: the window's cursor and
// master link stay as they are, and no apply runs after its posts.
struct TRowCursor {
    TClientDataSet All;
    TField *Member;
    TField *ActionNr;
    TField *ActionID;
    TField *DataName;

    explicit TRowCursor(TClientDataSet *Rows) {
        All.CloneCursor(Rows, true);
        Member = All.FieldByName(QStringLiteral("MemberID"));
        ActionNr = All.FieldByName(QStringLiteral("ActionNr"));
        ActionID = All.FieldByName(QStringLiteral("ActionID"));
        DataName = All.FieldByName(QStringLiteral("DataName"));
    }
    // Each row of MemberID, the first of each number only, with the cursor on it.
    template <typename Visit> void ForEachOf(const QString &MemberID, Visit visit) {
        // Only the first row of each ActionNr counts, the same rule as TKeypadPeople::ProjectRows.
        // Every call scans all rows of all members.
        QSet<int> seen;
        for (All.First(); !All.Eof(); All.Next())
            if (Member->AsString() == MemberID && !seen.contains(ActionNr->AsInteger())) {
                seen.insert(ActionNr->AsInteger());
                visit(ActionNr->AsInteger());
            }
    }
};

} // namespace

TKeypadRows TKeypadProjectRows::Of(const QString &MemberID) {
    TKeypadRows out;
    TClientDataSet *pyx = projectRows();
    if (!pyx)
        return out;
    TRowCursor rows(pyx);
    rows.ForEachOf(MemberID, [&](int ActionNr) {
        // The fields are read while the clone's cursor stands on the visited row.
        out.insert(ActionNr, {rows.ActionID->AsString(), rows.DataName->AsString()});
    });
    return out;
}

void TKeypadProjectRows::TakeOver(const QString &MemberID, const TKeypadRows &Rows) {
    TClientDataSet *pyx = projectRows();
    if (!pyx || Rows.isEmpty())
        return;
    TRowCursor rows(pyx);
    // Each number's bookmark points at the same first row that Of reads, so the edits land on the
    // rows the window reports.
    QHash<int, QVariant> at;
    rows.ForEachOf(MemberID, [&](int ActionNr) {
        if (Rows.contains(ActionNr))
            at.insert(ActionNr, rows.All.Bookmark());
    });
    for (auto it = Rows.cbegin(); it != Rows.cend(); ++it) {
        // Numbers absent from the member's rows, or whose bookmark cannot be reached, are skipped;
        // no rows are ever added.
        if (!at.contains(it.key()) || !rows.All.GotoBookmark(at.value(it.key())))
            continue;
        // Rows already equal are not edited, so they add nothing to the change log.
        if (rows.ActionID->AsString() == it.value().ActionID &&
            rows.DataName->AsString() == it.value().DataName)
            continue;
        rows.All.Edit();
        rows.ActionID->SetAsString(it.value().ActionID);
        rows.DataName->SetAsString(it.value().DataName);
        rows.All.Post();
    }
    // They are the server's already.
    rows.All.MergeChangeLog();
}

void TKeypadProjectRows::Replace(const TDataPacket &Packet) {
    TClientDataSet *pyx = projectRows();
    if (!pyx)
        return;
    pyx->LoadFromPacket(Packet);
    // LoadFromPacket replaces every row; change logging is switched back on so later edits are
    // recorded again.
    pyx->SetLogChanges(true);
}

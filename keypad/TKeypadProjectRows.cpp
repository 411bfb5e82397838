#include "TKeypadProjectRows.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "DataPacket.h"
#include "Field.h"

#include <QHash>

namespace {

TClientDataSet *projectRows() {
    if (!DataModuleKVS || !DataModuleKVS->cdsPYX || !DataModuleKVS->cdsPYX->Active())
        return nullptr;
    return DataModuleKVS->cdsPYX;
}

} // namespace

TKeypadRows TKeypadProjectRows::Of(const QString &MemberID) {
    TKeypadRows out;
    TClientDataSet *pyx = projectRows();
    if (!pyx)
        return out;
    TClientDataSet all;
    all.CloneCursor(pyx, true);
    TField *member = all.FieldByName(QStringLiteral("MemberID"));
    TField *actionNr = all.FieldByName(QStringLiteral("ActionNr"));
    TField *actionId = all.FieldByName(QStringLiteral("ActionID"));
    TField *dataName = all.FieldByName(QStringLiteral("DataName"));
    for (all.First(); !all.Eof(); all.Next())
        if (member->AsString() == MemberID && !out.contains(actionNr->AsInteger()))
            out.insert(actionNr->AsInteger(), {actionId->AsString(), dataName->AsString()});
    return out;
}

void TKeypadProjectRows::TakeOver(const QString &MemberID, const TKeypadRows &Rows) {
    TClientDataSet *pyx = projectRows();
    if (!pyx || Rows.isEmpty())
        return;
    // A cursor of its own: no apply runs after its posts, and the window's
    // cursor and master link stay as they are.
    TClientDataSet all;
    all.CloneCursor(pyx, true);
    TField *member = all.FieldByName(QStringLiteral("MemberID"));
    TField *actionNr = all.FieldByName(QStringLiteral("ActionNr"));
    TField *actionId = all.FieldByName(QStringLiteral("ActionID"));
    TField *dataName = all.FieldByName(QStringLiteral("DataName"));
    QHash<int, QVariant> at;
    for (all.First(); !all.Eof(); all.Next())
        if (member->AsString() == MemberID && Rows.contains(actionNr->AsInteger()) &&
            !at.contains(actionNr->AsInteger()))
            at.insert(actionNr->AsInteger(), all.Bookmark());
    for (auto it = Rows.cbegin(); it != Rows.cend(); ++it) {
        if (!at.contains(it.key()) || !all.GotoBookmark(at.value(it.key())))
            continue;
        if (actionId->AsString() == it.value().ActionID && dataName->AsString() == it.value().DataName)
            continue;
        all.Edit();
        actionId->SetAsString(it.value().ActionID);
        dataName->SetAsString(it.value().DataName);
        all.Post();
    }
    // They are the server's already.
    all.MergeChangeLog();
}

void TKeypadProjectRows::Replace(const TDataPacket &Packet) {
    TClientDataSet *pyx = projectRows();
    if (!pyx)
        return;
    pyx->LoadFromPacket(Packet);
    pyx->SetLogChanges(true);
}

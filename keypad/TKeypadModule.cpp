/*
 * Builds TKeypadModule values from rows of the project's member data set. It reads through a
 * cloned cursor, so the window's own cursor on cdsMembers never moves. When the data module or its
 * set is not there or not active, the clone stays inactive, and callers return empty results.
 */
#include "TKeypadModule.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "Field.h"

#include <memory>

namespace {

QString text(const TClientDataSet *ds, const char *name) {
    return ds->FieldByName(QLatin1String(name))->AsString();
}

int number(const TClientDataSet *ds, const char *name) {
    return ds->FieldByName(QLatin1String(name))->AsInteger();
}

// A cursor over every member, apart from the one the window moves.
std::unique_ptr<TClientDataSet> allMembers() {
    auto clone = std::make_unique<TClientDataSet>();
    if (DataModuleKVS && DataModuleKVS->cdsMembers && DataModuleKVS->cdsMembers->Active())
        clone->CloneCursor(DataModuleKVS->cdsMembers, true);
    return clone;
}

} // namespace

// Gives an empty module when the set is null, inactive or empty.
TKeypadModule TKeypadModule::AtCursor(const TClientDataSet *Members) {
    TKeypadModule m;
    if (!Members || !Members->Active() || Members->IsEmpty())
        return m;
    m.MemberID = text(Members, "MemberID");
    m.Name = text(Members, "Name");
    m.Version = text(Members, "Version");
    m.Group = number(Members, "Group");
    m.Address = number(Members, "Address");
    return m;
}

TKeypadModule TKeypadModule::OfProject(const QString &MemberID) {
    const auto members = allMembers();
    // An empty MemberID is never looked up.
    if (!members->Active() || MemberID.isEmpty())
        return {};
    // Locate moves only the clone.
    if (!members->Locate(QStringLiteral("MemberID"), MemberID))
        return {};
    return AtCursor(members.get());
}

QList<TKeypadModule> TKeypadModule::ProjectKeypads() {
    QList<TKeypadModule> out;
    const auto members = allMembers();
    if (!members->Active())
        return out;
    // Walks the whole clone and keeps only the members whose version passes IsKeypadVersion.
    for (members->First(); !members->Eof(); members->Next()) {
        TKeypadModule m = AtCursor(members.get());
        if (IsKeypadVersion(m.Version))
            out << m;
    }
    return out;
}

// The version is trimmed and its prefix compared without regard to case.
bool TKeypadModule::IsKeypadVersion(const QString &Version) {
    const QString v = Version.trimmed();
    return v.startsWith(QLatin1String("PYX"), Qt::CaseInsensitive) ||
           v.startsWith(QLatin1String("WOJ"), Qt::CaseInsensitive);
}

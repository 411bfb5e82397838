/*
 * Groups the project's keypad slots into people by slot name and offers static helpers that choose
 * slots for a name or find a slot holding a code. Take walks each keypad's slots in layout order.
 * It creates a TPerson the first time a folded name is seen and appends a TSlot under that
 * keypad's index. It then sorts the people by name and rebuilds the name index. Find, SlotFor and
 * SlotsOf compare names through Key, so surrounding blanks and case never split one person into
 * two.
 */
#include "TKeypadPeople.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "Field.h"

#include <QCollator>
#include <algorithm>

namespace {

// A slot whose two rows are there; a slot without them cannot be used.
bool hasRows(const TKeypadRows &Rows, const TKeypadLayout &Layout, int Slot) {
    // Both the code row and the name row must exist; SlotFor and SlotsOf pass over a slot that
    // lacks either.
    return Rows.contains(Layout.CodeRow(Slot)) && Rows.contains(Layout.NameRow(Slot));
}

} // namespace

// Counts keypads, not slots: a person named on slots 1 and 4 of one keypad and slot 2 of another
// gives 2.
int TKeypadPeople::TPerson::KeypadCount() const {
    return int(
        std::count_if(Slots.cbegin(), Slots.cend(), [](const QList<TSlot> &s) { return !s.isEmpty(); }));
}

QString TKeypadPeople::Key(const QString &Name) {
    // "  Ann " and "ANN" give the same key; a blank name gives an empty key.
    return Name.trimmed().toCaseFolded();
}

QHash<QString, TKeypadRows> TKeypadPeople::ProjectRows() {
    QHash<QString, TKeypadRows> out;
    // Without the data module, or with cdsPYX missing or closed, the result is empty.
    if (!DataModuleKVS || !DataModuleKVS->cdsPYX || !DataModuleKVS->cdsPYX->Active())
        return out;
    // A cursor of its own over every row: the window's cursor and filter stay.
    TClientDataSet all;
    all.CloneCursor(DataModuleKVS->cdsPYX, true);
    TField *member = all.FieldByName(QStringLiteral("MemberID"));
    TField *actionNr = all.FieldByName(QStringLiteral("ActionNr"));
    TField *actionId = all.FieldByName(QStringLiteral("ActionID"));
    TField *dataName = all.FieldByName(QStringLiteral("DataName"));
    QString lastMember;
    TKeypadRows *rows = nullptr;
    for (all.First(); !all.Eof(); all.Next()) {
        const QString id = member->AsString();
        // The pointer is looked up again only when the member changes, so a run of rows of one
        // member costs one hash lookup; a member whose rows reappear later lands in its existing
        // entry.
        if (!rows || id != lastMember) {
            rows = &out[id];
            lastMember = id;
        }
        const int nr = actionNr->AsInteger();
        // Only the first row of each ActionNr of a member is kept; a later duplicate with the same
        // number is ignored.
        if (!rows->contains(nr))
            rows->insert(nr, {actionId->AsString(), dataName->AsString()});
    }
    return out;
}

void TKeypadPeople::Read(const QList<TKeypadModule> &Keypads, const TCodeSlotStates &States) {
    // Read is Take fed with every member's rows read fresh from the window.
    Take(Keypads, ProjectRows(), States);
}

void TKeypadPeople::Take(const QList<TKeypadModule> &Keypads, const QHash<QString, TKeypadRows> &Rows,
                         const TCodeSlotStates &States) {
    // Take replaces everything read earlier; nothing is merged.
    FKeypads = Keypads;
    FPeople.clear();
    FByKey.clear();
    for (int k = 0; k < FKeypads.size(); ++k) {
        const TKeypadModule &module = FKeypads.at(k);
        const TKeypadLayout layout = module.Layout();
        // A member without rows gives empty rows, so every name is blank and that keypad adds
        // nobody.
        const TKeypadRows rows = Rows.value(module.MemberID);
        for (int slot = 0; slot < layout.SlotCount(); ++slot) {
            const QString name = rows.value(layout.NameRow(slot)).DataName.trimmed();
            // A slot with a blank name belongs to no person, even when it holds a code.
            if (name.isEmpty())
                continue;
            const QString key = Key(name);
            auto found = FByKey.constFind(key);
            if (found == FByKey.constEnd()) {
                TPerson person;
                person.Name = name;
                person.Key = key;
                // Sized to the keypad count, so Slots[k] exists for every keypad index k, also
                // where the person has no slot.
                person.Slots.resize(FKeypads.size());
                FPeople.append(person);
                // The index is valid only until the sort below reorders FPeople.
                found = FByKey.insert(key, int(FPeople.size()) - 1);
            }
            TSlot s;
            s.Slot = slot;
            s.CodeRow = layout.CodeRow(slot);
            // Only whether the code row's DataName is non-empty is kept; the code itself is not.
            s.HasCode = !rows.value(s.CodeRow).DataName.isEmpty();
            s.State = States.State(module.MemberID, s.CodeRow);
            s.StateDate = States.Date(module.MemberID, s.CodeRow);
            // A name on several slots of one keypad gives several TSlot entries in Slots[k], in
            // slot order.
            FPeople[found.value()].Slots[k].append(s);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode ranks "Door 2" before "Door 10"; the stable sort keeps discovery order for
    // names the collator ranks equal.
    collator.setNumericMode(true);
    std::stable_sort(FPeople.begin(), FPeople.end(), [&collator](const TPerson &a, const TPerson &b) {
        return collator.compare(a.Name, b.Name) < 0;
    });
    // The sort moved people, so each key's index is written again; insert overwrites the stale
    // value.
    for (int i = 0; i < FPeople.size(); ++i)
        FByKey.insert(FPeople.at(i).Key, i);
}

const TKeypadPeople::TPerson *TKeypadPeople::Find(const QString &Name) const {
    const auto found = FByKey.constFind(Key(Name));
    // The pointer refers into FPeople and holds only until the next Read or Take.
    return found == FByKey.constEnd() ? nullptr : &FPeople.at(found.value());
}

int TKeypadPeople::SlotFor(const TKeypadModule &Module, const TKeypadRows &Rows, const QString &Name) {
    // A slot already carrying the name wins. For example, with slot 1 free and slot 2 named "Ann",
    // the name "ann" gives 2.
    const QList<int> named = SlotsOf(Module, Rows, Name);
    if (!named.isEmpty())
        return named.first();
    const TKeypadLayout layout = Module.Layout();
    for (int slot = 0; slot < layout.SlotCount(); ++slot)
        if (hasRows(Rows, layout, slot) && Rows.value(layout.CodeRow(slot)).DataName.isEmpty() &&
            Rows.value(layout.NameRow(slot)).DataName.isEmpty())
            return slot;
    return -1;
}

QList<int> TKeypadPeople::SlotsOf(const TKeypadModule &Module, const TKeypadRows &Rows, const QString &Name) {
    QList<int> out;
    const QString key = Key(Name);
    // A blank name matches nothing, so it never selects the slots with empty names.
    if (key.isEmpty())
        return out;
    const TKeypadLayout layout = Module.Layout();
    for (int slot = 0; slot < layout.SlotCount(); ++slot)
        if (hasRows(Rows, layout, slot) && Key(Rows.value(layout.NameRow(slot)).DataName) == key)
            out << slot;
    return out;
}

int TKeypadPeople::SlotWithCode(const TKeypadModule &Module, const TKeypadRows &Rows, const QString &Code,
                                int Except) {
    const TKeypadLayout layout = Module.Layout();
    for (int slot = 0; slot < layout.SlotCount(); ++slot)
        if (slot != Except && !Code.isEmpty() && Rows.value(layout.CodeRow(slot)).DataName == Code)
            return slot;
    return -1;
}

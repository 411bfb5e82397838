/*
 * Holds the ordered field definitions and looks them up by name without regard to case. Add
 * rejects empty and duplicate names, so the first match found by IndexOf is the only one. Find and
 * FieldByName both build on IndexOf: Find returns nullptr when the name is absent, and FieldByName
 * raises EDatabaseError. DataFields copies the fkData definitions in their order.
 */
#include "FieldDefs.h"

#include "DatabaseError.h"

TFieldDef &TFieldDefs::Add(const TFieldDef &def) {
    if (def.Name.isEmpty())
        throw EDatabaseError(QStringLiteral("Field name missing"));
    if (IndexOf(def.Name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(def.Name));
    FItems.append(def);
    // The returned reference points into the list, and a later Add may invalidate it.
    return FItems.last();
}

TFieldDef &TFieldDefs::Add(const QString &name, TFieldType dataType, int size, bool required) {
    return Add(TFieldDef(name, dataType, size, required));
}

// A linear scan that ignores case, so "Id" and "ID" are the same name; this is also why Add
// rejects the second one.
int TFieldDefs::IndexOf(const QString &name) const {
    for (int i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TFieldDef *TFieldDefs::Find(const QString &name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[i];
}

const TFieldDef &TFieldDefs::FieldByName(const QString &name) const {
    const int i = IndexOf(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return FItems[i];
}

TFieldDefs TFieldDefs::DataFields() const {
    TFieldDefs result;
    for (const TFieldDef &def : FItems) {
        if (def.FieldKind == fkData)
            result.FItems.append(def);
    }
    return result;
}

/*
 * Keeps index definitions in a list searched by a linear, case-insensitive name scan. Add replaces
 * a same-named entry in place, so names stay unique and other entries keep their positions.
 */
#include "IndexDefs.h"

TIndexDef &TIndexDefs::Add(const TIndexDef &def) {
    const int i = IndexOf(def.Name);
    if (i >= 0) {
        FItems[i] = def;
        return FItems[i];
    }
    FItems.append(def);
    return FItems.last();
}

TIndexDef &TIndexDefs::Add(const QString &name, const QString &fields, TIndexOptions options) {
    return Add(TIndexDef(name, fields, options));
}

int TIndexDefs::IndexOf(const QString &name) const {
    for (int i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TIndexDef *TIndexDefs::Find(const QString &name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[i];
}

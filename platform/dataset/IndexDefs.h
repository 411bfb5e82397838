#pragma once

#include "IndexDef.h"

#include <QList>

// The index definitions of a dataset; names are matched without regard to case.
class TIndexDefs {
public:
    int Count() const { return int(FItems.size()); }
    const TIndexDef &operator[](int index) const { return FItems.at(index); }
    TIndexDef &operator[](int index) { return FItems[index]; }
    auto begin() const { return FItems.cbegin(); }
    auto end() const { return FItems.cend(); }

    // Adds a definition, or replaces the one of the same name.
    TIndexDef &Add(const TIndexDef &def);
    TIndexDef &Add(const QString &name, const QString &fields, TIndexOptions options = {});
    void Clear() { FItems.clear(); }
    int IndexOf(const QString &name) const;
    const TIndexDef *Find(const QString &name) const;

private:
    QList<TIndexDef> FItems;
};

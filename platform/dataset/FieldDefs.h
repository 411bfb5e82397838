#pragma once

#include "FieldDef.h"

#include <QList>

// The ordered column list of a dataset. Names are matched without regard to case.
class TFieldDefs {
public:
    TFieldDefs() = default;

    int Count() const { return int(FItems.size()); }
    bool isEmpty() const { return FItems.isEmpty(); }
    const TFieldDef &operator[](int index) const { return FItems.at(index); }
    TFieldDef &operator[](int index) { return FItems[index]; }
    const QList<TFieldDef> &items() const { return FItems; }
    auto begin() const { return FItems.cbegin(); }
    auto end() const { return FItems.cend(); }

    // Appends a definition; raises EDatabaseError on an empty or duplicate name.
    TFieldDef &Add(const TFieldDef &def);
    TFieldDef &Add(const QString &name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }

    // Index of the named definition or -1.
    int IndexOf(const QString &name) const;
    // The named definition or nullptr.
    const TFieldDef *Find(const QString &name) const;
    // The named definition; raises EDatabaseError "Field 'X' not found" when absent.
    const TFieldDef &FieldByName(const QString &name) const;

    // Only the data fields (fkData), in order: the columns of rows and deltas.
    TFieldDefs DataFields() const;

    bool operator==(const TFieldDefs &other) const = default;

private:
    QList<TFieldDef> FItems;
};

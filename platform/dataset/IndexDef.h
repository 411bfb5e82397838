#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

enum TIndexOption { ixPrimary = 0x1, ixUnique = 0x2, ixDescending = 0x4, ixCaseInsensitive = 0x8 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

// An order of a dataset's rows on one or more fields ("Group;Address").
// ixDescending / ixCaseInsensitive apply to every field unless DescFields /
// CaseInsFields name the fields they apply to. Primary and unique indexes refuse
// a posted row whose key another row already has.
class TIndexDef {
public:
    TIndexDef() = default;
    TIndexDef(const QString &name, const QString &fields, TIndexOptions options = {});

    QString Name;
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    TIndexOptions Options;

    QStringList fieldList() const { return splitFieldNames(Fields); }
    bool isDescending(const QString &field) const;
    bool isCaseInsensitive(const QString &field) const;
    bool isUnique() const { return Options & (ixPrimary | ixUnique); }

    // "A; B;C" -> {"A", "B", "C"}
    static QStringList splitFieldNames(const QString &fields);
};

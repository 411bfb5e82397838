/*
 * Splits semicolon-separated field lists and answers, for each field of an index, whether it sorts
 * descending or ignores case. A non-blank DescFields or CaseInsFields list overrides the matching
 * option flag for every field.
 */
#include "IndexDef.h"

TIndexDef::TIndexDef(const QString &name, const QString &fields, TIndexOptions options)
    : Name(name)
    , Fields(fields)
    , Options(options) {}

QStringList TIndexDef::splitFieldNames(const QString &fields) {
    QStringList result;
    // Empty pieces are dropped, so "A;;B;" gives {"A", "B"}.
    for (const QString &part : fields.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

static bool listed(const QString &fields, const QString &field) {
    const QStringList names = TIndexDef::splitFieldNames(fields);
    // Names match without regard to case, so "group" is found in "Group;Address".
    return names.contains(field, Qt::CaseInsensitive);
}

bool TIndexDef::isDescending(const QString &field) const {
    if (!DescFields.trimmed().isEmpty())
        return listed(DescFields, field);
    return Options & ixDescending;
}

bool TIndexDef::isCaseInsensitive(const QString &field) const {
    if (!CaseInsFields.trimmed().isEmpty())
        return listed(CaseInsFields, field);
    return Options & ixCaseInsensitive;
}

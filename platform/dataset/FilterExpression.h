#pragma once

#include "FieldDef.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// A parsed filter of the dataset engine:
//   comparisons  Field = 'text'  Field<>3  Field >= '25'  Field IS [NOT] NULL
//   joined by    and, or, not, parentheses (keywords need no surrounding blanks)
// A quoted value ending in '*' compared with = or <> matches by prefix. Names in
// [brackets] may hold blanks. Raises EDatabaseError on any syntax error,
// unknown field or type mismatch.
class TFilterExpression {
public:
    // fields: every field of the dataset by position (the getter's index).
    TFilterExpression(const QString &text, const QList<TFieldDef> &fields);
    ~TFilterExpression();
    TFilterExpression(TFilterExpression &&) noexcept;
    TFilterExpression &operator=(TFilterExpression &&) noexcept;

    const QString &Text() const { return FText; }
    // Positions of the fields the expression reads.
    const QList<int> &FieldsUsed() const { return FFieldsUsed; }

    // Returns a reference that stays valid during Evaluate.
    using ValueGetter = std::function<const QVariant &(int fieldIndex)>;
    bool Evaluate(const ValueGetter &value, bool caseInsensitive, bool partialCompare = true) const;

    struct Node;

private:
    QString FText;
    QList<int> FFieldsUsed;
    std::unique_ptr<Node> FRoot;
};

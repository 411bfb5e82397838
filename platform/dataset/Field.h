#pragma once

#include "FieldDef.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

class TClientDataSet;

// One column of an open dataset, reading and writing the value of the current
// row (or of the row being edited, inserted or calculated). Writing needs the
// dataset in edit or insert state (calculated fields: also inside OnCalcFields).
// Text of ftString fields is made 8-bit and cut to Size on assignment.
class TField {
public:
    TField(TClientDataSet *dataSet, const TFieldDef &def, int valueIndex);

    TClientDataSet *DataSet() const { return FDataSet; }
    const TFieldDef &Def() const { return FDef; }
    const QString &FieldName() const { return FDef.Name; }
    TFieldType DataType() const { return FDef.DataType; }
    int Size() const { return FDef.Size; }
    TFieldKind FieldKind() const { return FDef.FieldKind; }
    bool Calculated() const { return FDef.isCalculated(); }
    bool Required() const { return FDef.Required; }
    bool ReadOnly() const { return FDef.ReadOnly; }
    TProviderFlags ProviderFlags() const { return FDef.ProviderFlags; }
    // Position among the dataset's fields.
    int Index() const { return FIndex; }

    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const;
    void Clear();

    // Null reads as "", 0, false or an invalid date-time.
    QString AsString() const;
    void SetAsString(const QString &value);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &value);

private:
    friend class TClientDataSet;

    TClientDataSet *FDataSet;
    TFieldDef FDef;
    int FValueIndex; // into the row (data fields) or the calculated values
    int FIndex = 0;
};

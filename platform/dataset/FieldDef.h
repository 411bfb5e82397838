#pragma once

#include <QFlags>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Data types of the dataset engine. Each has one value representation in a row
// (see fieldValueType): a null value is always an invalid QVariant.
enum TFieldType {
    ftUnknown,
    ftString,      // 8-bit text of at most Size characters: QString holding Latin-1 characters only
    ftWideString,  // text of at most Size characters: QString
    ftGuid,        // text "{...}": QString
    ftSmallint,    // 16-bit signed: int
    ftInteger,     // 32-bit signed: int
    ftWord,        // 16-bit unsigned: int
    ftShortint,    // 8-bit signed: int
    ftByte,        // 8-bit unsigned: int
    ftAutoInc,     // 32-bit signed, numbered by the engine: int
    ftLargeint,    // 64-bit signed: qlonglong
    ftFloat,       // 64-bit floating point: double
    ftCurrency,    // money as floating point: double
    ftBCD,         // fixed-point kept as double (Precision = decimals): double
    ftFMTBcd,      // as ftBCD: double
    ftBoolean,     // bool
    ftDate,        // QDate
    ftTime,        // QTime
    ftDateTime,    // local date and time: QDateTime
    ftBlob,        // bytes: QByteArray
    ftMemo,        // long 8-bit text: QString (Latin-1 characters)
    ftWideMemo,    // long text: QString
    ftGraphic,     // picture bytes: QByteArray
    ftTypedBinary, // bytes: QByteArray
    ftBytes,       // fixed-size bytes: QByteArray
    ftVarBytes,    // bytes: QByteArray
};

// Data fields come from the rows; calculated fields are filled by the
// dataset's OnCalcFields and are never stored with the rows or sent to a provider.
enum TFieldKind { fkData, fkCalculated, fkInternalCalc };

// How a provider uses a field when it applies changes: pfInUpdate fields are
// written by INSERT/UPDATE, pfInWhere fields locate a row in all-columns mode,
// pfInKey fields locate it in key-only mode.
enum TProviderFlag { pfInUpdate = 0x1, pfInWhere = 0x2, pfInKey = 0x4, pfHidden = 0x8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

// One column of a dataset.
class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(const QString &name, TFieldType dataType, int size = 0, bool required = false);

    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;      // maximum characters of text types, bytes of ftBytes; 0 otherwise
    int Precision = 0; // decimals of ftBCD/ftFMTBcd
    bool Required = false;
    bool ReadOnly = false;
    TFieldKind FieldKind = fkData;
    TProviderFlags ProviderFlags = TProviderFlags(pfInUpdate) | pfInWhere;
    // Free text the file formats may keep (e.g. a sub-type name); the engine ignores it.
    QString Attributes;

    bool isCalculated() const { return FieldKind != fkData; }

    // Converts any value to this field's representation: text is cut to Size (and
    // made 8-bit for ftString/ftMemo), numbers are parsed from text, an empty
    // QVariant stays null. Raises EDatabaseError when the value cannot be converted.
    QVariant coerce(const QVariant &value) const;

    bool operator==(const TFieldDef &other) const = default;
};

// The metatype of the values of a field type (QMetaType::UnknownType for ftUnknown).
QMetaType fieldValueType(TFieldType type);
bool isTextFieldType(TFieldType type);    // values are QString
bool isIntegerFieldType(TFieldType type); // values are int or qlonglong
bool isFloatFieldType(TFieldType type);   // values are double
bool isBinaryFieldType(TFieldType type);  // values are QByteArray
// Readable name of a type for messages ("String", "Integer", ...).
QString fieldTypeName(TFieldType type);
// Keeps only characters that fit in 8 bits (others become '?') and cuts to size (0 = no limit).
QString toLatin1Text(const QString &text, int size);

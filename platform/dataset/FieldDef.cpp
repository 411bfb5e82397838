/*
 * Converts any QVariant into the one representation each field type keeps in a row, and classifies
 * and names the field types. TFieldDef::coerce switches on DataType. Text is cut to Size, and for
 * ftString and ftMemo it is passed through toLatin1Text. Integers go through toInteger, which
 * parses the value and checks the range of the integer type. Floats, booleans and date/time values
 * are parsed from text when they are not already typed. Null input, and empty text for the parsed
 * types, give an invalid QVariant; a value that cannot be converted raises EDatabaseError through
 * conversionError or the range check. fieldValueType relies on the four classification helpers, so
 * they and its switch must cover the same types.
 */
#include "FieldDef.h"

#include "DatabaseError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <limits>

TFieldDef::TFieldDef(const QString &name, TFieldType dataType, int size, bool required)
    : Name(name)
    , DataType(dataType)
    , Size(size)
    , Required(required) {}

namespace {

// Builds the message from the value's text, the readable type name and the field name. It is
// noreturn, so callers such as coerce need no return value after calling it.
[[noreturn]] void conversionError(const QVariant &value, const TFieldDef &def) {
    throw EDatabaseError(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                             .arg(value.toString(), fieldTypeName(def.DataType), def.Name));
}

// True for variants that already hold a number or a bool, so callers convert them directly instead
// of parsing their text. QString, QDate and every other type fall to the text path.
bool isNumericVariant(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Turns the value into a 64-bit integer and checks it against the range of def's integer type. A
// bool gives 0 or 1. A double is range-checked and then rounded, so 2.5 becomes 3. Other numeric
// variants convert directly. Anything else is parsed from trimmed text, so " 42 " gives 42 while
// "4.2" raises a conversion error.
qlonglong toInteger(const QVariant &value, const TFieldDef &def) {
    bool ok = false;
    qlonglong result = 0;
    if (value.typeId() == QMetaType::Bool) {
        result = value.toBool() ? 1 : 0;
        ok = true;
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // The range check comes before qRound64, so an out-of-range double sets ok to false and
        // reaches conversionError.
        ok = d >= double(std::numeric_limits<qlonglong>::min()) &&
             d <= double(std::numeric_limits<qlonglong>::max());
        result = qRound64(d);
    } else if (isNumericVariant(value)) {
        result = value.toLongLong(&ok);
    } else {
        result = value.toString().trimmed().toLongLong(&ok);
    }
    if (!ok)
        conversionError(value, def);
    // The default range is that of int, which covers ftInteger and ftAutoInc. For example, 70000
    // given to an ftWord field is above 65535, so it raises the range error naming 0 to 65535.
    qlonglong lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    switch (def.DataType) {
    case ftSmallint:
        lo = -32768, hi = 32767;
        break;
    case ftWord:
        lo = 0, hi = 65535;
        break;
    case ftShortint:
        lo = -128, hi = 127;
        break;
    case ftByte:
        lo = 0, hi = 255;
        break;
    // ftLargeint has no range check: any value that converted to qlonglong is accepted.
    case ftLargeint:
        return result;
    default:
        break;
    }
    if (result < lo || result > hi)
        throw EDatabaseError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(result)
                .arg(def.Name)
                .arg(lo)
                .arg(hi));
    return result;
}

} // namespace

// The text is cut before it is scanned, so only the kept characters are looked at. A size of 0 or
// below means no limit. For example, "Grüße€" with size 5 keeps "Grüße", which fits in 8 bits.
// With size 0 the result is "Grüße?".
QString toLatin1Text(const QString &text, int size) {
    QString result = size > 0 && text.size() > size ? text.left(size) : text;
    // Looked at through a const view first: most texts need no change, and
    // writing would copy every one of them.
    const QStringView view(result);
    const auto wide = std::find_if(view.begin(), view.end(), [](QChar c) { return c.unicode() > 0xFF; });
    if (wide == view.end())
        return result;
    // Iterating without const detaches result, and that only happens here, after a character above
    // 0xFF is known to exist.
    for (QChar &c : result) {
        if (c.unicode() > 0xFF)
            c = QLatin1Char('?');
    }
    return result;
}

// Null and invalid values stay null for every type before the switch.
QVariant TFieldDef::coerce(const QVariant &value) const {
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (DataType) {
    case ftString:
        return toLatin1Text(value.toString(), Size);
    case ftMemo:
        // A byte array given to ftMemo is read as Latin-1, one character per byte, so it never
        // needs replacing. Other values go through toLatin1Text with no length limit.
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(value.toByteArray());
        return toLatin1Text(value.toString(), 0);
    case ftWideString:
    // ftWideString and ftGuid keep every character and are only cut when Size is positive.
    case ftGuid: {
        const QString text = value.toString();
        return Size > 0 && text.size() > Size ? text.left(Size) : text;
    }
    case ftWideMemo:
        return value.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        // Values read from a database or a packet are ints already.
        if (value.typeId() == QMetaType::Int && (DataType == ftInteger || DataType == ftAutoInc))
            return value;
        // Blank text means null for every integer type instead of raising an error. Ints for the
        // narrower types still go through toInteger so their range is checked.
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        // The cast to int cannot cut the value, because toInteger has already limited these types
        // to the int range or a narrower one.
        return int(toInteger(value, *this));
    case ftLargeint:
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        return toInteger(value, *this);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        bool ok = false;
        double d = 0;
        // Numbers and bools convert directly. Text is tried first with the C locale, so "1.5"
        // always parses. It is then tried with the default locale, so "1,5" can parse where that
        // locale uses a decimal comma.
        if (isNumericVariant(value)) {
            d = value.toDouble(&ok);
        } else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            d = QLocale::c().toDouble(text, &ok);
            if (!ok)
                d = QLocale().toDouble(text, &ok);
        }
        if (!ok)
            conversionError(value, *this);
        return d;
    }
    case ftBoolean: {
        // Any nonzero number is true, for example 2 or -0.5. Text must be "true" or "false" in any
        // case, so the text "1" raises a conversion error.
        if (isNumericVariant(value))
            return value.toDouble() != 0;
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        conversionError(value, *this);
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        QDateTime dt;
        switch (value.typeId()) {
        case QMetaType::QDateTime:
            dt = value.toDateTime();
            break;
        case QMetaType::QDate:
            dt = value.toDate().startOfDay();
            break;
        case QMetaType::QTime:
            // A time on its own is placed on a fixed date so that it forms a valid QDateTime. For
            // ftTime only the time part is returned later.
            dt = QDateTime(QDate(1899, 12, 30), value.toTime());
            break;
        default: {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            // Text is read first as an ISO date-time, with or without milliseconds. If that fails,
            // it is read as an ISO time alone, such as "13:45:00.250", which is placed on the same
            // fixed date.
            dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!dt.isValid()) {
                const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
                if (t.isValid())
                    dt = QDateTime(QDate(1899, 12, 30), t);
            }
        }
        }
        if (!dt.isValid())
            conversionError(value, *this);
        // The value is narrowed to the part the type keeps, so a date-time given to an ftDate
        // field loses its time.
        if (DataType == ftDate)
            return dt.date();
        if (DataType == ftTime)
            return dt.time();
        return dt;
    }
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        // Binary types keep byte arrays as they are. Any other value is turned into text and
        // encoded as Latin-1.
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        return value.toString().toLatin1();
    case ftUnknown:
        break;
    }
    // Reached only for ftUnknown, whose values pass through unchanged.
    return value;
}

// The order of the checks matters. ftLargeint is tested before isIntegerFieldType, which also
// includes it, so it maps to LongLong and not to Int.
QMetaType fieldValueType(TFieldType type) {
    if (isTextFieldType(type))
        return QMetaType(QMetaType::QString);
    if (type == ftLargeint)
        return QMetaType(QMetaType::LongLong);
    if (isIntegerFieldType(type))
        return QMetaType(QMetaType::Int);
    if (isFloatFieldType(type))
        return QMetaType(QMetaType::Double);
    if (isBinaryFieldType(type))
        return QMetaType(QMetaType::QByteArray);
    switch (type) {
    case ftBoolean:
        return QMetaType(QMetaType::Bool);
    case ftDate:
        return QMetaType(QMetaType::QDate);
    case ftTime:
        return QMetaType(QMetaType::QTime);
    case ftDateTime:
        return QMetaType(QMetaType::QDateTime);
    default:
        return QMetaType();
    }
}

bool isTextFieldType(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftGuid || type == ftMemo || type == ftWideMemo;
}

bool isIntegerFieldType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool isFloatFieldType(TFieldType type) {
    return type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd;
}

bool isBinaryFieldType(TFieldType type) {
    return type == ftBlob || type == ftGraphic || type == ftTypedBinary || type == ftBytes ||
           type == ftVarBytes;
}

// The array is indexed by the enum's numeric value, so its order must follow the TFieldType
// declaration. Values outside the array give "Unknown".
QString fieldTypeName(TFieldType type) {
    static const char *const names[] = {
        "Unknown",  "String",  "WideString",  "Guid",     "Smallint", "Integer",  "Word",
        "Shortint", "Byte",    "AutoInc",     "Largeint", "Float",    "Currency", "BCD",
        "FMTBcd",   "Boolean", "Date",        "Time",     "DateTime", "Blob",     "Memo",
        "WideMemo", "Graphic", "TypedBinary", "Bytes",    "VarBytes"};
    const int i = int(type);
    if (i < 0 || i >= int(sizeof(names) / sizeof(names[0])))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[i]);
}

/*
 * Gives a field typed access to a value its dataset holds: each read goes through the dataset's
 * readValue and each write through writeValue, so the field keeps only its definition and value
 * index. The As getters convert the returned QVariant, turning null into an empty, zero or false
 * result and raising EDatabaseError when text will not parse. The setters pass their argument on
 * unconverted, leaving any coercion to the dataset.
 */
#include "Field.h"

#include "ClientDataSet.h"
#include "DatabaseError.h"
#include "FormatSettings.h"

#include <QLocale>

TField::TField(TClientDataSet *dataSet, const TFieldDef &def, int valueIndex)
    : FDataSet(dataSet)
    , FDef(def)
    , FValueIndex(valueIndex) {}

QVariant TField::Value() const {
    return FDataSet->readValue(this);
}

void TField::SetValue(const QVariant &value) {
    FDataSet->writeValue(this, value);
}

bool TField::IsNull() const {
    return Value().isNull();
}

void TField::Clear() {
    // A null QVariant is how a missing value is written.
    SetValue(QVariant());
}

QString TField::AsString() const {
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits in general format, so 0.1 gives "0.1" and 1e20 gives "1e+20".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return FormatSettings::DateToStr(v.toDate());
    case QMetaType::QTime:
        return FormatSettings::TimeToStr(v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A value at exactly midnight prints as the date alone, so a whole-day value has no
        // trailing time.
        if (dt.time() == QTime(0, 0))
            return FormatSettings::DateToStr(dt.date());
        return FormatSettings::DateToStr(dt.date()) + QLatin1Char(' ') + FormatSettings::TimeToStr(dt.time());
    }
    case QMetaType::QByteArray:
        // Each byte maps to one character, so AsBytes turns this text back into the same bytes.
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

void TField::SetAsString(const QString &value) {
    SetValue(value);
}

int TField::AsInteger() const {
    // Goes through AsLargeInt, so text parsing and rounding of doubles are shared with it.
    return int(AsLargeInt());
}

void TField::SetAsInteger(int value) {
    SetValue(value);
}

qint64 TField::AsLargeInt() const {
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Surrounding blanks are allowed, so " 42 " gives 42, while "4.2" or empty text throws.
        const qint64 result = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return result;
    }
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

void TField::SetAsLargeInt(qint64 value) {
    SetValue(value);
}

double TField::AsFloat() const {
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // The C locale fixes '.' as the decimal point, so "1.5" parses the same whatever the
        // user's locale.
        const double result = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (!ok)
            throw EDatabaseError(
                QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return result;
    }
    return v.toDouble();
}

void TField::SetAsFloat(double value) {
    SetValue(value);
}

bool TField::AsBoolean() const {
    const QVariant v = Value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // Only "true", "false" or blank text is accepted, in any letter case; "yes" or "1" as text
        // throws.
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text.isEmpty())
            return false;
        throw EDatabaseError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    // Numbers count as true when nonzero, so 0.5 gives true; a stored bool converts to 1 or 0
    // first.
    return v.toDouble() != 0;
}

void TField::SetAsBoolean(bool value) {
    SetValue(value);
}

QDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        // A bare time is paired with the fixed date below, so its time part stays as stored.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime:
        return v.toDateTime();
    default:
        break;
    }
    if (v.isNull())
        return QDateTime();
    // Other values, such as text, go through a temporary ftDateTime definition's coerce and share
    // its conversion rules.
    TFieldDef def(FDef.Name, ftDateTime);
    return def.coerce(v).toDateTime();
}

void TField::SetAsDateTime(const QDateTime &value) {
    SetValue(value);
}

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    // Latin-1 mirrors AsString, which reads bytes as Latin-1, so text that came from bytes
    // converts back to the same bytes.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toLatin1();
    return v.toByteArray();
}

void TField::SetAsBytes(const QByteArray &value) {
    SetValue(value);
}

/*
 * Orders two field values as −1, 0 or 1. It tries, in turn, null placement, text against text,
 * integers, mixed numbers, dates and times, and byte arrays. When none of these applies, it
 * compares both values as text.
 */
#include "ValueCompare.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

template <typename T> int order(const T &a, const T &b) {
    // Uses only operator<, so any type that has it can be ordered.
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isIntegral(int type) {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QDateTime asDateTime(const QVariant &v) {
    // Dates become the start of their day, and times are placed on one fixed date, so any two
    // temporal values compare as date-times.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        return v.toDateTime();
    }
}

bool isTemporal(int type) {
    return type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime;
}

} // namespace

int ValueCompare::compare(const QVariant &a, const QVariant &b, bool caseInsensitive) {
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = a.typeId(), tb = b.typeId();
    if (ta == QMetaType::QString && tb == QMetaType::QString) {
        // Both strings are read in place through constData rather than converted.
        const int c = QStringView(*static_cast<const QString *>(a.constData()))
                          .compare(QStringView(*static_cast<const QString *>(b.constData())),
                                   caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Integer kinds, including bool and char, compare as 64-bit values, which keeps precision that
    // a double loses above 2^53.
    if (isIntegral(ta) && isIntegral(tb))
        return order(a.toLongLong(), b.toLongLong());
    // An integer against a floating value goes through double, so 2 equals 2.0 and 3 is less than
    // 3.5.
    if ((isIntegral(ta) || ta == QMetaType::Double || ta == QMetaType::Float) &&
        (isIntegral(tb) || tb == QMetaType::Double || tb == QMetaType::Float))
        return order(a.toDouble(), b.toDouble());
    if (isTemporal(ta) && isTemporal(tb))
        return order(asDateTime(a), asDateTime(b));
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray)
        return order(a.toByteArray(), b.toByteArray());
    // Anything else, such as a number against a string, compares as text: 10 against '9' gives −1
    // because '1' sorts before '9'.
    const int c =
        a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

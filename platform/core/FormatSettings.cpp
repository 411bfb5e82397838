/*
 * Reads the system locale's short date and long time formats, with test overrides taking
 * precedence, and uses them to convert dates and times to and from text. Two-digit year patterns
 * are widened to "yyyy" throughout. StrToDate tries the exact format first and then a loose parse
 * of three numbers in the format's day, month and year order. StrToDateOfAnyLocale falls back
 * further to a cached list of every locale's short format.
 */
#include "FormatSettings.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// A two-digit year cannot tell 1899 from 1999; widen it.
QString withFourDigitYears(QString format) {
    // Any run of y's becomes "yyyy", so "dd.MM.yy" gives "dd.MM.yyyy".
    static const QRegularExpression years(QStringLiteral("y+"));
    return format.replace(years, QStringLiteral("yyyy"));
}

// The short date format of every locale, as ShortDateFormat would have made
// it there: ISO and the C locale's first, then the rest in Qt's locale order.
const QStringList &everyShortDateFormat() {
    // Built once on the first call; the contains check keeps only the first occurrence of each
    // format, which preserves the order.
    static const QStringList formats = [] {
        QStringList list{QStringLiteral("yyyy-MM-dd"),
                         withFourDigitYears(QLocale::c().dateFormat(QLocale::ShortFormat))};
        for (const QLocale &locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString format = withFourDigitYears(locale.dateFormat(QLocale::ShortFormat));
            if (!list.contains(format))
                list << format;
        }
        return list;
    }();
    return formats;
}

QString &shortOverride() {
    // An empty string means no override; both values are process-wide and are set only through
    // setOverride and clearOverride.
    static QString value;
    return value;
}
QString &timeOverride() {
    static QString value;
    return value;
}
} // namespace

QDateTime FormatSettings::ZeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString FormatSettings::ShortDateFormat() {
    if (!shortOverride().isEmpty())
        return shortOverride();
    return withFourDigitYears(QLocale::system().dateFormat(QLocale::ShortFormat));
}

QString FormatSettings::LongTimeFormat() {
    if (!timeOverride().isEmpty())
        return timeOverride();
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // The log list wants the time of day only: no time-zone text.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    // Removes each run of 't' together with the whitespace around it: "HH:mm:ss t" becomes
    // "HH:mm:ss".
    format.replace(zone, QString());
    return format.trimmed();
}

QString FormatSettings::DateToStr(const QDate &date) {
    return QLocale::system().toString(date, ShortDateFormat());
}

QString FormatSettings::TimeToStr(const QTime &time) {
    return QLocale::system().toString(time, LongTimeFormat());
}

QDate FormatSettings::StrToDate(const QString &text) {
    const QString format = ShortDateFormat();
    // Exactly the format first: it may spell the month out.
    const QDate exact = QLocale::system().toDate(text.trimmed(), format);
    if (exact.isValid())
        return exact;

    // Order of day, month and year as the format has them.
    QString order;
    for (QChar c : format) {
        const QChar lower = c.toLower();
        // The first occurrence of each letter, ignoring case, sets the order: "MM/dd/yyyy" yields
        // "mdy".
        if ((lower == u'd' || lower == u'm' || lower == u'y') && !order.contains(lower))
            order += lower;
    }
    // A format that lacks one of the three parts falls back to day, month, year.
    if (order.size() != 3)
        order = QStringLiteral("dmy");

    // Three groups of one to four digits, each pair split by one non-digit, such as "5.3.24" or
    // "5-3-2024".
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{1,4})\\D(\\d{1,4})\\D(\\d{1,4})\\s*$"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return {};
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const int value = match.captured(i + 1).toInt();
        const QChar part = order.at(i);
        if (part == u'd')
            day = value;
        else if (part == u'm')
            month = value;
        else {
            year = value;
            // The current century is added, then the year is moved by 100 so that it falls between
            // now-50 and now+49; a three- or four-digit entry is taken as it stands, so "024" is
            // the year 24.
            if (match.captured(i + 1).size() <= 2) {
                // Two-digit years fall in the window of fifty years around now.
                const int now = QDate::currentDate().year();
                year += (now / 100) * 100;
                if (year > now + 49)
                    year -= 100;
                else if (year < now - 50)
                    year += 100;
            }
        }
    }
    // QDate rejects impossible parts such as month 13 or day 31 in April, which gives an invalid
    // date.
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

QDate FormatSettings::StrToDateOfAnyLocale(const QString &text) {
    const QDate own = StrToDate(text);
    if (own.isValid())
        return own;
    const QString trimmed = text.trimmed();
    // Blank text stops here instead of being tried against every format.
    if (trimmed.isEmpty())
        return {};
    // The C locale comes first, so English month names are tried before the user's.
    const QLocale locales[] = {QLocale::c(), QLocale::system()};
    for (const QString &format : everyShortDateFormat())
        for (const QLocale &locale : locales) {
            const QDate date = locale.toDate(trimmed, format);
            if (date.isValid())
                return date;
        }
    return {};
}

void FormatSettings::setOverride(const QString &shortDateFormat, const QString &longTimeFormat) {
    shortOverride() = shortDateFormat;
    timeOverride() = longTimeFormat;
}

void FormatSettings::clearOverride() {
    shortOverride().clear();
    timeOverride().clear();
}

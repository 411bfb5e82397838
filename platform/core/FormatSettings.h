#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The user's date and time formats, as the operating system's locale gives
// them. Dates always carry four year digits so that a date written today and
// read back in fifty years is still the same day (the zero date 1899-12-30
// included).
class FormatSettings {
public:
    // The zero date-time: 30 December 1899, midnight.
    static QDateTime ZeroDateTime();

    static QString ShortDateFormat();
    static QString LongTimeFormat();

    static QString DateToStr(const QDate &date);
    static QString TimeToStr(const QTime &time);
    // Lenient like a desktop date field: one or two digits for day and month,
    // any non-digit separator, in the order of the short date format. Returns
    // an invalid date when the text is not a date.
    static QDate StrToDate(const QString &text);
    // A date that this program may have written under any locale: StrToDate
    // first, then the short date format of every locale Qt knows (four-digit
    // years), each read with the C locale's and the user's month names, so a
    // date stored before the locale changed still reads as that day. Returns
    // an invalid date when no format fits.
    static QDate StrToDateOfAnyLocale(const QString &text);

    // Tests pin the formats so that results do not depend on the machine.
    static void setOverride(const QString &shortDateFormat, const QString &longTimeFormat);
    static void clearOverride();
};

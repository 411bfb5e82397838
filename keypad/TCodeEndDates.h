#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

// The day each person's codes end ("Geldig tot"): from that day on the
// program erases the person's codes on every keypad. Kept in one small text
// file per project beside the slot states; it holds names and dates, never a
// code.
//
// File: a header line, then one line per person:
//   yyyy-MM-dd;name
// the name as the user gave it, with \\, \n and \r written as escapes.
class TCodeEndDates {
public:
    struct TEntry {
        QString Name;
        QDate End;
    };

    // The file of a project, beside its slot states (CodeEnds_<server>_<port>.txt).
    static QString FileNameFor(const QString &Folder, const QString &ServerIP, int ServerPort);

    // Reads FileName; a missing file holds no dates. False (and Error says
    // why) when it cannot be read or is not one of ours: then no dates are
    // known and Save leaves that file alone.
    bool Load(const QString &FileName, QString *Error = nullptr);
    // Writes the file as a whole (or not at all).
    bool Save(QString *Error = nullptr) const;
    QString FileName() const { return FFileName; }
    bool Readable() const { return FReadable; }

    // The person's end day, invalid when none is set.
    QDate End(const QString &Name) const;
    // An invalid End forgets the person's end day.
    void Set(const QString &Name, const QDate &End);
    // Every person with an end day, by name.
    QList<TEntry> Entries() const;
    // The people whose end day has come by Today, earliest first.
    QList<TEntry> Due(const QDate &Today) const;
    // An end day that comes within Days days after Today (and has not come yet).
    static bool EndsSoon(const QDate &End, const QDate &Today, int Days = 7);

private:
    QString FFileName;
    bool FReadable = true;
    // By person (TKeypadPeople::Key).
    QMap<QString, TEntry> FEntries;
};

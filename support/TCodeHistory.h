#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One change to a keypad's codes: who did what to which slot of which module.
struct TCodeHistoryEntry {
    QDateTime When; // from the log-list line's time stamp (filled by Read)
    QString User;
    QString ModuleName;
    int Group = 0;
    int Address = 0;
    int Slot = 0; // 1-based code number; 0 for an event of the whole module (read-out)
    QString SlotName;
    QString What; // Dutch, e.g. "code opgeslagen", "code gewist", "module uitgelezen"

    bool operator==(const TCodeHistoryEntry &Other) const = default;
};

// The change history lives in the daily log-list files, one line per change,
// so it is kept (and swept after 30 days) with the rest of the log list.
class TCodeHistory {
public:
    // An entry of a change that happens now (When is left to the log list).
    static TCodeHistoryEntry Entry(const QString &What, const QString &User, const QString &ModuleName,
                                   int Group, int Address, int Slot, const QString &SlotName);
    // The log-list text of an entry (the log list adds its own time stamp).
    // Never contains a code.
    static QString Line(const TCodeHistoryEntry &Entry);
    // Text in double quotes with the history's escapes, for any free text
    // (a name, a server's message) in another log-list line.
    static QString Quoted(const QString &Text);
    // The user named in new entries: the operating-system login name.
    static QString CurrentUser();
    // The history lines of the log-list files of the Days days up to Today
    // found in LogFolder, newest first. Other log-list lines are skipped.
    static QList<TCodeHistoryEntry> Read(const QString &LogFolder, const QDate &Today, int Days = 30);

    // One log-list line (with its " @ " time stamp) of Day; false for a line
    // that is not a history line.
    static bool Parse(const QString &LogLine, const QDate &Day, TCodeHistoryEntry &Entry);

    // The Dutch texts of What.
    static QString CodeSaved();
    static QString CodeErased();
    static QString ModuleReadOut();
};

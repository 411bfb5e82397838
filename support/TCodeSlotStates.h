#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// What the program knows about each code slot of a project's keypads: found
// in the module by the last read-out, sent over the bus since, stored on the
// server but still waiting for the bus, or found different by the last
// read-out. Kept in one small text file per project; it names slots by
// member and keypad-action row and never holds a code.
//
// File: a header line, then one line per slot with a state:
//   MemberID;ActionNr;state;yyyy-MM-dd;sequence
// The sequence orders the slots that wait for the bus, oldest first.
class TCodeSlotStates {
public:
    // ChangedOnBus: another client was heard programming the slot.
    // ModuleReadOut: kept under ActionNr 0, the day the module was last read
    // out and stored.
    enum TState { None = 0, InModule, Sent, Waiting, Different, ChangedOnBus, ModuleReadOut };

    struct TEntry {
        QString MemberID;
        int ActionNr = 0;
        TState State = None;
        QDate Date;
        qint64 Sequence = 0;
    };

    TCodeSlotStates() = default;

    // The file of a project, named by the server it lives on.
    static QString FileNameFor(const QString &Folder, const QString &ServerIP, int ServerPort);

    // Reads FileName; a missing file is an empty set of states. False (and
    // Error says why) when the file cannot be read or is not one of ours:
    // then the states start empty and Save leaves that file alone.
    bool Load(const QString &FileName, QString *Error = nullptr);
    // Writes the file as a whole (or not at all). False when it could not be
    // written, or when it was unreadable at Load.
    bool Save(QString *Error = nullptr) const;
    QString FileName() const { return FFileName; }
    bool Readable() const { return FReadable; }

    TState State(const QString &MemberID, int ActionNr) const;
    QDate Date(const QString &MemberID, int ActionNr) const;
    // A slot that turns Waiting keeps its place in the queue when it was
    // waiting already; None forgets the slot.
    void Set(const QString &MemberID, int ActionNr, TState State, const QDate &Date);
    // The slots waiting for the bus, oldest first.
    QList<TEntry> WaitingSlots() const;
    int Count() const { return int(FEntries.size()); }

    // The words in the file, and the tooltip the code list shows.
    static QString StateWord(TState State);
    static TState StateOfWord(const QString &Word);
    static QString ToolTip(TState State, const QDate &Date);

private:
    using TKey = QPair<QString, int>;
    QString FFileName;
    bool FReadable = true;
    QMap<TKey, TEntry> FEntries;
    qint64 FNextSequence = 1;
};

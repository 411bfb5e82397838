#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

// What the program knows about each code slot of a project's keypads: found
// in the module by the last read-out, sent over the bus since, stored on the
// server but still waiting for the bus, or found different by the last
// read-out. Kept in one small text file per project; it names slots by
// member and keypad-action row and never holds a code.
//
// File: a header line, then one line per slot with a state:
//   MemberID;ActionNr;state;yyyy-MM-dd;sequence
// The sequence orders the slots that wait for the bus, oldest first. Lines
// this program does not understand are kept byte for byte.
//
// Two copies of the program (two logins, one documents folder) may share the
// file: each write happens under a lock file beside it, after reading the
// file again, and changes only the slots this copy set since; the other
// copy's slots stay as it wrote them.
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

    // Only a regular file (or a link to one) up to this size is read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // Reads FileName; a missing file is an empty set of states. False (and
    // Error says why) when the file cannot be read, is too large, is no
    // regular file or is not one of ours: then the states start empty and
    // Save leaves that file alone.
    bool Load(const QString &FileName, QString *Error = nullptr);
    // Under the lock file: reads the file again, puts this copy's changes
    // since the last save over it and writes it as a whole (or not at all).
    // False when it could not be written (the changes wait for the next
    // save), or when it was unreadable at Load.
    bool Save(QString *Error = nullptr);
    // Reads the file again, so the slots another copy changed (and those that
    // wait in it) are seen; this copy's unsaved changes stay over them.
    // False, and the states stay as they were, when it cannot be read.
    bool Refresh(QString *Error = nullptr);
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
    struct TContents {
        QMap<TKey, TEntry> Entries;
        QList<QByteArray> Foreign;
        qint64 NextSequence = 1;
    };
    // Reads and parses the file; a missing file is empty contents.
    bool ReadFile(TContents &Contents, QString *Error) const;
    // The file's contents with this copy's changes over them.
    void TakeOver(TContents &&Contents);

    QString FFileName;
    bool FReadable = true;
    QMap<TKey, TEntry> FEntries;
    // Lines of the file that are not understood, written back as they were.
    QList<QByteArray> FForeign;
    qint64 FNextSequence = 1;
    // The slots set since the file was last written, and those among them
    // that took a new place in the queue.
    QSet<TKey> FChanged;
    QSet<TKey> FNewPlace;
};

/*
 * Keeps the state of each slot in memory and mirrors it to a text file that other copies of the
 * program may share. ReadFile splits the file into lines that round-trip exactly through lineOf
 * and foreign lines. TakeOver lays this copy's changed slots (FChanged) over what was read and
 * renumbers the slots that took a new queue place. Load, Refresh and Save each call ReadFile and
 * then TakeOver; Save does both under a lock file and then writes everything back. Set changes
 * memory only, and only a successful Save clears FChanged.
 */
#include "TCodeSlotStates.h"

#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

namespace {

const QByteArray Header = QByteArrayLiteral("# Tessaro codeslots 1");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// This is the only form in which a slot line is read back. A line that differs in any byte from
// this output, such as a sequence written as 07, is treated as foreign.
QByteArray lineOf(const TCodeSlotStates::TEntry &e) {
    return QStringLiteral("%1;%2;%3;%4;%5")
        .arg(e.MemberID)
        .arg(e.ActionNr)
        .arg(TCodeSlotStates::StateWord(e.State), e.Date.toString(DateFormat))
        .arg(e.Sequence)
        .toUtf8();
}

void setError(QString *Error, const QString &Text) {
    if (Error)
        *Error = Text;
}

} // namespace

QString TCodeSlotStates::FileNameFor(const QString &Folder, const QString &ServerIP, int ServerPort) {
    // An address of any form gives a plain file name.
    QString server = ServerIP;
    // Example: server fe80::1%eth0 on port 8080 gives CodeSlots_fe80__1_eth0_8080.txt, because the
    // colon and the percent sign become underscores. Letters of any script are kept.
    for (QChar &c : server)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
            c = u'_';
    return QDir(Folder).filePath(QStringLiteral("CodeSlots_%1_%2.txt").arg(server).arg(ServerPort));
}

QString TCodeSlotStates::StateWord(TState State) {
    switch (State) {
    case InModule:
        return QStringLiteral("in-module");
    case Sent:
        return QStringLiteral("verstuurd");
    case Waiting:
        return QStringLiteral("wacht");
    case Different:
        return QStringLiteral("anders");
    case ChangedOnBus:
        return QStringLiteral("elders");
    case ModuleReadOut:
        return QStringLiteral("uitgelezen");
    // None has no word, so an empty state field reads back as None, which ReadFile rejects.
    case None:
        break;
    }
    return {};
}

TCodeSlotStates::TState TCodeSlotStates::StateOfWord(const QString &Word) {
    for (const TState s : {InModule, Sent, Waiting, Different, ChangedOnBus, ModuleReadOut})
        if (Word == StateWord(s))
            return s;
    return None;
}

// Sent and Waiting show no date, so Date is ignored for them.
QString TCodeSlotStates::ToolTip(TState State, const QDate &Date) {
    const QString date = Date.toString(QStringLiteral("dd-MM-yyyy"));
    switch (State) {
    case InModule:
        return QStringLiteral("In de module (%1)").arg(date);
    case Sent:
        return QStringLiteral("Verstuurd, nog niet uitgelezen");
    case Waiting:
        return QStringLiteral("Wacht op de bus");
    case Different:
        return QStringLiteral("Anders in de module (%1)").arg(date);
    case ChangedOnBus:
        return QStringLiteral("Op de bus gewijzigd door een ander (%1); lees de module uit").arg(date);
    case ModuleReadOut:
        return QStringLiteral("Uitgelezen (%1)").arg(date);
    case None:
        break;
    }
    return {};
}

bool TCodeSlotStates::ReadFile(TContents &Contents, QString *Error) const {
    Contents = TContents();
    const auto refuse = [&](const QString &Why) {
        setError(Error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FFileName), Why));
        return false;
    };
    const QFileInfo info(FFileName);
    if (!info.exists())
        return true;
    // A device or a pipe in its place would never end or never answer.
    if (!info.isFile())
        return refuse(QStringLiteral("geen gewoon bestand"));
    if (info.size() > MaxFileSize)
        return refuse(QStringLiteral("groter dan %1 bytes").arg(MaxFileSize));
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // Reading one byte past the limit catches a file that grew after the size check above.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    if (bytes.size() > MaxFileSize)
        return refuse(QStringLiteral("groter dan %1 bytes").arg(MaxFileSize));
    // The header is compared after trimming, so a trailing CR is accepted there. A data line
    // ending in CR fails the exact comparison and is kept as foreign.
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != Header)
        return refuse(QStringLiteral("geen bestand met codetoestanden"));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        const QStringList parts = line.split(u';');
        bool actionOk = false;
        bool sequenceOk = false;
        TEntry entry;
        if (parts.size() == 5) {
            entry.MemberID = parts.at(0);
            entry.ActionNr = parts.at(1).toInt(&actionOk);
            entry.State = StateOfWord(parts.at(2));
            entry.Date = QDate::fromString(parts.at(3), DateFormat);
            entry.Sequence = parts.at(4).toLongLong(&sequenceOk);
        }
        // A second line for the same slot goes to Foreign, so the first line read wins.
        const TKey key{entry.MemberID, entry.ActionNr};
        // Only a line exactly as this program writes it is one of its own.
        if (!actionOk || !sequenceOk || entry.MemberID.isEmpty() || entry.State == None ||
            !entry.Date.isValid() || Contents.Entries.contains(key) || lineOf(entry) != lines.at(i)) {
            // Written by another version or by hand: kept as it is.
            if (!lines.at(i).trimmed().isEmpty())
                Contents.Foreign << lines.at(i);
            continue;
        }
        // NextSequence ends one past the highest sequence read: sequences 3 and 7 give 8, and an
        // empty file keeps 1.
        Contents.NextSequence = std::max(Contents.NextSequence, entry.Sequence + 1);
        Contents.Entries.insert(key, entry);
    }
    return true;
}

void TCodeSlotStates::TakeOver(TContents &&Contents) {
    // This copy's slots take a place in the queue after every slot in the
    // file, in the order they were set here.
    qint64 next = Contents.NextSequence;
    // A slot set to None is in FChanged but not in FEntries, so it is removed from the file's
    // contents as well.
    QList<TEntry> newPlaces;
    for (const TKey &key : std::as_const(FChanged)) {
        const auto own = FEntries.constFind(key);
        if (own == FEntries.constEnd()) {
            Contents.Entries.remove(key);
            continue;
        }
        Contents.Entries.insert(key, *own);
        if (FNewPlace.contains(key))
            newPlaces << *own;
    }
    // Example: the file's NextSequence is 8 and two local new places have sequences 5 and 2. The
    // slot with 2 becomes 8, the slot with 5 becomes 9, and FNextSequence becomes 10.
    std::sort(newPlaces.begin(), newPlaces.end(),
              [](const TEntry &a, const TEntry &b) { return a.Sequence < b.Sequence; });
    for (const TEntry &e : newPlaces)
        Contents.Entries[{e.MemberID, e.ActionNr}].Sequence = next++;
    // Slots not changed here take the file's version. FChanged is kept, so a later Refresh or a
    // retried Save applies these changes again. FNewPlace is cleared, so those slots keep the
    // numbers they just got.
    FEntries = std::move(Contents.Entries);
    FForeign = std::move(Contents.Foreign);
    FNextSequence = next;
    FNewPlace.clear();
}

// Everything from the previous file is dropped, including changes not yet saved.
bool TCodeSlotStates::Load(const QString &FileName, QString *Error) {
    FFileName = FileName;
    FEntries.clear();
    FForeign.clear();
    FChanged.clear();
    FNewPlace.clear();
    FNextSequence = 1;
    FReadable = true;
    TContents contents;
    if (!ReadFile(contents, Error)) {
        // Save now refuses and Refresh does nothing until a later Load succeeds.
        FReadable = false;
        return false;
    }
    TakeOver(std::move(contents));
    return true;
}

bool TCodeSlotStates::Refresh(QString *Error) {
    // With no file loaded, or a file that was unreadable at Load, there is nothing to re-read, and
    // this counts as success.
    if (FFileName.isEmpty() || !FReadable)
        return true;
    TContents contents;
    // When the read fails, the current states and pending changes stay as they are.
    if (!ReadFile(contents, Error))
        return false;
    TakeOver(std::move(contents));
    return true;
}

bool TCodeSlotStates::Save(QString *Error) {
    if (FFileName.isEmpty())
        return true;
    if (!FReadable) {
        setError(
            Error,
            QStringLiteral("%1: onleesbaar, niet overschreven").arg(QDir::toNativeSeparators(FFileName)));
        return false;
    }
    // The other copy waits for this write, at most a few seconds; a lock left
    // by a copy that died is taken over after a while.
    QLockFile lock(FFileName + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(5000)) {
        setError(Error, QStringLiteral("%1: vergrendeld door een ander programma")
                            .arg(QDir::toNativeSeparators(FFileName)));
        return false;
    }
    TContents contents;
    // The file is read again under the lock, so a write another copy made since the last read is
    // merged rather than overwritten.
    if (!ReadFile(contents, Error))
        return false;
    TakeOver(std::move(contents));
    // Slots are written in QMap order (MemberID, then ActionNr), not in queue order; the sequence
    // field carries the queue. Foreign lines come after them.
    QByteArray text = Header + '\n';
    for (const TEntry &e : std::as_const(FEntries))
        text += lineOf(e) + '\n';
    for (const QByteArray &line : std::as_const(FForeign))
        text += line + '\n';
    QString reason;
    if (TWholeFile::Replace(FFileName, text, &reason) != TWholeFile::Done) {
        setError(Error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FFileName), reason));
        return false;
    }
    // Only a written file clears FChanged. After any failure, the same changes are merged again at
    // the next Save.
    FChanged.clear();
    return true;
}

TCodeSlotStates::TState TCodeSlotStates::State(const QString &MemberID, int ActionNr) const {
    const auto found = FEntries.constFind({MemberID, ActionNr});
    return found == FEntries.constEnd() ? None : found->State;
}

QDate TCodeSlotStates::Date(const QString &MemberID, int ActionNr) const {
    const auto found = FEntries.constFind({MemberID, ActionNr});
    return found == FEntries.constEnd() ? QDate() : found->Date;
}

void TCodeSlotStates::Set(const QString &MemberID, int ActionNr, TState State, const QDate &Date) {
    const TKey key{MemberID, ActionNr};
    // The slot is recorded even for None, so TakeOver removes it from the file too.
    FChanged.insert(key);
    if (State == None) {
        FEntries.remove(key);
        FNewPlace.remove(key);
        return;
    }
    TEntry &entry = FEntries[key];
    // A slot new to FEntries starts as None, so it always takes a new place. Only Waiting over
    // Waiting keeps the old sequence; any other state takes the next number.
    const bool keepPlace = State == Waiting && entry.State == Waiting;
    entry.MemberID = MemberID;
    entry.ActionNr = ActionNr;
    entry.State = State;
    entry.Date = Date;
    if (!keepPlace) {
        entry.Sequence = FNextSequence++;
        FNewPlace.insert(key);
    }
}

QList<TCodeSlotStates::TEntry> TCodeSlotStates::WaitingSlots() const {
    QList<TEntry> out;
    for (const TEntry &e : FEntries)
        if (e.State == Waiting)
            out << e;
    std::sort(out.begin(), out.end(),
              [](const TEntry &a, const TEntry &b) { return a.Sequence < b.Sequence; });
    return out;
}

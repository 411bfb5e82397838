#include "TCodeSlotStates.h"

#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

const QByteArray Header = QByteArrayLiteral("# Tessaro codeslots 1");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

void setError(QString *Error, const QString &Text) {
    if (Error)
        *Error = Text;
}

} // namespace

QString TCodeSlotStates::FileNameFor(const QString &Folder, const QString &ServerIP, int ServerPort) {
    // An address of any form gives a plain file name.
    QString server = ServerIP;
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

bool TCodeSlotStates::Load(const QString &FileName, QString *Error) {
    FFileName = FileName;
    FEntries.clear();
    FNextSequence = 1;
    FReadable = true;
    QFile file(FileName);
    if (!file.exists())
        return true;
    const auto refuse = [&](const QString &Why) {
        FEntries.clear();
        FNextSequence = 1;
        FReadable = false;
        setError(Error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FileName), Why));
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != Header)
        return refuse(QStringLiteral("geen bestand met codetoestanden"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty())
            continue;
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
        if (!actionOk || !sequenceOk || entry.MemberID.isEmpty() || entry.State == None ||
            !entry.Date.isValid())
            return refuse(QStringLiteral("regel %1 is onleesbaar").arg(i + 1));
        FNextSequence = std::max(FNextSequence, entry.Sequence + 1);
        FEntries.insert({entry.MemberID, entry.ActionNr}, entry);
    }
    return true;
}

bool TCodeSlotStates::Save(QString *Error) const {
    if (FFileName.isEmpty())
        return true;
    if (!FReadable) {
        setError(
            Error,
            QStringLiteral("%1: onleesbaar, niet overschreven").arg(QDir::toNativeSeparators(FFileName)));
        return false;
    }
    QByteArray text = Header + '\n';
    for (const TEntry &e : FEntries)
        text += QStringLiteral("%1;%2;%3;%4;%5\n")
                    .arg(e.MemberID)
                    .arg(e.ActionNr)
                    .arg(StateWord(e.State), e.Date.toString(DateFormat))
                    .arg(e.Sequence)
                    .toUtf8();
    QString reason;
    if (TWholeFile::Replace(FFileName, text, &reason) != TWholeFile::Done) {
        setError(Error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FFileName), reason));
        return false;
    }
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
    if (State == None) {
        FEntries.remove(key);
        return;
    }
    TEntry &entry = FEntries[key];
    const bool keepPlace = State == Waiting && entry.State == Waiting;
    entry.MemberID = MemberID;
    entry.ActionNr = ActionNr;
    entry.State = State;
    entry.Date = Date;
    if (!keepPlace)
        entry.Sequence = FNextSequence++;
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

/*
 * Keeps each person's end day in a map keyed by TKeypadPeople::Key and moves it to and from one
 * text file. Load clears everything and reads the file; if the file is bad it leaves no dates and
 * marks itself unreadable, so Save will not overwrite that file. Save writes the map back as one
 * whole file. Names pass through escaped on the way out and unescaped on the way in, so a name
 * that contains a line break still fits on one line.
 */
#include "TCodeEndDates.h"

#include "TCodeSlotStates.h"
#include "TKeypadPeople.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QByteArray Header = QByteArrayLiteral("# Tessaro einddata 1");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// Callers may pass a null Error; the text is then dropped.
void setError(QString *Error, const QString &Text) {
    if (Error)
        *Error = Text;
}

// The backslash is doubled first, so unescaped can tell a name's own backslash followed by n
// (written as three characters) from a line break (written as backslash and n).
QString escaped(const QString &Name) {
    QString out;
    for (const QChar c : Name) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// A lone backslash at the end is kept as it is; any other escaped character stands for itself, so
// "\x" reads "x".
QString unescaped(const QString &Text) {
    QString out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != u'\\' || i + 1 >= Text.size()) {
            out += c;
            continue;
        }
        const QChar next = Text.at(++i);
        out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

} // namespace

// Takes the slot-states file name from its first underscore on and puts "CodeEnds" in front, so
// both files carry the same server and port part.
QString TCodeEndDates::FileNameFor(const QString &Folder, const QString &ServerIP, int ServerPort) {
    // Named as the slot states are, so the two files of a project lie side by side.
    const QFileInfo states(TCodeSlotStates::FileNameFor(Folder, ServerIP, ServerPort));
    return QDir(Folder).filePath(QStringLiteral("CodeEnds") +
                                 states.fileName().mid(states.fileName().indexOf(u'_')));
}

bool TCodeEndDates::Load(const QString &FileName, QString *Error) {
    // The name is set before any check, so a later Save targets this file even when the load
    // fails.
    FFileName = FileName;
    FEntries.clear();
    FReadable = true;
    QFile file(FileName);
    if (!file.exists())
        return true;
    // Entries read before the bad line are dropped too: a file is taken whole or not at all.
    const auto refuse = [&](const QString &Why) {
        FEntries.clear();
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
    // The header is compared trimmed, so a CRLF line end still matches; an existing empty file
    // gives one empty line and is refused.
    if (lines.isEmpty() || lines.first().trimmed() != Header)
        return refuse(QStringLiteral("geen bestand met einddata"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        if (line.trimmed().isEmpty())
            continue;
        // A line without ';' gives -1, so the whole line is read as the date and the name stays
        // empty.
        const qsizetype separator = line.indexOf(u';');
        const QDate end = QDate::fromString(line.left(separator), DateFormat);
        const QString name = separator < 0 ? QString() : unescaped(line.mid(separator + 1).trimmed());
        if (!end.isValid() || TKeypadPeople::Key(name).isEmpty())
            return refuse(QStringLiteral("regel %1 is onleesbaar").arg(i + 1));
        // When a person appears twice, the later line wins.
        FEntries.insert(TKeypadPeople::Key(name), {name, end});
    }
    return true;
}

bool TCodeEndDates::Save(QString *Error) const {
    // Nothing was ever loaded, so there is nowhere to write; this counts as success.
    if (FFileName.isEmpty())
        return true;
    if (!FReadable) {
        setError(
            Error,
            QStringLiteral("%1: onleesbaar, niet overschreven").arg(QDir::toNativeSeparators(FFileName)));
        return false;
    }
    // Lines come out in key order, because the map is sorted by key.
    QByteArray text = Header + '\n';
    for (const TEntry &e : FEntries)
        text += (e.End.toString(DateFormat) + u';' + escaped(e.Name) + u'\n').toUtf8();
    QString reason;
    if (TWholeFile::Replace(FFileName, text, &reason) != TWholeFile::Done) {
        setError(Error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FFileName), reason));
        return false;
    }
    return true;
}

QDate TCodeEndDates::End(const QString &Name) const {
    // An unknown person gives a default TEntry, whose date is invalid.
    return FEntries.value(TKeypadPeople::Key(Name)).End;
}

void TCodeEndDates::Set(const QString &Name, const QDate &End) {
    // The key is built from the untrimmed name, and the name is stored trimmed.
    const QString key = TKeypadPeople::Key(Name);
    if (key.isEmpty())
        return;
    if (!End.isValid())
        FEntries.remove(key);
    else
        FEntries.insert(key, {Name.trimmed(), End});
}

QList<TCodeEndDates::TEntry> TCodeEndDates::Entries() const {
    return FEntries.values();
}

QList<TCodeEndDates::TEntry> TCodeEndDates::Due(const QDate &Today) const {
    QList<TEntry> out;
    for (const TEntry &e : FEntries)
        if (e.End <= Today)
            out << e;
    // The map already runs in key order, and the stable sort keeps that order among people with
    // the same end day.
    std::stable_sort(out.begin(), out.end(), [](const TEntry &a, const TEntry &b) { return a.End < b.End; });
    return out;
}

bool TCodeEndDates::EndsSoon(const QDate &End, const QDate &Today, int Days) {
    // An end day 3 days after Today gives daysTo 3, which is at most 7, so the result is true; an
    // end day equal to Today gives false, because that person is already due.
    return End.isValid() && End > Today && Today.daysTo(End) <= Days;
}

// The change history in the log list. A history line reads
//   Geschiedenis: "code opgeslagen" door "jan", module "Voordeur" (1.12), code 3 "Familie"
// (without ", code ..." for an event of the whole module). Every free text is
// quoted with backslash escapes, so any name reads back as it was written.
#include "TCodeHistory.h"

#include "FormatSettings.h"
#include "KVC_CStuff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

const QString Prefix = QStringLiteral("Geschiedenis: ");
const QString StampSeparator = QStringLiteral(" @ ");

// A character the log list's 8-bit file encoding keeps as it is.
bool survivesFile(const QString &Character) {
    return QString::fromLocal8Bit(Character.toLocal8Bit()) == Character;
}

QString quoted(const QString &Text) {
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // A surrogate pair is one character for the file.
        QString character(c);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
            character += Text.at(++i);
        const char32_t code = character.toUcs4().value(0);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (code < 0x20 || code == 0x7f || (code >= 0x80 && !survivesFile(character)))
            out += QStringLiteral("\\u{%1}").arg(quint32(code), 0, 16);
        else
            out += character;
    }
    out += u'"';
    return out;
}

QString unquoted(const QString &Body) {
    QString out;
    for (qsizetype i = 0; i < Body.size(); ++i) {
        const QChar c = Body.at(i);
        if (c != u'\\' || i + 1 >= Body.size()) {
            out += c;
            continue;
        }
        const QChar next = Body.at(++i);
        if (next == u'n') {
            out += u'\n';
        } else if (next == u'r') {
            out += u'\r';
        } else if (next == u'u' && i + 1 < Body.size() && Body.at(i + 1) == u'{') {
            const qsizetype close = Body.indexOf(u'}', i + 2);
            bool ok = false;
            const uint code = close < 0 ? 0 : Body.mid(i + 2, close - i - 2).toUInt(&ok, 16);
            if (ok) {
                const char32_t ucs4 = code;
                out += QString::fromUcs4(&ucs4, 1);
                i = close;
            } else {
                out += next;
            }
        } else {
            out += next;
        }
    }
    return out;
}

// Lines as the log list loads them: CR, LF and CR LF each end a line.
QStringList splitLines(const QString &Text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QTime timeOf(const QString &Stamp) {
    const QTime time = QLocale::system().toTime(Stamp.trimmed(), FormatSettings::LongTimeFormat());
    if (time.isValid())
        return time;
    const QTime plain = QTime::fromString(Stamp.trimmed(), QStringLiteral("H:mm:ss"));
    return plain.isValid() ? plain : QTime(0, 0);
}

} // namespace

QString TCodeHistory::CodeSaved() {
    return QStringLiteral("code opgeslagen");
}

QString TCodeHistory::CodeErased() {
    return QStringLiteral("code gewist");
}

QString TCodeHistory::ModuleReadOut() {
    return QStringLiteral("module uitgelezen");
}

QString TCodeHistory::Quoted(const QString &Text) {
    return quoted(Text);
}

QString TCodeHistory::Line(const TCodeHistoryEntry &Entry) {
    QString line = Prefix + quoted(Entry.What) + QStringLiteral(" door ") + quoted(Entry.User) +
                   QStringLiteral(", module ") + quoted(Entry.ModuleName) +
                   QStringLiteral(" (%1.%2)").arg(Entry.Group).arg(Entry.Address);
    if (Entry.Slot != 0)
        line += QStringLiteral(", code %1 ").arg(Entry.Slot) + quoted(Entry.SlotName);
    return line;
}

TCodeHistoryEntry TCodeHistory::Entry(const QString &What, const QString &User, const QString &ModuleName,
                                      int Group, int Address, int Slot, const QString &SlotName) {
    TCodeHistoryEntry entry;
    entry.User = User;
    entry.ModuleName = ModuleName;
    entry.Group = Group;
    entry.Address = Address;
    entry.Slot = Slot;
    entry.SlotName = SlotName;
    entry.What = What;
    return entry;
}

QString TCodeHistory::CurrentUser() {
    try {
        const QString name = TdmCStuff::LoginName();
        if (!name.isEmpty())
            return name;
    } catch (const std::exception &) {
        // The environment's name below.
    }
    const QString name = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    return name.isEmpty() ? QStringLiteral("onbekend") : name;
}

bool TCodeHistory::Parse(const QString &LogLine, const QDate &Day, TCodeHistoryEntry &Entry) {
    static const QString text = QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"");
    static const QRegularExpression pattern(
        QStringLiteral("^") + QRegularExpression::escape(Prefix) + text + QStringLiteral(" door ") + text +
        QStringLiteral(", module ") + text + QStringLiteral(" \\((-?\\d+)\\.(-?\\d+)\\)(?:, code (-?\\d+) ") +
        text + QStringLiteral(")?") + QRegularExpression::escape(StampSeparator) + QStringLiteral("(.*)$"));
    const QRegularExpressionMatch match = pattern.match(LogLine);
    if (!match.hasMatch())
        return false;
    Entry = TCodeHistoryEntry();
    Entry.What = unquoted(match.captured(1));
    Entry.User = unquoted(match.captured(2));
    Entry.ModuleName = unquoted(match.captured(3));
    Entry.Group = match.captured(4).toInt();
    Entry.Address = match.captured(5).toInt();
    if (match.hasCaptured(6)) {
        Entry.Slot = match.captured(6).toInt();
        Entry.SlotName = unquoted(match.captured(7));
    }
    // Only a line in the exact form Line writes: an escape written some
    // other way, or a text around the entry, is not one of ours.
    if (Line(Entry) + StampSeparator + match.captured(8) != LogLine)
        return false;
    Entry.When = QDateTime(Day, timeOf(match.captured(8)));
    return true;
}

QList<TCodeHistoryEntry> TCodeHistory::Read(const QString &LogFolder, const QDate &Today, int Days) {
    QList<TCodeHistoryEntry> entries;
    const QDir folder(LogFolder);
    for (int back = 0; back < Days; ++back) {
        const QDate day = Today.addDays(-back);
        // Every program's file of the day: "Loglist" + program + date + ".txt".
        const QStringList names =
            folder.entryList({QStringLiteral("Loglist*") + day.toString(QStringLiteral("yyyy-MM-dd")) +
                              QStringLiteral(".txt")},
                             QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        QList<TCodeHistoryEntry> ofDay;
        for (const QString &name : names) {
            // As the log list reads its day: a regular file of a sane size.
            const QFileInfo info(folder.filePath(name));
            if (!info.isFile() || info.size() > TdmCStuff::MaxDayFileSize)
                continue;
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.read(TdmCStuff::MaxDayFileSize + 1);
            if (file.error() != QFileDevice::NoError || bytes.size() > TdmCStuff::MaxDayFileSize)
                continue;
            const QStringList lines = splitLines(QString::fromLocal8Bit(bytes));
            // Lines are appended, so the last one is the newest.
            for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
                TCodeHistoryEntry entry;
                if (Parse(*line, day, entry))
                    ofDay.append(entry);
            }
        }
        std::stable_sort(
            ofDay.begin(), ofDay.end(),
            [](const TCodeHistoryEntry &A, const TCodeHistoryEntry &B) { return A.When > B.When; });
        entries += ofDay;
    }
    return entries;
}

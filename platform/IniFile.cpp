/*
 * Rereads the whole file as a list of lines on every call; writes edit that list and write it all
 * back through QSaveFile. findKey is the shared lookup: it finds the first section of a given
 * name, the first matching key line in it, and the position after the section's last non-blank
 * line, where WriteString adds new keys. Section and key names compare without regard to case, and
 * lines starting with ';' are comments.
 */
#include "IniFile.h"

#include "FormatSettings.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionLine(const QString &trimmed) {
    // A line is a section header when it starts with '[' and has a ']' anywhere; text after the
    // ']' is ignored.
    return trimmed.startsWith(u'[') && trimmed.contains(u']');
}

QString sectionName(const QString &trimmed) {
    // Takes the text between '[' and the first ']', trimmed: "[ Main ] x" gives "Main".
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

// Key of a "key=value" line, or a null string for comments and other lines.
QString keyOf(const QString &trimmed) {
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return {};
    const int eq = trimmed.indexOf(u'=');
    // eq <= 0 drops lines with no '=' and lines that start with '=', since they have no key.
    if (eq <= 0)
        return {};
    return trimmed.left(eq).trimmed();
}

QString valueOf(const QString &line) {
    // Everything after the first '=' is the value, so "a=b=c" yields "b=c".
    QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
    // The profile functions drop one pair of enclosing quotes.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(const QString &fileName)
    : FFileName(fileName) {}

QStringList IniFile::readLines() const {
    QFile file(FFileName);
    // A missing or unreadable file reads as empty, so reads give their defaults and the first
    // write creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting on '\n' and chopping a trailing '\r' reads files with either line-break style.
    const QString text = QString::fromLocal8Bit(file.readAll());
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    // A final line break leaves an empty last element; dropping it stops writeLines from adding
    // one more blank line on each round trip.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void IniFile::writeLines(const QStringList &lines) {
#ifdef Q_OS_WIN
    const QString lineBreak = QStringLiteral("\r\n");
#else
    const QString lineBreak = QStringLiteral("\n");
#endif
    QString text;
    for (const QString &line : lines)
        text += line + lineBreak;

    QSaveFile file(FFileName);
    const QByteArray data = text.toLocal8Bit();
    // QSaveFile writes to a temporary file, and only commit replaces the target, so a short write
    // or failed commit leaves the old file and raises.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
}

int IniFile::findKey(const QStringList &lines, const QString &Section, const QString &Ident, int *sectionEnd,
                     int *sectionLine) {
    bool inSection = false;
    // Both outputs stay -1 when the section is absent; callers use sectionLine to tell this case
    // apart.
    int found = -1;
    *sectionEnd = -1;
    *sectionLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (isSectionLine(trimmed)) {
            if (inSection)
                return found; // the first section of that name is the one used
            inSection = sectionName(trimmed).compare(Section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                *sectionLine = i;
                *sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        // sectionEnd follows the last non-blank line, so a new key goes after the section's
        // content and before blank lines that separate it from the next header.
        if (!trimmed.isEmpty())
            *sectionEnd = i + 1;
        // keyOf gives a null string for non-key lines; the isNull check stops an empty Ident from
        // matching comments and blank lines.
        if (found < 0 && keyOf(trimmed).compare(Ident, Qt::CaseInsensitive) == 0 && !keyOf(trimmed).isNull())
            found = i;
    }
    return found;
}

QString IniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const {
    const QStringList lines = readLines();
    int sectionEnd, sectionLine;
    const int at = findKey(lines, Section, Ident, &sectionEnd, &sectionLine);
    const QString value = at < 0 ? Default : valueOf(lines.at(at));
    // The cut applies to Default as well as to values read from the file.
    return value.left(MaxValueLength);
}

int IniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const {
    const QString text = ReadString(Section, Ident, QString()).trimmed();
    if (text.isEmpty())
        return Default;
    bool ok = false;
    int value = 0;
    // Accepts decimal, "0x" hex and "$" hex: "0x1F" and "$1F" both give 31, while text that does
    // not parse, like "12abc", gives Default.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : Default;
}

bool IniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const {
    // Any nonzero integer reads as true; a non-numeric value such as "true" gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

QDateTime IniFile::ReadDate(const QString &Section, const QString &Ident, const QDateTime &Default) const {
    const QString text = ReadString(Section, Ident, QString());
    if (text.isEmpty())
        return Default;
    const QDate date = FormatSettings::StrToDate(text);
    // A parsed date comes back at midnight; the stored text carries no time.
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : Default;
}

void IniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value) {
    QStringList lines = readLines();
    int sectionEnd, sectionLine;
    const int at = findKey(lines, Section, Ident, &sectionEnd, &sectionLine);
    const QString entry = Ident + u'=' + Value;
    if (at >= 0) {
        // Keep the key's spelling as the file has it.
        lines[at] = keyOf(lines.at(at).trimmed()) + u'=' + Value;
    } else if (sectionLine >= 0) {
        // The key is inserted right after the section's last non-blank line.
        lines.insert(sectionEnd, entry);
    } else {
        // With no such section, a new header and the entry are appended at the end of the file.
        lines << (u'[' + Section + u']') << entry;
    }
    writeLines(lines);
}

void IniFile::WriteInteger(const QString &Section, const QString &Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}

void IniFile::WriteBool(const QString &Section, const QString &Ident, bool Value) {
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteDate(const QString &Section, const QString &Ident, const QDateTime &Value) {
    WriteString(Section, Ident, FormatSettings::DateToStr(Value.date()));
}

bool IniFile::SectionExists(const QString &Section) const {
    return ReadSections().contains(Section, Qt::CaseInsensitive);
}

bool IniFile::ValueExists(const QString &Section, const QString &Ident) const {
    int sectionEnd, sectionLine;
    return findKey(readLines(), Section, Ident, &sectionEnd, &sectionLine) >= 0;
}

QStringList IniFile::ReadSections() const {
    QStringList result;
    for (const QString &line : readLines()) {
        const QString trimmed = line.trimmed();
        // Duplicate headers are listed once, under the spelling of their first appearance.
        if (isSectionLine(trimmed) && !result.contains(sectionName(trimmed), Qt::CaseInsensitive))
            result << sectionName(trimmed);
    }
    return result;
}

QStringList IniFile::ReadSection(const QString &Section) const {
    QStringList result;
    bool inSection = false;
    for (const QString &line : readLines()) {
        const QString trimmed = line.trimmed();
        if (isSectionLine(trimmed)) {
            // Only the first section of that name is listed, matching findKey.
            if (inSection)
                break;
            inSection = sectionName(trimmed).compare(Section, Qt::CaseInsensitive) == 0;
        } else if (inSection && !keyOf(trimmed).isNull()) {
            result << keyOf(trimmed);
        }
    }
    return result;
}

void IniFile::EraseSection(const QString &Section) {
    QStringList lines = readLines();
    QStringList kept;
    bool erasing = false;
    bool changed = false;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (isSectionLine(trimmed))
            erasing = sectionName(trimmed).compare(Section, Qt::CaseInsensitive) == 0;
        if (erasing)
            changed = true;
        else
            kept << line;
    }
    // Nothing is written when no section matched.
    if (changed)
        writeLines(kept);
}

void IniFile::DeleteKey(const QString &Section, const QString &Ident) {
    QStringList lines = readLines();
    int sectionEnd, sectionLine;
    const int at = findKey(lines, Section, Ident, &sectionEnd, &sectionLine);
    // An absent key causes no write; only the first matching line in the first matching section is
    // removed.
    if (at < 0)
        return;
    lines.removeAt(at);
    writeLines(lines);
}

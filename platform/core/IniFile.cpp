/*
 * Reads and writes an ini file as lines, keeping each line's raw bytes beside its decoded text so
 * unchanged lines are written back byte for byte. parse and join convert between bytes and lines,
 * findKey locates a key in the first section of a given name, and setString rewrites, inserts or
 * appends one line. Every read goes through readLines with no caching. Every write reads the file,
 * changes its lines and replaces the whole file through TWholeFile. ReadStringFrom and
 * WriteStringTo run the same steps on bytes in memory.
 */
#include "IniFile.h"

#include "WholeFile.h"

#include "FormatSettings.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A line counts as a section header when it starts with "[" and holds a "]" anywhere; text after
// the "]" is ignored, so "[Main] ; note" names section Main.
bool isSectionLine(const QString &trimmed) {
    return trimmed.startsWith(u'[') && trimmed.contains(u']');
}

QString sectionName(const QString &trimmed) {
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

// Key of a "key=value" line, or a null string for comments and other lines.
QString keyOf(const QString &trimmed) {
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return {};
    const int eq = trimmed.indexOf(u'=');
    // An "=" in first place would give an empty key, so "=x" yields a null key, as does a line
    // with no "=" at all.
    if (eq <= 0)
        return {};
    return trimmed.left(eq).trimmed();
}

// Takes everything after the first "=", so "a=b=c" gives "b=c". Only a matching pair of quotes is
// dropped: "x" in double quotes gives x, while mismatched quotes or a lone quote stay as they are.
QString valueOf(const QString &line) {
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

// Splits on LF only. A final LF would leave an empty last element, which is dropped, so "a\n" is
// one line, not two. Each raw line keeps its CR for rewriting, while the text copy loses it for
// matching; text is decoded with the local 8-bit codec.
IniFile::Lines IniFile::parse(const QByteArray &content) {
    Lines lines;
    lines.raw = content.split('\n');
    if (!lines.raw.isEmpty() && lines.raw.back().isEmpty())
        lines.raw.removeLast();
    lines.text.reserve(lines.raw.size());
    for (const QByteArray &raw : std::as_const(lines.raw)) {
        QString line = QString::fromLocal8Bit(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines.text << line;
    }
    return lines;
}

// Every line, the last included, is followed by LF, so content that had no final LF gains one when
// written.
QByteArray IniFile::join(const Lines &lines) {
    QByteArray content;
    for (const QByteArray &raw : lines.raw)
        content += raw + '\n';
    return content;
}

void IniFile::replaceLine(Lines &lines, int at, const QString &text) {
    // A line that ended in CR keeps doing so.
    const bool cr = lines.raw.at(at).endsWith('\r');
    lines.raw[at] = text.toLocal8Bit() + (cr ? QByteArray("\r") : QByteArray());
    lines.text[at] = text;
}

// New lines end in CRLF on Windows and LF elsewhere; neighbouring lines keep whatever ending they
// had.
void IniFile::insertLine(Lines &lines, int at, const QString &text) {
#ifdef Q_OS_WIN
    lines.raw.insert(at, text.toLocal8Bit() + '\r');
#else
    lines.raw.insert(at, text.toLocal8Bit());
#endif
    lines.text.insert(at, text);
}

IniFile::Lines IniFile::readLines(bool forWrite) const {
    // A write that cannot read the file is refused as a write.
    const auto refuse = [&](const QFile &file) {
        if (forWrite)
            throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
        throw EIniFileException(QStringLiteral("Unable to read %1: %2").arg(FFileName, file.errorString()));
    };
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a name with nothing behind it (not even a broken link) is missing.
        const QFileInfo info(FFileName);
        if (!info.exists() && !info.isSymLink())
            return {};
        refuse(file);
    }
    const QByteArray content = file.readAll();
    // A read error after opening also refuses, so a half-read file is never rewritten from partial
    // content.
    if (file.error() != QFileDevice::NoError)
        refuse(file);
    return parse(content);
}

void IniFile::writeLines(const Lines &lines) {
    // The whole content is replaced in one step; a failed step leaves the old file and raises.
    if (TWholeFile::Replace(FFileName, join(lines)) != TWholeFile::Done)
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
}

// Searches only the first section whose name matches without regard to case. sectionLine gets the
// header's index and sectionEnd the index just past the section's last non-blank line, where
// setString inserts new keys so trailing blank lines stay between sections. Example: lines "[A]",
// "x=1", "", "[B]" with Section A give sectionLine 0, sectionEnd 2, and for Ident x the result 1.
// Both stay -1 when the section is absent.
int IniFile::findKey(const QStringList &lines, const QString &Section, const QString &Ident, int *sectionEnd,
                     int *sectionLine) {
    bool inSection = false;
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
        if (!trimmed.isEmpty())
            *sectionEnd = i + 1;
        // The first matching key wins, so a later duplicate in the section is never read. The null
        // check keeps comment and other keyless lines from matching an empty Ident.
        if (found < 0 && keyOf(trimmed).compare(Ident, Qt::CaseInsensitive) == 0 && !keyOf(trimmed).isNull())
            found = i;
    }
    return found;
}

// Same lookup as ReadString on bytes already in memory; the value, or Default when the key is
// absent, is cut to MaxValueLength characters.
QString IniFile::ReadStringFrom(const QByteArray &Content, const QString &Section, const QString &Ident,
                                const QString &Default) {
    const QStringList lines = parse(Content).text;
    int sectionEnd, sectionLine;
    const int at = findKey(lines, Section, Ident, &sectionEnd, &sectionLine);
    const QString value = at < 0 ? Default : valueOf(lines.at(at));
    return value.left(MaxValueLength);
}

// Reads the file anew on each call; Default is cut to MaxValueLength just as a found value is.
QString IniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const {
    const QStringList lines = readLines().text;
    int sectionEnd, sectionLine;
    const int at = findKey(lines, Section, Ident, &sectionEnd, &sectionLine);
    const QString value = at < 0 ? Default : valueOf(lines.at(at));
    return value.left(MaxValueLength);
}

// Accepts decimal and "0x" or "$" hexadecimal: "0x1F" and "$1F" both give 31, " 42 " gives 42
// after trimming, and an empty or unparsable value such as "12abc" gives Default.
int IniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const {
    const QString text = ReadString(Section, Ident, QString()).trimmed();
    if (text.isEmpty())
        return Default;
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : Default;
}

// Any nonzero integer is true; a value that is not an integer, such as "true", gives Default.
bool IniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

// A parsed date is returned at midnight; an empty or unparsable text gives Default.
QDateTime IniFile::ReadDate(const QString &Section, const QString &Ident, const QDateTime &Default) const {
    const QString text = ReadString(Section, Ident, QString());
    if (text.isEmpty())
        return Default;
    const QDate date = FormatSettings::StrToDateOfAnyLocale(text);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : Default;
}

// First rejects anything that would change the file's line structure or be read back as another
// kind of line. Then one of three edits: an existing key's line is rewritten in place; a key
// missing from an existing section is inserted after that section's last non-blank line; with no
// such section, a header and the key are appended at the end. Example: for "[A]", "x=1", "",
// "[B]", setting A/y to 2 inserts "y=2" at index 2, before the blank line.
void IniFile::setString(Lines &lines, const QString &Section, const QString &Ident, const QString &Value,
                        const QString &FileName) {
    const auto breaks = [](const QString &text) { return text.contains(u'\n') || text.contains(u'\r'); };
    const QString key = Ident.trimmed();
    if (breaks(Section) || breaks(Ident) || breaks(Value) || Section.contains(u']') || key.isEmpty() ||
        Ident.contains(u'=') || key.startsWith(u'[') || key.startsWith(u';'))
        throw EIniFileException(
            QStringLiteral(
                "Unable to write to %1: the file cannot hold section \"%2\", key \"%3\" or its value")
                .arg(FileName, Section, Ident));
    int sectionEnd, sectionLine;
    const int at = findKey(lines.text, Section, Ident, &sectionEnd, &sectionLine);
    if (at >= 0) {
        // Keep the key's spelling as the file has it.
        replaceLine(lines, at, keyOf(lines.text.at(at).trimmed()) + u'=' + Value);
    } else if (sectionLine >= 0) {
        insertLine(lines, sectionEnd, Ident + u'=' + Value);
    } else {
        insertLine(lines, int(lines.text.size()), u'[' + Section + u']');
        insertLine(lines, int(lines.text.size()), Ident + u'=' + Value);
    }
}

// Runs the same edit as WriteString on given bytes without touching disk; FileName only goes into
// the error message.
QByteArray IniFile::WriteStringTo(const QByteArray &Content, const QString &Section, const QString &Ident,
                                  const QString &Value, const QString &FileName) {
    Lines lines = parse(Content);
    setString(lines, Section, Ident, Value, FileName);
    return join(lines);
}

void IniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value) {
    // Reading forWrite turns an unreadable existing file into a write error before anything is
    // written.
    Lines lines = readLines(true);
    setString(lines, Section, Ident, Value, FFileName);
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

// True also for a key that is present with an empty value.
bool IniFile::ValueExists(const QString &Section, const QString &Ident) const {
    int sectionEnd, sectionLine;
    return findKey(readLines().text, Section, Ident, &sectionEnd, &sectionLine) >= 0;
}

// Each name appears once, in the spelling of its first occurrence; later names differing only in
// case are dropped.
QStringList IniFile::ReadSections() const {
    QStringList result;
    const QStringList lines = readLines().text;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (isSectionLine(trimmed) && !result.contains(sectionName(trimmed), Qt::CaseInsensitive))
            result << sectionName(trimmed);
    }
    return result;
}

// Lists the keys of the first matching section only, stopping at the next header; a key repeated
// inside it is listed each time.
QStringList IniFile::ReadSection(const QString &Section) const {
    QStringList result;
    bool inSection = false;
    const QStringList lines = readLines().text;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (isSectionLine(trimmed)) {
            if (inSection)
                break;
            inSection = sectionName(trimmed).compare(Section, Qt::CaseInsensitive) == 0;
        } else if (inSection && !keyOf(trimmed).isNull()) {
            result << keyOf(trimmed);
        }
    }
    return result;
}

// Unlike the lookups, removes every section of that name, header and body, because each header
// decides afresh whether the lines after it are dropped; lines before the first header are kept.
// The file is rewritten only when something was dropped.
void IniFile::EraseSection(const QString &Section) {
    const Lines lines = readLines(true);
    Lines kept;
    bool erasing = false;
    bool changed = false;
    for (int i = 0; i < lines.text.size(); ++i) {
        const QString trimmed = lines.text.at(i).trimmed();
        if (isSectionLine(trimmed))
            erasing = sectionName(trimmed).compare(Section, Qt::CaseInsensitive) == 0;
        if (erasing) {
            changed = true;
        } else {
            kept.raw << lines.raw.at(i);
            kept.text << lines.text.at(i);
        }
    }
    if (changed)
        writeLines(kept);
}

// Removes only the line findKey returns, the first match in the first matching section; an absent
// key leaves the file unwritten.
void IniFile::DeleteKey(const QString &Section, const QString &Ident) {
    Lines lines = readLines(true);
    int sectionEnd, sectionLine;
    const int at = findKey(lines.text, Section, Ident, &sectionEnd, &sectionLine);
    if (at < 0)
        return;
    lines.raw.removeAt(at);
    lines.text.removeAt(at);
    writeLines(lines);
}

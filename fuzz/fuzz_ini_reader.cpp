// The settings file reader and writer. Input: the file's bytes, then after a
// NUL byte a section, a key and a value, each closed by a NUL (missing parts
// are empty). Any file must read without harm. Writing a clean key (one line,
// no surrounding blanks, not a comment or section header) must read back as
// written, leave every other section's values as they were, and erasing the
// section must remove it.
//
//   TMPDIR=/dev/shm ./fuzz_ini_reader -max_total_time=300 corpus-dir <repo>/fuzz/corpus/ini
//
// Every write is synced to disk, so a memory-backed TMPDIR runs it much faster.
//
// The seed corpus is replayed by the dataset file tests too.
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Every read goes to the file, so long files only slow the run down.
constexpr int MaxCheckedKeys = 16;

void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

QString settingsPath() {
    static const QString path = [] {
        const QString dir =
            QDir::temp().filePath(QStringLiteral("fuzz_ini_%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(dir);
        return QDir(dir).filePath(QStringLiteral("settings.ini"));
    }();
    return path;
}

bool oneLine(const QString &s) {
    return !s.contains(u'\n') && !s.contains(u'\r') && s.trimmed() == s;
}

bool cleanSection(const QString &s) {
    return !s.isEmpty() && oneLine(s) && !s.contains(u']');
}

bool cleanKey(const QString &s) {
    return !s.isEmpty() && oneLine(s) && !s.contains(u'=') && !s.startsWith(u';') && !s.startsWith(u'[');
}

bool cleanValue(const QString &s) {
    if (!oneLine(s) || s.size() > IniFile::MaxValueLength)
        return false;
    // The reader drops one pair of enclosing quotes.
    return !(s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front());
}

// Values of every section but `except`, as a reader sees them.
QStringList snapshot(const IniFile &ini, const QString &except) {
    QStringList seen;
    int checked = 0;
    for (const QString &section : ini.ReadSections()) {
        if (section.compare(except, Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &key : ini.ReadSection(section)) {
            if (++checked > MaxCheckedKeys)
                return seen;
            seen << section + u'/' + key + u'=' + ini.ReadString(section, key, QStringLiteral("<none>"));
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QString path = settingsPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the file", path);
        file.write(parts.value(0));
    }
    IniFile ini(path);

    // Read everything the way the program does.
    int checked = 0;
    for (const QString &section : ini.ReadSections()) {
        if (!ini.SectionExists(section))
            fail("listed section missing", section);
        for (const QString &key : ini.ReadSection(section)) {
            if (++checked > MaxCheckedKeys)
                break;
            if (!ini.ValueExists(section, key))
                fail("listed key missing", section + u'/' + key);
            if (ini.ReadString(section, key, QString()).size() > IniFile::MaxValueLength)
                fail("value longer than the limit", key);
            ini.ReadInteger(section, key, 0);
            ini.ReadDate(section, key, QDateTime());
        }
    }

    const QString section = QString::fromUtf8(parts.value(1));
    const QString key = QString::fromUtf8(parts.value(2));
    const QString value = QString::fromUtf8(parts.value(3));
    if (!cleanSection(section) || !cleanKey(key) || !cleanValue(value))
        return 0;

    const QStringList before = snapshot(ini, section);
    ini.WriteString(section, key, value);
    if (ini.ReadString(section, key, QStringLiteral("<none>")) != value)
        fail("value not read back", section + u'/' + key + u'=' + value);
    if (snapshot(ini, section) != before)
        fail("other sections changed", section + u'/' + key);
    const int number = int(size * 7919) - 40000;
    ini.WriteInteger(section, key, number);
    if (ini.ReadInteger(section, key, number + 1) != number)
        fail("number not read back", section + u'/' + key);
    ini.EraseSection(section);
    if (ini.SectionExists(section) || ini.ValueExists(section, key))
        fail("erased section still there", section);
    if (snapshot(ini, section) != before)
        fail("erasing changed other sections", section);
    return 0;
}

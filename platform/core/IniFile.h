#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A read or write of the settings file that the platform refused, or a write
// of a name or value the file cannot hold.
class EIniFileException : public Exception {
public:
    explicit EIniFileException(const QString &message)
        : Exception(message, QStringLiteral("EIniFileException")) {}
};

// An ini file with the semantics of the desktop's profile-file functions:
// sections and keys match without regard to case, every read goes to the
// file for one key, text values are cut at 2047 characters, and every write
// goes through to disk at once while all other content of the file is kept.
// A write replaces the file atomically (temporary file, flushed, renamed over
// the old one), so a crash or a full disk leaves the old file whole. A file
// that exists but cannot be read raises on every read and write, so that it is
// never replaced by what little a write would put in it. Lines a write does
// not change keep their bytes, whatever their encoding.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // A value that is not a date in the user's short date format, nor in one
    // this program may have written under another locale, gives Default.
    QDateTime ReadDate(const QString &Section, const QString &Ident, const QDateTime &Default) const;

    // Reads raise EIniFileException "Unable to read <path>: <reason>" for a
    // file that exists but cannot be read.
    // Each raises EIniFileException "Unable to write to <path>" when refused,
    // also for a section, key or value with a line break (which would add
    // lines to the file), a key that is empty, holds "=" or starts with "[" or
    // ";", and a section with "]".
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    // Writes the date alone, in the user's short date format.
    void WriteDate(const QString &Section, const QString &Ident, const QDateTime &Value);

    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &Section) const;
    void EraseSection(const QString &Section);
    void DeleteKey(const QString &Section, const QString &Ident);
    // Writes are never buffered; kept for callers that flush explicitly.
    void UpdateFile() {}

    // The reader and the writer as pure functions over the file's bytes.
    static QString ReadStringFrom(const QByteArray &Content, const QString &Section, const QString &Ident,
                                  const QString &Default);
    // Content with Section/Ident set to Value, every line it does not change
    // byte for byte as it was; raises as WriteString, naming FileName.
    static QByteArray WriteStringTo(const QByteArray &Content, const QString &Section, const QString &Ident,
                                    const QString &Value, const QString &FileName = QString());

private:
    // The file's lines: each line's bytes (without its LF) and its text.
    struct Lines {
        QList<QByteArray> raw;
        QStringList text;
    };
    static Lines parse(const QByteArray &content);
    static QByteArray join(const Lines &lines);
    static void replaceLine(Lines &lines, int at, const QString &text);
    static void insertLine(Lines &lines, int at, const QString &text);
    static void setString(Lines &lines, const QString &Section, const QString &Ident, const QString &Value,
                          const QString &FileName);
    // Raises for a file that exists but cannot be read: "Unable to read
    // <path>: <reason>", or "Unable to write to <path>" forWrite.
    Lines readLines(bool forWrite = false) const;
    void writeLines(const Lines &lines);
    // Finds the value line of Section/Ident; -1 when absent.
    static int findKey(const QStringList &lines, const QString &Section, const QString &Ident,
                       int *sectionEnd, int *sectionLine);

    QString FFileName;
};

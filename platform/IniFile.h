#pragma once

#include "Exception.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// A write to the settings file that the platform refused.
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
// the old one), so a crash or a full disk leaves the old file whole.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // A value that is not a date in the user's short date format gives Default.
    QDateTime ReadDate(const QString &Section, const QString &Ident, const QDateTime &Default) const;

    // Each raises EIniFileException "Unable to write to <path>" when refused.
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

private:
    QStringList readLines() const;
    void writeLines(const QStringList &lines);
    // Finds the value line of Section/Ident; -1 when absent.
    static int findKey(const QStringList &lines, const QString &Section, const QString &Ident,
                       int *sectionEnd, int *sectionLine);

    QString FFileName;
};

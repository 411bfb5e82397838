// TdmCStuff: life cycle and the log list.

#include "KVC_CStuff.h"

#include "ClientDataSet.h"
#include "DiagnosticLogger.h"
#include "FormatSettings.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

TdmCStuff *dmCStuff = nullptr;

namespace {

// One lock for the clock seam, which the sweep reads outside the log lock.
QMutex &clockLock() {
    static QMutex lock;
    return lock;
}

QString includeTrailingSeparator(const QString &path) {
    if (path.endsWith(u'/') || path.endsWith(QDir::separator()))
        return path;
    return path + QDir::separator();
}

// Lines of a text as a string list loads them: CR, LF and CR LF each end a
// line; a final line break does not start an empty line.
QStringList splitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

// A text as one line of the day's file: a line break or another control
// character in a name or a server's text is written as an escape (as the
// history writes them), so no text can start a line of its own.
QString oneLine(const QString &Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t code = c.unicode();
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if ((code < 0x20 && c != u'\t') || code == 0x7f || code == 0x85 || code == 0x2028 ||
                 code == 0x2029)
            out += QStringLiteral("\\u{%1}").arg(uint(code), 0, 16);
        else
            out += c;
    }
    return out;
}

// Puts what was written to File on the disk.
bool syncToDisk(QFile &File) {
#if defined(Q_OS_WIN)
    return _commit(File.handle()) == 0;
#elif defined(Q_OS_LINUX)
    return ::fdatasync(File.handle()) == 0;
#else
    return ::fsync(File.handle()) == 0;
#endif
}

} // namespace

ENetHTTPClientException::ENetHTTPClientException(const QString &message, int statusCode)
    : Exception(message, QStringLiteral("ENetHTTPClientException"))
    , FStatusCode(statusCode) {}

TdmCStuff::TdmCStuff(QObject *parent)
    : QObject(parent) {
    // Create handler: the log list is absent until the first day starts.
    FLogList.reset();
    FLoglistName.clear();
    CreateTheCStuff();
    CreateModulesDataSet();
}

void TdmCStuff::CreateModulesDataSet() {
    cdsModules = new TClientDataSet(this);
    cdsModules->setObjectName(QStringLiteral("cdsModules"));
    TDataPacket packet;
    for (const TModuleModelField &field : cdsModulesFields)
        packet.FieldDefs.Add(QString(field.Name), ftString, field.Size);
    packet.Rows.reserve(qsizetype(cdsModulesRows.size()));
    for (const TModuleModel &row : cdsModulesRows) {
        TRowValues values;
        for (const QLatin1String &text :
             {row.Module, row.Code, row.DescNL, row.DescFR, row.DescEN, row.DescGE})
            values << (text.isEmpty() ? QVariant() : QVariant(QString(text)));
        packet.Rows << values;
    }
    cdsModules->LoadFromPacket(std::move(packet));
    cdsModulesModule = cdsModules->FieldByName(QStringLiteral("Module"));
    cdsModulesCode = cdsModules->FieldByName(QStringLiteral("Code"));
    cdsModulesDescNL = cdsModules->FieldByName(QStringLiteral("DescNL"));
    cdsModulesDescFR = cdsModules->FieldByName(QStringLiteral("DescFR"));
    cdsModulesDescEN = cdsModules->FieldByName(QStringLiteral("DescEN"));
    cdsModulesDescGE = cdsModules->FieldByName(QStringLiteral("DescGE"));
}

TdmCStuff::~TdmCStuff() {
    DestroyTheCStuff();
    if (dmCStuff == this)
        dmCStuff = nullptr;
}

void TdmCStuff::DestroyTheCStuff() {
    try {
        QStringList diagnostics;
        {
            QMutexLocker locker(&FLogLock);
            // Lines of a batch still open go to disk before the list goes.
            if (FLogList && !FLoglistName.isEmpty())
                WriteUnwrittenLocked({}, diagnostics);
            FLogList.reset();
        }
        SendDiagnostics(diagnostics);
        for (QStringList *list :
             {&imgToucMobList,     &imgHFOList,         &FunctionList,           &FlankList,
              &OldFlankList,       &CreateModuleList,   &CreateModuleListDescNL, &QTVVersionsList,
              &QTWVersionsList,    &UZ727VersionsList,  &GLW3HVersionsList,      &UZKVersionsList,
              &UZ4H4TVersionsList, &UZ2PVersionsList,   &MCXVersionsList,        &PYXVersionsList,
              &WOJVersionsList,    &HEQVersionsList,    &HGBVersionsList,        &CRWVersionsList,
              &CRNVersionsList,    &JMBVersionsList,    &XAEVersionsList,        &ZO3VersionsList,
              &YIFVersionsList,    &GUBVersionsList,    &EWQVersionsList,        &HFOVersionsList,
              &OGTVersionsList,    &EIXVersionsList,    &EOJVersionsList,        &EPW35VersionsList,
              &OYCVersionsList,    &CUIVersionsList,    &OldINVersionsList,      &OldIRVersionsList,
              &OldDimVersionsList, &OldDOMVersionsList, &OldRELKVersionsList,    &DOWListNL})
            list->clear();
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("TdmCStuff.Destroy: "), E);
    }
}

// ---------------------------------------------------------------------------
// Clock

void TdmCStuff::SetClock(Clock now) {
    QMutexLocker locker(&clockLock());
    FClock = std::move(now);
}

QDateTime TdmCStuff::Now() const {
    Clock clock;
    {
        QMutexLocker locker(&clockLock());
        clock = FClock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

QString TdmCStuff::LineBreak() {
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

// ---------------------------------------------------------------------------
// Log list

QString TdmCStuff::LoglistName() const {
    QMutexLocker locker(&FLogLock);
    return FLoglistName;
}

std::optional<QStringList> TdmCStuff::LogList() const {
    QMutexLocker locker(&FLogLock);
    return FLogList;
}

void TdmCStuff::SendDiagnostics(const QStringList &Diagnostics) {
    for (const QString &line : Diagnostics)
        CodeLog().Send(line);
}

void TdmCStuff::SetLogListFileName(const QString &LogFolder, const QString &App) {
    QStringList diagnostics;
    try {
        QMutexLocker locker(&FLogLock);
        SetLogListFileNameLocked(LogFolder, App, diagnostics);
    } catch (...) {
        SendDiagnostics(diagnostics);
        throw;
    }
    SendDiagnostics(diagnostics);
}

void TdmCStuff::SetLogListFileNameLocked(const QString &LogFolder, const QString &App,
                                         QStringList &Diagnostics) {
    const QDateTime now = Now();
    const QString folder = includeTrailingSeparator(LogFolder);

    // 0. Lines the previous file still lacks get one more try.
    if (FLogList && !FLoglistName.isEmpty())
        WriteUnwrittenLocked({}, Diagnostics);
    // 1. A fresh, empty list for the day.
    FLogList = QStringList();
    FUnwritten = 0;
    // 2. The day's file.
    FLoglistName = folder + QStringLiteral("Loglist") + App +
                   now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    // 3.
    Diagnostics << QStringLiteral("LogListName: ") + FLoglistName;
    // 4. The day's earlier lines, when the program ran before today. A
    // folder of that name is not a file; a link whose target cannot be
    // reached is a file that cannot be read, not a missing one. A file that
    // cannot be read is kept: the lines stay in memory and every write is
    // reported as failed until its lines can be read (see WriteUnwrittenLocked).
    const QFileInfo existing(FLoglistName);
    FLogListUnread = (existing.exists() || existing.isSymLink()) && !existing.isDir();
    if (FLogListUnread) {
        try {
            ReadDayFileLocked();
        } catch (const std::exception &) {
            // Reported by the first line's save below.
        }
    }
    // 5. The 30-day sweep of the log folder.
    DeleteOldFiles(folder, QStringLiteral("*.txt"), 30);
    // 6.
    AddLogListLocked(QStringLiteral("Open LogList @ ") + FormatSettings::DateToStr(now.date()), Diagnostics);
}

void TdmCStuff::AddLogList(const QString &ErrorString) {
    QStringList diagnostics;
    {
        QMutexLocker locker(&FLogLock);
        AddLogListLocked(ErrorString, diagnostics);
    }
    SendDiagnostics(diagnostics);
}

void TdmCStuff::AddLogListLocked(const QString &Text, QStringList &Diagnostics) {
    const QString ErrorString = oneLine(Text);
    if (FLogList) {
        FLogList->append(ErrorString + QStringLiteral(" @ ") + FormatSettings::TimeToStr(Now().time()));
        ++FUnwritten;
    }
    if (FLoglistName.isEmpty()) {
        Diagnostics << QStringLiteral("AddLogList: ") + ErrorString;
        return;
    }
    if (!FLogList)
        return;
    const auto batch = FBatches.find(QThread::currentThreadId());
    if (batch != FBatches.end()) {
        batch->Texts << ErrorString;
        return;
    }
    WriteUnwrittenLocked({ErrorString}, Diagnostics);
}

void TdmCStuff::WriteUnwrittenLocked(const QStringList &Texts, QStringList &Diagnostics) {
    if (FUnwritten == 0)
        return;
    try {
        // Never written after the day's earlier lines before they are read:
        // the list in memory keeps the file's order.
        if (FLogListUnread)
            ReadDayFileLocked();
        AppendUnwrittenLocked();
    } catch (const std::exception &E) {
        // The lines stay in memory and go to disk with the next write.
        Diagnostics << QStringLiteral("[") + exceptionClassName(E) + QStringLiteral("] ") +
                           exceptionMessage(E);
        Diagnostics << Texts;
        Diagnostics << QStringLiteral("AddLogList [") + FLoglistName + QStringLiteral("] loopt fout");
    }
}

void TdmCStuff::ReadDayFileLocked() {
    const QFileInfo existing(FLoglistName);
    if (!existing.exists() && !existing.isSymLink()) {
        // Gone meanwhile: there are no earlier lines to keep.
        FLogListUnread = false;
        return;
    }
    // Only a regular file (or a link to one) of a sane size is read: a
    // device or a pipe in its place would never end or never answer, and a
    // huge file would take the memory of many times its size. Such a file is
    // kept as it is, like one that cannot be read.
    if (!existing.isFile())
        throw Exception(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(FLoglistName),
                        QStringLiteral("EFOpenError"));
    if (existing.size() > MaxDayFileSize)
        throw Exception(QStringLiteral("Cannot open file \"%1\". Larger than %2 bytes")
                            .arg(FLoglistName)
                            .arg(MaxDayFileSize),
                        QStringLiteral("EFOpenError"));
    QFile file(FLoglistName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FLoglistName, file.errorString()),
                        QStringLiteral("EFOpenError"));
    // Bounded again: the file may have grown since it was looked at.
    const QByteArray bytes = file.read(MaxDayFileSize + 1);
    if (bytes.size() > MaxDayFileSize)
        throw Exception(QStringLiteral("Cannot open file \"%1\". Larger than %2 bytes")
                            .arg(FLoglistName)
                            .arg(MaxDayFileSize),
                        QStringLiteral("EFOpenError"));
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(FLoglistName, file.errorString()),
                        QStringLiteral("EReadError"));
    // The earlier lines first, then those added while they could not be read.
    *FLogList = splitLines(QString::fromLocal8Bit(bytes)) + *FLogList;
    FLogListUnread = false;
}

void TdmCStuff::AppendUnwrittenLocked() {
    // Earlier lines are never rewritten, so lines another program wrote stay
    // as they are and a busy day costs no more per line than a quiet one.
    QFile file(FLoglistName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::ExistingOnly |
                   QIODevice::Unbuffered)) {
        const QFileInfo existing(FLoglistName);
        if (!existing.exists() && !existing.isSymLink()) {
            // Gone (or never made): the whole day, as its first write.
            SaveLogListLocked();
            FUnwritten = 0;
            return;
        }
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FLoglistName, file.errorString()),
                        QStringLiteral("EFCreateError"));
    }
    const QString lineBreak = LineBreak();
    QString text;
    // A last line without its line break (written elsewhere) is ended first.
    const qint64 size = file.size();
    if (size > 0) {
        char last = 0;
        if (!file.seek(size - 1) || file.read(&last, 1) != 1)
            throw Exception(
                QStringLiteral("Cannot read file \"%1\". %2").arg(FLoglistName, file.errorString()),
                QStringLiteral("EReadError"));
        if (last != '\n' && last != '\r')
            text += lineBreak;
    }
    for (qsizetype i = FLogList->size() - FUnwritten; i < FLogList->size(); ++i) {
        text += FLogList->at(i);
        text += lineBreak;
    }
    const auto failed = [&](const QString &Error) {
        // No part of a line stays behind for the next write to repeat.
        file.resize(size);
        return Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(FLoglistName, Error),
                         QStringLiteral("EWriteError"));
    };
    const QByteArray bytes = text.toLocal8Bit();
    if (file.write(bytes) != bytes.size())
        throw failed(file.errorString());
    if (!syncToDisk(file))
        throw failed(qt_error_string(errno));
    FUnwritten = 0;
}

void TdmCStuff::BeginBatch() {
    QMutexLocker locker(&FLogLock);
    ++FBatches[QThread::currentThreadId()].Depth;
}

void TdmCStuff::EndBatch() {
    QStringList diagnostics;
    {
        QMutexLocker locker(&FLogLock);
        const auto batch = FBatches.find(QThread::currentThreadId());
        if (batch == FBatches.end() || --batch->Depth > 0)
            return;
        const QStringList texts = batch->Texts;
        FBatches.erase(batch);
        if (FLogList && !FLoglistName.isEmpty())
            WriteUnwrittenLocked(texts, diagnostics);
    }
    SendDiagnostics(diagnostics);
}

void TdmCStuff::SaveLogListLocked() const {
    // The whole day, each line followed by the platform's line break, in the
    // platform's default text encoding; replaced at once or not at all.
    const QString lineBreak = LineBreak();
    QString text;
    for (const QString &line : *FLogList) {
        text += line;
        text += lineBreak;
    }
    QString error;
    switch (TWholeFile::Replace(FLoglistName, text.toLocal8Bit(), &error)) {
    case TWholeFile::Done:
        return;
    case TWholeFile::Write:
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(FLoglistName, error),
                        QStringLiteral("EWriteError"));
    case TWholeFile::Open:
    case TWholeFile::Commit:
        break;
    }
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FLoglistName, error),
                    QStringLiteral("EFCreateError"));
}

void TdmCStuff::DeleteOldFiles(const QString &Path, const QString &RFiles, int DaysOld) {
    try {
        const QDateTime limit = Now().addDays(-DaysOld);
        const QDir dir(Path);
        const QFileInfoList entries = dir.entryInfoList(
            QStringList{RFiles}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                continue;
            const QDateTime modified = entry.lastModified();
            if (!modified.isValid())
                return; // unreadable entry: the sweep ends
            if (modified < limit) {
                if (!QFile::remove(dir.filePath(entry.fileName())))
                    return; // in use or protected: the sweep ends, silently
            }
        }
    } catch (...) {
        // Any error ends the sweep silently.
    }
}

// ---------------------------------------------------------------------------
// Dataset operation

void TdmCStuff::DeleteButtonNActions(TClientDataSet *ActDataSet, TClientDataSet *ButDataSet,
                                     const QString &ButtonName) const {
    if (!ActDataSet || !ButDataSet)
        return;
    if (!ButDataSet->Locate(QStringLiteral("Name"), ButtonName))
        return;
    // The actions follow the located button as its detail; a filter would hide
    // some of them and leave them behind.
    ActDataSet->SetFiltered(false);
    ActDataSet->First();
    // Bounded by the count seen at the start, so a delete that keeps a row
    // (a handler that refuses it) cannot loop for ever.
    for (int remaining = ActDataSet->RecordCount(); remaining > 0 && !ActDataSet->IsEmpty(); --remaining)
        ActDataSet->Delete();
    ButDataSet->Delete();
}

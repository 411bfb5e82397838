// TdmCStuff: life cycle and the log list.

#include "KVC_CStuff.h"

#include "ClientDataSet.h"
#include "DiagnosticLogger.h"
#include "FormatSettings.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        {
            QMutexLocker locker(&FLogLock);
            FLogList.reset();
        }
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

    // 1. A fresh, empty list for the day.
    FLogList = QStringList();
    // 2. The day's file.
    FLoglistName = folder + QStringLiteral("Loglist") + App +
                   now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    // 3.
    Diagnostics << QStringLiteral("LogListName: ") + FLoglistName;
    // 4. The day's earlier lines, when the program ran before today. A
    // folder of that name is not a file; a link whose target cannot be
    // reached is a file that cannot be read, not a missing one. A file that
    // cannot be read is kept: the lines stay in memory and every save is
    // reported as failed until its lines can be read (see AddLogListLocked).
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

void TdmCStuff::AddLogListLocked(const QString &ErrorString, QStringList &Diagnostics) {
    if (FLogList)
        FLogList->append(ErrorString + QStringLiteral(" @ ") + FormatSettings::TimeToStr(Now().time()));
    if (!FLoglistName.isEmpty()) {
        if (!FLogList)
            return;
        try {
            // Never written over the day's earlier lines before they are read.
            if (FLogListUnread)
                ReadDayFileLocked();
            SaveLogListLocked();
        } catch (const std::exception &E) {
            // The line stays in memory and goes to disk with the next save.
            Diagnostics << QStringLiteral("[") + exceptionClassName(E) + QStringLiteral("] ") +
                               exceptionMessage(E);
            Diagnostics << ErrorString;
            Diagnostics << QStringLiteral("AddLogList [") + FLoglistName + QStringLiteral("] loopt fout");
        }
    } else {
        Diagnostics << QStringLiteral("AddLogList: ") + ErrorString;
    }
}

void TdmCStuff::ReadDayFileLocked() {
    const QFileInfo existing(FLoglistName);
    if (!existing.exists() && !existing.isSymLink()) {
        // Gone meanwhile: there are no earlier lines to keep.
        FLogListUnread = false;
        return;
    }
    QFile file(FLoglistName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FLoglistName, file.errorString()),
                        QStringLiteral("EFOpenError"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(FLoglistName, file.errorString()),
                        QStringLiteral("EReadError"));
    // The earlier lines first, then those added while they could not be read.
    *FLogList = splitLines(QString::fromLocal8Bit(bytes)) + *FLogList;
    FLogListUnread = false;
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

// Printing a list: the print file, then the system's printing.
#include "TPrintList.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
// Before KVC_CStuff.h, which takes back windows.h's GetUserName macro.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shellapi.h>
#include <windows.h>
#endif

#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "KVC_CStuff.h"
#include "TessApplication.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// The first character of a format that is not part of a field: the user's
// separator between date parts (or time parts).
QString separatorOf(const QString &Format, const QString &Fallback) {
    for (const QChar c : Format) {
        if (!c.isLetter() && c != u'\'')
            return QString(c);
    }
    return Fallback;
}

QString computerName() {
    if (qEnvironmentVariableIsSet("COMPUTERNAME"))
        return qEnvironmentVariable("COMPUTERNAME");
    return QSysInfo::machineHostName();
}

// Hands the file to the system's printing; false when that could not start.
// Whether the printer finishes the job is not followed.
bool startPrinting(const QString &FileName) {
    if (!QFileInfo::exists(FileName))
        return false;
#ifdef Q_OS_WIN
    const std::wstring file = QDir::toNativeSeparators(FileName).toStdWString();
    const HINSTANCE result = ShellExecuteW(nullptr, L"print", file.c_str(), nullptr, nullptr, SW_HIDE);
    return reinterpret_cast<INT_PTR>(result) > 32;
#else
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        return false;
    return QProcess::startDetached(lp, {FileName});
#endif
}

} // namespace

void TPrintList::Print(const QString &Folder, const QDateTime &Now, const QStringList &Lines) {
    const QString fileName = Folder + QStringLiteral("PrintList") +
                             Now.toString(QStringLiteral("yy_MM_dd_hh_mm_ss")) + QStringLiteral(".txt");
    const qsizetype count = Lines.size();
    try {
        if (count > 0) {
            const QString dateSep = separatorOf(FormatSettings::ShortDateFormat(), QStringLiteral("/"));
            const QString timeSep = separatorOf(FormatSettings::LongTimeFormat(), QStringLiteral(":"));
            const QString stamp = Now.toString(QStringLiteral("dd%1MM%1yy hh%2mm%2ss").arg(dateSep, timeSep));
            const QString lineBreak = TdmCStuff::LineBreak();
            QString text = QStringLiteral("PrintList: ") + dmCStuff->GetUserName() + QStringLiteral(" on ") +
                           computerName() + u' ' + stamp + lineBreak;
            for (const QString &line : Lines)
                text += line + lineBreak;

            // The system's 8-bit code page, as the log list.
            const QByteArray bytes = text.toLocal8Bit();
            QString error;
            const TWholeFile::TStep step = TWholeFile::Replace(fileName, bytes, &error);
            if (step == TWholeFile::Open)
                throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error),
                                QStringLiteral("EFCreateError"));
            if (step != TWholeFile::Done)
                throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, error),
                                QStringLiteral("EWriteError"));
        }
    } catch (const std::exception &E) {
        // As an error that no handler catches: shown once, nothing is
        // printed, and the window goes on.
        TessApplication::HandleException(E);
        return;
    }
    CodeLog().Send(fileName);

    // An empty list leaves no file behind: nothing to print, even when an
    // earlier print of the same second left one.
    if (count == 0 || !startPrinting(fileName)) {
        Dialogs::ShowMessage(QStringLiteral("No data to print") + u'\r' + QStringLiteral(" Tess-Error 005"));
        dmCStuff->AddLogList(QStringLiteral("Tess-Error 005"));
    }
}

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

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <memory>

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

// The print could not be handed over: said in words of our own, with where
// the list is, so that it can be printed another way.
void cannotPrint(const QString &FileName, const QString &Reason) {
    const QString problem = QStringLiteral("De lijst kan niet afgedrukt worden: ") + Reason;
    const QString file = QDir::toNativeSeparators(FileName);
    // The log list keeps one line.
    CodeLog().Send(problem + u' ' + file);
    if (dmCStuff)
        dmCStuff->AddLogList(problem + u' ' + file);
    Dialogs::ShowMessage(problem + u'\r' + QStringLiteral("De lijst staat in ") + file);
}

// The first line lp wrote about what went wrong, if any.
QString firstLine(const QByteArray &Output) {
    for (const QString &line : QString::fromLocal8Bit(Output).split(u'\n')) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return {};
}

// Hands the file to the system's printing. Whether the printer finishes the
// job is not followed.
void startPrinting(const QString &FileName, QObject *Context, const std::function<void()> &HandedOver) {
    const bool bound = Context != nullptr;
    const QPointer<QObject> guard(Context);
    const auto handedOver = [bound, guard, HandedOver] {
        if (HandedOver && (!bound || guard))
            HandedOver();
    };
#ifdef Q_OS_WIN
    const std::wstring file = QDir::toNativeSeparators(FileName).toStdWString();
    const HINSTANCE result = ShellExecuteW(nullptr, L"print", file.c_str(), nullptr, nullptr, SW_HIDE);
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    if (code > 32)
        handedOver();
    else
        cannotPrint(
            FileName,
            QStringLiteral("Windows vond geen programma dat het bestand afdrukt (fout %1).").arg(code));
#else
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        cannotPrint(FileName, QStringLiteral("er is geen printprogramma (lp) op deze computer."));
        return;
    }
    // lp answers as soon as the print queue has the file; it belongs to the
    // application, so a window closed meanwhile does not cut it short.
    auto *process = new QProcess(qApp);
    process->setProgram(lp);
    process->setArguments({FileName});
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    QObject::connect(limit, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, FileName](QProcess::ProcessError E) {
                         if (E != QProcess::FailedToStart)
                             return;
                         cannotPrint(FileName, QStringLiteral("het printprogramma (lp) start niet."));
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, FileName, timedOut, handedOver](int ExitCode, QProcess::ExitStatus Status) {
                         process->deleteLater();
                         if (*timedOut) {
                             cannotPrint(FileName, QStringLiteral("het printprogramma (lp) antwoordt niet."));
                         } else if (Status != QProcess::NormalExit || ExitCode != 0) {
                             const QString said = firstLine(process->readAllStandardError());
                             cannotPrint(FileName,
                                         said.isEmpty()
                                             ? QStringLiteral("het printprogramma (lp) weigert "
                                                              "het (code %1).")
                                                   .arg(ExitCode)
                                             : QStringLiteral("het printprogramma (lp) meldt: ") + said);
                         } else {
                             handedOver();
                         }
                     });
    limit->start(TPrintList::PrinterWaitMs);
    process->start();
#endif
}

} // namespace

int TPrintList::PrinterWaitMs = 60000;

void TPrintList::Print(const QString &Folder, const QDateTime &Now, const QStringList &Lines,
                       const QString &Subject, QObject *Context, const std::function<void()> &HandedOver) {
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
            if (!Subject.isEmpty())
                text += Subject + lineBreak;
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
    if (count == 0 || !QFileInfo::exists(fileName)) {
        Dialogs::ShowMessage(QStringLiteral("No data to print") + u'\r' + QStringLiteral(" Tess-Error 005"));
        dmCStuff->AddLogList(QStringLiteral("Tess-Error 005"));
        return;
    }
    startPrinting(fileName, Context, HandedOver);
}

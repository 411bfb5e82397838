// Help pages, the about box and remote assistance.
#include "uMainFormTessaro.h"

#include "DiagnosticLogger.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "KVC_HelpFiles.h"
#include "uAboutFMX.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString quoted(const QString &Path) {
    return u'"' + QDir::toNativeSeparators(Path) + u'"';
}

#ifndef Q_OS_WIN
// The download for this system on the AnyDesk download host (the page of
// Linux packages, or the macOS disk image): never the Windows installer,
// which is of no use here.
QString anyDeskDownloadPage() {
#ifdef Q_OS_MACOS
    const QString path = QStringLiteral("/anydesk.dmg");
#else
    const QString path = QStringLiteral("/linux/");
#endif
    return QStringLiteral("https://") + ImplementationSettings::anyDeskDownloadHost() + path;
}

// Where AnyDesk lands when it is installed from its package; empty when it
// is not installed.
QString installedAnyDesk() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("anydesk"));
    if (!onPath.isEmpty())
        return onPath;
    for (const QString &candidate :
         {QStringLiteral("/usr/bin/anydesk"), QStringLiteral("/opt/anydesk/anydesk")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return {};
}
#endif

} // namespace

void TMainFormTessaro::mHelpmeClick() {
    THelpFiles::ShowHelp(QStringLiteral("Introductie.html"));
}

void TMainFormTessaro::mAboutClick() {
    if (!About) {
        // Owned by the application: it outlives this window and goes when
        // the event loop ends.
        About = new TAbout();
        connect(qApp, &QCoreApplication::aboutToQuit, About, [] { delete About; });
    }
    About->ShowModal(this);
}

void TMainFormTessaro::mAnyDeskClick() {
#ifdef Q_OS_WIN
    const QString download = QStringLiteral("https://") + ImplementationSettings::anyDeskDownloadHost() +
                             QStringLiteral("/AnyDesk.exe");
    const QString installed = QStringLiteral("C:\\Program Files (x86)\\AnyDesk\\AnyDesk.exe");
    if (!QFileInfo::exists(installed)) {
        const QString copy = QCoreApplication::applicationDirPath() + QStringLiteral("/AnyDesk.exe");
        if (QFileInfo::exists(copy)) {
            // The copy beside the program installs AnyDesk without questions.
            try {
                dmCStuff->ExecuteAndWait(quoted(copy) + QStringLiteral(" /SILENT "));
            } catch (const std::exception &E) {
                CodeLog().SendException(QStringLiteral("mAnyDeskClick:"), E);
            }
        } else {
            THelpFiles::ShowSite(download);
        }
    }
    const QString program = installed;
#else
    // No installer here: a copy beside the program is the program itself.
    QString program = installedAnyDesk();
    if (program.isEmpty()) {
        const QFileInfo copy(QCoreApplication::applicationDirPath() + QStringLiteral("/anydesk"));
        if (copy.isFile() && copy.isExecutable())
            program = copy.filePath();
    }
    if (program.isEmpty()) {
        THelpFiles::ShowSite(anyDeskDownloadPage());
        CodeLog().Send(QStringLiteral("Anydesk is niet geïnstalleerd"));
        return;
    }
#endif
    try {
        dmCStuff->ExecuteAndWait(quoted(program));
    } catch (const std::exception &) {
        CodeLog().Send(QStringLiteral("Anydesk is niet geïnstalleerd"));
    }
}

void TMainFormTessaro::btnAnyDeskClick() {
    mAnyDeskClick();
}

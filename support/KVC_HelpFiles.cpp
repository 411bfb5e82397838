#include "KVC_HelpFiles.h"

#include "ImplementationSettings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

QString manualFolder() {
    return QStringLiteral("http://") + ImplementationSettings::makerWebHost() + QStringLiteral("/Manual/") +
           QCoreApplication::applicationName();
}

} // namespace

void THelpFiles::ShowHelp(const QString &Helpfile) {
    ShowSite(manualFolder() + QStringLiteral("/HTML/") + Helpfile);
}

void THelpFiles::GetManualPDF() {
    ShowSite(manualFolder() + QStringLiteral("/PDF/") + QCoreApplication::applicationName() +
             QStringLiteral(".pdf"));
}

void THelpFiles::ShowSite(const QString &Str) {
    // The result is not looked at: no browser or no network is not the
    // program's concern.
    QDesktopServices::openUrl(QUrl(Str, QUrl::TolerantMode));
}

void THelpFiles::ShowDataSheet(const QString &Str) {
    ShowSite(QStringLiteral("http://") + ImplementationSettings::dataSheetHost() +
             QStringLiteral("/DataSheet/") + Str);
}

#include "KVC_HelpFiles.h"

#include "DiagnosticLogger.h"
#include "Dialogs.h"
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
    // Whether the page then loads (network, site) is the browser's concern;
    // a browser that does not start at all is told, with the address, so the
    // user can open it elsewhere.
    if (QDesktopServices::openUrl(QUrl(Str, QUrl::TolerantMode)))
        return;
    CodeLog().Send(QStringLiteral("Geen browser voor ") + Str);
    Dialogs::ShowMessage(QStringLiteral("Er kon geen webbrowser gestart worden.") + u'\r' +
                         QStringLiteral("Open dit adres zelf in een browser: ") + Str);
}

void THelpFiles::ShowDataSheet(const QString &Str) {
    ShowSite(QStringLiteral("http://") + ImplementationSettings::dataSheetHost() +
             QStringLiteral("/DataSheet/") + Str);
}

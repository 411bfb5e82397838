#pragma once

#include <QString>

// The program's help: manual pages, the PDF manual and the module data sheets
// live on the maker's web site and open in the user's default browser. The
// hosts come from ImplementationSettings, the manual's folder is the
// application's name (QCoreApplication::applicationName(), which the main
// window sets to its AppName before anything asks for help).
//
// Opening goes through QDesktopServices::openUrl. When no browser can be
// started the user is told so, with the address; whether the page then loads
// is the browser's business. Tests capture the addresses with
// QDesktopServices::setUrlHandler.
class THelpFiles {
public:
    THelpFiles() = delete;

    // http://<maker>/Manual/<AppName>/HTML/<Helpfile>
    static void ShowHelp(const QString &Helpfile);
    // http://<maker>/Manual/<AppName>/PDF/<AppName>.pdf
    static void GetManualPDF();
    // Str as it is: a complete address.
    static void ShowSite(const QString &Str);
    // http://<data-sheet host>/DataSheet/<Str>
    static void ShowDataSheet(const QString &Str);
};

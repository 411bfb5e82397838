/*
 * Catches what event handlers throw so that it ends as an error dialog instead of ending the
 * program, and installs Qt's Dutch base translations.
 */
#include "TessApplication.h"

#include "Dialogs.h"
#include "Exception.h"

#include <QLibraryInfo>
#include <QTranslator>

TessApplication::TessApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool TessApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        Dialogs::MessageDlg(QStringLiteral("Onbekende fout"), Dialogs::mtError, Dialogs::mbOK);
    }
    // Reached only after an error dialog has been shown, so the event counts as not handled.
    return false;
}

void TessApplication::HandleException(const std::exception &e) {
    Dialogs::MessageDlg(exceptionMessage(e), Dialogs::mtError, Dialogs::mbOK);
}

QTranslator *TessApplication::LoadQtTranslations() {
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_nl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator's parent is qApp, so without this a translator that failed to load would
        // stay alive until the application ends.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

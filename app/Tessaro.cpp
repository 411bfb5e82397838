#include "Tessaro.h"

#include "DiagnosticLogger.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "SingleInstanceLock.h"
#include "TRunningCopy.h"
#include "TessApplication.h"
#include "uSplashScreen.h"

#include <QList>
#include <QPointer>
#include <memory>

int TessaroProgramBody(int argc, char **argv, const std::function<void()> &createRemainingModules) {
    TessApplication app(argc, argv);
    // The menu entry's id: the desktop shows that entry's name and icon for
    // our windows (on Wayland nothing else ties a window to its entry).
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARO_APP_ID));

    SingleInstanceLock instanceLock(QStringLiteral("Tessaro"));
    TRunningCopy runningCopy(instanceLock.channelName());
    switch (instanceLock.acquire()) {
    case SingleInstanceLock::Result::AlreadyRunning:
        // As desktop programs do: the running copy comes to the front.
        TRunningCopy::AskToShow(instanceLock.channelName());
        return 0;
    case SingleInstanceLock::Result::Unavailable:
        CodeLog().Send(QStringLiteral("Tessaro: no single-instance lock at %1, running without one")
                           .arg(instanceLock.location()));
        break;
    case SingleInstanceLock::Result::FirstCopy:
        if (!runningCopy.Listen())
            CodeLog().Send(QStringLiteral("Tessaro: later copies cannot reach this one at %1")
                               .arg(instanceLock.channelName()));
        break;
    }
    // Qt's own texts (standard buttons, titles) in Dutch like ours, whatever
    // the system's language.
    if (!TessApplication::LoadQtTranslations())
        CodeLog().Send(QStringLiteral("Tessaro: Qt's Dutch translations are not installed"));

    // The log list is the working log; the diagnostic logger stays off.
    CodeLog().setEnabled(false);

    std::unique_ptr<TSplashScreen> splash;
    const QObjectList existingChildren = app.children();
    QList<QPointer<QObject>> modules;
    int exitCode = 0;
    try {
        splash = std::make_unique<TSplashScreen>();
        SplashScreen = splash.get();
        QCoreApplication::processEvents();
        SplashScreen->show();
        // Painted before the slow work begins.
        QCoreApplication::processEvents();

        dmTheLocations = new TdmTheLocations(&app);
        dmCStuff = new TdmCStuff(&app);
        if (createRemainingModules)
            createRemainingModules();
    } catch (const std::exception &e) {
        // Without its modules the program cannot be used, and a splash window
        // without a close box would keep the session's only copy alive.
        TessApplication::HandleException(e);
        exitCode = 1;
    }

    for (QObject *child : app.children())
        if (!existingChildren.contains(child))
            modules << child;

    if (exitCode == 0)
        app.exec();

    // Last created goes first, so a module may still use the ones before it.
    for (auto it = modules.crbegin(); it != modules.crend(); ++it)
        delete it->data();
    splash.reset();
    instanceLock.release();
    return exitCode;
}

#include "TestSupport.h"

#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "SingleInstanceLock.h"
#include "Tessaro.h"
#include "uSplashScreen.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Runs the program body as the program would, with our own later modules.
int runBody(const std::function<void()> &createRemainingModules) {
    char name[] = "tessaro";
    char *argv[] = {name, nullptr};
    return TessaroProgramBody(1, argv, createRemainingModules);
}

void quitSoon() {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// A later module, to see the order in which modules go at the end.
QStringList destroyOrder;

} // namespace

class TstAppBody : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }
    void init() { CodeLog().setEnabled(true); }
    void cleanupTestCase() { CodeLog().setEnabled(true); }

    void startUp();
    void secondCopyEndsSilently();
    void runsWithoutLock();
    void failedModuleEndsProgram();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

void TstAppBody::startUp() {
    struct Seen {
        bool called = false;
        bool loggerOff = false;
        bool splashVisible = false;
        bool lockHeld = false;
        int locationsIndex = -1;
        int cstuffIndex = -1;
        QString locationsAppName = QStringLiteral("unset");
        QString yesButton;
    } seen;
    destroyOrder.clear();

    const int rc = runBody([&seen] {
        seen.called = true;
        seen.loggerOff = !CodeLog().Enabled();
        seen.splashVisible = SplashScreen && SplashScreen->isVisible();
        seen.lockHeld = SingleInstanceLock(QStringLiteral("Tessaro")).acquire() ==
                        SingleInstanceLock::Result::AlreadyRunning;
        const QObjectList modules = qApp->children();
        seen.locationsIndex = modules.indexOf(dmTheLocations);
        seen.cstuffIndex = modules.indexOf(dmCStuff);
        if (dmTheLocations)
            seen.locationsAppName = dmTheLocations->AppName;
        seen.yesButton = QDialogButtonBox(QDialogButtonBox::Yes).button(QDialogButtonBox::Yes)->text();
        // Later modules still find the earlier ones when they go.
        auto *later = new QObject(qApp);
        QObject::connect(later, &QObject::destroyed, [] {
            destroyOrder << QStringLiteral("later");
            if (dmTheLocations && dmCStuff)
                destroyOrder << QStringLiteral("earlier modules still there");
        });
        quitSoon();
    });

    QCOMPARE(rc, 0);
    QVERIFY(seen.called);
    QVERIFY(seen.loggerOff);
    QVERIFY(seen.splashVisible);
    QVERIFY(seen.lockHeld);
    // Both modules belong to the application object, the folders first.
    QVERIFY(seen.locationsIndex >= 0);
    QVERIFY(seen.cstuffIndex > seen.locationsIndex);
    // The folders are prepared by the main window, not here.
    QCOMPARE(seen.locationsAppName, QString());
    // Qt's own texts are Dutch, although the tests run under the C locale.
    QCOMPARE(seen.yesButton, QStringLiteral("&Ja"));

    // Everything is gone after the message loop, and the next copy may start.
    QCOMPARE(destroyOrder, QStringList({"later", "earlier modules still there"}));
    QVERIFY(!dmTheLocations);
    QVERIFY(!dmCStuff);
    QVERIFY(!SplashScreen);
    QVERIFY(!CodeLog().Enabled());
    SingleInstanceLock next(QStringLiteral("Tessaro"));
    QCOMPARE(next.acquire(), SingleInstanceLock::Result::FirstCopy);
}

void TstAppBody::secondCopyEndsSilently() {
    SingleInstanceLock running(QStringLiteral("Tessaro"));
    QCOMPARE(running.acquire(), SingleInstanceLock::Result::FirstCopy);
    Dialogs::clearShownMessages();

    bool called = false;
    const int rc = runBody([&called] {
        called = true;
        quitSoon();
    });
    QCOMPARE(rc, 0);
    QVERIFY(!called);
    QVERIFY(!dmTheLocations);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstAppBody::runsWithoutLock() {
    // A folder where the lock file should be: the lock cannot be made at all.
    const QString lockPath = SingleInstanceLock(QStringLiteral("Tessaro")).location();
    QFile::remove(lockPath);
    QVERIFY(QDir().mkpath(lockPath));
    auto removeLock = qScopeGuard([lockPath] { QDir().rmdir(lockPath); });

    bool called = false;
    const int rc = runBody([&called] {
        called = dmTheLocations && dmCStuff;
        quitSoon();
    });
    QCOMPARE(rc, 0);
    QVERIFY(called);
}

void TstAppBody::failedModuleEndsProgram() {
    Dialogs::clearShownMessages();
    const int rc = runBody([] { throw Exception(QStringLiteral("Module kon niet starten")); });

    // Shown, then ended: a splash window without a close box must not stay behind.
    QCOMPARE(rc, 1);
    QCOMPARE(Dialogs::shownMessages().size(), 1);
    QVERIFY(Dialogs::shownMessages().constFirst().contains("Module kon niet starten"));
    QVERIFY(!dmTheLocations);
    QVERIFY(!SplashScreen);
    SingleInstanceLock next(QStringLiteral("Tessaro"));
    QCOMPARE(next.acquire(), SingleInstanceLock::Result::FirstCopy);
}

int main(int argc, char **argv) {
    // No application object here: the program body makes its own.
    TstAppBody test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_body.moc"

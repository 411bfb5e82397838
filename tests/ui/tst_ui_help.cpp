// Help, the about box and remote assistance from the main window. Addresses
// are caught by URL handlers, so no browser ever opens; AnyDesk is a
// stand-in script.
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "ImplementationSettings.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uAboutFMX.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

// Test object for help, the about box and the remote-assistance button; it installs itself as the
// http and https URL handler, so every address the program asks to open ends up in FOpened instead
// of a browser.
class TstUiHelp : public QObject {
    Q_OBJECT

public:
    // The URL handler of the tests.
    Q_INVOKABLE void openUrl(const QUrl &url) { FOpened << url.toString(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void helpKeyOpensTheIntroduction();
    void aboutBoxShowsTheProgramAndStaysOne();
    void aboutBoxLinks();
    void anyDeskStartsWhatIsThere_data();
    void anyDeskStartsWhatIsThere();

private:
    // Reads the text of a label inside the about box by object name; a box must already exist in
    // About and hold a label of that name.
    QString label(const char *name) const { return About->findChild<QLabel *>(QLatin1String(name))->text(); }

    std::unique_ptr<UiTestWorld> FWorld;
    // URLs handed to openUrl in the current test, in call order; cleared by init.
    QStringList FOpened;
    // Lines sent to the diagnostic log through the sink registered in initTestCase.
    QStringList FDiagnostic;
    int FSink = 0;
    // PATH as the test process started with it, put back by cleanup after a row has put a
    // temporary folder in front.
    QByteArray FPath;
};

void TstUiHelp::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    // QDesktopServices finds the handler by method name through the meta-object, which is why
    // openUrl is Q_INVOKABLE.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    CodeLog().setEnabled(true);
    FSink = CodeLog().addSink([this](const QString &line) { FDiagnostic << line; });
    FPath = qgetenv("PATH");
}

void TstUiHelp::cleanupTestCase() {
    CodeLog().removeSink(FSink);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Each test gets its own server and settings file, so the window opened later always has a server
// to reach.
void TstUiHelp::init() {
    Dialogs::clearShownMessages();
    FOpened.clear();
    FDiagnostic.clear();
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

// Teardown order puts the box away before the window, and then the settings, the format override,
// the maker address and PATH, so the next test starts from defaults;
// aboutBoxShowsTheProgramAndStaysOne checks that About is empty before its first request.
void TstUiHelp::cleanup() {
    // The box belongs to the application; each test starts without one.
    delete About;
    FWorld->closeWindow();
    QFile::remove(FWorld->settingsFile());
    FormatSettings::clearOverride();
    ImplementationSettings::setValue(
        ImplementationSettings::MakerAddress,
        ImplementationSettings::defaultValue(ImplementationSettings::MakerAddress));
    qputenv("PATH", FPath);
}

void TstUiHelp::helpKeyOpensTheIntroduction() {
    TMainFormTessaro *window = FWorld->openWindow();
    window->activateWindow();
    // The F1 key press goes to the active window, so the test waits until the window is active
    // before pressing it.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F1);
    QCOMPARE(FOpened, QStringList{QStringLiteral("http://127.0.0.1/Manual/Tessaro/HTML/Introductie.html")});
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiHelp::aboutBoxShowsTheProgramAndStaysOne() {
#ifndef Q_OS_UNIX
    QSKIP("the program file's date is set through utimensat");
#else
    // The box shows the program file's date, also when started elsewhere.
    // The running program file cannot be opened for writing; its times are
    // set by name and put back to the nanosecond, so the build does not see
    // a changed file.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    // The program's access and modification times as built, kept so the guard below can restore
    // them exactly.
    struct stat built {};
    QCOMPARE(::stat(program.constData(), &built), 0);
    const QString workingFolder = QDir::currentPath();
    // The guard runs on every way out, including a failed QCOMPARE that returns early, and
    // restores both file times and the working folder.
    const auto restore = qScopeGuard([&] {
        const timespec times[2] = {built.st_atim, built.st_mtim};
        ::utimensat(AT_FDCWD, program.constData(), times, 0);
        QDir::setCurrent(workingFolder);
    });
    // Only the modification time is changed, with zero nanoseconds; the access time stays as
    // built. The date label below shows this day in the overridden dd.MM.yyyy format.
    const timespec day = {QDateTime(QDate(2023, 5, 17), QTime(12, 0)).toSecsSinceEpoch(), 0};
    const timespec times[2] = {built.st_atim, day};
    QCOMPARE(::utimensat(AT_FDCWD, program.constData(), times, 0), 0);
    QTemporaryDir elsewhere;
    // Running from an empty temporary folder shows that the date comes from the program file's own
    // path and not from the working folder.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    FormatSettings::setOverride(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    // The maker address is given as one string; the box splits it at the comma into the street
    // label and the city label.
    ImplementationSettings::setValue(ImplementationSettings::MakerAddress,
                                     QStringLiteral("Kerkstraat 5, 8500 Kortrijk"));

    TMainFormTessaro *window = FWorld->openWindow();
    QVERIFY(!About);
    window->findChild<QAction *>(QStringLiteral("mAbout"))->trigger();
    QVERIFY(About);
    TAbout *first = About;
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(first->windowTitle(), QStringLiteral("About"));
    // A box with no parent belongs to the application; its centre must lie within 40 pixels
    // (Manhattan distance) of the window's centre.
    QVERIFY(!first->parent());
    QVERIFY((first->geometry().center() - window->geometry().center()).manhattanLength() <= 40);

    QCOMPARE(label("lblAppName"), QStringLiteral("Tessaro"));
    QCOMPARE(label("lblAppVersion"), QStringLiteral("2.0.0.0"));
    QCOMPARE(label("lblAppDate"), QStringLiteral("17.05.2023"));
#if defined(Q_OS_LINUX) && QT_POINTER_SIZE == 8
    QCOMPARE(label("lblPlatform"), QStringLiteral("Platform: Linux 64bit"));
#endif
    QCOMPARE(label("lblCompany"), QStringLiteral("Korvane"));
    QVERIFY(About->findChild<QLabel *>(QStringLiteral("lblCompany"))->font().pointSizeF() >
            About->findChild<QLabel *>(QStringLiteral("lblAppVersion"))->font().pointSizeF());
    QCOMPARE(label("lblStreet"), QStringLiteral("Kerkstraat 5"));
    QCOMPARE(label("lblCity"), QStringLiteral("8500 Kortrijk"));
    QCOMPARE(label("lblSite"), QStringLiteral("127.0.0.1"));
    QCOMPARE(label("lblbtnClose"), QStringLiteral("OK"));
    QVERIFY(!About->findChild<QLabel *>(QStringLiteral("imgLogo"))->pixmap().isNull());
    QVERIFY(!About->findChild<QLabel *>(QStringLiteral("imgbtnClose"))->pixmap().isNull());

    QTest::mouseClick(About->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    QTRY_VERIFY(!first->isVisible());

    // The second request shows the same box, with what it was given at first.
    ImplementationSettings::setValue(ImplementationSettings::MakerAddress,
                                     QStringLiteral("Markt 1, 9000 Gent"));
    window->findChild<QAction *>(QStringLiteral("mAbout"))->trigger();
    QCOMPARE(About, first);
    QTRY_VERIFY(first->isVisible());
    QCOMPARE(label("lblStreet"), QStringLiteral("Kerkstraat 5"));
    // Every top-level widget is counted, so a second box hidden anywhere in the application would
    // make the count two.
    int boxes = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        boxes += qobject_cast<TAbout *>(w) ? 1 : 0;
    QCOMPARE(boxes, 1);

    // It is the application's, not the window's.
    FWorld->closeWindow();
    QCOMPARE(About, first);
    QVERIFY(FOpened.isEmpty());
#endif
}

void TstUiHelp::aboutBoxLinks() {
    TMainFormTessaro *window = FWorld->openWindow();
    window->findChild<QAction *>(QStringLiteral("mAbout"))->trigger();
    QVERIFY(About);
    // Clicks are made in this order, so FOpened lists the site twice (once from the label, once
    // from the logo) and then the icon credit address.
    for (const char *name : {"lblSite", "imgLogo", "lblIcons8"})
        QTest::mouseClick(About->findChild<QLabel *>(QLatin1String(name)), Qt::LeftButton);
    QCOMPARE(FOpened, (QStringList{QStringLiteral("https://127.0.0.1"), QStringLiteral("https://127.0.0.1"),
                                   TAbout::Icons8Site()}));
    QVERIFY(label("lblIcons8").contains(TAbout::Icons8Site()));
}

// The row "nowhere" uses an empty string, and the test checks for that value.
void TstUiHelp::anyDeskStartsWhatIsThere_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("on PATH") << QStringLiteral("path");
    QTest::newRow("beside the program") << QStringLiteral("beside");
    QTest::newRow("nowhere") << QString();
}

void TstUiHelp::anyDeskStartsWhatIsThere() {
    QFETCH(QString, where);
#ifdef Q_OS_WIN
    QSKIP("the stand-in AnyDesk is a shell script");
#endif
    // The real program is never started by a test.
    if (!QStandardPaths::findExecutable(QStringLiteral("anydesk")).isEmpty() ||
        QFile::exists(QStringLiteral("/usr/bin/anydesk")) ||
        QFile::exists(QStringLiteral("/opt/anydesk/anydesk")))
        QSKIP("AnyDesk is installed on this machine");

    QTemporaryDir bin;
    // The file beside the test executable is removed before the row and again by the guard, so one
    // row's script never carries into the next.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/anydesk");
    QFile::remove(beside);
    const auto removeBeside = qScopeGuard([&] { QFile::remove(beside); });
    const QString ran = bin.filePath(QStringLiteral("ran"));
    if (!where.isEmpty()) {
        QFile script(where == QLatin1String("path") ? bin.filePath(QStringLiteral("anydesk")) : beside);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its own path ($0) followed by any arguments; once trimmed, the record
        // must equal the script's path exactly, so an extra argument would make the check fail.
        script.write(QStringLiteral("#!/bin/sh\necho \"$0\" \"$@\" > '%1'\n").arg(ran).toLocal8Bit());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The temporary folder is searched first; in the "beside" row it holds no script, so only the
    // copy next to the program can be started.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + FPath);

    FWorld->openWindow();
    QTest::mouseClick(FWorld->widget<QPushButton>("btnAnyDesk"), Qt::LeftButton);

    // With no script anywhere, the button opens the Linux download page, writes the Dutch log line
    // and creates no record file.
    if (where.isEmpty()) {
        QCOMPARE(FOpened, QStringList{QStringLiteral("https://127.0.0.1/linux/")});
        QVERIFY(FDiagnostic.contains(QStringLiteral("Anydesk is niet geïnstalleerd")));
        QVERIFY(!QFile::exists(ran));
    } else {
        // The command waits for AnyDesk's end: the stand-in has run.
        QFile record(ran);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QString expected =
            where == QLatin1String("path") ? bin.filePath(QStringLiteral("anydesk")) : beside;
        QCOMPARE(QString::fromLocal8Bit(record.readAll()).trimmed(), expected);
        QVERIFY(FOpened.isEmpty());
        QVERIFY(!FDiagnostic.contains(QStringLiteral("Anydesk is niet geïnstalleerd")));
    }
    // No message dialog appears in any of the three rows.
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

int main(int argc, char **argv) {
    // The application object must exist before qExec creates any widget in the test slots.
    TessApplication app(argc, argv);
    TstUiHelp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_help.moc"

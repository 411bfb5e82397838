// The window's edges, by the object names of its components against the
// reference home server: the printed code list names its keypad and the user
// hears what became of the print; help and AnyDesk without a browser or a
// Windows installer; the settings dialog shows the server in use; the
// history window sorts, keeps "Wat" in sight and stays beside the window.
// Addresses are caught by URL handlers or refused by the offscreen platform,
// so no browser ever opens.
#include "ClientDataSet.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "FakePrintQueue.h"
#include "Field.h"
#include "FormatSettings.h"
#include "ImplementationSettings.h"
#include "IniFile.h"
#include "KVC_CStuff.h"
#include "KVC_FindServers.h"
#include "KVC_TheLocations.h"
#include "TCodeHistory.h"
#include "TListItemsModel.h"
#include "TPrintList.h"
#include "TessAppIniSettings.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uConfigTess.h"
#include "uHistoryForm.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

// Qt Test suite that drives the main window, its settings dialog and its history window through
// widgets found by object name, against a test home server started anew for every test function.
// init resets shown messages, caught addresses, the server, its settings and the discovery port,
// and makes a fresh fake print queue. cleanup undoes every override a test may set (clock, printer
// wait, date format, dialog hook, lp script, PATH), so each test starts from the same state.
// Printing tests read back the file handed to lp and check the window's panel, the message boxes
// and the log list. URL tests route http and https to openUrl, which only records the address, and
// history tests write log lines at chosen moments through a swapped clock before opening the form.
const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);

// The moment of every print and of the history's "today".
const QDate Today(2024, 3, 8);
// Every test that sets Clock uses this moment, so each print expects the same file name PrintFile,
// whose fields read 24_03_08_14_07_09 for 2024-03-08 14:07:09.
const QDateTime PrintTime(Today, QTime(14, 7, 9));
const QString PrintFile = QStringLiteral("PrintList24_03_08_14_07_09.txt");
// Panel text expected after a print that lp accepted; it is compared literally.
const QString Printed = QStringLiteral("Lijst naar de printer gestuurd");
// Prefix of the message shown when an address can't be opened; the address follows directly after
// the "\r" line break.
const QString NoBrowser = QStringLiteral("Er kon geen webbrowser gestart worden.\r"
                                         "Open dit adres zelf in een browser: ");

// Searches all descendants of owner by object name; a missing widget stops the whole run with
// qFatal instead of failing one check, because every caller uses the result at once.
template <typename T> T *part(const QWidget *owner, const char *name) {
    T *found = owner->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Ports on loopback where nothing listens.
quint16 silentUdpPort() {
    // Binding to port 0 lets the system choose a free loopback port; the socket closes when probe
    // goes out of scope, so nothing is bound to the returned port afterwards.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}
quint16 silentTcpPort() {
    // Same for TCP: the server closes on return, so connections to the returned port are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One column of the history window, top to bottom.
QStringList columnTexts(const QAbstractItemModel *Rows, int Column) {
    // Reads display texts in row order, so the order seen here follows any sorting or filtering
    // the form has applied; an empty model gives an empty list.
    QStringList texts;
    for (int row = 0; row < Rows->rowCount(); ++row)
        texts << Rows->index(row, Column).data().toString();
    return texts;
}

void clickHeader(QTableView *view, int column) {
    QHeaderView *header = view->horizontalHeader();
    // Aims at the middle of the column's header section in viewport coordinates, so the click
    // lands on that section even when the header is scrolled.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Test object run by QTest::qExec: each private slot is a test function wrapped by init and
// cleanup, each _data slot feeds rows to the slot of the same name, and initTestCase and
// cleanupTestCase run once around them all.
class TstUiEdges : public QObject {
    Q_OBJECT

public:
    // The URL handler of the tests.
    Q_INVOKABLE void openUrl(const QUrl &url) { FOpened << url.toString(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void printNamesTheKeypadAndSaysItWasHandedOver();
    void printerProblemsAreToldInOurWords_data();
    void printerProblemsAreToldInOurWords();

    void helpWithoutABrowserSaysSo();
    void anyDeskOffersThisSystemsDownload_data();
    void anyDeskOffersThisSystemsDownload();

    void settingsShowTheServerInUse_data();
    void settingsShowTheServerInUse();
    void aFailingChoiceOpensNoSecondDialog();

    void historyStaysBesideTheWindowAndIsOne();
    void historySortsByWhatTheColumnsMean();
    void historyKeepsWatInSight_data();
    void historyKeepsWatInSight();

private:
    void catchUrls(bool on);
    // Clicks the main window's print button; the tests wait for its effects with QTRY macros,
    // since lp may get the file only after the click returns.
    void print() { QTest::mouseClick(FWorld->widget<QPushButton>("btnPrint"), Qt::LeftButton); }
    // True if the log list has an entry beginning with line followed by " @ ".
    bool logListHas(const QString &line) const;
    // A stand-in lp, first on PATH, with Body as its script.
    void installLp(const QString &Body);
    // History lines, each written into the log list of its own day.
    void writeHistory(const QList<std::pair<QDateTime, TCodeHistoryEntry>> &Lines);
    // Triggers the History menu action and returns the form THistoryForm::Current() reports, which
    // is null when none is open.
    THistoryForm *openHistory();

    // Made once for the whole run; it holds the server, the window and the settings file.
    std::unique_ptr<UiTestWorld> FWorld;
    // Recreated in each init and dropped in each cleanup.
    std::unique_ptr<FakePrintQueue> FPrinter;
    // Lives as long as the test object, so the PATH entry that installLp adds stays valid.
    QTemporaryDir FBin;
    // PATH as found at start; cleanup puts it back after a test has changed it.
    QByteArray FPath;
    // Addresses received by openUrl; cleared in init.
    QStringList FOpened;
};

void TstUiEdges::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    // Taken before any test edits PATH, so restoring it in cleanup always gives the original.
    FPath = qgetenv("PATH");
    CodeLog().setEnabled(true);
}

void TstUiEdges::cleanupTestCase() {
    // URL handlers are process-wide, so they are removed at the end instead of being left pointing
    // at this object.
    catchUrls(false);
}

void TstUiEdges::init() {
    Dialogs::clearShownMessages();
    FOpened.clear();
    catchUrls(true);
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    // The discovery port is a loopback UDP port nothing listens on, so a server search made during
    // a test gets no answer from a real network.
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort, QString::number(silentUdpPort()));
    FPrinter = std::make_unique<FakePrintQueue>();
}

void TstUiEdges::cleanup() {
    // Cleared first: the hooks capture locals of the finished test by reference, and must not run
    // while the window is closed.
    TConfigTess::OnShown = nullptr;
    FWorld->closeWindowAndRemoveItsFiles();
    QFile::remove(FWorld->settingsFile());
    TMainFormTessaro::Clock = nullptr;
    // Put back because printerProblemsAreToldInOurWords lowers it to 300.
    TPrintList::PrinterWaitMs = 60000;
    FormatSettings::clearOverride();
    FPrinter.reset();
    // Removing the script and restoring PATH together undo installLp; when no script was written,
    // the remove just fails.
    QFile::remove(FBin.filePath(QStringLiteral("lp")));
    qputenv("PATH", FPath);
}

void TstUiEdges::catchUrls(bool on) {
    // Both schemes go to openUrl, which QDesktopServices calls by name; this is why openUrl is
    // Q_INVOKABLE.
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        if (on)
            QDesktopServices::setUrlHandler(scheme, this, "openUrl");
        else
            QDesktopServices::unsetUrlHandler(scheme);
    }
}

// The " @ " suffix keeps longer messages from matching: "Tess-Error 005" matches "Tess-Error 005 @
// …" but not "Tess-Error 0051 @ …".
bool TstUiEdges::logListHas(const QString &line) const {
    for (const QString &entry : FWorld->logList())
        if (entry.startsWith(line + QStringLiteral(" @ ")))
            return true;
    return false;
}

void TstUiEdges::installLp(const QString &Body) {
    QFile lp(FBin.filePath(QStringLiteral("lp")));
    QVERIFY(lp.open(QIODevice::WriteOnly));
    // A /bin/sh script: the shebang line, then Body as its lines.
    lp.write((QStringLiteral("#!/bin/sh\n") + Body + u'\n').toLocal8Bit());
    lp.close();
    // Owner read, write and execute, so the shell can run it as lp.
    QVERIFY(lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // FBin goes before the saved PATH so this lp is found first; ':' is the Unix separator, which
    // fits the Windows skips of the tests that call this.
    qputenv("PATH", FBin.path().toLocal8Bit() + ':' + FPath);
}

// --- printing -------------------------------------------------------------------

// Under the heading the keypad by name and group.address; once lp has the
// file the window's panel says so, and no box has to be clicked away.
void TstUiEdges::printNamesTheKeypadAndSaysItWasHandedOver() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in printer is a shell script");
#endif
    QVERIFY(FPrinter->install());
    TMainFormTessaro *window = FWorld->openWindow();
    // Set after openWindow; every later print takes its name and heading time from PrintTime.
    TMainFormTessaro::Clock = [] { return PrintTime; };
    FWorld->selectModule(Pyx42);
    // Checked hidden first, so its visibility after the print must come from the print.
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());

    print();
    const QString fileName = dmTheLocations->ProjDir + PrintFile;
    // lp must get exactly one argument, the full path of the list under ProjDir.
    QTRY_COMPARE(FPrinter->arguments(), QStringList{fileName});
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLocal8Bit(file.readAll()).split(TdmCStuff::LineBreak(), Qt::SkipEmptyParts);
    // 47 non-empty lines: the heading, the module line and the slot lines "1)" through "45)",
    // giving 1 + 1 + 45; Pyx42 also shows 45 code items in settingsShowTheServerInUse.
    QCOMPARE(lines.size(), 47);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("PrintList: ")), qPrintable(lines.at(0)));
    QCOMPARE(lines.mid(1, 3), (QStringList{QStringLiteral("Module: Klavier voordeur (3.30)"),
                                           QStringLiteral("1)Familie"), QStringLiteral("2)Poetsvrouw")}));
    QCOMPARE(lines.last(), QStringLiteral("45)"));

    QTRY_VERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), Printed);
    // A successful print leaves no code text, no warning, no message box and no error 005 in the
    // log list.
    QCOMPARE(FWorld->widget<QLabel>("lblProgCode")->text(), QString());
    QVERIFY(!FWorld->widget<QLabel>("lblProgWarning")->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(!logListHas(QStringLiteral("Tess-Error 005")));

    // The other keypad's list names that one.
    FPrinter->forget();
    FWorld->selectModule(Pyx41);
    print();
    // The same name again, because Clock still returns PrintTime; the second list takes the first
    // one's file.
    QTRY_COMPARE(FPrinter->arguments(), QStringList{fileName});
    QFile again(fileName);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // Split without SkipEmptyParts, so index 1 is the module line only if the file has no empty
    // line before it.
    QCOMPARE(QString::fromLocal8Bit(again.readAll()).split(TdmCStuff::LineBreak()).at(1),
             QStringLiteral("Module: Klavier garage (3.31)"));
    // Selecting Pyx41 loaded its 30 codes.
    QCOMPARE(window->CodeItems()->Count(), 30);
}

void TstUiEdges::printerProblemsAreToldInOurWords_data() {
    QTest::addColumn<QString>("lp");
    QTest::addColumn<QString>("reason");
    // An empty lp column means no script is written; the test hides the printers instead.
    QTest::newRow("no lp anywhere") << QString()
                                    << QStringLiteral("er is geen printprogramma (lp) op deze computer.");
    QTest::newRow("lp refuses, saying why")
        << QStringLiteral("echo 'lp: Error - no default destination available.' >&2\nexit 1")
        << QStringLiteral("het printprogramma (lp) meldt: lp: Error - no default destination available.");
    // The exit code of lp is part of the message when lp prints nothing.
    QTest::newRow("lp refuses without a word")
        << QStringLiteral("exit 2") << QStringLiteral("het printprogramma (lp) weigert het (code 2).");
    // exec sleep 30 outlasts the 300 ms wait set in the test, so the print is given up as
    // unanswered long before sleep ends.
    QTest::newRow("lp never answers")
        << QStringLiteral("exec sleep 30") << QStringLiteral("het printprogramma (lp) antwoordt niet.");
}

// Not "No data to print": what went wrong, and where the list is, so it can
// be printed another way. The log list keeps it on one line.
void TstUiEdges::printerProblemsAreToldInOurWords() {
    QFETCH(QString, lp);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    QSKIP("lp is not the printing of this system");
#endif
    if (lp.isEmpty())
        FPrinter->hidePrinters();
    else
        installLp(lp);
    // Keeps the "never answers" row short; the other rows end before the wait runs out.
    TPrintList::PrinterWaitMs = 300;
    FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    FWorld->selectModule(Pyx42);

    print();
    const QString fileName = dmTheLocations->ProjDir + PrintFile;
    // The box puts a "\r" line break between the reason and the file, while the log list entry at
    // 286 joins them with a space, so the entry stays on one line.
    QTRY_COMPARE(Dialogs::shownMessages(),
                 QStringList{QStringLiteral("De lijst kan niet afgedrukt worden: ") + reason +
                             QStringLiteral("\rDe lijst staat in ") + fileName});
    // The list stays on disk after a failed print, so it can be printed another way.
    QVERIFY(QFile::exists(fileName));
    QVERIFY(logListHas(QStringLiteral("De lijst kan niet afgedrukt worden: ") + reason + u' ' + fileName));
    QVERIFY(!logListHas(QStringLiteral("Tess-Error 005")));
    // A failed print leaves the panel hidden.
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
}

// --- help and AnyDesk --------------------------------------------------------------

// The offscreen platform starts no browser, as a desktop without one.
void TstUiEdges::helpWithoutABrowserSaysSo() {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is sure to start no browser");
    // Without handlers, QDesktopServices hands the address to the offscreen platform, which opens
    // nothing, so the window has to show NoBrowser with the manual's address.
    catchUrls(false);
    TMainFormTessaro *window = FWorld->openWindow();
    // Triggering runs the action at once, so the message is checked straight after.
    window->findChild<QAction *>(QStringLiteral("mHelpme"))->trigger();
    QCOMPARE(
        Dialogs::shownMessages(),
        QStringList{NoBrowser + QStringLiteral("http://127.0.0.1/Manual/Tessaro/HTML/Introductie.html")});
}

void TstUiEdges::anyDeskOffersThisSystemsDownload_data() {
    QTest::addColumn<bool>("browser");
    QTest::newRow("a browser opens the page") << true;
    QTest::newRow("no browser: the page is named") << false;
}

// AnyDesk nowhere on this system: the download for this system, never the
// Windows installer.
void TstUiEdges::anyDeskOffersThisSystemsDownload() {
    QFETCH(bool, browser);
#ifndef Q_OS_LINUX
    QSKIP("the Linux download page");
#endif
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is sure to start no browser");
    // The real program is never started by a test.
    if (QFile::exists(QStringLiteral("/usr/bin/anydesk")) ||
        QFile::exists(QStringLiteral("/opt/anydesk/anydesk")) ||
        QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/anydesk")))
        QSKIP("AnyDesk is on this machine");
    // With handlers on, openUrl records the page; with them off, the offscreen platform opens
    // nothing and the window has to name the page.
    catchUrls(browser);
    FWorld->openWindow();
    // Called after openWindow, so only the click sees the changed PATH.
    FPrinter->hidePrinters(); // an empty PATH: no anydesk on it
    QStringList diagnostic;
    // Collects log lines while the click runs; the scope guard removes the sink on every return,
    // including the early return a failed QCOMPARE makes.
    const int sink = CodeLog().addSink([&diagnostic](const QString &line) { diagnostic << line; });
    const auto noSink = qScopeGuard([sink] { CodeLog().removeSink(sink); });

    QTest::mouseClick(FWorld->widget<QPushButton>("btnAnyDesk"), Qt::LeftButton);
    const QString page = QStringLiteral("https://127.0.0.1/linux/");
    if (browser) {
        QCOMPARE(FOpened, QStringList{page});
        QVERIFY(Dialogs::shownMessages().isEmpty());
    } else {
        QVERIFY(FOpened.isEmpty());
        QCOMPARE(Dialogs::shownMessages(), QStringList{NoBrowser + page});
    }
    // Expected in both rows: the lack of AnyDesk is logged whether or not a browser opens.
    QVERIFY(diagnostic.contains(QStringLiteral("Anydesk is niet geïnstalleerd")));
}

// --- the settings dialog ---------------------------------------------------------

void TstUiEdges::settingsShowTheServerInUse_data() {
    // Object name of the widget that confirms the connection page.
    QTest::addColumn<QString>("confirm");
    QTest::newRow("Enter in the address") << QStringLiteral("cbeQMS_IP");
    QTest::newRow("Enter in a port") << QStringLiteral("edQMS_HTTP");
    QTest::newRow("OK pressed") << QStringLiteral("btnOK");
}

// Opened from the menu on a working session: the connection page shows the
// server and ports in use, a search that finds another server first keeps
// the one in use chosen, and confirming the page unchanged (Enter presses OK
// there) keeps the session.
void TstUiEdges::settingsShowTheServerInUse() {
    QFETCH(QString, confirm);
    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->Count(), 3);
    const TestHomeServer &server = FWorld->server();

    // shown counts dialog openings; codePage and connectionPage record which buttons are default,
    // as "1" or "0".
    int shown = 0;
    QStringList codePage;
    QStringList connectionPage;
    // The hook runs the whole dialog session while the trigger at 400 is still in progress, so the
    // checks after 400 see its results; a failed check inside it ends only the hook, and the test
    // still counts as failed.
    TConfigTess::OnShown = [&](TConfigTess *dialog) {
        ++shown;
        auto *go = part<QPushButton>(dialog, "btnConfig");
        auto *ok = part<QPushButton>(dialog, "btnOK");
        // Before the code is given, btnConfig is the default button and OK is not, giving "1", "0"
        // at 403.
        codePage << QString::number(go->isDefault()) << QString::number(ok->isDefault());
        auto *code = part<QLineEdit>(dialog, "edCode");
        QTest::keyClicks(code, QString::fromLatin1(TConfigTess::SettingsCode));
        // Return in the code field must move to the connection tab.
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(part<QTabWidget>(dialog, "tcMain")->currentWidget()->objectName(),
                 QStringLiteral("tiConnection"));
        auto *address = part<QComboBox>(dialog, "cbeQMS_IP");
        // After the code, OK has become the default, giving "0", "1" at the end of connectionPage.
        connectionPage << address->currentText() << part<QLineEdit>(dialog, "edQMS_TCP")->text()
                       << part<QLineEdit>(dialog, "edQMS_HTTP")->text() << QString::number(go->isDefault())
                       << QString::number(ok->isDefault());

        TClientDataSet *found = dmFindServers->cdsFindServers;
        for (const char *ip : {"127.0.0.9", "127.0.0.1"}) {
            found->Append();
            found->FieldByName(QStringLiteral("IP"))->SetAsString(QString::fromLatin1(ip));
            found->FieldByName(QStringLiteral("Type"))->SetAsString(QStringLiteral("QMS2"));
            found->Post();
        }
        // Waits up to 5 seconds for the search timer to stop before the combo is read.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->tiFindServers->isActive(), 5000);
        // Two entries: the two found servers.
        QCOMPARE(address->count(), 2);
        QCOMPARE(address->currentText(), QStringLiteral("127.0.0.1"));

        if (confirm == QLatin1String("btnOK"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (confirm == QLatin1String("cbeQMS_IP"))
            QTest::keyClick(address->lineEdit(), Qt::Key_Return);
        else
            QTest::keyClick(part<QLineEdit>(dialog, "edQMS_HTTP"), Qt::Key_Return);
        // Each of the three confirmations has to close the dialog.
        QVERIFY(!dialog->isVisible());
    };
    window->findChild<QAction *>(QStringLiteral("mSettings"))->trigger();

    // Exactly one dialog was shown.
    QCOMPARE(shown, 1);
    QCOMPARE(codePage, (QStringList{"1", "0"}));
    QCOMPARE(connectionPage, (QStringList{QStringLiteral("127.0.0.1"), QString::number(server.tcpPort()),
                                          QString::number(server.httpPort()), "0", "1"}));
    // The settings file must still name the server and ports in use after confirming.
    const IniFile ini(FWorld->settingsFile());
    QCOMPARE(ini.ReadString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QString()),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("Path"), QStringLiteral("ServerTCP"), 0), server.tcpPort());
    QCOMPARE(ini.ReadInteger(QStringLiteral("Path"), QStringLiteral("ServerHTTP"), 0), server.httpPort());
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QCOMPARE(window->ModuleItems()->Count(), 3);
    // The 45 codes of Pyx42 are still loaded, so confirming unchanged kept the session.
    QCOMPARE(window->CodeItems()->Count(), 45);
}

// The server has gone and the choice made names no other that answers: the
// failure is told, and no second settings dialog opens inside the first.
void TstUiEdges::aFailingChoiceOpensNoSecondDialog() {
    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->Count(), 3);
    // The server stops after the window has loaded, and nobody is a port that refuses connections,
    // so the chosen port finds no server.
    FWorld->server().stop();
    const quint16 nobody = silentTcpPort();
    int shown = 0;
    TConfigTess::OnShown = [&](TConfigTess *dialog) {
        // A second opening does nothing but count, so a nested dialog shows up as shown == 2 at
        // 436.
        if (++shown > 1)
            return;
        auto *code = part<QLineEdit>(dialog, "edCode");
        QTest::keyClicks(code, QString::fromLatin1(TConfigTess::SettingsCode));
        QTest::keyClick(code, Qt::Key_Return);
        auto *tcp = part<QLineEdit>(dialog, "edQMS_TCP");
        tcp->clear();
        QTest::keyClicks(tcp, QString::number(nobody));
        QTest::keyClick(tcp, Qt::Key_Return);
    };
    window->findChild<QAction *>(QStringLiteral("mSettings"))->trigger();
    QCOMPARE(shown, 1);
    // The chosen port is stored even though no server answers on it.
    QCOMPARE(TTessAppIniSettings::ServerTCP(), int(nobody));
    // At least one message told of the failure.
    QVERIFY(!Dialogs::shownMessages().isEmpty());
}

// --- the history window ------------------------------------------------------------

void TstUiEdges::writeHistory(const QList<std::pair<QDateTime, TCodeHistoryEntry>> &Lines) {
    QDateTime now;
    // now is captured by reference; the clock is reset to null before return, so it never outlives
    // the local.
    dmCStuff->SetClock([&now] { return now; });
    for (const auto &[when, entry] : Lines) {
        now = when;
        // Recomputed for each line with the clock at when, so each line goes into the log list of
        // its own day.
        dmCStuff->SetLogListFileName(dmTheLocations->TheLogFolder, dmTheLocations->AppName);
        dmCStuff->AddLogList(TCodeHistory::Line(entry));
    }
    dmCStuff->SetClock(nullptr);
    // Back on the real clock, the file name is recomputed for the present day.
    dmCStuff->SetLogListFileName(dmTheLocations->TheLogFolder, dmTheLocations->AppName);
}

THistoryForm *TstUiEdges::openHistory() {
    FWorld->window()->findChild<QAction *>(QStringLiteral("mHistory"))->trigger();
    return THistoryForm::Current();
}

// Not modal: the main window goes on while the history is open; opened again
// it is the same window, brought up to date.
void TstUiEdges::historyStaysBesideTheWindowAndIsOne() {
    TMainFormTessaro *window = FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    writeHistory(
        {{QDateTime(Today, QTime(9, 15)),
          TCodeHistory::Entry(TCodeHistory::CodeErased(), QStringLiteral("jan"),
                              QStringLiteral("Klavier garage"), 3, 31, 3, QStringLiteral("Tuinman"))}});

    // One line written, so the new form shows one row.
    THistoryForm *form = openHistory();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    // Neither the form nor anything else is modal, so the main window still takes input.
    QVERIFY(!form->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(form->Rows()->rowCount(), 1);

    // The window works meanwhile.
    FWorld->selectModule(Pyx41);
    QCOMPARE(window->CodeItems()->Count(), 30);
    FWorld->selectModule(Pyx42);
    QCOMPARE(window->CodeItems()->Count(), 45);

    writeHistory({{QDateTime(Today, QTime(10, 20, 30)),
                   TCodeHistory::Entry(TCodeHistory::ModuleReadOut(), QStringLiteral("jan"),
                                       QStringLiteral("Klavier voordeur"), 3, 30, 0, QString())}});
    // A second opening returns the same form, now with two rows and the newest, the 10:20:30
    // read-out, in row 0.
    QCOMPARE(openHistory(), form);
    QCOMPARE(form->Rows()->rowCount(), 2);
    QCOMPARE(form->Rows()->index(0, THistoryForm::ColWhat).data().toString(),
             QStringLiteral("module uitgelezen"));
    int forms = 0;
    // Counts top-level history forms, so a hidden second form would also be caught.
    for (QWidget *w : QApplication::topLevelWidgets())
        forms += qobject_cast<THistoryForm *>(w) ? 1 : 0;
    QCOMPARE(forms, 1);

    // Closed, it goes; the next opening makes it anew.
    QTest::mouseClick(part<QPushButton>(form, "btnClose"), Qt::LeftButton);
    // QTRY, as Current() may clear only after events have run.
    QTRY_VERIFY(!THistoryForm::Current());
    THistoryForm *next = openHistory();
    QVERIFY(next);
    // The new form reads the same two lines from the log lists.
    QCOMPARE(next->Rows()->rowCount(), 2);
}

// A click on a header sorts by what the column means: dates as moments (not
// as day-first text), code numbers as numbers; a second click turns the order
// round. The print prints the rows in the order shown and says so.
void TstUiEdges::historySortsByWhatTheColumnsMean() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in printer is a shell script");
#endif
    // Day-first dates sort differently as text: ascending text gives 07-03, 08-03, 28-02, while
    // ascending time gives 28-02, 07-03, 08-03.
    FormatSettings::setOverride(QStringLiteral("dd-MM-yyyy"), QStringLiteral("HH:mm:ss"));
    FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    writeHistory({
        {QDateTime(QDate(2024, 2, 28), QTime(10, 0)),
         TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("Anna"),
                             QStringLiteral("Klavier voordeur"), 3, 30, 2, QStringLiteral("Poetsvrouw"))},
        {QDateTime(QDate(2024, 3, 7), QTime(16, 45, 10)),
         TCodeHistory::Entry(TCodeHistory::CodeErased(), QStringLiteral("jan"),
                             QStringLiteral("Klavier garage"), 3, 31, 12, QStringLiteral("Tuin"))},
        {QDateTime(Today, QTime(9, 15)),
         TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("Marie"),
                             QStringLiteral("Klavier voordeur"), 3, 30, 3, QStringLiteral("Buren"))},
    });
    THistoryForm *form = openHistory();
    QVERIFY(form);
    auto *view = part<QTableView>(form, "lvHistory");
    const QAbstractItemModel *rows = form->Rows();
    const auto users = [&] { return columnTexts(rows, THistoryForm::ColUser); };

    // Newest first on opening: Marie on 8 March, jan on 7 March, Anna on 28 February.
    QCOMPARE(users(), (QStringList{"Marie", "jan", "Anna"})); // newest first
    // Names whatever their case.
    clickHeader(view, THistoryForm::ColUser);
    QCOMPARE(users(), (QStringList{"Anna", "jan", "Marie"}));
    clickHeader(view, THistoryForm::ColUser);
    QCOMPARE(users(), (QStringList{"Marie", "jan", "Anna"}));
    // As text "12) Tuin" would come before "2) Poetsvrouw"; by number it comes last.
    clickHeader(view, THistoryForm::ColCode);
    QCOMPARE(columnTexts(rows, THistoryForm::ColCode),
             (QStringList{"2) Poetsvrouw", "3) Buren", "12) Tuin"}));
    // The first click on this column gives newest first, the reverse of the ascending order the
    // first click on the other columns gives.
    clickHeader(view, THistoryForm::ColWhen);
    QCOMPARE(columnTexts(rows, THistoryForm::ColWhen),
             (QStringList{"08-03-2024 09:15:00", "07-03-2024 16:45:10", "28-02-2024 10:00:00"}));
    clickHeader(view, THistoryForm::ColWhen);
    QCOMPARE(columnTexts(rows, THistoryForm::ColWhen),
             (QStringList{"28-02-2024 10:00:00", "07-03-2024 16:45:10", "08-03-2024 09:15:00"}));

    // The filter keeps the order.
    QTest::keyClicks(part<QLineEdit>(form, "edFilter"), QStringLiteral("voordeur"));
    QCOMPARE(users(), (QStringList{"Anna", "Marie"}));

    // The printer is installed only now, just before the form's own print.
    QVERIFY(FPrinter->install());
    auto *note = part<QLabel>(form, "lblPrinted");
    QVERIFY(!note->isVisible());
    QTest::mouseClick(part<QPushButton>(form, "btnPrint"), Qt::LeftButton);
    const QString fileName = dmTheLocations->ProjDir + PrintFile;
    QTRY_COMPARE(FPrinter->arguments(), QStringList{fileName});
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Naar de printer gestuurd"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLocal8Bit(file.readAll()).split(TdmCStuff::LineBreak(), Qt::SkipEmptyParts);
    // mid(1) skips the heading; the rows come in the shown order without the filtered-out row,
    // with fields joined by " | " and dates in the overridden format.
    QCOMPARE(
        lines.mid(1),
        (QStringList{QStringLiteral("28-02-2024 10:00:00 | Anna | Klavier voordeur (3.30) | 2) Poetsvrouw | "
                                    "code opgeslagen"),
                     QStringLiteral("08-03-2024 09:15:00 | Marie | Klavier voordeur (3.30) | 3) Buren | "
                                    "code opgeslagen")}));
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiEdges::historyKeepsWatInSight_data() {
    QTest::addColumn<int>("width");
    // Width 0 keeps the size the form opens with.
    QTest::newRow("as it opens") << 0;
    QTest::newRow("made narrow") << 560;
}

// Long module and slot names are cut short (whole in the tooltip); "Wat"
// stays whole in sight, with no sideways scrolling.
void TstUiEdges::historyKeepsWatInSight() {
    QFETCH(int, width);
    FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    const QString longModule = QStringLiteral("Codeklavier achterdeur bij de garage naast het tuinhuis");
    writeHistory({{QDateTime(Today, QTime(9, 15)),
                   TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("administrator"), longModule,
                                       3, 32, 12, QStringLiteral("Poetsvrouw van de buren"))},
                  {QDateTime(Today, QTime(10, 20, 30)),
                   TCodeHistory::Entry(TCodeHistory::ModuleReadOut(), QStringLiteral("jan"), longModule, 3,
                                       32, 0, QString())}});
    THistoryForm *form = openHistory();
    QVERIFY(form);
    if (width > 0)
        form->resize(width, form->height());
    QTRY_VERIFY(form->isVisible());
    auto *view = part<QTableView>(form, "lvHistory");
    // Lets layout and column sizing run before any geometry is read.
    QCoreApplication::processEvents();

    // A maximum of 0 means the table never scrolls sideways.
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    const QRect shown = view->viewport()->rect();
    for (int row = 0; row < form->Rows()->rowCount(); ++row) {
        const QModelIndex what = form->Rows()->index(row, THistoryForm::ColWhat);
        const QRect cell = view->visualRect(what);
        QVERIFY2(shown.contains(cell), qPrintable(QStringLiteral("row %1").arg(row)));
        // The cell is at least as wide as its text, so "Wat" is shown whole in every row.
        QVERIFY(cell.width() >= view->fontMetrics().horizontalAdvance(what.data().toString()));
    }
    const QModelIndex module = form->Rows()->index(0, THistoryForm::ColModule);
    // The tooltip holds the whole module name plus " (3.32)", built from the 3 and 32 passed to
    // Entry.
    QCOMPARE(module.data(Qt::ToolTipRole).toString(), longModule + QStringLiteral(" (3.32)"));
}

int main(int argc, char **argv) {
    // The application object comes before the test object, which qExec then runs with the
    // command-line arguments.
    TessApplication app(argc, argv);
    TstUiEdges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_edges.moc"

// The window an installer uses all day: its menus and keys, erasing, and how
// it recovers when the home server or the bus link goes away and comes back.
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "ServerLinkTest.h"
#include "TListItemsModel.h"
#include "TessAppIniSettings.h"
#include "UiTestWorld.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <atomic>

namespace {

// Module names handed to selectModule and OtherClient, taken from UiTestWorld so the window and
// the test server's data name the same modules.
constexpr const char *Pyx42 = UiTestWorld::Pyx42;
constexpr const char *Woj = UiTestWorld::Woj;

// Reads the panel's dynamic property "readOutToday"; a panel without that property yields an
// invalid QVariant whose toBool() is false, so it counts as not green.
bool green(const QWidget *panel) {
    return panel->property("readOutToday").toBool();
}

} // namespace

// Qt Test runs init before and cleanup after every slot, so each test gets a fresh UiTestWorld, an
// empty record of dialog messages and the default static hooks.
class TstUiWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void menusAndShortcuts();
    void arrowKeysMoveTheCodeList();
    void theFocusedListFramesItsCurrentRow();
    void eraseIsOfferedForTakenSlotsOnly();
    void eraseNamesTheSlotAndDefaultsToNo();
    void readOutNeedsTheBusLink();
    void aSilentModuleKeepsItsCodeList();
    void theSelectedModuleIsShownAsSuch();
    void thePollFindsARestartedServer();
    void aStartWhileTheServerIsDownWaitsForIt();

private:
    void startWorld(const QStringList &extra = {});
    std::unique_ptr<UiTestWorld> FWorld;
};

void TstUiWindow::init() {
    // Cleared before the world exists so that Dialogs::shownMessages() afterwards holds only the
    // messages caused by the current test's own steps.
    Dialogs::clearShownMessages();
    FWorld = std::make_unique<UiTestWorld>();
}

void TstUiWindow::cleanup() {
    // The window is closed and its files removed while the world still exists, and only then is
    // the world itself destroyed.
    FWorld->closeWindowAndRemoveItsFiles();
    FWorld.reset();
    // SettingsDialog and ServerRetryBaseMs are static members that some tests overwrite (a
    // counting lambda, 100 ms); resetting them here keeps one test's settings out of the next.
    TMainFormTessaro::SettingsDialog = nullptr;
    TMainFormTessaro::ServerRetryBaseMs = 1000;
}

// Starts the test server, writes settings for it and records today's read-out; the last test skips
// this helper because it needs the window to start with no server listening.
void TstUiWindow::startWorld(const QStringList &extra) {
    FWorld->startServer(extra);
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

void TstUiWindow::menusAndShortcuts() {
    startWorld();
    // Checks the menu bar's titles in order, the shortcut of four actions found by object name,
    // the bus monitor button's tooltip and a code list at least 160 pixels wide.
    TMainFormTessaro *window = FWorld->openWindow();
    QStringList titles;
    for (QAction *menu : window->menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles,
             (QStringList{QStringLiteral("&Bestand"), QStringLiteral("B&eeld"), QStringLiteral("&Help")}));
    const QList<std::pair<const char *, QString>> keys = {{"mReadOutModule", QStringLiteral("Ctrl+U")},
                                                          {"mShowBusmonitor", QStringLiteral("Ctrl+M")},
                                                          {"mHistory", QStringLiteral("Ctrl+G")},
                                                          {"mSettings", QStringLiteral("Ctrl+I")}};
    for (const auto &[name, key] : keys)
        QCOMPARE(window->findChild<QAction *>(QLatin1String(name))->shortcut().toString(), key);
    QVERIFY(!FWorld->widget<QPushButton>("btnShowBusMonitor")->toolTip().isEmpty());
    QVERIFY(FWorld->widget<QListView>("lbCodes")->minimumWidth() >= 160);
}

void TstUiWindow::arrowKeysMoveTheCodeList() {
    startWorld();
    FWorld->openWindow();
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    auto *list = FWorld->widget<QListView>("lbCodes");
    // The window is activated before setFocus so the list can really take the keyboard;
    // QTRY_VERIFY waits because focus arrives through the event loop.
    FWorld->window()->activateWindow();
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // Selecting a module puts the list on its first row; each Down key moves the current row by
    // one while focus stays on the list.
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    // Row 2 is a free slot, so its name box is empty.
    QCOMPARE(FWorld->widget<QLineEdit>("edCodeName")->text(), QString());
    // A click goes on in the name box.
    const QRect second = list->visualRect(FWorld->window()->CodeItems()->index(1));
    // The click lands on the centre of row 1's visual rectangle, so it selects that row by
    // position rather than by key.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(list->currentIndex().row(), 1);
    QTRY_VERIFY(FWorld->widget<QLineEdit>("edCodeName")->hasFocus());
    QCOMPARE(FWorld->widget<QLineEdit>("edCodeName")->text(), QStringLiteral("Poetsvrouw"));
}

void TstUiWindow::theFocusedListFramesItsCurrentRow() {
    startWorld();
    FWorld->openWindow();
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    FWorld->selectCode(2);
    auto *list = FWorld->widget<QListView>("lbCodes");
    const QRect row = list->visualRect(FWorld->window()->CodeItems()->index(2));
    // The same colour TListItemDelegate::paint uses for the frame of a focused list's current row:
    // the active highlight darkened by 150.
    const QColor frame = list->palette().color(QPalette::Active, QPalette::Highlight).darker(150);
    // Focus goes to the name box first so the unfocused grab is taken without the frame.
    FWorld->widget<QLineEdit>("edCodeName")->setFocus();
    QTRY_VERIFY(!list->hasFocus());
    const QImage unfocused = list->viewport()->grab().toImage();
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    const QImage focused = list->viewport()->grab().toImage();
    // One pixel inside the left edge of row 2 lies under the 2-pixel frame pen, which the delegate
    // draws on the row rectangle shrunk by 1.
    const QPoint edge(row.left() + 1, row.center().y());
    QCOMPARE(focused.pixelColor(edge).rgb(), frame.rgb());
    QVERIFY(unfocused.pixelColor(edge).rgb() != frame.rgb());
}

void TstUiWindow::eraseIsOfferedForTakenSlotsOnly() {
    startWorld();
    FWorld->openWindow();
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    auto *erase = FWorld->widget<QPushButton>("btnEraseCode");
    // Code 1 holds "Familie", code 3 is free.
    FWorld->selectCode(0);
    // Row 0 is a taken slot and row 2 a free one; the erase button follows that.
    QVERIFY(erase->isEnabled());
    FWorld->selectCode(2);
    QVERIFY(!erase->isEnabled());
    // Called directly because a click on the disabled button would do nothing; on a free slot it
    // must show no question and leave panProgrammed hidden.
    FWorld->window()->EraseCode();
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
}

void TstUiWindow::eraseNamesTheSlotAndDefaultsToNo() {
    startWorld();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    FWorld->selectCode(1);
    // A second client on the same server, used to read the slot's stored data independently of the
    // window.
    OtherClient other(FWorld->server());
    // Enter (no answer given) keeps the code.
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    // The question names the code number and its name, with lines split by carriage returns.
    QCOMPARE(Dialogs::shownMessages(),
             QStringList{QStringLiteral("Code 2 (Poetsvrouw)\rDeze code wordt verwijderd\rBen je zeker?")});
    // After the declined question the window must not stay busy, and the server and the name box
    // still hold the code's data.
    QVERIFY(!FWorld->window()->Busy());
    QCOMPARE(other.dataName(QString::fromLatin1(Pyx42), 25), QStringLiteral("2580"));
    QCOMPARE(FWorld->widget<QLineEdit>("edCodeName")->text(), QStringLiteral("Poetsvrouw"));
}

void TstUiWindow::readOutNeedsTheBusLink() {
    startWorld();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    auto *button = FWorld->widget<QPushButton>("btnDownloadModule");
    auto *item = FWorld->window()->findChild<QAction *>(QStringLiteral("mReadOutModule"));
    // The read-out button and menu item follow the bus link: enabled while it is up, both disabled
    // with an explanatory tooltip after ResetConnection.
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(item->isEnabled());
    dmBusConnection->ResetConnection();
    QTRY_VERIFY(!button->isEnabled());
    QVERIFY(!item->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("Geen busverbinding: de module kan niet uitgelezen worden"));
    dmBusConnection->SetConnection(QStringLiteral("127.0.0.1"), FWorld->server().busPort());
    // Reconnecting to the server's bus port must enable them again, allowing up to 10 seconds for
    // the link to come back.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    QVERIFY(item->isEnabled());
}

void TstUiWindow::aSilentModuleKeepsItsCodeList() {
    // The server is started so that module 3.30 does not answer.
    startWorld({QStringLiteral("--silent-module"), QStringLiteral("3.30")});
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    // Starting a read-out empties the code list at once; after the no-answer message it must hold
    // all 45 codes again with their earlier names, and the panel is not green.
    QCOMPARE(window->CodeItems()->Count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        Dialogs::shownMessages(),
        QStringList{QStringLiteral("De geselecteerde module antwoordt niet. Kijk instellingen na.")}, 10000);
    QCOMPARE(window->CodeItems()->Count(), 45);
    QCOMPARE(window->CodeItems()->At(1).Text, QStringLiteral("Poetsvrouw"));
    QVERIFY(!green(FWorld->widget<QWidget>("rectCodeDetails")));
}

void TstUiWindow::theSelectedModuleIsShownAsSuch() {
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    auto *panel = FWorld->widget<QWidget>("rectCodeDetails");
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    // Only the picture of the selected module's kind is visible.
    QVERIFY(FWorld->widget<QLabel>("imgPyx")->isVisible());
    QVERIFY(!FWorld->widget<QLabel>("imgWOJ")->isVisible());
    // The day's read-out was done (by the settings), but not of this module.
    QVERIFY(!green(panel));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    // A read-out of this module turns the panel green, allowing up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(green(panel), 20000);

    FWorld->selectModule(QString::fromLatin1(Woj));
    QVERIFY(FWorld->widget<QLabel>("imgWOJ")->isVisible());
    QVERIFY(!FWorld->widget<QLabel>("imgPyx")->isVisible());
    // The green state belongs to each module: another module shows not green, and going back to
    // Pyx42 shows green again without a new read-out.
    QVERIFY(!green(panel));
    FWorld->selectModule(QString::fromLatin1(Pyx42));
    QVERIFY(green(panel));

    // One module chosen: the caption names it.
    QVERIFY(!window->windowTitle().contains(QStringLiteral("Klavier voordeur")));
    // After mOnly1ModuleClick the caption ends with the module's name and its number in brackets.
    window->mOnly1ModuleClick();
    QVERIFY2(window->windowTitle().endsWith(QStringLiteral(" - Klavier voordeur (3.30)")),
             qPrintable(window->windowTitle()));
}

void TstUiWindow::thePollFindsARestartedServer() {
    startWorld();
    TestHomeServer &server = FWorld->server();
    // The restarted server must listen on the same ports as the killed one, because the window's
    // settings still point there.
    const QStringList samePorts = {QStringLiteral("--tcp-port"),  QString::number(server.tcpPort()),
                                   QStringLiteral("--http-port"), QString::number(server.httpPort()),
                                   QStringLiteral("--bus-port"),  QString::number(server.busPort())};
    // A short retry base keeps the wait for two failed polls well inside the 15-second timeout.
    TMainFormTessaro::ServerRetryBaseMs = 100;
    FWorld->openWindow();
    auto *circle = FWorld->widget<QWidget>("ciPYXUpdate");
    // The poll's failures are told to the diagnostic log.
    std::atomic<int> failed{0};
    CodeLog().setEnabled(true);
    // The sink counts log lines that report a failed PYXUpdateNr fetch; at least two show that
    // polling goes on after the first failure.
    const int sink = CodeLog().addSink([&failed](const QString &line) {
        if (line.startsWith(QStringLiteral("Fout bij ophalen PYXUpdateNr")))
            ++failed;
    });
    // The scope guard removes the sink on every exit, including an early return from a failed
    // QVERIFY, so the lambda never outlives the counter it captures by reference.
    const auto removeSink = qScopeGuard([sink] { CodeLog().removeSink(sink); });
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(failed >= 2, 15000);
    const QString failure = server.start(FWorld->projectFile(), false,
                                         QStringList{QStringLiteral("--module-pace"), QStringLiteral("0"),
                                                     QStringLiteral("--no-bus-traffic")} +
                                             samePorts);
    // start() returns an empty string on success, otherwise the reason, which is printed.
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    OtherClient other(server);
    // A change written by another client is what the poll has to notice; the ciPYXUpdate circle
    // appears once it does.
    other.setDataName(QString::fromLatin1(Pyx42), 26, QStringLiteral("Schoonmaak"));
    QTRY_VERIFY_WITH_TIMEOUT(circle->isVisible(), 15000);
}

void TstUiWindow::aStartWhileTheServerIsDownWaitsForIt() {
    // Two loopback ports with no server listening, written into the settings so the window starts
    // against a server that is not there.
    const int tcp = closedLoopbackPort();
    const int http = closedLoopbackPort();
    FWorld->readOutDoneToday();
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerTCP"), QString::number(tcp));
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerHTTP"), QString::number(http));
    int asked = 0;
    // Replacing the settings dialog with a counter shows whether the window asks for settings, and
    // how often.
    TMainFormTessaro::SettingsDialog = [&asked](TMainFormTessaro *) { ++asked; };
    TMainFormTessaro::ServerRetryBaseMs = 100;

    TMainFormTessaro *window = FWorld->openWindow();
    // At start the window asks once, shows one message, loads no modules and shows it is waiting
    // for the server at the address from the settings.
    QCOMPARE(asked, 1);
    QCOMPARE(Dialogs::shownMessages().size(), 1);
    QCOMPARE(window->ModuleItems()->Count(), 0);
    QCOMPARE(FWorld->widget<QLabel>("lblConnected")->text(),
             QStringLiteral("Wachten op de server 127.0.0.1..."));
    QVERIFY(!green(FWorld->widget<QWidget>("rectCodeDetails")));

    // The server comes up on the ports the settings name: the window loads
    // the project by itself, without another dialog.
    FWorld->startServer({QStringLiteral("--tcp-port"), QString::number(tcp), QStringLiteral("--http-port"),
                         QString::number(http)});
    // Once a server comes up on those ports the window loads its three modules and shows itself
    // connected, with still one dialog and one message.
    QTRY_COMPARE_WITH_TIMEOUT(window->ModuleItems()->Count(), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);
    QCOMPARE(asked, 1);
    QCOMPARE(Dialogs::shownMessages().size(), 1);
}

QTEST_MAIN(TstUiWindow)
#include "tst_ui_window.moc"

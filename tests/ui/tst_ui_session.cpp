// The window's session with the home server: a server that refuses, saves the
// server or the bus does not take, changes by other clients, a server that
// stops answering, and what survives a restart.
#include "ClientDataSet.h"
#include "DataMod.h"
#include "Dialogs.h"
#include "Field.h"
#include "ImplementationSettings.h"
#include "KVC_BusConnection.h"
#include "ServerLinkTest.h"
#include "TListItemsModel.h"
#include "TMonitorListView.h"
#include "TMonitorModel.h"
#include "TessAppIniSettings.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace {

// Copies of the test world's two member IDs as QString, for selectModule and OtherClient calls.
// The tests expect 45 code items for Pyx42 and 30 for Pyx41.
const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);
// The programming header of "Klavier voordeur" (group 3, address 30).
const std::pair<int, int> VoordeurHeader{0x1E, 0xF3};

// Looks for a log line that begins with the exact message followed by " @ ". A longer message that
// only starts with the same words does not match. For example, "Code 4 gewist" matches "Code 4
// gewist @ …" but not "Code 4 gewist op de server @ …".
bool hasLogLine(const QStringList &log, const QString &text) {
    const QString start = text + QStringLiteral(" @ ");
    return std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.startsWith(start); });
}

} // namespace

// Qt Test runs each private slot in declaration order, with init before it and cleanup after it. A
// test with a _data companion runs once per row that the companion adds. Every test shares the one
// UiTestWorld, so each test must leave no window, settings file or dialog hook behind.
class TstUiSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusingServerIsReportedAndSettingsAsked_data();
    void refusingServerIsReportedAndSettingsAsked();
    void saveWithBusLinkDownStoresOnTheServer();
    void saveTheServerRejectsIsShownAndForgotten();
    void eraseTellsWhatTheServerAndTheBusTook_data();
    void eraseTellsWhatTheServerAndTheBusTook();
    void slotWithoutCodeRowIsNotClaimedDone_data();
    void slotWithoutCodeRowIsNotClaimedDone();
    void otherClientsChangeShowsTheCircle();
    void stoppedServerLeavesTheWindowResponsive();
    void restartedServerIsTakenUpAgain();
    void onlyOneModuleAndGeometrySurviveARestart();

private:
    // A started server, the settings pointing at it and today's read-out done.
    void startWorld();

    // Created once in initTestCase and destroyed with the test object. Each test brings its own
    // server up through startWorld or startServer.
    std::unique_ptr<UiTestWorld> FWorld;
    // The product constant as found before any test. cleanup writes it back, because the
    // refusing-server row replaces it with another product's value.
    QString FProductConstant;
};

void TstUiSession::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    FProductConstant = ImplementationSettings::productConstant();
}

// Empties the recorded messages, so that every count or comparison of Dialogs::shownMessages
// covers only the current test.
void TstUiSession::init() {
    Dialogs::clearShownMessages();
}

// Closes the window first so it can write its settings, then deletes the settings file, so the
// next test starts without a stored server, geometry or module choice. The SettingsDialog hook is
// cleared because a test's lambda captures locals by reference and must not run after that test
// ends.
void TstUiSession::cleanup() {
    FWorld->closeWindow();
    QFile::remove(FWorld->settingsFile());
    TMainFormTessaro::SettingsDialog = nullptr;
    ImplementationSettings::setValue(ImplementationSettings::ProductConstant, FProductConstant);
}

// Starts the server before writing the settings, because writeServerSettings needs the ports of
// the running server.
void TstUiSession::startWorld() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

// The columns are: login (the server is reachable but the login fails), chosenInDialog (the dialog
// hook points at the live server), the expected number of dialog calls and modules, and the
// expected message. An empty message means a socket error or a time-out is accepted instead.
void TstUiSession::refusingServerIsReportedAndSettingsAsked_data() {
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("chosenInDialog");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("modules");
    QTest::addColumn<QString>("message");
    // Nothing listens: the socket's error, or a time-out (empty message).
    // One dialog: the window then waits for the server by itself.
    QTest::newRow("dialog left without a server") << false << false << 1 << 0 << QString();
    // The hook writes the live server's ports and reopens the project, so the demo's three modules
    // get listed after the first failure.
    QTest::newRow("server chosen in the dialog") << false << true << 1 << 3 << QString();
    // The server is there and refuses the login: its error, as the driver
    // gives it.
    QTest::newRow("server refuses the login")
        << true << false << 1 << 0
        << QStringLiteral("Error: [TDBXError] Authentication failed: wrong user name or password.");
}

void TstUiSession::refusingServerIsReportedAndSettingsAsked() {
    QFETCH(bool, login);
    QFETCH(bool, chosenInDialog);
    QFETCH(int, dialogs);
    QFETCH(int, modules);
    QFETCH(QString, message);
    FWorld->startServer();
    FWorld->readOutDoneToday();
    // Real server settings with a foreign product constant: the connection reaches the server and
    // only the login is refused.
    if (login) {
        FWorld->writeServerSettings();
        // Another product's password.
        ImplementationSettings::setValue(ImplementationSettings::ProductConstant, QStringLiteral("ANDERS1"));
    } else {
        // Points TCP and HTTP at loopback ports that nothing listens on, so opening fails before
        // any login.
        FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
        FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerTCP"),
                             QString::number(closedLoopbackPort()));
        FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerHTTP"),
                             QString::number(closedLoopbackPort()));
    }
    // Counts the calls to the settings dialog hook, which the row's dialogs column is compared
    // against.
    int asked = 0;
    TestHomeServer &server = FWorld->server();
    // Replaces the modal settings dialog. The lambda captures asked and server by reference, which
    // is why cleanup resets this static hook.
    TMainFormTessaro::SettingsDialog = [&asked, &server, chosenInDialog](TMainFormTessaro *window) {
        ++asked;
        if (!chosenInDialog)
            return;
        // As the dialog's OK button does.
        TTessAppIniSettings::SetServerTCP(server.tcpPort());
        TTessAppIniSettings::SetServerHTTP(server.httpPort());
        window->OpenProject();
    };

    // The failed connection happens inside openWindow, so the message and the dialog call are
    // already recorded when it returns.
    TMainFormTessaro *window = FWorld->openWindow();
    const QStringList shown = Dialogs::shownMessages();
    // Exactly one message in every row, including the one where the reopen from the dialog then
    // succeeds.
    QCOMPARE(shown.size(), 1);
    // Accepts "Socket Error: ", a number, a space, then any text that starts with a non-space
    // character. The regex is static so it is compiled only once.
    static const QRegularExpression socketError(QStringLiteral("^Socket Error: \\d+ \\S.*$"));
    if (!message.isEmpty())
        QCOMPARE(shown.first(), message);
    else
        QVERIFY2(socketError.match(shown.first()).hasMatch() ||
                     shown.first() == QStringLiteral("Timeout: server is niet bereikbaar."),
                 qPrintable(shown.first()));
    // The shown message must also be in the log, followed by " @ ", so that hasLogLine finds it.
    QVERIFY2(hasLogLine(FWorld->logList(), shown.first()), qPrintable(FWorld->logList().join(u'\n')));
    QCOMPARE(asked, dialogs);
    QCOMPARE(window->ModuleItems()->Count(), modules);
    // The clock timer keeps running even without a server, so the window stays alive after the
    // failure.
    QVERIFY(window->findChild<QTimer *>(QStringLiteral("timerNow"))->isActive());
    // After the dialog's reopen, the window connects and lists Pyx42's 45 codes, and no second
    // message is shown.
    if (chosenInDialog) {
        QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(),
                                  QStringLiteral("Verbonden"), 10000);
        QCOMPARE(window->CodeItems()->Count(), 45);
        QCOMPARE(Dialogs::shownMessages().size(), 1);
    }
}

void TstUiSession::saveWithBusLinkDownStoresOnTheServer() {
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    // Drops only the window's bus link; the server stays reachable, which is what lets the save
    // land there.
    dmBusConnection->ResetConnection();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    // Opened after the reset, so the listener records only traffic that comes from now on.
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    OtherClient other(FWorld->server());
    // The server's change counter before the save, read through a separate client.
    const int counter = other.pyxUpdateNr();

    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    QVERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    auto *warning = FWorld->widget<QLabel>("lblProgWarning");
    QVERIFY(warning->isVisible());
    QVERIFY2(warning->text().contains(QStringLiteral("niet bereikt")), qPrintable(warning->text()));
    QVERIFY(hasLogLine(FWorld->logList(),
                       QStringLiteral("Code 4 opgeslagen op de server, de module is niet bereikt")));
    QVERIFY(Dialogs::shownMessages().isEmpty());

    // In these tests, Pyx42's slot n keeps its code on row 23 + 2n and its name on the next row.
    // Slot 3, shown as "Code 4", gives rows 29 and 30.
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral("Koerier"));
    // The counter rises by two, as many as the rows written. The window's own copy keeps pace with
    // the server's.
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QCOMPARE(window->PYXUpdateNr, counter + 2);
    // The window's bus link is down: nothing of it can reach the bus.
    QVERIFY(bus.telegrams().empty());
}

void TstUiSession::saveTheServerRejectsIsShownAndForgotten() {
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    // Another client takes the slot's code row away under the window.
    OtherClient other(FWorld->server());
    // Removes slot 3's code row, so the server has nothing to update when the window saves.
    other.deleteLine(Pyx42, 29);
    // Taken from the window, to show later that the refused save does not move its counter.
    const int counter = window->PYXUpdateNr;
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());

    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    // The server's refusal is told once; the window's own connection message
    // is not given.
    QCOMPARE(Dialogs::shownMessages().size(), 1);
    QVERIFY(!Dialogs::shownMessages().first().startsWith(QStringLiteral("De verbinding is niet in orde")));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 niet aangepast"));
    auto *warning = FWorld->widget<QLabel>("lblProgWarning");
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->text(), QStringLiteral("De server heeft de wijziging niet opgeslagen."));
    QVERIFY(hasLogLine(FWorld->logList(),
                       QStringLiteral("Code 4: de server heeft de wijziging niet opgeslagen")));
    // No counter step and no pending change in cdsPYX: the refused edit is dropped rather than
    // kept for a retry.
    QCOMPARE(window->PYXUpdateNr, counter);
    QCOMPARE(DataModuleKVS->cdsPYX->ChangeCount(), 0);
    // QString compares null and empty as equal, so isNull is what proves the code row is still
    // missing. The name row stays empty as well.
    QVERIFY(other.dataName(Pyx42, 29).isNull());
    QCOMPARE(other.dataName(Pyx42, 30), QString(""));
    // The module is not given a code the project does not hold.
    QVERIFY(FWorld->telegramsUpToNow(bus).empty());

    // A later save of another slot goes through alone.
    Dialogs::clearShownMessages();
    // Slot 5 uses rows 33 and 34. It must save normally even though the earlier save failed.
    FWorld->selectCode(5);
    const int serverCounter = other.pyxUpdateNr();
    FWorld->typeCode(QStringLiteral("Tuinman"), QStringLiteral("4455"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 6 aangepast"));
    // The warning from the refused save is hidden again once a save succeeds.
    QVERIFY(!warning->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QCOMPARE(other.dataName(Pyx42, 33), QStringLiteral("4455"));
    QCOMPARE(other.dataName(Pyx42, 34), QStringLiteral("Tuinman"));
    QVERIFY(other.dataName(Pyx42, 29).isNull());
    QCOMPARE(other.pyxUpdateNr(), serverCounter + 2);
    // Measured from the counter before the refused save: only this save's two steps are added.
    QCOMPARE(window->PYXUpdateNr, counter + 2);
    QCOMPARE(DataModuleKVS->cdsPYX->ChangeCount(), 0);
    // Waits for the programming sequence: the module header, then the code's digits packed two per
    // byte, then the code row number. "4455" gives 0x44, 0x55 and row 33.
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({VoordeurHeader, {0x44, 0x55}, {33, 0}}), 5000);
    // The exact list of telegrams so far, which shows that the refused save put nothing on the
    // bus.
    const std::vector<std::pair<int, int>> programmed = {VoordeurHeader, {0x44, 0x55}, {33, 0}};
    QCOMPARE(FWorld->telegramsUpToNow(bus), programmed);
}

void TstUiSession::eraseTellsWhatTheServerAndTheBusTook_data() {
    QTest::addColumn<bool>("busDown");
    QTest::addColumn<bool>("rowGone");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("codeRow");
    // Bus down: the code row is emptied on the server, so the expected code row is an empty
    // string.
    QTest::newRow("bus link down")
        << true << false << QStringLiteral("Code 2 gewist")
        << QStringLiteral("Gewist op de server, maar de module is niet bereikt: er is geen busverbinding.")
        << QStringLiteral("Code 2 gewist op de server, de module is niet bereikt") << QStringLiteral("");
    // Another client took the slot's code row away under the window.
    QTest::newRow("server refuses") << false << true << QStringLiteral("Code 2 niet gewist")
                                    << QStringLiteral("De server heeft de wijziging niet opgeslagen.")
                                    << QStringLiteral("Code 2: de server heeft het wissen niet opgeslagen")
                                    << QString();
}

// Slot 1, shown as "Code 2", keeps its code on row 25. The rowGone row deletes it before the
// erase.
void TstUiSession::eraseTellsWhatTheServerAndTheBusTook() {
    QFETCH(bool, busDown);
    QFETCH(bool, rowGone);
    QFETCH(QString, panel);
    QFETCH(QString, warning);
    QFETCH(QString, logLine);
    QFETCH(QString, codeRow);
    startWorld();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(1);
    OtherClient other(FWorld->server());
    if (rowGone)
        other.deleteLine(Pyx42, 25);
    if (busDown) {
        dmBusConnection->ResetConnection();
        QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    }
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());

    // Answers the erase confirmation with Yes in advance, so that clicking the button does not
    // block on a modal question.
    Dialogs::presetAnswer(Dialogs::mrYes);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), panel);
    auto *warningLabel = FWorld->widget<QLabel>("lblProgWarning");
    QVERIFY(warningLabel->isVisible());
    QCOMPARE(warningLabel->text(), warning);
    QVERIFY2(hasLogLine(FWorld->logList(), logLine), qPrintable(FWorld->logList().join(u'\n')));
    // Emptied on the server, or still missing there.
    QCOMPARE(other.dataName(Pyx42, 25).isNull(), codeRow.isNull());
    QCOMPARE(other.dataName(Pyx42, 25), codeRow);
    // With the link down, the listener saw nothing at all. With the link up, the refused erase
    // must still send nothing to the module.
    if (busDown)
        QVERIFY(bus.telegrams().empty());
    else
        QVERIFY(FWorld->telegramsUpToNow(bus).empty());
}

void TstUiSession::slotWithoutCodeRowIsNotClaimedDone_data() {
    QTest::addColumn<bool>("erase");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("panel");
    QTest::newRow("save") << false
                          << QStringList{QStringLiteral(
                                 "De verbinding is niet in orde. De gegevens kunnen niet verstuurd worden")}
                          << QStringLiteral("Code 3 niet aangepast");
    // Without its code row the slot holds no code: there is nothing to erase.
    QTest::newRow("erase") << true << QStringList() << QString();
}

// Renumbering row 27 to 150 removes slot 2's code row while its name row 28 stays, so the slot is
// still listed among the 45.
void TstUiSession::slotWithoutCodeRowIsNotClaimedDone() {
    QFETCH(bool, erase);
    QFETCH(QStringList, messages);
    QFETCH(QString, panel);
    startWorld();
    // Code 3's code row carries another number; its name row is still there,
    // so the slot is listed.
    OtherClient other(FWorld->server());
    other.renumber(Pyx42, 27, 150);
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    QCOMPARE(window->CodeItems()->Count(), 45);
    FWorld->selectCode(2);
    const int counter = window->PYXUpdateNr;
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());

    // The erase button is disabled. Calling EraseCode directly must also do nothing: the window is
    // not busy afterwards and no panel is shown.
    if (erase) {
        QVERIFY(!FWorld->widget<QPushButton>("btnEraseCode")->isEnabled());
        window->EraseCode();
        QVERIFY(!window->Busy());
        QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
    } else {
        // The save is refused with the window's own connection message, and the panel says "Code 3
        // niet aangepast".
        FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
        QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), panel);
        QVERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    }
    QCOMPARE(Dialogs::shownMessages(), messages);
    // The panel's code label stays empty, so no code is reported as sent.
    if (!erase)
        QCOMPARE(FWorld->widget<QLabel>("lblProgCode")->text(), QString());
    // No counter step, no pending change, both rows unchanged and no telegram: neither path wrote
    // anything anywhere.
    QCOMPARE(window->PYXUpdateNr, counter);
    QCOMPARE(DataModuleKVS->cdsPYX->ChangeCount(), 0);
    QCOMPARE(other.dataName(Pyx42, 28), QString(""));
    QCOMPARE(other.dataName(Pyx42, 150), QString(""));
    QVERIFY(FWorld->telegramsUpToNow(bus).empty());
}

void TstUiSession::otherClientsChangeShowsTheCircle() {
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    // The circle marks a change made by another client that the window has not yet loaded. It
    // starts hidden after a fresh open.
    auto *circle = FWorld->widget<QWidget>("ciPYXUpdate");
    QVERIFY(!circle->isVisible());
    OtherClient other(FWorld->server());
    // Row 26 is the name row of slot 1, so after a refresh the new text appears as
    // CodeItems()->At(1).Text.
    other.setDataName(Pyx42, 26, QStringLiteral("Schoonmaak"));

    // Appears through the window's own polling of the change counter, within three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(circle->isVisible(), 3000);
    // The refresh loads the data and takes over the server's counter, which hides the circle.
    QTest::mouseClick(FWorld->widget<QPushButton>("btnRefresh"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!circle->isVisible(), 3000);
    QCOMPARE(window->PYXUpdateNr, other.pyxUpdateNr());
    QCOMPARE(window->CodeItems()->At(1).Text, QStringLiteral("Schoonmaak"));
    // A later poll finds the counters equal, so the circle does not come back.
    FWorld->waitForFreshPoll();
    QVERIFY(!circle->isVisible());
}

void TstUiSession::stoppedServerLeavesTheWindowResponsive() {
    startWorld();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    // The server accepts and never answers while it is stopped.
    const auto pid = pid_t(FWorld->server().pid());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // Resumes the server if a check below fails, so later tests do not meet a frozen server.
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    // The monitor toggles at once on each click, even with a request to the server hanging.
    auto *button = FWorld->widget<QPushButton>("btnShowBusMonitor");
    auto *monitor = FWorld->widget<QWidget>("loMonitor");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(monitor->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!monitor->isVisible());

    // Over three seconds of change-counter polls, the event loop keeps
    // going (how long it stands still at worst is bench_ui's
    // ui_stopped_server_gap_ms).
    QObject context;
    // Each round posts a zero-delay timer and pumps events until it fires. If a blocking call held
    // the loop for ten seconds, fired would stay false and the test would fail. The rounds repeat
    // for three seconds. context is the timer's receiver and lives until the function ends.
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 3000) {
        QElapsedTimer round;
        round.start();
        bool fired = false;
        QTimer::singleShot(0, &context, [&fired] { fired = true; });
        while (!fired && round.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(fired);
    }
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(monitor->isVisible());

    // Once the server answers again, the polls pick up where they were.
    resume.dismiss();
    QCOMPARE(::kill(pid, SIGCONT), 0);
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 26, QStringLiteral("Schoonmaak"));
    // The circle shows again only if the polls resumed after the server came back.
    QTRY_VERIFY_WITH_TIMEOUT(FWorld->widget<QWidget>("ciPYXUpdate")->isVisible(), 10000);
}

void TstUiSession::restartedServerIsTakenUpAgain() {
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    TestHomeServer &server = FWorld->server();
    // Restarting on the same three ports lets the window's stored settings reach the new process
    // without any dialog.
    const QStringList samePorts = {QStringLiteral("--tcp-port"),  QString::number(server.tcpPort()),
                                   QStringLiteral("--http-port"), QString::number(server.httpPort()),
                                   QStringLiteral("--bus-port"),  QString::number(server.busPort())};
    // The label must report the loss within five seconds before the server is started again.
    QVERIFY(server.stop());
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(),
                              QStringLiteral("Niet verbonden"), 5000);
    FWorld->startServer(samePorts);

    // A save before the refresh reaches the server on a new link.
    FWorld->selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    QVERIFY(FWorld->widget<QLabel>("lblProgWarning")->isVisible());
    OtherClient other(server);
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));

    // The refresh takes up the server's counter and its bus port again.
    QTest::mouseClick(FWorld->widget<QPushButton>("btnRefresh"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);
    QCOMPARE(window->PYXUpdateNr, other.pyxUpdateNr());
    QTRY_VERIFY_WITH_TIMEOUT(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible(), 3000);
    BusListener bus(server.busPort());
    QVERIFY(bus.connected());
    FWorld->selectCode(5);
    FWorld->typeCode(QStringLiteral("Tuinman"), QStringLiteral("4455"));
    QVERIFY(!FWorld->widget<QLabel>("lblProgWarning")->isVisible());
    // Pyx42's header at address 30, the packed digits of "4455", then code row 33.
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({{30, 0xF3}, {0x44, 0x55}, {33, 0}}), 5000);
    QCOMPARE(other.dataName(Pyx42, 33), QStringLiteral("4455"));
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiSession::onlyOneModuleAndGeometrySurviveARestart() {
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->selectModule(Pyx41);
    // Hides the module list and loads only the selected member.
    window->findChild<QAction *>(QStringLiteral("mOnly1Module"))->trigger();
    QVERIFY(!FWorld->widget<QListView>("lbSelect")->isVisible());
    // Where the user dragged the window and how large it was made.
    const QRect placed(40, 50, 900, 700);
    window->move(placed.topLeft());
    window->resize(placed.size());
    QCOMPARE(window->pos(), placed.topLeft());

    // Closing writes the settings, and the file is not deleted until cleanup, so the reopen sees
    // the module choice and the geometry.
    FWorld->closeWindow();
    window = FWorld->openWindow();
    QVERIFY(!FWorld->widget<QListView>("lbSelect")->isVisible());
    // Only Pyx41 is loaded after the restart: one member record and its 30 code items.
    QCOMPARE(DataModuleKVS->cdsMembers->RecordCount(), 1);
    QCOMPARE(DataModuleKVS->cdsMembers->FieldByName(QStringLiteral("MemberID"))->AsString(), Pyx41);
    QCOMPARE(window->CodeItems()->Count(), 30);
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), QStringLiteral("4321"));
    QCOMPARE(window->pos(), placed.topLeft());
    QCOMPARE(window->size(), placed.size());

    // Codes go to that module, and the monitor still names every sender.
    FWorld->waitForBusLink();
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    FWorld->selectCode(1);
    // Pyx41's slot 1 keeps its code on row 26. "6789" packs into 0x76, 0x98, with the first digit
    // of each pair in the low nibble.
    FWorld->typeCode(QStringLiteral("Fietsen"), QStringLiteral("6789"));
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({{31, 0xF3}, {0x76, 0x98}, {26, 0}}), 5000);
    OtherClient other(FWorld->server());
    QCOMPARE(other.dataName(Pyx41, 26), QStringLiteral("6789"));
    // Member 10 is not the loaded module, yet the monitor still names it.
    bus.send(10, 0x21);
    TMonitorModel *lines = FWorld->widget<TMonitorListView>("memMonitor")->model();
    QTRY_COMPARE(lines->Count(), 1);
    QVERIFY2(lines->Line(0).startsWith(QStringLiteral("Toggle 1 10 - Keuken (")), qPrintable(lines->Line(0)));

    // "Alle modules weergeven" brings the list back, also for the next start.
    window->findChild<QAction *>(QStringLiteral("MenuItem3"))->trigger();
    QVERIFY(FWorld->widget<QListView>("lbSelect")->isVisible());
    QCOMPARE(window->ModuleItems()->Count(), 3);
    QCOMPARE(window->CodeItems()->Count(), 45);
    // The reopen checks that the restored list view was stored for the next start as well.
    FWorld->closeWindow();
    window = FWorld->openWindow();
    QVERIFY(FWorld->widget<QListView>("lbSelect")->isVisible());
    QCOMPARE(window->ModuleItems()->Count(), 3);
}

// The application object must exist before the test object, because the widgets the tests open
// need it. qExec then runs the slots in declaration order.
int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_session.moc"

// Reading a keypad module back over the bus, on demand and at the first start
// of a day, and the bus monitor lines of the telegrams that pass.
#include "DataMod.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "LoopbackForwarder.h"
#include "TListItemsModel.h"
#include "TMonitorListView.h"
#include "TMonitorModel.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);
const QString Woj = QString::fromLatin1(UiTestWorld::Woj);

const QString NoAnswer = QStringLiteral("De geselecteerde module antwoordt niet. Kijk instellingen na.");
const QString NoBusLink = QStringLiteral("Er is geen busverbinding: de module kan niet uitgelezen worden");

// What the demo project's keypads hold, by slot (counted from 0): code and
// name. The simulated modules take their memory from these rows when the
// server starts.
using Slots = QMap<int, QPair<QString, QString>>;

Slots demoCodes(const QString &memberId) {
    if (memberId == Pyx42)
        return {{0, {QStringLiteral("1234"), QStringLiteral("Familie")}},
                {1, {QStringLiteral("2580"), QStringLiteral("Poetsvrouw")}},
                {4, {QStringLiteral("7391"), QStringLiteral("Buren")}}};
    if (memberId == Pyx41)
        return {{0, {QStringLiteral("4321"), QStringLiteral("Garage")}},
                {2, {QStringLiteral("9050"), QStringLiteral("Tuinman")}}};
    return {{0, {QStringLiteral("1111"), QStringLiteral("Achterdeur")}}};
}

// Every slot's code and name rows hold what the module holds; a slot left
// out (skippedSlot) is not looked at.
void expectSlots(const QMap<int, OtherClient::Line> &lines, int step, int slotCount, const Slots &expected,
                 int skippedSlot = -1) {
    for (int j = 0; j < slotCount; ++j) {
        if (j == skippedSlot)
            continue;
        const int codeRow = 23 + j * step;
        QVERIFY2(lines.contains(codeRow) && lines.contains(codeRow + 1),
                 qPrintable(QStringLiteral("rows of slot %1").arg(j)));
        const OtherClient::Line code = lines.value(codeRow);
        const OtherClient::Line name = lines.value(codeRow + 1);
        const QString where = QStringLiteral("slot %1 (row %2)").arg(j).arg(codeRow);
        if (expected.contains(j)) {
            QVERIFY2(code.DataName == expected.value(j).first, qPrintable(where + u' ' + code.DataName));
            QVERIFY2(code.ActionID == QStringLiteral("DATAW"), qPrintable(where));
            QVERIFY2(name.DataName == expected.value(j).second, qPrintable(where + u' ' + name.DataName));
        } else {
            QVERIFY2(code.DataName.isEmpty() && code.ActionID.isEmpty(),
                     qPrintable(where + u' ' + code.DataName));
            QVERIFY2(name.DataName.isEmpty() && name.ActionID.isEmpty(),
                     qPrintable(where + u' ' + name.DataName));
        }
    }
}

bool readOutToday(const QWidget *panel) {
    return panel->property("readOutToday").toBool() &&
           panel->palette().color(QPalette::Window) == QColor(0xFF008000u);
}

} // namespace

class TstUiReadOut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readOutBringsTheProjectBackToTheModule_data();
    void readOutBringsTheProjectBackToTheModule();
    void readOutKeepsEveryCodeInItsSlot_data();
    void readOutKeepsEveryCodeInItsSlot();
    void silentModuleIsReportedOnce();
    void menuCannotInterruptAReadOut();
    void lateAnswerOfAnotherModuleIsNotStored();
    void noReadOutWithoutAModule();
    void noReadOutWithoutBusLink();
    void firstStartOfTheDayReadsOutByItself();
    void firstStartWithoutBusLinkSaysSo();
    void monitorLinesNameTheSender();
    void monitorButtonAndMenuItemStayInStep();

private:
    QWidget *overlay() const { return FWorld->widget<QWidget>("panTryToConnect"); }
    // The read-out's watch, which stops once it has decided.
    QTimer *watch() const { return FWorld->window()->findChild<QTimer *>(QStringLiteral("TimerRO")); }

    std::unique_ptr<UiTestWorld> FWorld;
};

void TstUiReadOut::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
}

void TstUiReadOut::init() {
    Dialogs::clearShownMessages();
}

void TstUiReadOut::cleanup() {
    FWorld->closeWindow();
    QFile::remove(FWorld->settingsFile());
    TMainFormTessaro::Clock = nullptr;
}

void TstUiReadOut::readOutBringsTheProjectBackToTheModule_data() {
    QTest::addColumn<QString>("memberId");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("slotCount");
    QTest::newRow("firmware 41") << Pyx41 << 3 << 30;
    QTest::newRow("firmware 43") << Woj << 2 << 45;
}

void TstUiReadOut::readOutBringsTheProjectBackToTheModule() {
    QFETCH(QString, memberId);
    QFETCH(int, step);
    QFETCH(int, slotCount);
    // The first module of the list does not answer, so the day's read-out
    // fails and the panel is still red when the user reads out another one.
    FWorld->startServer({QStringLiteral("--silent-module"), QStringLiteral("3.30")});
    FWorld->writeServerSettings();
    // The project drifts from the module after the module took its memory.
    OtherClient other(FWorld->server());
    other.setDataName(memberId, 23, QStringLiteral("9999"));
    other.setDataName(memberId, 24, QString());
    other.setDataName(memberId, 23 + step, QStringLiteral("5555"));
    other.setDataName(memberId, 24 + step, QStringLiteral("Extra"));

    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->At(0).MemberID, Pyx42);
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs::shownMessages(), QStringList{NoAnswer}, 15000);
    auto *panel = FWorld->widget<QWidget>("rectCodeDetails");
    QVERIFY(!readOutToday(panel));
    QVERIFY(FWorld->storedReadOutTime().date() != QDate::currentDate());
    Dialogs::clearShownMessages();

    FWorld->selectModule(memberId);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    QVERIFY(overlay()->isVisible());
    QVERIFY(!FWorld->widget<QWidget>("loMain")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 20000);

    QCOMPARE(FWorld->widget<QProgressBar>("Busy")->value(), 489);
    QVERIFY(FWorld->widget<QWidget>("loMain")->isEnabled());
    QVERIFY(readOutToday(panel));
    QCOMPARE(FWorld->storedReadOutTime().date(), QDate::currentDate());

    // The module's codes are back; a code the module lacks is emptied with
    // its name; a code without a name is given one.
    Slots expected = demoCodes(memberId);
    expected[0].second = QStringLiteral("Code1");
    expectSlots(other.lines(memberId), step, slotCount, expected);

    TListItemsModel *codes = window->CodeItems();
    QCOMPARE(codes->Count(), slotCount);
    QCOMPARE(codes->At(0).Text, QStringLiteral("Code1"));
    QCOMPARE(codes->At(1).Text, QString());
    QCOMPARE(FWorld->widget<QListView>("lbCodes")->currentIndex().row(), 0);
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), expected.value(0).first);
    QCOMPARE(FWorld->widget<QLineEdit>("edCodeName")->text(), QStringLiteral("Code1"));
    QVERIFY(Dialogs::shownMessages().isEmpty());

    // The read-out's own rows are no change by another client.
    FWorld->waitForFreshPoll();
    QVERIFY(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible());
}

void TstUiReadOut::readOutKeepsEveryCodeInItsSlot_data() {
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("renumbered");
    QTest::addColumn<int>("renumberedTo");
    QTest::addColumn<int>("skippedCode");
    QTest::addColumn<int>("missingRow");
    QTest::addColumn<int>("keptRow");
    QTest::addColumn<QString>("keptValue");
    // Every line keeps its number, only the positions shift.
    QTest::newRow("first line deleted") << 1 << 0 << 0 << 0 << 0 << 0 << QString();
    QTest::newRow("name row of code 2 deleted") << 26 << 0 << 0 << 2 << 26 << 25 << QStringLiteral("8888");
    QTest::newRow("code row of code 3 renumbered")
        << 0 << 27 << 150 << 3 << 27 << 150 << QStringLiteral("5555");
}

void TstUiReadOut::readOutKeepsEveryCodeInItsSlot() {
    QFETCH(int, deleted);
    QFETCH(int, renumbered);
    QFETCH(int, renumberedTo);
    QFETCH(int, skippedCode);
    QFETCH(int, missingRow);
    QFETCH(int, keptRow);
    QFETCH(QString, keptValue);
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 23, QStringLiteral("9999"));
    other.setDataName(Pyx42, 25, QStringLiteral("8888"));
    other.setDataName(Pyx42, 27, QStringLiteral("5555"));
    other.setDataName(Pyx42, 31, QStringLiteral("4444"));
    if (deleted)
        other.deleteLine(Pyx42, deleted);
    if (renumbered)
        other.renumber(Pyx42, renumbered, renumberedTo);

    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    QVERIFY(overlay()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 20000);
    QVERIFY(Dialogs::shownMessages().isEmpty());

    const QMap<int, OtherClient::Line> lines = other.lines(Pyx42);
    expectSlots(lines, 2, 45, demoCodes(Pyx42), skippedCode - 1);
    const QStringList log = FWorld->logList();
    if (skippedCode) {
        // The slot with a missing row is left as it was, and the log says so.
        QCOMPARE(lines.value(keptRow).DataName, keptValue);
        const QString line = QStringLiteral("Uitlezen: code %1 overgeslagen, rij %2 ontbreekt @ ")
                                 .arg(skippedCode)
                                 .arg(missingRow);
        QVERIFY2(std::any_of(log.cbegin(), log.cend(), [&](const QString &l) { return l.startsWith(line); }),
                 qPrintable(log.join(u'\n')));
    } else {
        QVERIFY2(std::none_of(log.cbegin(), log.cend(),
                              [](const QString &l) { return l.contains(QStringLiteral("overgeslagen")); }),
                 qPrintable(log.join(u'\n')));
    }
}

void TstUiReadOut::silentModuleIsReportedOnce() {
    FWorld->startServer({QStringLiteral("--silent-module"), QStringLiteral("3.30")});
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    OtherClient other(FWorld->server());
    const QMap<int, OtherClient::Line> before = other.lines(Pyx42);
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);

    // The module is given time to answer (how long it takes to report is
    // bench_ui's readout_silent_report_ms).
    QElapsedTimer clock;
    clock.start();
    FWorld->window()->findChild<QAction *>(QStringLiteral("mReadOutModule"))->trigger();
    QVERIFY(overlay()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs::shownMessages(), QStringList{NoAnswer}, 20000);
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!overlay()->isVisible());
    QVERIFY(FWorld->widget<QWidget>("loMain")->isEnabled());

    // Once only: the watch has stopped; and the project is as it was.
    QVERIFY(!watch()->isActive());
    QCOMPARE(Dialogs::shownMessages(), QStringList{NoAnswer});
    const QMap<int, OtherClient::Line> after = other.lines(Pyx42);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()).DataName, it.value().DataName);
}

void TstUiReadOut::menuCannotInterruptAReadOut() {
    // At the pace of a real bus the answer takes over a second and a half,
    // and the menu bar lies outside the overlay.
    FWorld->startServer({QStringLiteral("--module-pace"), QStringLiteral("300")});
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    OtherClient other(FWorld->server());
    other.setDataName(Pyx41, 23, QStringLiteral("9999"));
    const QMap<int, OtherClient::Line> first = other.lines(Pyx42);
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    QCOMPARE(window->ModuleItems()->At(0).MemberID, Pyx42);
    FWorld->selectModule(Pyx41);
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());

    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    auto *busy = FWorld->widget<QProgressBar>("Busy");
    QTRY_VERIFY_WITH_TIMEOUT(busy->value() > 100, 10000);
    // Reading out again, or going back to all modules (which selects the
    // first one), while the answer comes in.
    for (const char *name : {"mReadOutModule", "MenuItem3"}) {
        auto *menuItem = window->findChild<QAction *>(QLatin1String(name));
        if (menuItem->isEnabled())
            menuItem->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 20000);
    QCOMPARE(busy->value(), 489);
    expectSlots(other.lines(Pyx41), 3, 30, demoCodes(Pyx41));
    const QMap<int, OtherClient::Line> after = other.lines(Pyx42);
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QCOMPARE(after.value(it.key()).DataName, it.value().DataName);
    const auto telegrams = bus.telegrams();
    QCOMPARE(std::count(telegrams.cbegin(), telegrams.cend(), std::pair<int, int>(17, 0xE0)), 1);
    QVERIFY(Dialogs::shownMessages().isEmpty());
    for (const char *name : {"mReadOutModule", "MenuItem3", "mSettings"})
        QVERIFY(window->findChild<QAction *>(QLatin1String(name))->isEnabled());
}

// The user leaves a read-out's overlay and selects another module while the
// first module's answer still comes in: the answer is not stored, neither in
// the first module's rows nor in the other's.
void TstUiReadOut::lateAnswerOfAnotherModuleIsNotStored() {
    FWorld->startServer({QStringLiteral("--module-pace"), QStringLiteral("300")});
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 23, QStringLiteral("9999"));
    const QMap<int, OtherClient::Line> first = other.lines(Pyx42);
    const QMap<int, OtherClient::Line> second = other.lines(Pyx41);
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);

    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    auto *busy = FWorld->widget<QProgressBar>("Busy");
    QTRY_VERIFY_WITH_TIMEOUT(busy->value() > 20, 10000);
    QTest::mouseClick(FWorld->widget<QPushButton>("imgPanTryToConnect"), Qt::LeftButton);
    QVERIFY(!overlay()->isVisible());
    FWorld->selectModule(Pyx41);
    // The monitor has every telegram of the answer once the window has
    // handled the last one.
    TMonitorModel *lines = FWorld->widget<TMonitorListView>("memMonitor")->model();
    QTRY_COMPARE_WITH_TIMEOUT(lines->Count(), 489, 20000);

    QVERIFY(!window->Busy());
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), QStringLiteral("4321"));
    for (const auto &[memberId, before] : {std::make_pair(Pyx42, first), std::make_pair(Pyx41, second)}) {
        const QMap<int, OtherClient::Line> after = other.lines(memberId);
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()).DataName, it.value().DataName);
    }
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiReadOut::noReadOutWithoutAModule() {
    // The one module the window was to use has left the project; the day's
    // read-out is due.
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->writeSetting(QStringLiteral("O1M"), QStringLiteral("O1MMemberID"), QStringLiteral("1099"));
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    QVERIFY(!FWorld->widget<QListView>("lbSelect")->isVisible());
    QCOMPARE(window->CodeItems()->Count(), 0);

    // No module is asked, neither at start nor on demand. The day's
    // read-out is decided once no connect is pending, at the latest one
    // 50 ms step after: a timer set later than that fires after it.
    QTRY_VERIFY(!dmBusConnection->ConnectPending());
    QObject context;
    bool decided = false;
    QTimer::singleShot(100, &context, [&decided] { decided = true; });
    QTRY_VERIFY(decided);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    QVERIFY(!overlay()->isVisible());
    QVERIFY2(FWorld->telegramsUpToNow(bus).empty(), "a read-out request went out");
    QVERIFY(!overlay()->isVisible());
    QVERIFY(!watch()->isActive());
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

// A read-out asked for while the bus link is down does nothing: no overlay,
// no message, and the code list stays.
void TstUiReadOut::noReadOutWithoutBusLink() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    dmBusConnection->ResetConnection();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));

    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    window->findChild<QAction *>(QStringLiteral("mReadOutModule"))->trigger();
    QVERIFY(!overlay()->isVisible());
    QVERIFY(!watch()->isActive());
    QVERIFY(!window->ReadItOut);
    QCOMPARE(window->CodeItems()->Count(), 45);
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), QStringLiteral("1234"));
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiReadOut::firstStartOfTheDayReadsOutByItself() {
    // At the pace of a real bus, so the read-out is seen under way.
    FWorld->startServer({QStringLiteral("--module-pace"), QStringLiteral("300")});
    FWorld->writeServerSettings();
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 23, QStringLiteral("9999"));

    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->At(0).MemberID, Pyx42);
    QTRY_VERIFY_WITH_TIMEOUT(overlay()->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 20000);
    auto *panel = FWorld->widget<QWidget>("rectCodeDetails");
    QVERIFY(readOutToday(panel));
    QCOMPARE(FWorld->widget<QProgressBar>("Busy")->value(), 489);
    QCOMPARE(FWorld->storedReadOutTime().date(), QDate::currentDate());
    QCOMPARE(other.dataName(Pyx42, 23), QStringLiteral("1234"));
    QCOMPARE(window->CodeItems()->Count(), 45);
    QVERIFY(Dialogs::shownMessages().isEmpty());

    // The second start of the day: green at once, nothing asked of the module.
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    FWorld->closeWindow();
    FWorld->openWindow();
    panel = FWorld->widget<QWidget>("rectCodeDetails");
    QVERIFY(readOutToday(panel));
    QVERIFY(!overlay()->isVisible());
    FWorld->waitForBusLink();
    QVERIFY(!overlay()->isVisible());
    const auto sent = FWorld->telegramsUpToNow(bus);
    QVERIFY2(std::find(sent.cbegin(), sent.cend(), std::pair<int, int>(17, 0xE0)) == sent.cend(),
             "the module was asked for a read-out");
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiReadOut::firstStartWithoutBusLinkSaysSo() {
    FWorld->startServer();
    // The server's methods answer at another loopback address, where its bus
    // port is not to be found.
    LoopbackForwarder forwarder(QHostAddress(QStringLiteral("127.0.0.2")), FWorld->server().tcpPort());
    QVERIFY(forwarder.port() > 0);
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerIP"), forwarder.host());
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerTCP"),
                         QString::number(forwarder.port()));
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerHTTP"),
                         QString::number(FWorld->server().httpPort()));

    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->Count(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs::shownMessages(), QStringList{NoBusLink}, 15000);
    QVERIFY(!readOutToday(FWorld->widget<QWidget>("rectCodeDetails")));
    QVERIFY(!overlay()->isVisible());
    QVERIFY(FWorld->storedReadOutTime().date() != QDate::currentDate());
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    FWorld->closeWindow();
}

void TstUiReadOut::monitorLinesNameTheSender() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    TMainFormTessaro::Clock = [] { return QDateTime(QDate::currentDate(), QTime(9, 5, 3)); };
    FWorld->openWindow();
    FWorld->waitForBusLink();
    auto *monitor = FWorld->widget<TMonitorListView>("memMonitor");
    TMonitorModel *lines = monitor->model();
    QCOMPARE(lines->Count(), 0);
    QVERIFY(!monitor->isVisible());

    // Lines are added while the monitor is hidden.
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    const std::vector<std::pair<std::pair<int, int>, QString>> telegrams = {
        {{10, 0x21}, QStringLiteral("Toggle 1 10 - Keuken (9:5:3)")},
        // No member at 1.200: the last sender's name stays.
        {{200, 0x21}, QStringLiteral("Toggle 1 200 - Keuken (9:5:3)")},
        {{30, 0x33}, QStringLiteral("Set 3 30 - Klavier voordeur (9:5:3)")},
        // A data value, no sender.
        {{17, 0x40}, QStringLiteral("Misc 0 17 -   (9:5:3)")},
        // A read-out answer nobody asked for: a line, and nothing more.
        {{0x21, 0x93}, QStringLiteral("Readout 3 33 -   (9:5:3)")},
    };
    TMainFormTessaro *window = FWorld->window();
    auto *busy = FWorld->widget<QProgressBar>("Busy");
    const int busyBefore = busy->value();
    for (const auto &[telegram, expected] : telegrams) {
        const int row = lines->Count();
        bus.send(telegram.first, telegram.second);
        QTRY_COMPARE(lines->Count(), row + 1);
        QCOMPARE(lines->Line(row), expected);
    }
    QVERIFY(!window->ReadItOut);
    QVERIFY(!overlay()->isVisible());
    QCOMPARE(busy->value(), busyBefore);
    QCOMPARE(window->CodeItems()->Count(), 45);
    QVERIFY(Dialogs::shownMessages().isEmpty());

    QTest::mouseClick(FWorld->widget<QPushButton>("btnShowBusMonitor"), Qt::LeftButton);
    QVERIFY(monitor->isVisible());
    QCOMPARE(lines->Count(), int(telegrams.size()));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseBusMon"), Qt::LeftButton);
    QCOMPARE(lines->Count(), 0);
}

void TstUiReadOut::monitorButtonAndMenuItemStayInStep() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FWorld->openWindow();
    auto *menuItem = FWorld->window()->findChild<QAction *>(QStringLiteral("mShowBusmonitor"));
    auto *button = FWorld->widget<QPushButton>("btnShowBusMonitor");
    const auto expectShown = [&](bool shown) {
        QCOMPARE(FWorld->widget<QWidget>("loMonitor")->isVisible(), shown);
        QCOMPARE(FWorld->widget<QWidget>("splMonitor")->isVisible(), shown);
        QCOMPARE(menuItem->isChecked(), shown);
    };
    expectShown(false);
    QTest::mouseClick(button, Qt::LeftButton);
    expectShown(true);
    menuItem->trigger();
    expectShown(false);
    menuItem->trigger();
    expectShown(true);
    QTest::mouseClick(button, Qt::LeftButton);
    expectShown(false);
    QTest::mouseClick(button, Qt::LeftButton);
    expectShown(true);
    // A click on the monitor's own area changes nothing.
    QTest::mouseClick(FWorld->widget<QWidget>("loMonitor"), Qt::LeftButton);
    expectShown(true);
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiReadOut test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_readout.moc"

// Codes the user can trust: the state of every code slot, changes that wait
// for the bus link and go out by themselves when it is back, the link coming
// back on its own, the read-out's report, and a save on stale data.
#include "DataMod.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "LoopbackForwarder.h"
#include "TCodeHistory.h"
#include "TCodeSlotStates.h"
#include "TListItemsModel.h"
#include "TMonitorListView.h"
#include "TMonitorModel.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uHistoryForm.h"
#include "uMainFormTessaro.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
// The demo keypad "Klavier voordeur": group 3, address 30, two rows a slot.
// Its programming header, and its read-out request after (17, 0xE0).
const std::pair<int, int> Header{0x1E, 0xF3};
const std::pair<int, int> ReadOutRequest{0x1E, 0xD3};
const QString Duplicate = QStringLiteral("Code is ongeldig / bestaat reeds");

// Every code these tests give a slot, and the demo's own.
const QStringList Codes = {QStringLiteral("5829"), QStringLiteral("6473"), QStringLiteral("3917"),
                           QStringLiteral("8264"), QStringLiteral("4718"), QStringLiteral("1234"),
                           QStringLiteral("2580"), QStringLiteral("7391"), QStringLiteral("4321"),
                           QStringLiteral("9050"), QStringLiteral("1111")};

bool hasLogLine(const QStringList &log, const QString &text) {
    const QString start = text + QStringLiteral(" @ ");
    return std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.startsWith(start); });
}

// A history line of "Klavier voordeur" by the user who runs the tests; slot
// is ", code n \"name\"" or empty for the whole module.
QString historyLine(const QString &what, const QString &slot) {
    return QStringLiteral("Geschiedenis: \"%1\" door \"%2\", module \"Klavier voordeur\" (3.30)%3")
        .arg(what, TCodeHistory::CurrentUser(), slot);
}

// Where a sequence starts among the telegrams, -1 when it is not there.
int positionOf(const std::vector<std::pair<int, int>> &all,
               const std::vector<std::pair<int, int>> &sequence) {
    const auto at = std::search(all.begin(), all.end(), sequence.begin(), sequence.end());
    return at == all.end() ? -1 : int(at - all.begin());
}

} // namespace

class TstUiCodeStates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void changesWaitForTheBusAndGoOutByThemselves();
    void linkComesBackAfterTheServersBusPortRestarts();
    void readOutReportsAModuleChangedBehindTheProject();
    void saveOnStaleDataLoadsTheServersRows_data();
    void saveOnStaleDataLoadsTheServersRows();
    void unreadableStateFileIsReportedAndKept();

private:
    // The server's methods and its bus port answer at 127.0.0.2 through
    // forwarders; closing the bus forwarder cuts the window's bus link only.
    void startCutWorld();
    void readOut();
    // The code word the module holds in a slot (counted from 0), asked over
    // the bus by another client; {0, 0} for a slot never given a code. Only
    // while the window's bus link is down: the answer would run into a
    // read-out of its own.
    std::pair<int, int> moduleWord(int slot);
    int stateOf(int slot) const;
    QString toolTipOf(int slot) const;
    void expectNoCodeInClientFiles();

    std::unique_ptr<UiTestWorld> FWorld;
    std::unique_ptr<LoopbackForwarder> FMethods;
    std::unique_ptr<LoopbackForwarder> FBus;
};

void TstUiCodeStates::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    TMainFormTessaro::ReconnectBaseMs = 50;
}

void TstUiCodeStates::init() {
    Dialogs::clearShownMessages();
}

void TstUiCodeStates::cleanup() {
    FWorld->closeWindow();
    QList<int> ports;
    for (const auto *forwarder : {FMethods.get(), FBus.get()})
        if (forwarder)
            ports << forwarder->port();
    const QStringList found = FWorld->clientFilesHolding(Codes, ports);
    FBus.reset();
    FMethods.reset();
    QFile::remove(FWorld->settingsFile());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TstUiCodeStates::startCutWorld() {
    FWorld->startServer();
    TestHomeServer &server = FWorld->server();
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    FMethods = std::make_unique<LoopbackForwarder>(other, server.tcpPort());
    // The window takes the bus port the server names, at the server's address.
    FBus = std::make_unique<LoopbackForwarder>(other, server.busPort(), server.busPort());
    QVERIFY(FMethods->port() > 0);
    QCOMPARE(FBus->port(), server.busPort());
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerIP"), other.toString());
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerTCP"),
                         QString::number(FMethods->port()));
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerHTTP"),
                         QString::number(server.httpPort()));
    FWorld->readOutDoneToday();
}

void TstUiCodeStates::readOut() {
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!FWorld->widget<QWidget>("panTryToConnect")->isVisible(), 20000);
    QCOMPARE(FWorld->widget<QProgressBar>("Busy")->value(), 489);
}

std::pair<int, int> TstUiCodeStates::moduleWord(int slot) {
    BusListener bus(FWorld->server().busPort());
    if (!bus.connected())
        return {-1, -1};
    bus.send(17, 0xE0);
    bus.send(ReadOutRequest.first, ReadOutRequest.second);
    const auto answer = [&bus] {
        std::vector<int> bytes;
        int count = 0;
        for (const auto &[lsb, msb] : bus.telegrams())
            if (msb == 0x93 && count++ % 2 == 0)
                bytes.push_back(lsb);
        return bytes;
    };
    if (!QTest::qWaitFor([&answer] { return answer().size() >= 245; }, 10000))
        return {-2, -2};
    // A firmware-42 keypad keeps a slot's code word in bytes 46 + 4 * slot.
    const std::vector<int> memory = answer();
    const size_t at = size_t(46 + slot * 4);
    return {memory[at], memory[at + 1]};
}

int TstUiCodeStates::stateOf(int slot) const {
    return FWorld->window()->CodeItems()->index(slot).data(TListItemsModel::StateRole).toInt();
}

QString TstUiCodeStates::toolTipOf(int slot) const {
    return FWorld->window()->CodeItems()->index(slot).data(Qt::ToolTipRole).toString();
}

void TstUiCodeStates::changesWaitForTheBusAndGoOutByThemselves() {
    startCutWorld();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    QCOMPARE(stateOf(3), 0);
    QCOMPARE(toolTipOf(3), QStringLiteral("4)"));

    FBus->close();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    // Slot 4 twice and the erase of slot 2, all while the bus is away.
    FWorld->selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("5829"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    QCOMPARE(stateOf(3), int(TCodeSlotStates::Waiting));
    QCOMPARE(toolTipOf(3), QStringLiteral("Wacht op de bus"));
    FWorld->selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("6473"));
    FWorld->selectCode(1);
    Dialogs::presetAnswer(Dialogs::mrYes);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    FWorld->waitWhileBusy();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 2 gewist"));
    QCOMPARE(stateOf(1), int(TCodeSlotStates::Waiting));
    // The erase's question only: no message about the bus.
    QCOMPARE(Dialogs::shownMessages(),
             QStringList{QStringLiteral("Code 2 (Poetsvrouw)\rDeze code wordt verwijderd\rBen je zeker?")});
    Dialogs::clearShownMessages();
    const QStringList log = FWorld->logList();
    QVERIFY(hasLogLine(log, historyLine(QStringLiteral("code opgeslagen, wacht op de bus"),
                                        QStringLiteral(", code 4 \"Koerier\""))));
    QVERIFY(hasLogLine(log, historyLine(QStringLiteral("code gewist, wacht op de bus"),
                                        QStringLiteral(", code 2 \"Poetsvrouw\""))));
    // The server has the changes, the module not.
    OtherClient other(FWorld->server());
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("6473"));
    QCOMPARE(other.dataName(Pyx42, 25), QStringLiteral(""));
    QCOMPARE(moduleWord(3), std::make_pair(0, 0));
    // 2580
    QCOMPARE(moduleWord(1), std::make_pair(0x52, 0xB8));

    // What waits outlives the program.
    FWorld->closeWindow();
    FWorld->openWindow();
    FWorld->selectModule(Pyx42);
    QCOMPARE(stateOf(3), int(TCodeSlotStates::Waiting));
    QCOMPARE(stateOf(1), int(TCodeSlotStates::Waiting));
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));

    // The bus comes back: the window connects by itself and sends each
    // waiting slot once, oldest first, with its latest value.
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    QVERIFY(FBus->reopen());
    // 6473 in code row 29; the erase of code row 25.
    const std::vector<std::pair<int, int>> slot4 = {Header, {0x46, 0x37}, {29, 0}};
    const std::vector<std::pair<int, int>> slot2 = {Header, {0, 0}, {25, 0}};
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains(slot2), 10000);
    QCOMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"));
    const auto telegrams = bus.telegrams();
    QVERIFY(positionOf(telegrams, slot4) >= 0);
    QVERIFY(positionOf(telegrams, slot4) < positionOf(telegrams, slot2));
    QCOMPARE(telegrams.size(), size_t(6));
    QTRY_COMPARE(stateOf(3), int(TCodeSlotStates::Sent));
    QCOMPARE(toolTipOf(3), QStringLiteral("Verstuurd, nog niet uitgelezen"));
    QCOMPARE(stateOf(1), 0);
    const QStringList sent = FWorld->logList();
    QVERIFY(
        hasLogLine(sent, QStringLiteral("Code 4 (Koerier) van Klavier voordeur verstuurd na herstel van de "
                                        "busverbinding")));
    QVERIFY(hasLogLine(
        sent, QStringLiteral("Code 2 van Klavier voordeur verstuurd na herstel van de busverbinding")));
    QVERIFY(hasLogLine(
        sent, historyLine(QStringLiteral("code verstuurd"), QStringLiteral(", code 4 \"Koerier\""))));

    // A read-out finds them in the module.
    readOut();
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("6473"));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    QCOMPARE(stateOf(3), int(TCodeSlotStates::InModule));
    QCOMPARE(toolTipOf(3), QStringLiteral("In de module (%1)").arg(today));
    QCOMPARE(stateOf(0), int(TCodeSlotStates::InModule));
    QCOMPARE(stateOf(1), 0);
    QCOMPARE(stateOf(2), 0);
    QVERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(),
             QStringLiteral("45 codes gecontroleerd, 0 anders in de module"));
    QVERIFY(hasLogLine(FWorld->logList(), historyLine(QStringLiteral("module uitgelezen"), QString())));
    QVERIFY2(Dialogs::shownMessages().isEmpty(), qPrintable(Dialogs::shownMessages().join(u'\n')));

    // The history window names who did what to which slot, newest first.
    QList<QStringList> rows;
    THistoryForm::OnShown = [&rows](THistoryForm *form) {
        const QAbstractItemModel *model = form->Rows();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 1; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            rows << cells;
        }
        form->close();
    };
    const auto forget = qScopeGuard([] { THistoryForm::OnShown = nullptr; });
    FWorld->window()->findChild<QAction *>(QStringLiteral("mHistory"))->trigger();
    const QString user = TCodeHistory::CurrentUser();
    const QString module = QStringLiteral("Klavier voordeur (3.30)");
    const auto row = [&](const QString &slot, const QString &what) {
        return QStringList{user, module, slot, what};
    };
    QVERIFY(rows.size() >= 6);
    QCOMPARE(rows.first(), row(QString(), QStringLiteral("module uitgelezen")));
    for (const QStringList &expected :
         {row(QStringLiteral("4) Koerier"), QStringLiteral("code opgeslagen, wacht op de bus")),
          row(QStringLiteral("2) Poetsvrouw"), QStringLiteral("code gewist, wacht op de bus")),
          row(QStringLiteral("4) Koerier"), QStringLiteral("code verstuurd"))})
        QVERIFY2(rows.contains(expected), qPrintable(expected.join(u'|')));
}

void TstUiCodeStates::linkComesBackAfterTheServersBusPortRestarts() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    TestHomeServer &server = FWorld->server();
    const QStringList samePorts = {QStringLiteral("--tcp-port"),  QString::number(server.tcpPort()),
                                   QStringLiteral("--http-port"), QString::number(server.httpPort()),
                                   QStringLiteral("--bus-port"),  QString::number(server.busPort())};
    QVERIFY(server.stop());
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(),
                              QStringLiteral("Niet verbonden"), 5000);
    FWorld->startServer(samePorts);
    // No refresh: the window tries again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);
    QVERIFY(dmBusConnection->TCPClient.Connected());
    QVERIFY2(Dialogs::shownMessages().isEmpty(), qPrintable(Dialogs::shownMessages().join(u'\n')));
}

void TstUiCodeStates::readOutReportsAModuleChangedBehindTheProject() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    // Another bus client programs slot 1 with the three telegrams.
    {
        FWorld->window()->ClearBusMonitor();
        BusListener other(FWorld->server().busPort());
        QVERIFY(other.connected());
        // 3917
        other.send(Header.first, Header.second);
        other.send(0x93, 0x71);
        other.send(23, 0);
        // The bus has passed them on (to the module as to the window).
        QTRY_COMPARE(FWorld->widget<TMonitorListView>("memMonitor")->model()->Count(), 3);
    }
    readOut();
    QVERIFY2(FWorld->widget<QLabel>("lblpanProgrammed")->text() ==
                 QStringLiteral("45 codes gecontroleerd, 1 anders in de module"),
             qPrintable(FWorld->logList().join(u'\n')));

    QVERIFY(hasLogLine(FWorld->logList(), QStringLiteral("Uitlezen: code 1 (Familie) anders in de module")));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    QCOMPARE(stateOf(0), int(TCodeSlotStates::Different));
    QCOMPARE(toolTipOf(0), QStringLiteral("Anders in de module (%1)").arg(today));
    QCOMPARE(stateOf(1), int(TCodeSlotStates::InModule));
    QCOMPARE(stateOf(4), int(TCodeSlotStates::InModule));
    QCOMPARE(stateOf(2), 0);
    // The read-out takes the module's code over, as ever.
    QCOMPARE(OtherClient(FWorld->server()).dataName(Pyx42, 23), QStringLiteral("3917"));

    // A later save of that slot is sent and shown so.
    FWorld->widget<QWidget>("panProgrammed")->hide();
    FWorld->selectCode(0);
    FWorld->typeCode(QStringLiteral("Familie"), QStringLiteral("4718"));
    QCOMPARE(stateOf(0), int(TCodeSlotStates::Sent));
    QVERIFY(hasLogLine(FWorld->logList(), historyLine(QStringLiteral("code opgeslagen"),
                                                      QStringLiteral(", code 1 \"Familie\""))));
}

void TstUiCodeStates::saveOnStaleDataLoadsTheServersRows_data() {
    QTest::addColumn<QString>("otherCode");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same code in another slot") << QStringLiteral("8264") << true;
    QTest::newRow("another code in another slot") << QStringLiteral("4718") << false;
}

void TstUiCodeStates::saveOnStaleDataLoadsTheServersRows() {
    QFETCH(QString, otherCode);
    QFETCH(bool, refused);
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    // A second client gives slot 6 a code after the window read its rows.
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 33, otherCode);
    BusListener bus(FWorld->server().busPort());

    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("8264"));
    if (refused) {
        QCOMPARE(Dialogs::shownMessages(), QStringList{Duplicate});
        QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
        QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral(""));
        QVERIFY(FWorld->telegramsUpToNow(bus).empty());
    } else {
        QVERIFY2(Dialogs::shownMessages().isEmpty(), qPrintable(Dialogs::shownMessages().join(u'\n')));
        QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
        auto *warning = FWorld->widget<QLabel>("lblProgWarning");
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QStringLiteral("Nieuwe gegevens van de server geladen"));
        QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("8264"));
        // 8264 in code row 29.
        QTRY_VERIFY(bus.contains({Header, {0x28, 0x46}, {29, 0}}));
    }
    // The window shows what the server holds.
    QCOMPARE(window->CodeItems()->Count(), 45);
    FWorld->selectCode(5);
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), otherCode);
    // The next save finds the rows current.
    FWorld->selectCode(7);
    FWorld->typeCode(QStringLiteral("Bakker"), QStringLiteral("3917"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 8 aangepast"));
    QVERIFY(!FWorld->widget<QLabel>("lblProgWarning")->isVisible());
}

void TstUiCodeStates::unreadableStateFileIsReportedAndKept() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FWorld->openWindow();
    const QString file = FWorld->window()->SlotStates().FileName();
    QVERIFY(!file.isEmpty());
    FWorld->closeWindow();
    const QByteArray broken("not a state file\n");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(broken);
    }
    FWorld->openWindow();
    FWorld->waitForBusLink();
    const QStringList log = FWorld->logList();
    QVERIFY2(std::any_of(log.cbegin(), log.cend(),
                         [](const QString &line) {
                             return line.startsWith(
                                 QStringLiteral("De toestand van de codes kan niet gelezen worden"));
                         }),
             qPrintable(log.join(u'\n')));
    // Saves go on; the file stays as it was.
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("4718"));
    QCOMPARE(stateOf(3), int(TCodeSlotStates::Sent));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), broken);
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiCodeStates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_codestates.moc"

// One person on every keypad: the person window over the demo's three
// keypads, one code placed on several keypads (each keypad on its own),
// erasing a person everywhere, reading out every keypad with its report,
// and a code that ends by itself. Driven by the object names of the windows
// against the reference home server; the telegrams each keypad gets are
// written out.
#include "DataMod.h"
#include "Dialogs.h"
#include "FakePrintQueue.h"
#include "FormatSettings.h"
#include "IniFile.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "LoopbackForwarder.h"
#include "TCodeHistory.h"
#include "TCodeSlotStates.h"
#include "TKeypadCheckAll.h"
#include "TListItemsModel.h"
#include "TMonitorModel.h"
#include "TPersonsModel.h"
#include "TessAppIniSettings.h"
#include "UiTestWorld.h"
#include "uCheckReportForm.h"
#include "uMainFormTessaro.h"
#include "uPersonsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using Telegrams = std::vector<std::pair<int, int>>;

namespace {

// MemberIDs of the demo's front door (firmware 42), garage (firmware 41) and back door keypads.
const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);
const QString Woj = QString::fromLatin1(UiTestWorld::Woj);

// Every code these tests give, and the demo's own: none may reach a file.
const QStringList Codes = {QStringLiteral("6482"), QStringLiteral("5829"), QStringLiteral("7777"),
                           QStringLiteral("1234"), QStringLiteral("2580"), QStringLiteral("7391"),
                           QStringLiteral("4321"), QStringLiteral("9050"), QStringLiteral("1111")};

// A log line is its text, " @ " and more; the whole text must come before " @ ", so a text that is
// only the start of a longer line does not count.
bool hasLogLine(const QStringList &log, const QString &text) {
    const QString start = text + QStringLiteral(" @ ");
    return std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.startsWith(start); });
}

// A history line of a keypad by the user who runs the tests.
QString historyLine(const QString &what, const QString &keypad, const QString &slot) {
    return QStringLiteral("Geschiedenis: \"%1\" door \"%2\", module %3, %4")
        .arg(what, TCodeHistory::CurrentUser(), keypad, slot);
}

// The keypads as history lines name them.
const QString Voordeur = QStringLiteral("\"Klavier voordeur\" (3.30)");
const QString Garage = QStringLiteral("\"Klavier garage\" (3.31)");
const QString Achterdeur = QStringLiteral("\"Codeklavier achterdeur\" (3.32)");

} // namespace

// Each test starts its own server through startWorld, opens the window and drives the person
// window by object names; another client checks what the server holds and a bus listener what the
// keypads get.
class TstUiPersons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsEveryPersonOnEveryKeypad();
    void oneCodeGoesToTheNamedSlotAndTheFirstFreeOne();
    void theCodePanelHandsItsCodeToOtherKeypads();
    void aKeypadWhereTheCodeIsTakenIsRefusedAlone();
    void withTheBusCutEveryKeypadWaitsAndAllGoOutAfter();
    void revokeEverywhereEmptiesEverySlotOfThePerson();
    void checkAllKeypadsReportsEachKeypad();
    void aCodeWhoseEndDayHasComeIsErasedAtTheNextStart();
    void renderThePersonWindowAndTheReport();

private:
    // The server's methods and bus port answer at 127.0.0.2 through
    // forwarders; closing the bus forwarder cuts the window's bus link only.
    void startWorld(const QStringList &extra = {});
    void openWindow();
    TPersonsForm *openPersons();
    // The child of type T named name in form, or null when there is none.
    template <typename T> T *in(QWidget *form, const char *name) const {
        return form->findChild<T *>(QLatin1String(name));
    }
    // Gives name the code on the keypads, through the panel; returns the result lines.
    QStringList place(TPersonsForm *form, const QString &name, const QString &code,
                      const QStringList &keypads);
    // Each shown person: name, end day, and the code numbers on every keypad.
    QList<QStringList> rows(TPersonsForm *form) const;
    // The code word a keypad holds in a code row, asked over the bus by
    // another client (firmware 42 and 43 keep code row r at 46 + 2 * (r - 23)).
    std::pair<int, int> moduleWord(int address, int codeRow);
    QString endDatesFile() const;

    // Made once; the forwarders are made in startWorld and the printer in init, and cleanup drops
    // all three.
    std::unique_ptr<UiTestWorld> FWorld;
    std::unique_ptr<LoopbackForwarder> FMethods;
    std::unique_ptr<LoopbackForwarder> FBus;
    std::unique_ptr<FakePrintQueue> FPrinter;
};

// Set once for all tests: a short base for the window's reconnect timing.
void TstUiPersons::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    TMainFormTessaro::ReconnectBaseMs = 50;
}

// No server yet: each test starts one through startWorld, some with extra options.
void TstUiPersons::init() {
    Dialogs::clearShownMessages();
    FormatSettings::setOverride(QStringLiteral("dd-MM-yyyy"), QStringLiteral("HH:mm:ss"));
    FPrinter = std::make_unique<FakePrintQueue>();
}

// The forwarder ports are taken before the forwarders are dropped, since the search for client
// files holding any of Codes is given them. The check comes last, so a finding still lets every
// other step run.
void TstUiPersons::cleanup() {
    FWorld->closeWindowAndRemoveItsFiles();
    QList<int> ports;
    for (const auto *forwarder : {FMethods.get(), FBus.get()})
        if (forwarder)
            ports << forwarder->port();
    const QStringList found = FWorld->clientFilesHolding(Codes, ports);
    FBus.reset();
    FMethods.reset();
    FPrinter.reset();
    QFile::remove(FWorld->settingsFile());
    TMainFormTessaro::Clock = nullptr;
    TPersonsForm::OnShown = nullptr;
    FormatSettings::clearOverride();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TstUiPersons::startWorld(const QStringList &extra) {
    FWorld->startServer(extra);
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

// Every test's window waits for its bus link before going on.
void TstUiPersons::openWindow() {
    FWorld->openWindow();
    FWorld->waitForBusLink();
}

// Null when the item is missing, is not in MenuItem6 or is not named Personen, so the caller's one
// check covers each case. The window is not modal, so trigger returns with it open and Current
// gives it.
TPersonsForm *TstUiPersons::openPersons() {
    auto *item = FWorld->window()->findChild<QAction *>(QStringLiteral("mPersons"));
    if (!item)
        return nullptr;
    // In "Beeld", under the history.
    if (!FWorld->widget<QMenu>("MenuItem6")->actions().contains(item) ||
        item->text() != QStringLiteral("Personen"))
        return nullptr;
    item->trigger();
    return TPersonsForm::Current();
}

// Ticks exactly the keypads whose MemberID (the item's UserRole data) is in keypads and unticks
// the rest, clicks Place and waits up to 30 s for the result label to name this person; on
// time-out it returns "no result", which then fails the caller's comparison.
QStringList TstUiPersons::place(TPersonsForm *form, const QString &name, const QString &code,
                                const QStringList &keypads) {
    in<QLineEdit>(form, "edPersonName")->setText(name);
    in<QLineEdit>(form, "edPersonCode")->setText(code);
    auto *list = in<QListWidget>(form, "lwKeypads");
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(
            keypads.contains(list->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    QTest::mouseClick(in<QPushButton>(form, "btnPlaceCode"), Qt::LeftButton);
    const bool done = QTest::qWaitFor(
        [&] { return in<QLabel>(form, "lblResult")->text() == QStringLiteral("Code van ") + name; }, 30000);
    return done ? form->ResultLines() : QStringList{QStringLiteral("no result")};
}

// Each row starts with the vertical header, the person's name; the end column gives its display
// text and the keypad columns their detail text, such as "2)" for code 2.
QList<QStringList> TstUiPersons::rows(TPersonsForm *form) const {
    QList<QStringList> out;
    const TPersonsModel *model = form->People();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts{model->headerData(row, Qt::Vertical, Qt::DisplayRole).toString()};
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex at = model->index(row, column);
            texts << (column == TPersonsModel::EndColumn ? at.data().toString()
                                                         : at.data(TListItemsModel::DetailRole).toString());
        }
        out << texts;
    }
    return out;
}

// Sends two telegrams, then keeps the low byte of every second answer with high byte 0x93 (the
// first, third, and so on) as the module's memory, waiting up to 10 s for 245 bytes; for code row
// 27 the word is at bytes 54 and 55. Returns (-1, -1) without a bus link and (-2, -2) on time-out.
std::pair<int, int> TstUiPersons::moduleWord(int address, int codeRow) {
    BusListener bus(FWorld->server().busPort());
    if (!bus.connected())
        return {-1, -1};
    bus.send(17, 0xE0);
    bus.send(address, 0xD3);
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
    const std::vector<int> memory = answer();
    const size_t at = size_t(46 + 2 * (codeRow - 23));
    return {memory[at], memory[at + 1]};
}

QString TstUiPersons::endDatesFile() const {
    return dmTheLocations->ProjDir + QStringLiteral("CodeEnds_127.0.0.2_%1.txt").arg(FMethods->port());
}

// --- the person window -------------------------------------------------------------

void TstUiPersons::listsEveryPersonOnEveryKeypad() {
    // The list merges spellings of one name, leaves out a code without a name, lists people by
    // name with a column per keypad, shows Familie's cell as in the module after a read-out,
    // filters without case and prints no code.
    startWorld();
    OtherClient other(FWorld->server());
    // Poetsvrouw also at the garage, spelt otherwise; a code without a name
    // at the back door is nobody's.
    other.setDataName(Pyx41, 26, QStringLiteral("6482"));
    // Spaces and case differ; the list shows one Poetsvrouw with code 2 on both keypads.
    other.setDataName(Pyx41, 27, QStringLiteral("  poetsVROUW "));
    // A code in back door code row 25 with nothing in name row 26.
    other.setDataName(Woj, 25, QStringLiteral("5829"));
    openWindow();
    TPersonsForm *form = openPersons();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Personen"));
    QVERIFY(form->isVisible());
    QVERIFY(!form->isModal());
    const TPersonsModel *model = form->People();
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The end column first, then each keypad's name with its group.address on a second line.
    QCOMPARE(headers, (QStringList{QStringLiteral("Geldig tot"), QStringLiteral("Klavier voordeur\n3.30"),
                                   QStringLiteral("Klavier garage\n3.31"),
                                   QStringLiteral("Codeklavier achterdeur\n3.32")}));
    QCOMPARE(rows(form),
             (QList<QStringList>{
                 {QStringLiteral("Achterdeur"), "", "", "", QStringLiteral("1)")},
                 {QStringLiteral("Buren"), "", QStringLiteral("5)"), "", ""},
                 {QStringLiteral("Familie"), "", QStringLiteral("1)"), "", ""},
                 {QStringLiteral("Garage"), "", "", QStringLiteral("1)"), ""},
                 {QStringLiteral("Poetsvrouw"), "", QStringLiteral("2)"), QStringLiteral("2)"), ""},
                 {QStringLiteral("Tuinman"), "", "", QStringLiteral("3)"), ""},
             }));
    QCOMPARE(in<QLabel>(form, "lblCount")->text(), QStringLiteral("6 van 6 personen"));

    // A read-out finds Familie's code in the module: the cell shows it.
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!FWorld->widget<QWidget>("panTryToConnect")->isVisible(), 20000);
    form->Reload();
    // Row 2 is Familie; the first keypad column is the front door.
    const QModelIndex familie = model->index(2, TPersonsModel::FirstKeypadColumn);
    QCOMPARE(familie.data(TListItemsModel::StateRole).toInt(), int(TCodeSlotStates::InModule));
    const QString today = FormatSettings::DateToStr(QDate::currentDate());
    QCOMPARE(familie.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Code 1, in de module (%1)").arg(today));

    // The filter, without case.
    in<QLineEdit>(form, "edFilter")->setText(QStringLiteral("VROUW"));
    QCOMPARE(rows(form), (QList<QStringList>{{QStringLiteral("Poetsvrouw"), "", QStringLiteral("2)"),
                                              QStringLiteral("2)"), ""}}));
    QCOMPARE(in<QLabel>(form, "lblCount")->text(), QStringLiteral("1 van 6 personen"));
    in<QLineEdit>(form, "edFilter")->clear();

    // Printed: names, keypads, code numbers and states; never a code.
    QVERIFY(FPrinter->install());
    QTest::mouseClick(in<QPushButton>(form, "btnPrint"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(in<QLabel>(form, "lblPrinted")->isVisible(), 10000);
    // Empty pieces between line breaks are dropped.
    const QStringList printed = QString::fromLocal8Bit(readFile(FPrinter->printedFile()))
                                    .split(TdmCStuff::LineBreak(), Qt::SkipEmptyParts);
    const QStringList expected{
        QStringLiteral("Personen en hun klavieren"),
        QStringLiteral("Achterdeur"),
        QStringLiteral("    Codeklavier achterdeur (3.32): code 1"),
        QStringLiteral("Buren"),
        QStringLiteral("    Klavier voordeur (3.30): code 5, in de module (%1)").arg(today),
        QStringLiteral("Familie"),
        QStringLiteral("    Klavier voordeur (3.30): code 1, in de module (%1)").arg(today),
        QStringLiteral("Garage"),
        QStringLiteral("    Klavier garage (3.31): code 1"),
        QStringLiteral("Poetsvrouw"),
        QStringLiteral("    Klavier voordeur (3.30): code 2, in de module (%1)").arg(today),
        QStringLiteral("    Klavier garage (3.31): code 2"),
        QStringLiteral("Tuinman"),
        QStringLiteral("    Klavier garage (3.31): code 3")};
    // The heading line (user, computer, moment) comes first.
    QCOMPARE(printed.mid(1, expected.size()), expected);
    // No code of Codes may appear anywhere in the print.
    for (const QString &code : Codes)
        QVERIFY2(!printed.join(u'\n').contains(code), qPrintable(code));
}

// --- one code on several keypads -----------------------------------------------------------

void TstUiPersons::oneCodeGoesToTheNamedSlotAndTheFirstFreeOne() {
    // Choosing Poetsvrouw ticks only the front door, where she has code 2. Placing 6482 on the
    // front door and the garage keeps her slot 2 there and takes the garage's first free slot,
    // each keypad gets its own telegrams and history line, and polling stays quiet.
    startWorld();
    openWindow();
    OtherClient other(FWorld->server());
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    TPersonsForm *form = openPersons();
    QVERIFY(form);
    // Chosen in the list: the panel ticks the keypads where she has a code.
    form->findChild<QTableView *>(QStringLiteral("tvPersons"))
        ->setCurrentIndex(form->People()->index(4, TPersonsModel::EndColumn));
    QCOMPARE(in<QLineEdit>(form, "edPersonName")->text(), QStringLiteral("Poetsvrouw"));
    auto *keypads = in<QListWidget>(form, "lwKeypads");
    QCOMPARE(keypads->count(), 3);
    // An item reads the keypad with its group.address and, where the person has one, her code
    // number.
    QCOMPARE(keypads->item(0)->text(), QStringLiteral("Klavier voordeur (3.30) \u2013 code 2"));
    QCOMPARE(keypads->item(0)->checkState(), Qt::Checked);
    QCOMPARE(keypads->item(1)->checkState(), Qt::Unchecked);

    // 6482 at the front door (her slot 2, code row 25) and at the garage
    // (its first free slot, 2: code row 26).
    QCOMPARE(place(form, QStringLiteral("Poetsvrouw"), QStringLiteral("6482"), {Pyx42, Pyx41}),
             (QStringList{QStringLiteral("Klavier voordeur (3.30): geprogrammeerd (code 2)"),
                          QStringLiteral("Klavier garage (3.31): geprogrammeerd (code 2)")}));
    // Three telegrams per keypad (header with its address, code word, code row), front door first,
    // then garage.
    QCOMPARE(FWorld->telegramsUpToNow(bus),
             (Telegrams{{30, 0xF3}, {0x46, 0x28}, {25, 0}, {31, 0xF3}, {0x46, 0x28}, {26, 0}}));
    // The code row and the name row after it, on both keypads.
    QCOMPARE(other.dataName(Pyx42, 25), QStringLiteral("6482"));
    QCOMPARE(other.dataName(Pyx42, 26), QStringLiteral("Poetsvrouw"));
    QCOMPARE(other.dataName(Pyx41, 26), QStringLiteral("6482"));
    QCOMPARE(other.dataName(Pyx41, 27), QStringLiteral("Poetsvrouw"));
    // One history line per keypad.
    const QStringList log = FWorld->logList();
    QVERIFY(hasLogLine(log, historyLine(QStringLiteral("code opgeslagen"), Voordeur,
                                        QStringLiteral("code 2 \"Poetsvrouw\""))));
    QVERIFY(hasLogLine(log, historyLine(QStringLiteral("code opgeslagen"), Garage,
                                        QStringLiteral("code 2 \"Poetsvrouw\""))));
    QCOMPARE(
        std::count_if(log.cbegin(), log.cend(),
                      [](const QString &line) { return line.startsWith(QStringLiteral("Geschiedenis: ")); }),
        2);
    // The list follows, each slot sent; the window kept the server's counter.
    QCOMPARE(rows(form).at(4),
             (QStringList{QStringLiteral("Poetsvrouw"), "", QStringLiteral("2)"), QStringLiteral("2)"), ""}));
    // Column 2 is the garage; its slot was sent over the bus.
    QCOMPARE(form->People()->index(4, 2).data(TListItemsModel::StateRole).toInt(),
             int(TCodeSlotStates::Sent));
    // The window's counter stayed in step with the server's, so no other-client mark shows.
    FWorld->waitForFreshPoll();
    QVERIFY(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

// The code panel's button opens the person window with the slot's name and code filled in and no
// keypad ticked; placing on the back door takes its first free slot, and a free slot leaves the
// button off.
void TstUiPersons::theCodePanelHandsItsCodeToOtherKeypads() {
    startWorld();
    openWindow();
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    // "Garage" (4321) at the garage, as the code panel shows it.
    FWorld->selectModule(Pyx41);
    // Slot 0 of the garage holds Garage with 4321.
    FWorld->selectCode(0);
    auto *button = FWorld->widget<QPushButton>("btnOtherKeypads");
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Ook op andere klavieren\u2026"));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // Opened by the button, not the menu; Current gives it.
    TPersonsForm *form = TPersonsForm::Current();
    QVERIFY(form);
    QCOMPARE(in<QLineEdit>(form, "edPersonName")->text(), QStringLiteral("Garage"));
    QCOMPARE(in<QLineEdit>(form, "edPersonCode")->text(), QStringLiteral("4321"));
    auto *keypads = in<QListWidget>(form, "lwKeypads");
    for (int i = 0; i < keypads->count(); ++i)
        QCOMPARE(keypads->item(i)->checkState(), Qt::Unchecked);
    // Ticked: the back door, whose first free slot is 2 (code row 25).
    keypads->item(2)->setCheckState(Qt::Checked);
    QTest::mouseClick(in<QPushButton>(form, "btnPlaceCode"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        form->ResultLines(),
        QStringList{QStringLiteral("Codeklavier achterdeur (3.32): geprogrammeerd (code 2)")}, 30000);
    // Back door address 32, the code word and code row 25.
    QCOMPARE(FWorld->telegramsUpToNow(bus), (Telegrams{{32, 0xF3}, {0x34, 0x12}, {25, 0}}));
    // A free slot has no code to hand on.
    FWorld->selectCode(1);
    QVERIFY(!button->isEnabled());
}

// One refused keypad leaves the others to go on: the front door reports the slot already holding
// the code and gets no telegram, the garage and back door are programmed, and the refusal goes to
// the log.
void TstUiPersons::aKeypadWhereTheCodeIsTakenIsRefusedAlone() {
    startWorld();
    openWindow();
    OtherClient other(FWorld->server());
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    TPersonsForm *form = openPersons();
    QVERIFY(form);
    // 1234 is Familie's at the front door: Tuinman gets it at the garage (his
    // slot 3, code row 29) and the back door (slot 2, code row 25) only.
    QCOMPARE(place(form, QStringLiteral("Tuinman"), QStringLiteral("1234"), {Pyx42, Pyx41, Woj}),
             (QStringList{
                 QStringLiteral(
                     "Klavier voordeur (3.30): geweigerd: de code is al in gebruik op dit klavier (code 1)"),
                 QStringLiteral("Klavier garage (3.31): geprogrammeerd (code 3)"),
                 QStringLiteral("Codeklavier achterdeur (3.32): geprogrammeerd (code 2)")}));
    // Only the garage (31) and the back door (32) get telegrams.
    QCOMPARE(FWorld->telegramsUpToNow(bus),
             (Telegrams{{31, 0xF3}, {0x21, 0x43}, {29, 0}, {32, 0xF3}, {0x21, 0x43}, {25, 0}}));
    // Code row 27 and name row 28 at the front door stay empty.
    QCOMPARE(other.dataName(Pyx42, 27), QString(""));
    QCOMPARE(other.dataName(Pyx42, 28), QString(""));
    QCOMPARE(other.dataName(Woj, 26), QStringLiteral("Tuinman"));
    QVERIFY(
        hasLogLine(FWorld->logList(), QStringLiteral("De code van Tuinman niet gezet op Klavier voordeur: de "
                                                     "code is al in gebruik op dit klavier (code 1)")));
}

// With only the bus link cut, saves still reach the server through the methods forwarder: each
// keypad's slot is stored, logged and marked waiting, and when the link comes back the codes go
// out in the order they were placed.
void TstUiPersons::withTheBusCutEveryKeypadWaitsAndAllGoOutAfter() {
    startWorld();
    openWindow();
    OtherClient other(FWorld->server());
    // Closes only the bus forwarder.
    FBus->close();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    TPersonsForm *form = openPersons();
    QVERIFY(form);
    // Buren: slot 5 at the front door (code row 31), the first free slot
    // elsewhere (code rows 26 and 25).
    QCOMPARE(
        place(form, QStringLiteral("Buren"), QStringLiteral("5829"), {Pyx42, Pyx41, Woj}),
        (QStringList{QStringLiteral("Klavier voordeur (3.30): opgeslagen, wacht op de bus (code 5)"),
                     QStringLiteral("Klavier garage (3.31): opgeslagen, wacht op de bus (code 2)"),
                     QStringLiteral("Codeklavier achterdeur (3.32): opgeslagen, wacht op de bus (code 2)")}));
    QCOMPARE(other.dataName(Pyx41, 26), QStringLiteral("5829"));
    QCOMPARE(other.dataName(Woj, 25), QStringLiteral("5829"));
    const QStringList log = FWorld->logList();
    for (const auto &[keypad, slot] :
         {std::pair{Voordeur, 5}, std::pair{Garage, 2}, std::pair{Achterdeur, 2}})
        QVERIFY(hasLogLine(log, historyLine(QStringLiteral("code opgeslagen, wacht op de bus"), keypad,
                                            QStringLiteral("code %1 \"Buren\"").arg(slot))));
    // Row 1 is Buren; columns 1 to 3 are the three keypads.
    for (int column = 1; column <= 3; ++column)
        QCOMPARE(form->People()->index(1, column).data(TListItemsModel::StateRole).toInt(),
                 int(TCodeSlotStates::Waiting));

    // The link comes back: every keypad gets its code, oldest first.
    BusListener bus(FWorld->server().busPort());
    // The listener was made before the link comes back, so it sees every telegram that follows.
    QVERIFY(bus.connected());
    // The window reconnects by itself; ReconnectBaseMs keeps the wait short.
    QVERIFY(FBus->reopen());
    // Front door code row 31, garage row 26, back door row 25, each after its header and the same
    // code word.
    const Telegrams all{{30, 0xF3}, {0x85, 0x92}, {31, 0},      {31, 0xF3}, {0x85, 0x92},
                        {26, 0},    {32, 0xF3},   {0x85, 0x92}, {25, 0}};
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= all.size(), 10000);
    QCOMPARE(bus.telegrams(), all);
    // Retried until the last waiting slot is marked sent.
    QTRY_COMPARE(FWorld->window()->SlotStates().State(Woj, 25), TCodeSlotStates::Sent);
}

// Revoking asks once, listing every keypad where the person has a code; No keeps everything, Yes
// sends an empty code word for each code row, empties code and name rows, logs each erase with the
// name as that keypad held it, and the person leaves the list.
void TstUiPersons::revokeEverywhereEmptiesEverySlotOfThePerson() {
    startWorld();
    OtherClient other(FWorld->server());
    // Poetsvrouw at all three keypads, spelt three ways.
    other.setDataName(Pyx41, 26, QStringLiteral("6482"));
    other.setDataName(Pyx41, 27, QStringLiteral("poetsvrouw "));
    other.setDataName(Woj, 25, QStringLiteral("6482"));
    other.setDataName(Woj, 26, QStringLiteral("POETSVROUW"));
    openWindow();
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    TPersonsForm *form = openPersons();
    QVERIFY(form);
    in<QLineEdit>(form, "edPersonName")->setText(QStringLiteral("Poetsvrouw"));
    // Asked once, naming the keypads; No keeps everything.
    Dialogs::presetAnswer(Dialogs::mrNo);
    QTest::mouseClick(in<QPushButton>(form, "btnRevoke"), Qt::LeftButton);
    const QString question =
        QStringLiteral("Alle codes van Poetsvrouw worden gewist op:\rKlavier voordeur (3.30)\r"
                       "Klavier garage (3.31)\rCodeklavier achterdeur (3.32)\rBen je zeker?");
    QCOMPARE(Dialogs::shownMessages(), QStringList{question});
    QCOMPARE(other.dataName(Woj, 25), QStringLiteral("6482"));
    Dialogs::clearShownMessages();

    Dialogs::presetAnswer(Dialogs::mrYes);
    QTest::mouseClick(in<QPushButton>(form, "btnRevoke"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(in<QLabel>(form, "lblResult")->text(),
                              QStringLiteral("Overal wissen: Poetsvrouw"), 30000);
    QCOMPARE(Dialogs::shownMessages(), QStringList{question});
    QCOMPARE(form->ResultLines(),
             (QStringList{QStringLiteral("Klavier voordeur (3.30): gewist (code 2)"),
                          QStringLiteral("Klavier garage (3.31): gewist (code 2)"),
                          QStringLiteral("Codeklavier achterdeur (3.32): gewist (code 2)")}));
    QCOMPARE(
        FWorld->telegramsUpToNow(bus),
        (Telegrams{{30, 0xF3}, {0, 0}, {25, 0}, {31, 0xF3}, {0, 0}, {26, 0}, {32, 0xF3}, {0, 0}, {25, 0}}));
    // The code row and the name row after it, on each keypad.
    for (const auto &[member, row] : {std::pair{Pyx42, 25}, std::pair{Pyx41, 26}, std::pair{Woj, 25}}) {
        QCOMPARE(other.dataName(member, row), QString(""));
        QCOMPARE(other.dataName(member, row + 1), QString(""));
    }
    QVERIFY(hasLogLine(FWorld->logList(), historyLine(QStringLiteral("code gewist"), Achterdeur,
                                                      QStringLiteral("code 2 \"POETSVROUW\""))));
    // -1: no row has that name any more.
    QCOMPARE(form->People()->RowOf(QStringLiteral("Poetsvrouw")), -1);
}

// --- every keypad read out ----------------------------------------------------------------------

void TstUiPersons::checkAllKeypadsReportsEachKeypad() {
    // The garage keypad does not answer; the back door got code 3 from
    // someone else's programmer while this program was not running.
    startWorld({QStringLiteral("--silent-module"), QStringLiteral("3.31")});
    {
        // A second bus client writes code word 0x77 0x77 into code row 27 at address 32 before the
        // window starts; moduleWord reads it back to show the keypad holds it.
        BusListener stranger(FWorld->server().busPort());
        for (const auto &[lsb, msb] : Telegrams{{32, 0xF3}, {0x77, 0x77}, {27, 0}})
            stranger.send(lsb, msb);
        QCOMPARE(moduleWord(32, 27), std::make_pair(0x77, 0x77));
    }
    openWindow();
    OtherClient other(FWorld->server());
    auto *item = FWorld->window()->findChild<QAction *>(QStringLiteral("mCheckAllKeypads"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Alle klavieren uitlezen"));
    const QList<QAction *> file = FWorld->widget<QMenu>("mFile")->actions();
    // The item sits in the file menu right after the single read-out.
    QCOMPARE(file.indexOf(item), file.indexOf(FWorld->window()->findChild<QAction *>("mReadOutModule")) + 1);
    item->trigger();
    // The overlay label names the keypad being read; the garage, keypad 2 of 3, holds it until its
    // time-out.
    auto *overlay = FWorld->widget<QLabel>("lblTryToConnect");
    QVERIFY(FWorld->widget<QWidget>("panTryToConnect")->isVisible());
    // The silent one holds the overlay for its time-out.
    QTRY_COMPARE_WITH_TIMEOUT(overlay->text(), QStringLiteral("Klavier 2 van 3\nKlavier garage (3.31)"),
                              10000);
    // The report window comes once every keypad is done; by then the overlay is gone and its label
    // back to its usual text.
    QTRY_VERIFY_WITH_TIMEOUT(TCheckReportForm::Current(), 30000);
    TCheckReportForm *report = TCheckReportForm::Current();
    QVERIFY(!FWorld->widget<QWidget>("panTryToConnect")->isVisible());
    QCOMPARE(overlay->text(), QStringLiteral("Gegevens worden uit de module gehaald. Een ogenblik..."));
    QList<QStringList> rows;
    for (int row = 0; row < report->Rows()->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < report->Rows()->columnCount(); ++column)
            texts << report->Rows()->index(row, column).data().toString();
        rows << texts;
    }
    // Columns: name, group.address, codes checked, codes that differ in the module, and the state;
    // a keypad that does not answer has no counts.
    QCOMPARE(rows, (QList<QStringList>{
                       {QStringLiteral("Klavier voordeur"), QStringLiteral("3.30"), QStringLiteral("45"),
                        QStringLiteral("0"), QStringLiteral("uitgelezen")},
                       {QStringLiteral("Klavier garage"), QStringLiteral("3.31"), "", "",
                        QStringLiteral("antwoordt niet")},
                       {QStringLiteral("Codeklavier achterdeur"), QStringLiteral("3.32"),
                        QStringLiteral("45"), QStringLiteral("1"), QStringLiteral("uitgelezen")},
                   }));
    QVERIFY(report->Summary().startsWith(QStringLiteral("3 klavieren op ")));
    QVERIFY2(
        report->Summary().endsWith(QStringLiteral(": 2 uitgelezen, 1 met verschillen, 1 antwoordt niet")),
        qPrintable(report->Summary()));
    // The project now holds what the back door holds; the name is made up.
    QCOMPARE(other.dataName(Woj, 27), QStringLiteral("7777"));
    QCOMPARE(other.dataName(Woj, 28), QStringLiteral("Code3"));
    const QStringList log = FWorld->logList();
    // A read-out history line for the back door, none for the silent garage.
    QVERIFY(hasLogLine(log, QStringLiteral("Geschiedenis: \"module uitgelezen\" door \"%1\", module %2")
                                .arg(TCodeHistory::CurrentUser(), Achterdeur)));
    QVERIFY(!hasLogLine(log, QStringLiteral("Geschiedenis: \"module uitgelezen\" door \"%1\", module %2")
                                 .arg(TCodeHistory::CurrentUser(), Garage)));

    // Printed without a code.
    QVERIFY(FPrinter->install());
    QTest::mouseClick(report->findChild<QPushButton *>(QStringLiteral("btnPrint")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(report->findChild<QLabel *>(QStringLiteral("lblPrinted"))->isVisible(), 10000);
    const QStringList printed = QString::fromLocal8Bit(readFile(FPrinter->printedFile()))
                                    .split(TdmCStuff::LineBreak(), Qt::SkipEmptyParts);
    QCOMPARE(
        printed.mid(3, 3),
        (QStringList{QStringLiteral("Klavier voordeur (3.30): 45 codes gecontroleerd, 0 anders in de module"),
                     QStringLiteral("Klavier garage (3.31): antwoordt niet"),
                     QStringLiteral("Codeklavier achterdeur (3.32): 45 codes gecontroleerd, 1 anders in de "
                                    "module")}));
}

// --- codes that end ---------------------------------------------------------------------------------

void TstUiPersons::aCodeWhoseEndDayHasComeIsErasedAtTheNextStart() {
    // An end day is saved to the end-day file and marked in the list when within 7 days; today is
    // refused. Started again on that day, the window erases the person's codes on every keypad,
    // logs each as expired and leaves the file with only its heading.
    startWorld();
    OtherClient other(FWorld->server());
    other.setDataName(Pyx41, 26, QStringLiteral("6482"));
    other.setDataName(Pyx41, 27, QStringLiteral("Poetsvrouw"));
    const QDate today = QDate::currentDate();
    const QDate end = today.addDays(3);
    openWindow();
    TPersonsForm *form = openPersons();
    QVERIFY(form);
    // Row 4 is Poetsvrouw.
    form->findChild<QTableView *>(QStringLiteral("tvPersons"))
        ->setCurrentIndex(form->People()->index(4, TPersonsModel::EndColumn));
    in<QCheckBox>(form, "chkEndDate")->setChecked(true);
    in<QDateEdit>(form, "deEndDate")->setDate(end);
    QTest::mouseClick(in<QPushButton>(form, "btnSaveEndDate"), Qt::LeftButton);
    // One line per end day, the date as yyyy-MM-dd, a semicolon and the name, under a heading
    // line.
    QCOMPARE(QString::fromUtf8(readFile(endDatesFile())),
             QStringLiteral("# Tessaro einddata 1\n%1;Poetsvrouw\n")
                 .arg(end.toString(QStringLiteral("yyyy-MM-dd"))));
    // Within a week: marked.
    const QModelIndex day = form->People()->index(4, TPersonsModel::EndColumn);
    QCOMPARE(day.data().toString(), end.toString(QStringLiteral("dd-MM-yyyy")));
    QVERIFY(day.data(Qt::BackgroundRole).isValid());
    QCOMPARE(day.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Eindigt binnen 7 dagen: de codes worden op %1 overal gewist")
                 .arg(end.toString(QStringLiteral("dd-MM-yyyy"))));
    // Row 0 has no end day and no mark.
    QVERIFY(!form->People()->index(0, TPersonsModel::EndColumn).data(Qt::BackgroundRole).isValid());
    // A day that has passed is no end day to give.
    in<QDateEdit>(form, "deEndDate")->setDate(today);
    QTest::mouseClick(in<QPushButton>(form, "btnSaveEndDate"), Qt::LeftButton);
    QCOMPARE(
        Dialogs::shownMessages(),
        QStringList{QStringLiteral("Kies een einddatum na vandaag: op die dag worden de codes gewist.")});
    // Closed so the next start is the one on the end day.
    FWorld->closeWindow();

    // The program starts again on the end day.
    const QDateTime morning(end, QTime(8, 0));
    // The window's clock is pinned to 08:00 on the end day.
    TMainFormTessaro::Clock = [morning] { return morning; };
    // That day's read-out counts as done.
    IniFile(FWorld->settingsFile()).WriteDate(QStringLiteral("Update"), QStringLiteral("Time"), morning);
    // Made before the window opens, so the erasing at start is seen.
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    openWindow();
    // Front door code row 25 and garage code row 26 each get an empty code word.
    const Telegrams erased{{30, 0xF3}, {0, 0}, {25, 0}, {31, 0xF3}, {0, 0}, {26, 0}};
    QTRY_VERIFY_WITH_TIMEOUT(bus.telegrams().size() >= erased.size(), 10000);
    QCOMPARE(bus.telegrams(), erased);
    QCOMPARE(other.dataName(Pyx42, 25), QString(""));
    QCOMPARE(other.dataName(Pyx42, 26), QString(""));
    QCOMPARE(other.dataName(Pyx41, 26), QString(""));
    QCOMPARE(other.dataName(Pyx41, 27), QString(""));
    const QStringList log = FWorld->logList();
    QVERIFY(hasLogLine(
        log, historyLine(QStringLiteral("verlopen"), Voordeur, QStringLiteral("code 2 \"Poetsvrouw\""))));
    QVERIFY(hasLogLine(
        log, historyLine(QStringLiteral("verlopen"), Garage, QStringLiteral("code 2 \"Poetsvrouw\""))));
    // Retried until the file is written again without the ended line.
    QTRY_COMPARE(QString::fromUtf8(readFile(endDatesFile())), QStringLiteral("# Tessaro einddata 1\n"));
}

// --- pictures ---------------------------------------------------------------------------------------

// The person window and the check's report as PNG files in the build
// folder (screenshots/), for the README: codes in the module, sent and
// waiting for the bus, an end day within the week, a keypad that does not
// answer and one that was changed behind the project's back.
void TstUiPersons::renderThePersonWindowAndTheReport() {
    // Under the build folder named when the tests were compiled.
    const QString folder = QStringLiteral(TESSARO_BINARY_DIR) + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(folder));
    // The same start as the check test: a silent garage and a back door changed by another client.
    startWorld({QStringLiteral("--silent-module"), QStringLiteral("3.31")});
    {
        BusListener stranger(FWorld->server().busPort());
        for (const auto &[lsb, msb] : Telegrams{{32, 0xF3}, {0x77, 0x77}, {27, 0}})
            stranger.send(lsb, msb);
        QCOMPARE(moduleWord(32, 27), std::make_pair(0x77, 0x77));
    }
    openWindow();
    FWorld->window()->findChild<QAction *>(QStringLiteral("mCheckAllKeypads"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(TCheckReportForm::Current(), 30000);
    TCheckReportForm *report = TCheckReportForm::Current();
    // Events run once so the report is laid out before it is grabbed.
    QCoreApplication::processEvents();
    QVERIFY(report->grab().save(folder + QStringLiteral("/checkreport.png")));
    report->close();

    TPersonsForm *form = openPersons();
    QVERIFY(form);
    // Tuinman gets 5829 at the back door, then an end day five days on.
    QCOMPARE(place(form, QStringLiteral("Tuinman"), QStringLiteral("5829"), {Woj}).size(), 1);
    in<QCheckBox>(form, "chkEndDate")->setChecked(true);
    in<QDateEdit>(form, "deEndDate")->setDate(QDate::currentDate().addDays(5));
    QTest::mouseClick(in<QPushButton>(form, "btnSaveEndDate"), Qt::LeftButton);
    {
        // The door relay's toggle proves the link alive after the sending:
        // Tuinman's code stays sent when the link goes.
        auto *monitor = FWorld->window()->findChild<TMonitorModel *>(QStringLiteral("memMonitorLines"));
        // The monitor's line count before a relay telegram sent by a separate bus client; a new
        // line shows the window's link still carries telegrams.
        const int lines = monitor->Count();
        BusListener relay(FWorld->server().busPort());
        relay.send(12, 0x21);
        QTRY_VERIFY(monitor->Count() > lines);
    }
    // With the link cut, Poetsvrouw's three places wait for the bus.
    FBus->close();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    // Unticked so her codes are placed without an end day; one three days on is saved after.
    in<QCheckBox>(form, "chkEndDate")->setChecked(false);
    QCOMPARE(place(form, QStringLiteral("Poetsvrouw"), QStringLiteral("6482"), {Pyx42, Pyx41, Woj}).size(),
             3);
    in<QCheckBox>(form, "chkEndDate")->setChecked(true);
    in<QDateEdit>(form, "deEndDate")->setDate(QDate::currentDate().addDays(3));
    QTest::mouseClick(in<QPushButton>(form, "btnSaveEndDate"), Qt::LeftButton);
    auto *table = form->findChild<QTableView *>(QStringLiteral("tvPersons"));
    // Her row selected and her code filled in, as the picture shows them.
    table->setCurrentIndex(form->People()->index(form->People()->RowOf(QStringLiteral("Poetsvrouw")), 0));
    in<QLineEdit>(form, "edPersonCode")->setText(QStringLiteral("6482"));
    // Laid out before it is grabbed.
    QCoreApplication::processEvents();
    QVERIFY(form->grab().save(folder + QStringLiteral("/persons.png")));
}

QTEST_MAIN(TstUiPersons)
#include "tst_ui_persons.moc"

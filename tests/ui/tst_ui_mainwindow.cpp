// The main window as the user meets it: start-up on the demo project, the
// module and code lists, saving and erasing a code.
#include "ClientDataSet.h"
#include "DataMod.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "TListItemsModel.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uMainFormTessaro.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// MemberIDs of the demo's firmware-42 and firmware-41 keypads as the module list holds them.
const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);
// The message for a code another slot of the same keypad already holds.
const QString Duplicate = QStringLiteral("Code is ongeldig / bestaat reeds");

// The programming header of "Klavier voordeur" (group 3, address 30) and of
// "Klavier garage" (group 3, address 31).
const std::pair<int, int> VoordeurHeader{0x1E, 0xF3};
// The first value of each pair is the keypad's address, 30 and 31; the second is the same for
// both.
const std::pair<int, int> GarageHeader{0x1F, 0xF3};

} // namespace

// One UiTestWorld for all tests; init restarts server and settings for each, and each test opens
// the window itself, so another client's changes can come before the window reads them.
class TstUiMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startListsTheKeypadsOfTheProject();
    void unreadableModuleTableIsReported();
    void codeListFollowsFirmware_data();
    void codeListFollowsFirmware();
    void typingFourDigitsSavesAndProgramsTheCode();
    void renameOnlySaveKeepsTheCounterInStep();
    void refusedCodesSendNothing_data();
    void refusedCodesSendNothing();
    void firmware41CodesAreUniqueByTheirOwnRows_data();
    void firmware41CodesAreUniqueByTheirOwnRows();
    void secondSaveKeepsThePanelsTime();
    void eraseAsksThenEmptiesTheSlot();

private:
    // Selects the module with this MemberID in the module list, as a click does.
    void selectModule(const QString &memberId);
    void selectCode(int index);

    std::unique_ptr<UiTestWorld> FWorld;
};

void TstUiMainWindow::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
}

void TstUiMainWindow::init() {
    Dialogs::clearShownMessages();
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

// The settings file is removed so the next test's init writes it anew.
void TstUiMainWindow::cleanup() {
    FWorld->closeWindow();
    QFile::remove(FWorld->settingsFile());
}

// setCurrentIndex changes the selection as a click does, so the window fills its code list through
// its own selection handling. QFAIL only leaves this helper, with the test marked failed.
void TstUiMainWindow::selectModule(const QString &memberId) {
    auto *list = FWorld->widget<QListView>("lbSelect");
    QVERIFY(list);
    TListItemsModel *items = FWorld->window()->ModuleItems();
    for (int row = 0; row < items->Count(); ++row) {
        if (items->At(row).MemberID == memberId) {
            list->setCurrentIndex(items->index(row));
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("module %1 is not listed").arg(memberId)));
}

void TstUiMainWindow::startListsTheKeypadsOfTheProject() {
    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro - 2.0.0.0"));

    TListItemsModel *items = window->ModuleItems();
    QStringList details;
    for (int row = 0; row < items->Count(); ++row) {
        details << items->At(row).Detail;
        QVERIFY(!items->At(row).Picture.isNull());
    }
    QCOMPARE(items->Count(), 3);
    QVERIFY2(details.join(u' ').contains(QStringLiteral("(PYX_42)")), qPrintable(details.join(u' ')));
    QVERIFY(details.join(u' ').contains(QStringLiteral("(PYX_41)")));
    QVERIFY(details.join(u' ').contains(QStringLiteral("(WOJ")));
    QCOMPARE(FWorld->widget<QListView>("lbSelect")->currentIndex().row(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);
    QCOMPARE(FWorld->widget<QLabel>("lblConnected")->text(),
             QStringLiteral("127.0.0.1: %1").arg(FWorld->server().busPort()));
    QVERIFY(FWorld->widget<QLabel>("imgConnected")->isVisible());
    QVERIFY(!FWorld->widget<QLabel>("imgDisconnected")->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

// The module table the list is built from is not there (any more): the
// user and the log list are told, and the window goes on.
void TstUiMainWindow::unreadableModuleTableIsReported() {
    // The table is closed under a running window and the tiles are built again: the user sees two
    // messages, the log gets a line starting with the error number and " @ ", and the window stays
    // open.
    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->Count(), 3);
    DataModuleKVS->cdsMembers->Close();

    window->SetTheTiles();
    QCOMPARE(Dialogs::shownMessages(),
             (QStringList{QStringLiteral("Bestand niet gevonden"),
                          QStringLiteral("ModuleData not found\r Tess-Error 004")}));
    const QStringList log = FWorld->logList();
    QVERIFY2(
        std::any_of(log.cbegin(), log.cend(),
                    [](const QString &line) { return line.startsWith(QStringLiteral("Tess-Error 004 @ ")); }),
        qPrintable(log.join(u'\n')));
    QVERIFY(window->isVisible());
}

// memberId, the row to delete before start (0 deletes none) and the number of codes listed.
void TstUiMainWindow::codeListFollowsFirmware_data() {
    QTest::addColumn<QString>("memberId");
    QTest::addColumn<int>("missingRow");
    QTest::addColumn<int>("codes");
    QTest::newRow("firmware 42") << Pyx42 << 0 << 45;
    QTest::newRow("firmware 41") << Pyx41 << 0 << 30;
    // The list ends at the first slot whose name row is missing.
    QTest::newRow("firmware 42, name row of code 6 missing") << Pyx42 << 34 << 5;
    // On firmware 41 each slot takes three rows from row 23 on, so code 2 has name row 27, and the
    // list stops after code 1.
    QTest::newRow("firmware 41, name row of code 2 missing") << Pyx41 << 27 << 1;
}

// The row is deleted by another client before the window opens, so the list is built without it;
// the first and last entries read "1)" and "N)", and the first is selected.
void TstUiMainWindow::codeListFollowsFirmware() {
    QFETCH(QString, memberId);
    QFETCH(int, missingRow);
    QFETCH(int, codes);
    if (missingRow)
        OtherClient(FWorld->server()).deleteLine(memberId, missingRow);
    FWorld->openWindow();
    selectModule(memberId);
    TListItemsModel *items = FWorld->window()->CodeItems();
    QCOMPARE(items->Count(), codes);
    QCOMPARE(items->At(0).Detail, QStringLiteral("1)"));
    QCOMPARE(items->At(codes - 1).Detail, QString::number(codes) + u')');
    QCOMPARE(FWorld->widget<QListView>("lbCodes")->currentIndex().row(), 0);
}

// index counts from 0, so index 3 is the slot shown as code 4; it must be below the list's count.
void TstUiMainWindow::selectCode(int index) {
    auto *list = FWorld->widget<QListView>("lbCodes");
    QVERIFY(list);
    QVERIFY(index < FWorld->window()->CodeItems()->Count());
    list->setCurrentIndex(FWorld->window()->CodeItems()->index(index));
}

// No save button is clicked: the fourth digit starts the save. Code 4 must show as changed, go to
// the keypad and to the server with its name, and the window must take the server's counter as its
// own, so the next poll reports no other client.
void TstUiMainWindow::typingFourDigitsSavesAndProgramsTheCode() {
    FWorld->openWindow();
    FWorld->waitForBusLink();
    selectModule(Pyx42);
    selectCode(3);
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    OtherClient other(FWorld->server());
    // The counter before the save; one save of code and name raises it by 2.
    const int counter = other.pyxUpdateNr();

    auto *name = FWorld->widget<QLineEdit>("edCodeName");
    auto *code = FWorld->widget<QLineEdit>("edCode");
    name->setText(QStringLiteral("Koerier"));
    code->clear();
    QTest::keyClicks(code, QStringLiteral("1203"));
    FWorld->waitWhileBusy();

    QTRY_VERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    QCOMPARE(FWorld->widget<QLabel>("lblProgCode")->text(), QStringLiteral("Koerier: 1203"));
    QVERIFY(!FWorld->widget<QLabel>("lblProgWarning")->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());

    // Slot 3 of a firmware-42 keypad: code row 29, name row 30.
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({VoordeurHeader, {0x21, 0x3B}, {29, 0}}), 5000);
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral("Koerier"));
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QCOMPARE(FWorld->window()->PYXUpdateNr, counter + 2);
    QCOMPARE(FWorld->window()->CodeItems()->At(3).Text, QStringLiteral("Koerier"));
    // Polls go by and find nothing changed by another client.
    FWorld->waitForFreshPoll();
    QVERIFY(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible());
}

// After a first save, saving the same code under another name with the button must still raise the
// counter by 2 and keep the window's counter equal to the server's, so polling stays quiet.
void TstUiMainWindow::renameOnlySaveKeepsTheCounterInStep() {
    FWorld->openWindow();
    selectModule(Pyx42);
    selectCode(3);
    FWorld->widget<QLineEdit>("edCodeName")->setText(QStringLiteral("Poetsdienst"));
    FWorld->widget<QLineEdit>("edCode")->clear();
    QTest::keyClicks(FWorld->widget<QLineEdit>("edCode"), QStringLiteral("4455"));
    FWorld->waitWhileBusy();
    OtherClient other(FWorld->server());
    const int counter = other.pyxUpdateNr();

    // The same code again under another name.
    FWorld->widget<QLineEdit>("edCodeName")->setText(QStringLiteral("Tuinman"));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnSaveCode"), Qt::LeftButton);
    FWorld->waitWhileBusy();
    QTRY_COMPARE(other.dataName(Pyx42, 30), QStringLiteral("Tuinman"));
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QTRY_COMPARE(FWorld->window()->PYXUpdateNr, counter + 2);
    FWorld->waitForFreshPoll();
    QVERIFY(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible());
}

// typed and the message it must bring; a null typed stands for the first slot's code, read at run
// time.
void TstUiMainWindow::refusedCodesSendNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Slot 0 of the demo's firmware-42 keypad holds a code; slot 3 takes it.
    QTest::newRow("code of another slot") << QString() << QStringLiteral("Code is ongeldig / bestaat reeds");
    QTest::newRow("not all digits") << QStringLiteral("12a4") << QStringLiteral("Code is ongeldig");
    // Empty but not null: the box is emptied with a key instead of typed into.
    QTest::newRow("emptied box") << QStringLiteral("") << QStringLiteral("De code is niet volledig");
}

// Each refused code shows only its message: no panel, no telegram on the bus, no change to code
// row 29 or to the counter.
void TstUiMainWindow::refusedCodesSendNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    FWorld->openWindow();
    FWorld->waitForBusLink();
    selectModule(Pyx42);
    auto *code = FWorld->widget<QLineEdit>("edCode");
    const QString firstCode = code->text();
    QVERIFY2(firstCode.size() == 4, "the demo keypad's first slot holds a code");
    selectCode(3);
    // Only the null string of the first data row is replaced; QStringLiteral("") is empty but not
    // null and keeps its own branch.
    if (typed.isNull())
        typed = firstCode;
    BusListener bus(FWorld->server().busPort());
    OtherClient other(FWorld->server());
    const int counter = other.pyxUpdateNr();
    const QString stored = other.dataName(Pyx42, 29);

    // The box gets one digit first so a Backspace can empty it through a key event, as a user
    // does.
    code->setText(QStringLiteral("9"));
    if (typed.isEmpty())
        QTest::keyClick(code, Qt::Key_Backspace);
    else {
        code->clear();
        QTest::keyClicks(code, typed);
    }
    QTRY_COMPARE(Dialogs::shownMessages(), QStringList{message});
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QVERIFY(FWorld->telegramsUpToNow(bus).empty());
    QCOMPARE(other.dataName(Pyx42, 29), stored);
    QCOMPARE(other.pyxUpdateNr(), counter);
}

// row holds 6161 before start; refused says whether typing 6161 into code 4 must then fail.
void TstUiMainWindow::firmware41CodesAreUniqueByTheirOwnRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("refused");
    // "Klavier garage" keeps three rows a slot: code rows 23, 26, 29, 32 ...
    QTest::newRow("code of slot 2 (row 26)") << 26 << true;
    // Rows 25 and 27 are no code rows there (as they are on firmware 42).
    QTest::newRow("digits in the name of slot 2 (row 27)") << 27 << false;
    // Row 25 is the third row of slot 1 on firmware 41.
    QTest::newRow("digits in the third row of slot 1 (row 25)") << 25 << false;
}

// A duplicate is looked for only in firmware-41 code rows 23, 26, 29, 32 and on; digits in a name
// row or a third row do not block the code.
void TstUiMainWindow::firmware41CodesAreUniqueByTheirOwnRows() {
    QFETCH(int, row);
    QFETCH(bool, refused);
    OtherClient other(FWorld->server());
    other.setDataName(Pyx41, row, QStringLiteral("6161"));
    FWorld->openWindow();
    FWorld->waitForBusLink();
    selectModule(Pyx41);
    selectCode(3);
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());

    // Code 4 of a firmware-41 keypad is slot 3, code row 23 + 3 × 3 = 32.
    FWorld->typeCode(QStringLiteral("Bakker"), QStringLiteral("6161"));
    if (refused) {
        QTRY_COMPARE(Dialogs::shownMessages(), QStringList{Duplicate});
        QVERIFY(FWorld->telegramsUpToNow(bus).empty());
        QCOMPARE(other.dataName(Pyx41, 32), QStringLiteral(""));
    } else {
        // Slot 4 of a firmware-41 keypad: code row 32.
        QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
        QTRY_VERIFY_WITH_TIMEOUT(bus.contains({GarageHeader, {0x16, 0x16}, {32, 0}}), 5000);
        QCOMPARE(other.dataName(Pyx41, 32), QStringLiteral("6161"));
        QVERIFY(Dialogs::shownMessages().isEmpty());
    }
}

// A second save while the first one's panel is up shows its own text, and
// the panel still goes 4 s after the first: its time is not started again.
void TstUiMainWindow::secondSaveKeepsThePanelsTime() {
    FWorld->openWindow();
    FWorld->waitForBusLink();
    selectModule(Pyx42);
    auto *panel = FWorld->widget<QWidget>("panProgrammed");
    selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    // A mark 4.3 s from now. The panel's time began before this (with the
    // first save) and may end at most 5 % late; begun again with the second
    // save, 0.7 s from now, it ends after the mark.
    QTimer mark;
    mark.setSingleShot(true);
    // A precise timer, so the mark fires close to 4.3 s and the margin to 4.2 s holds.
    mark.setTimerType(Qt::PreciseTimer);
    bool marked = false;
    bool shownAtMark = false;
    // Records whether the panel is still up at the mark; the timer itself is the context object,
    // so the slot goes with it.
    connect(&mark, &QTimer::timeout, &mark, [&] {
        marked = true;
        shownAtMark = panel->isVisible();
    });
    mark.start(4300);
    // Waits 0.7 s with events running, so the first panel's time keeps going.
    QTest::qWait(700);

    selectCode(5);
    FWorld->typeCode(QStringLiteral("Tuinman"), QStringLiteral("4455"));
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 6 aangepast"));
    QCOMPARE(FWorld->widget<QLabel>("lblProgCode")->text(), QStringLiteral("Tuinman: 4455"));
    QVERIFY(panel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(marked, 10000);
    // The panel was gone at the mark, so the second save did not start its time again.
    QVERIFY(!shownAtMark);
}

// Erasing asks first. No changes nothing; Yes names the slot and its name in the question, sends
// an empty code word for code row 23, empties code row 23 and name row 24 on the server, raises
// the counter by 2 and empties the slot in the window.
void TstUiMainWindow::eraseAsksThenEmptiesTheSlot() {
    FWorld->openWindow();
    FWorld->waitForBusLink();
    selectModule(Pyx42);
    selectCode(0);
    OtherClient other(FWorld->server());
    QVERIFY(!other.dataName(Pyx42, 23).isEmpty());
    BusListener bus(FWorld->server().busPort());

    // No keeps everything: nothing is started.
    Dialogs::presetAnswer(Dialogs::mrNo);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    // Not busy: no save was started.
    QVERIFY(!FWorld->window()->Busy());
    QVERIFY(!other.dataName(Pyx42, 23).isEmpty());
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QVERIFY(FWorld->telegramsUpToNow(bus).empty());

    const int counter = other.pyxUpdateNr();
    Dialogs::clearShownMessages();
    Dialogs::presetAnswer(Dialogs::mrYes);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    FWorld->waitWhileBusy();
    QCOMPARE(Dialogs::shownMessages(),
             QStringList{QStringLiteral("Code 1 (Familie)\rDeze code wordt verwijderd\rBen je zeker?")});
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 1 gewist"));
    // Front door header, an empty code word and code row 23.
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({VoordeurHeader, {0, 0}, {23, 0}}), 5000);
    QCOMPARE(other.dataName(Pyx42, 23), QString(""));
    QCOMPARE(other.dataName(Pyx42, 24), QString(""));
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QVERIFY(FWorld->widget<QLineEdit>("edCode")->text().isEmpty());
    QVERIFY(FWorld->window()->CodeItems()->At(0).Text.isEmpty());
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_mainwindow.moc"

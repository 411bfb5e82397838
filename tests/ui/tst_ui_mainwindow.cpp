// The main window as the user meets it: start-up on the demo project, the
// module and code lists, saving and erasing a code.
#include "ClientDataSet.h"
#include "DataMod.h"
#include "Dialogs.h"
#include "Field.h"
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

namespace {

const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);

} // namespace

class TstUiMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startListsTheKeypadsOfTheProject();
    void codeListFollowsFirmware_data();
    void codeListFollowsFirmware();
    void typingFourDigitsSavesAndProgramsTheCode();
    void renameOnlySaveKeepsTheCounterInStep();
    void refusedCodesSendNothing_data();
    void refusedCodesSendNothing();
    void eraseAsksThenEmptiesTheSlot();

private:
    // Selects the module with this MemberID in the module list, as a click does.
    void selectModule(const QString &memberId);
    void selectCode(int index);
    // The header telegram of the current module.
    std::pair<int, int> header() const;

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

void TstUiMainWindow::cleanup() {
    FWorld->closeWindow();
    QFile::remove(FWorld->settingsFile());
}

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

void TstUiMainWindow::codeListFollowsFirmware_data() {
    QTest::addColumn<QString>("memberId");
    QTest::addColumn<int>("codes");
    QTest::newRow("firmware 42") << Pyx42 << 45;
    QTest::newRow("firmware 41") << Pyx41 << 30;
}

void TstUiMainWindow::codeListFollowsFirmware() {
    QFETCH(QString, memberId);
    QFETCH(int, codes);
    FWorld->openWindow();
    selectModule(memberId);
    TListItemsModel *items = FWorld->window()->CodeItems();
    QCOMPARE(items->Count(), codes);
    QCOMPARE(items->At(0).Detail, QStringLiteral("1)"));
    QCOMPARE(items->At(codes - 1).Detail, QString::number(codes) + u')');
    QCOMPARE(FWorld->widget<QListView>("lbCodes")->currentIndex().row(), 0);
}

void TstUiMainWindow::selectCode(int index) {
    auto *list = FWorld->widget<QListView>("lbCodes");
    QVERIFY(list);
    QVERIFY(index < FWorld->window()->CodeItems()->Count());
    list->setCurrentIndex(FWorld->window()->CodeItems()->index(index));
}

std::pair<int, int> TstUiMainWindow::header() const {
    TClientDataSet *members = DataModuleKVS->cdsMembers;
    return {members->FieldByName(QStringLiteral("Address"))->AsInteger(),
            0xF0 + members->FieldByName(QStringLiteral("Group"))->AsInteger()};
}

void TstUiMainWindow::typingFourDigitsSavesAndProgramsTheCode() {
    FWorld->openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
    selectModule(Pyx42);
    selectCode(3);
    BusListener bus(FWorld->server().busPort());
    QVERIFY(bus.connected());
    OtherClient other(FWorld->server());
    const int counter = other.pyxUpdateNr();

    auto *name = FWorld->widget<QLineEdit>("edCodeName");
    auto *code = FWorld->widget<QLineEdit>("edCode");
    name->setText(QStringLiteral("Koerier"));
    code->clear();
    QTest::keyClicks(code, QStringLiteral("1203"));
    FWorld->waitWhileBusy();

    QTRY_VERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    QCOMPARE(FWorld->widget<QLabel>("lblProgCode")->text(), QStringLiteral("Koerier: 1203"));
    QVERIFY(!FWorld->widget<QLabel>("lblProgWarning")->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());

    // Slot 3 of a firmware-42 keypad: code row 29, name row 30.
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({header(), {0x21, 0x3B}, {29, 0}}), 5000);
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral("Koerier"));
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QCOMPARE(FWorld->window()->PYXUpdateNr, counter + 2);
    QCOMPARE(FWorld->window()->CodeItems()->At(3).Text, QStringLiteral("Koerier"));
    // Polls go by and find nothing changed by another client.
    QTest::qWait(2500);
    QVERIFY(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible());
}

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
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral("Tuinman"));
    QCOMPARE(other.pyxUpdateNr(), counter + 2);
    QCOMPARE(FWorld->window()->PYXUpdateNr, counter + 2);
    QTest::qWait(2500);
    QVERIFY(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible());
}

void TstUiMainWindow::refusedCodesSendNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Slot 0 of the demo's firmware-42 keypad holds a code; slot 3 takes it.
    QTest::newRow("code of another slot") << QString() << QStringLiteral("Code is ongeldig / bestaat reeds");
    QTest::newRow("not all digits") << QStringLiteral("12a4") << QStringLiteral("Code is ongeldig");
    QTest::newRow("emptied box") << QStringLiteral("") << QStringLiteral("De code is niet volledig");
}

void TstUiMainWindow::refusedCodesSendNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    FWorld->openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
    selectModule(Pyx42);
    auto *code = FWorld->widget<QLineEdit>("edCode");
    const QString firstCode = code->text();
    QVERIFY2(firstCode.size() == 4, "the demo keypad's first slot holds a code");
    selectCode(3);
    if (typed.isNull())
        typed = firstCode;
    BusListener bus(FWorld->server().busPort());
    OtherClient other(FWorld->server());
    const int counter = other.pyxUpdateNr();
    const QString stored = other.dataName(Pyx42, 29);

    code->setText(QStringLiteral("9"));
    if (typed.isEmpty())
        QTest::keyClick(code, Qt::Key_Backspace);
    else {
        code->clear();
        QTest::keyClicks(code, typed);
    }
    QCOMPARE(Dialogs::shownMessages(), QStringList{message});
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QTest::qWait(300);
    QVERIFY(bus.telegrams().empty());
    QCOMPARE(other.dataName(Pyx42, 29), stored);
    QCOMPARE(other.pyxUpdateNr(), counter);
}

void TstUiMainWindow::eraseAsksThenEmptiesTheSlot() {
    FWorld->openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
    selectModule(Pyx42);
    selectCode(0);
    OtherClient other(FWorld->server());
    QVERIFY(!other.dataName(Pyx42, 23).isEmpty());
    BusListener bus(FWorld->server().busPort());

    // No keeps everything.
    Dialogs::presetAnswer(Dialogs::mrNo);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    QVERIFY(!other.dataName(Pyx42, 23).isEmpty());
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());

    const int counter = other.pyxUpdateNr();
    Dialogs::clearShownMessages();
    Dialogs::presetAnswer(Dialogs::mrYes);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    FWorld->waitWhileBusy();
    QCOMPARE(Dialogs::shownMessages(),
             QStringList{QStringLiteral("Deze code wordt verwijderd\rBen je zeker?")});
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 1 gewist"));
    QTRY_VERIFY_WITH_TIMEOUT(bus.contains({header(), {0, 0}, {23, 0}}), 5000);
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

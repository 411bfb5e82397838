// What the window shows of the keypad road's mends: no slot, no save; a code
// without a name is never shown as a free slot; names are stored as shown;
// another PC's change is not overwritten unasked.
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "TListItemsModel.h"
#include "UiTestWorld.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The firmware-42 keypad's MemberID as the module list holds it.
constexpr const char *Pyx42 = UiTestWorld::Pyx42;

} // namespace

// Each test gets a fresh UiTestWorld, made in init and dropped in cleanup; each test opens the
// window itself, so some set server data before it opens.
class TstUiKeypadRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void noSlotNoSave();
    void aCodeWithoutNameIsShownAsTaken();
    void namesAreStoredAsShown();
    void anotherPcsChangeIsShownAndAskedAbout();

private:
    std::unique_ptr<UiTestWorld> FWorld;
};

// The server runs and its settings are written before any window opens.
void TstUiKeypadRoad::init() {
    Dialogs::clearShownMessages();
    FWorld = std::make_unique<UiTestWorld>();
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

void TstUiKeypadRoad::cleanup() {
    FWorld->closeWindowAndRemoveItsFiles();
    FWorld.reset();
}

// With the code list emptied, the code boxes and buttons are off, and SaveCode and EraseCode
// called directly still hand nothing to the server.
void TstUiKeypadRoad::noSlotNoSave() {
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    QVERIFY(FWorld->widget<QLineEdit>("edCode")->isEnabled());
    OtherClient other(FWorld->server());
    // The server's update counter before anything happens; a save would raise it.
    const int counter = other.pyxUpdateNr();

    // A read-out without a bus link empties the code list; its overlay is clicked away.
    dmBusConnection->ResetConnection();
    // Waits until the bus link is down, so the read-out that follows finds no link.
    QTRY_VERIFY(!dmBusConnection->TCPClient.Connected());
    window->StartReadOut();
    // Clicking the overlay's button dismisses it; the code list then holds no entries.
    FWorld->widget<QPushButton>("imgPanTryToConnect")->click();
    QCOMPARE(window->CodeItems()->Count(), 0);
    for (const char *name : {"edCode", "edCodeName", "btnSaveCode", "btnEraseCode"})
        QVERIFY2(!FWorld->widget<QWidget>(name)->isEnabled(), name);

    // Called directly, past the disabled buttons.
    window->SaveCode();
    window->EraseCode();
    // Nothing was handed to the server, nothing is claimed done.
    QVERIFY(!window->Busy());
    QVERIFY(!FWorld->widget<QWidget>("panProgrammed")->isVisible());
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QCOMPARE(other.pyxUpdateNr(), counter);
}

// Code row 29 and name row 30 are slot 3 of a firmware-42 keypad; a code there with an empty name
// shows as "(zonder naam)", and its printable text puts the slot number 4 before it.
void TstUiKeypadRoad::aCodeWithoutNameIsShownAsTaken() {
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 29, QStringLiteral("2468"));
    other.setDataName(Pyx42, 30, QString());
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->selectModule(Pyx42);
    QCOMPARE(window->CodeItems()->At(3).Text, QStringLiteral("(zonder naam)"));
    QCOMPARE(window->CodeItems()->At(3).Printable, QStringLiteral("4)(zonder naam)"));
}

// The name box takes at most 20 characters; a name with Ł is refused with a message naming that
// character and nothing reaches the server, while ë and ü are stored and shown exactly as typed.
void TstUiKeypadRoad::namesAreStoredAsShown() {
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    OtherClient other(FWorld->server());
    const QString before = other.dataName(Pyx42, 30);
    QCOMPARE(FWorld->widget<QLineEdit>("edCodeName")->maxLength(), 20);

    FWorld->typeCode(QStringLiteral("\u0141ukasz"), QStringLiteral("1203"));
    QCOMPARE(Dialogs::shownMessages(),
             QStringList{QStringLiteral("Het teken \u201C\u0141\u201D kan niet bewaard worden in de naam.")});
    QCOMPARE(other.dataName(Pyx42, 30), before);

    Dialogs::clearShownMessages();
    FWorld->typeCode(QStringLiteral("Zo\u00EB M\u00FCller"), QStringLiteral("1203"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    QCOMPARE(FWorld->widget<QLabel>("lblProgCode")->text(), QStringLiteral("Zo\u00EB M\u00FCller: 1203"));
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral("Zo\u00EB M\u00FCller"));
    QCOMPARE(FWorld->window()->CodeItems()->At(3).Text, QStringLiteral("Zo\u00EB M\u00FCller"));
}

// Another client changes slot 3 after it was selected. Saving then asks once: No reloads the slot
// as the server has it and saves nothing, Yes saves over whatever the server holds, even a second
// change made in between.
void TstUiKeypadRoad::anotherPcsChangeIsShownAndAskedAbout() {
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 29, QStringLiteral("5555"));
    other.setDataName(Pyx42, 30, QStringLiteral("Schilder"));

    const QString question = QStringLiteral("Code 4 is intussen gewijzigd door een andere gebruiker.\r"
                                            "De lijst toont nu wat de server bewaart.\r"
                                            "Wil je je wijziging toch opslaan?");
    // The answer is set before the question comes; Dialogs records the question's text.
    Dialogs::presetAnswer(Dialogs::mrNo);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    QCOMPARE(Dialogs::shownMessages(), QStringList{question});
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("5555"));
    // The slot as the server holds it now.
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), QStringLiteral("5555"));
    QCOMPARE(FWorld->widget<QLineEdit>("edCodeName")->text(), QStringLiteral("Schilder"));

    // The server changes again before the Yes; the save still goes over 6666.
    other.setDataName(Pyx42, 29, QStringLiteral("6666"));
    Dialogs::clearShownMessages();
    Dialogs::presetAnswer(Dialogs::mrYes);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    FWorld->waitWhileBusy();
    QCOMPARE(Dialogs::shownMessages(), QStringList{question});
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral("1203"));
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral("Koerier"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
}

QTEST_MAIN(TstUiKeypadRoad)
#include "tst_ui_keypadroad.moc"

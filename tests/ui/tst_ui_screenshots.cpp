// Renders the main window on the demo project to PNG files in the build
// folder (screenshots/): the lists with a selected code and the bus monitor,
// the read-out overlay, the confirmation panel, the about box, the two
// pages of the settings dialog and the change history. The README shows some
// of them.
#include "Dialogs.h"
#include "ImplementationSettings.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TCodeHistory.h"
#include "TListItemsModel.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uAboutFMX.h"
#include "uConfigTess.h"
#include "uHistoryForm.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

class TstUiScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void renderTheWindow();
    void renderCodeStates();

private:
    void save(const QString &name);
    std::unique_ptr<UiTestWorld> FWorld;
    QString FFolder;
};

void TstUiScreenshots::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    FFolder = QStringLiteral(TESSARO_BINARY_DIR) + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(FFolder));
}

void TstUiScreenshots::cleanupTestCase() {
    FWorld.reset();
}

void TstUiScreenshots::save(const QString &name) {
    QCoreApplication::processEvents();
    const QPixmap shot = FWorld->window()->grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(FFolder + u'/' + name));
}

void TstUiScreenshots::renderTheWindow() {
    // The garage keypad (group 3, address 31) never answers, so its read-out
    // overlay stays up for the picture.
    FWorld->startServer({QStringLiteral("--silent-module"), QStringLiteral("3.31")});
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FWorld->writeSetting(QStringLiteral("Screen"), QStringLiteral("Width"), QStringLiteral("1151"));
    FWorld->writeSetting(QStringLiteral("Screen"), QStringLiteral("Height"), QStringLiteral("760"));
    TMainFormTessaro *window = FWorld->openWindow();
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);

    // The bus monitor with some traffic of the demo's members.
    FWorld->widget<QPushButton>("btnShowBusMonitor")->click();
    const std::pair<int, int> telegrams[] = {{10, 0x21}, {12, 0x21}, {20, 0x22},
                                             {30, 0x13}, {11, 0x21}, {21, 0x22}};
    for (const auto &[lsb, msb] : telegrams)
        window->TranslateData(quint8(lsb), quint8(msb));

    TListItemsModel *modules = window->ModuleItems();
    auto *moduleList = FWorld->widget<QListView>("lbSelect");
    for (int row = 0; row < modules->Count(); ++row)
        if (modules->At(row).MemberID == QLatin1String(UiTestWorld::Pyx42))
            moduleList->setCurrentIndex(modules->index(row));
    FWorld->widget<QListView>("lbCodes")->setCurrentIndex(window->CodeItems()->index(1));
    save(QStringLiteral("mainwindow.png"));

    // The confirmation panel after a save.
    FWorld->widget<QListView>("lbCodes")->setCurrentIndex(window->CodeItems()->index(3));
    FWorld->widget<QLineEdit>("edCodeName")->setText(QStringLiteral("Koerier"));
    QTest::keyClicks(FWorld->widget<QLineEdit>("edCode"), QStringLiteral("1203"));
    FWorld->waitWhileBusy();
    QTRY_VERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
    save(QStringLiteral("code-saved.png"));
    window->timerProgrammedTimer();

    // The read-out overlay, on the keypad that does not answer.
    for (int row = 0; row < modules->Count(); ++row)
        if (modules->At(row).MemberID == QLatin1String(UiTestWorld::Pyx41))
            moduleList->setCurrentIndex(modules->index(row));
    FWorld->widget<QPushButton>("btnDownloadModule")->click();
    QTRY_VERIFY(FWorld->widget<QWidget>("panTryToConnect")->isVisible());
    save(QStringLiteral("readout.png"));
    FWorld->widget<QPushButton>("imgPanTryToConnect")->click();

    // The about box.
    window->findChild<QAction *>(QStringLiteral("mAbout"))->trigger();
    QTRY_VERIFY(About && About->isVisible());
    QVERIFY(About->grab().save(FFolder + QStringLiteral("/about.png")));
    delete About;

    // The settings dialog over the window: a code being typed, then the
    // connection page with the server its search found.
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort,
                                     QString::number(FWorld->server().discoveryPort()));
    TConfigTess settings(window);
    settings.show();
    auto *code = settings.findChild<QLineEdit *>(QStringLiteral("edCode"));
    QTest::keyClicks(code, QStringLiteral("27"));
    QCoreApplication::processEvents();
    QVERIFY(settings.grab().save(FFolder + QStringLiteral("/config-code.png")));
    QTest::keyClicks(code, QStringLiteral("49"));
    QTest::keyClick(code, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(settings.findChild<QComboBox *>(QStringLiteral("cbeQMS_IP"))->count(), 1, 6000);
    QCoreApplication::processEvents();
    QVERIFY(settings.grab().save(FFolder + QStringLiteral("/config-connection.png")));
    settings.close();

    // The change history with a save, an erase and a read-out of this morning.
    const QDate today = QDate::currentDate();
    const auto logAt = [](const QTime &Time, const TCodeHistoryEntry &Entry) {
        dmCStuff->SetClock([Time] { return QDateTime(QDate::currentDate(), Time); });
        dmCStuff->AddLogList(TCodeHistory::Line(Entry));
    };
    TCodeHistoryEntry change;
    change.User = QStringLiteral("marie");
    change.ModuleName = QStringLiteral("Voordeur");
    change.Group = 1;
    change.Address = 12;
    change.What = TCodeHistory::ModuleReadOut();
    logAt(QTime(8, 2, 14), change);
    change.Slot = 4;
    change.SlotName = QStringLiteral("Koerier");
    change.What = TCodeHistory::CodeSaved();
    logAt(QTime(8, 5, 40), change);
    change.User = QStringLiteral("jan");
    change.ModuleName = QStringLiteral("Garage");
    change.Group = 3;
    change.Address = 31;
    change.Slot = 2;
    change.SlotName = QStringLiteral("Tuinman");
    change.What = TCodeHistory::CodeErased();
    logAt(QTime(9, 17, 3), change);
    dmCStuff->SetClock(nullptr);
    THistoryForm history(dmTheLocations->TheLogFolder, today, window);
    history.show();
    QVERIFY(history.Rows()->rowCount() >= 3); // the code saved above may be listed too
    QCoreApplication::processEvents();
    QVERIFY(history.grab().save(FFolder + QStringLiteral("/history.png")));
    history.close();
}

void TstUiScreenshots::renderCodeStates() {
    // The code list with a slot found in the module, one found different
    // there, one sent since and one waiting for the bus.
    FWorld->closeWindow();
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    // The waiting slot stays waiting for the picture.
    const int reconnect = TMainFormTessaro::ReconnectBaseMs;
    TMainFormTessaro::ReconnectBaseMs = 600000;
    const auto restore = qScopeGuard([reconnect] { TMainFormTessaro::ReconnectBaseMs = reconnect; });
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    const QString pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
    FWorld->selectModule(pyx42);
    // The project's first code drifts from the module's.
    OtherClient(FWorld->server()).setDataName(pyx42, 23, QStringLiteral("3917"));
    FWorld->widget<QPushButton>("btnDownloadModule")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!FWorld->widget<QWidget>("panTryToConnect")->isVisible(), 20000);
    window->timerProgrammedTimer();
    const auto typeCode = [this](int Slot, const QString &Name, const QString &Code) {
        FWorld->selectCode(Slot);
        FWorld->widget<QLineEdit>("edCodeName")->setText(Name);
        QTest::keyClicks(FWorld->widget<QLineEdit>("edCode"), Code);
        FWorld->waitWhileBusy();
        QTRY_VERIFY(FWorld->widget<QWidget>("panProgrammed")->isVisible());
        FWorld->window()->timerProgrammedTimer();
    };
    typeCode(3, QStringLiteral("Koerier"), QStringLiteral("5829"));
    dmBusConnection->ResetConnection();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    typeCode(5, QStringLiteral("Bakker"), QStringLiteral("6473"));
    FWorld->selectCode(1);
    QCOMPARE(window->CodeItems()->index(0).data(TListItemsModel::StateRole).toInt(), 4);
    QCOMPARE(window->CodeItems()->index(5).data(TListItemsModel::StateRole).toInt(), 3);
    save(QStringLiteral("codestates.png"));
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiScreenshots test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_screenshots.moc"

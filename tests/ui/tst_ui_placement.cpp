// The main window's place and size on three screens of the offscreen
// platform: it comes back exactly where it was closed, a place off the
// screens moves onto the nearest one, a first start opens on the primary
// screen, no window is larger than its screen, the window cannot be made so
// small that its parts overlap, and a second copy of the program brings the
// window to the front.
#include "Dialogs.h"
#include "IniFile.h"
#include "SingleInstanceLock.h"
#include "TRunningCopy.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uAboutFMX.h"
#include "uConfigTess.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>

namespace {

// The screens, the primary one first (the offscreen platform takes the
// first as primary): a primary screen right of a taller one, and a small
// one right of the primary.
const QByteArray Screens = R"({ "screens": [
    { "name": "Hoofdscherm", "x": 1280, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96 },
    { "name": "Links", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96 },
    { "name": "Klein", "x": 2880, "y": 0, "width": 800, "height": 500, "logicalDpi": 96 } ] })";

QRect screenArea(const QString &name) {
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen->availableGeometry();
    return {};
}

QRect globalRect(const QWidget *widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class TstUiPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { FWorld.reset(); }
    void init();
    void cleanup() { FWorld->closeWindowAndRemoveItsFiles(); }

    void windowComesBackExactly_data();
    void windowComesBackExactly();
    void placeOffTheScreensMovesOntoTheNearest_data();
    void placeOffTheScreensMovesOntoTheNearest();
    void firstStartOpensOnThePrimaryScreen_data();
    void firstStartOpensOnThePrimaryScreen();
    void smallestWindowKeepsItsPartsApart();
    void dialogsFitTheSmallScreen();
    void secondCopyBringsTheWindowToTheFront();

private:
    void storePlace(const QRect &place);
    QStringList storedScreenLines() const;

    std::unique_ptr<UiTestWorld> FWorld;
};

void TstUiPlacement::initTestCase() {
    QCOMPARE(QGuiApplication::screens().size(), 3);
    QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("Hoofdscherm"));
    FWorld = std::make_unique<UiTestWorld>();
    FWorld->startServer();
}

void TstUiPlacement::init() {
    QFile::remove(FWorld->settingsFile());
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

void TstUiPlacement::storePlace(const QRect &place) {
    FWorld->writeSetting(QStringLiteral("Screen"), QStringLiteral("Left"), QString::number(place.left()));
    FWorld->writeSetting(QStringLiteral("Screen"), QStringLiteral("Top"), QString::number(place.top()));
    FWorld->writeSetting(QStringLiteral("Screen"), QStringLiteral("Width"), QString::number(place.width()));
    FWorld->writeSetting(QStringLiteral("Screen"), QStringLiteral("Height"), QString::number(place.height()));
}

QStringList TstUiPlacement::storedScreenLines() const {
    const IniFile ini(FWorld->settingsFile());
    QStringList lines;
    for (const char *key : {"Left", "Top", "Width", "Height"})
        lines << QLatin1String(key) + u'=' +
                     ini.ReadString(QStringLiteral("Screen"), QLatin1String(key), QStringLiteral("(none)"));
    return lines;
}

void TstUiPlacement::windowComesBackExactly_data() {
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("primary screen") << QRect(1400, 130, 900, 650)
                                    << QStringList{"Left=1400", "Top=130", "Width=900", "Height=650"};
    QTest::newRow("left screen") << QRect(40, 60, 1000, 700)
                                 << QStringList{"Left=40", "Top=60", "Width=1000", "Height=700"};
    QTest::newRow("across two screens")
        << QRect(900, 200, 800, 600) << QStringList{"Left=900", "Top=200", "Width=800", "Height=600"};
}

// Start, close, start: the window is where the user left it, to the pixel,
// however often.
void TstUiPlacement::windowComesBackExactly() {
    QFETCH(QRect, place);
    QFETCH(QStringList, stored);

    TMainFormTessaro *window = FWorld->openWindow();
    window->setGeometry(place);
    QCOMPARE(window->geometry(), place);
    for (int start = 0; start < 3; ++start) {
        FWorld->closeWindow();
        QCOMPARE(storedScreenLines(), stored);
        window = FWorld->openWindow();
        QCOMPARE(window->geometry(), place);
    }
}

void TstUiPlacement::placeOffTheScreensMovesOntoTheNearest_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QString>("screen");
    QTest::newRow("title bar above the primary screen") << QRect(1500, -400, 900, 650) << "Hoofdscherm";
    QTest::newRow("left of every screen") << QRect(-2000, 300, 900, 650) << "Links";
    QTest::newRow("right of every screen") << QRect(5000, 100, 700, 400) << "Klein";
    QTest::newRow("below, on a screen that is gone") << QRect(300, 3000, 900, 650) << "Links";
    QTest::newRow("menu half off the left screen") << QRect(-450, 500, 900, 650) << "Links";
    QTest::newRow("larger than the primary screen") << QRect(1300, 20, 2048, 1536) << "Hoofdscherm";
    QTest::newRow("too large for the small screen") << QRect(2900, 10, 1024, 768) << "Klein";
}

// The whole window lands on the nearest screen: title bar, menu and the
// window's size all within that screen.
void TstUiPlacement::placeOffTheScreensMovesOntoTheNearest() {
    QFETCH(QRect, stored);
    QFETCH(QString, screen);

    storePlace(stored);
    TMainFormTessaro *window = FWorld->openWindow();
    const QRect area = screenArea(screen);
    QVERIFY2(area.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(window->x())
                                                                    .arg(window->y())
                                                                    .arg(window->width())
                                                                    .arg(window->height())));
    QVERIFY(area.contains(globalRect(window->menuBar())));
}

void TstUiPlacement::firstStartOpensOnThePrimaryScreen_data() {
    QTest::addColumn<bool>("defaultsWritten");
    QTest::newRow("nothing stored") << false;
    // The defaults' left top corner lies on the left screen.
    QTest::newRow("the defaults stored") << true;
}

void TstUiPlacement::firstStartOpensOnThePrimaryScreen() {
    QFETCH(bool, defaultsWritten);
    if (defaultsWritten)
        storePlace(QRect(0, 0, 1024, 768));

    TMainFormTessaro *window = FWorld->openWindow();
    QVERIFY(screenArea(QStringLiteral("Hoofdscherm")).contains(window->frameGeometry()));
    QCOMPARE(window->size(), QSize(1024, 768));
}

// At its smallest the window's parts lie side by side, none over another:
// with and without the bus monitor, which widens the smallest window.
void TstUiPlacement::smallestWindowKeepsItsPartsApart() {
    TMainFormTessaro *window = FWorld->openWindow();
    const auto partsApart = [this, window] {
        QList<QWidget *> parts;
        for (const char *name : {"lbSelect", "lbCodes", "rectRightTop", "rectCodeDetails", "loButtons",
                                 "rectRightImages", "btnPrint", "loMonitor"})
            if (QWidget *part = FWorld->widget<QWidget>(name); part->isVisible())
                parts << part;
        const QRect inside = globalRect(window->centralWidget());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QRect a = globalRect(parts.at(i));
            if (!inside.contains(a))
                return parts.at(i)->objectName() + QStringLiteral(" sticks out");
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                if (a.intersects(globalRect(parts.at(j))))
                    return parts.at(i)->objectName() + QStringLiteral(" overlaps ") +
                           parts.at(j)->objectName();
        }
        // The confirmation panel fits over the lists.
        const QSize panel = FWorld->widget<QWidget>("panProgrammed")->size();
        if (panel.width() > inside.width() || panel.height() > inside.height())
            return QStringLiteral("panProgrammed does not fit");
        return QString();
    };

    window->resize(400, 300);
    QTRY_COMPARE(window->size(), window->minimumSize());
    QCOMPARE(partsApart(), QString());

    const QSize withoutMonitor = window->minimumSize();
    FWorld->widget<QPushButton>("btnShowBusMonitor")->click();
    QTRY_VERIFY(window->minimumWidth() > withoutMonitor.width());
    QTRY_COMPARE(window->width(), window->minimumWidth());
    QCOMPARE(partsApart(), QString());

    // Hidden again, the window may be as small as before.
    FWorld->widget<QPushButton>("btnShowBusMonitor")->click();
    QTRY_COMPARE(window->minimumSize(), withoutMonitor);
}

// On a screen of 800 x 500 (1600 x 1000 at scale factor 2) the window, the
// about box and the settings dialog stay within the screen, the about box's
// close button in reach.
void TstUiPlacement::dialogsFitTheSmallScreen() {
    storePlace(QRect(2890, 10, 780, 430));
    TMainFormTessaro *window = FWorld->openWindow();
    const QRect small = screenArea(QStringLiteral("Klein"));
    QVERIFY(small.contains(window->frameGeometry()));

    window->findChild<QAction *>(QStringLiteral("mAbout"))->trigger();
    QTRY_VERIFY(About && About->isVisible());
    const auto dropAbout = qScopeGuard([] { delete About; });
    QVERIFY(small.contains(About->frameGeometry()));
    const auto *close = About->findChild<QPushButton *>(QStringLiteral("btnClose"));
    QVERIFY(About->rect().contains(QRect(close->mapTo(About, QPoint(0, 0)), close->size())));

    TConfigTess settings(window);
    settings.show();
    QVERIFY(small.contains(settings.frameGeometry()));
    settings.close();
}

// The real program started as a second copy: it ends with 0 and the first
// copy's window, minimised behind another, comes to the front.
void TstUiPlacement::secondCopyBringsTheWindowToTheFront() {
    SingleInstanceLock lock(QStringLiteral("Tessaro"));
    QCOMPARE(lock.acquire(), SingleInstanceLock::Result::FirstCopy);
    TRunningCopy runningCopy(lock.channelName());
    QVERIFY(runningCopy.Listen());

    TMainFormTessaro *window = FWorld->openWindow();
    QWidget other;
    other.show();
    other.activateWindow();
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    QTRY_VERIFY(other.isActiveWindow());

    QProcess second;
    second.setProcessEnvironment(TestEnvironment::programEnvironment());
    second.start(builtProgram(QStringLiteral("app/tessaro")), QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(!window->isMinimized());
    QTRY_VERIFY(window->isActiveWindow());
    QVERIFY(!other.isActiveWindow());
}

int main(int argc, char **argv) {
    QTemporaryFile screens;
    if (!screens.open() || screens.write(Screens) != Screens.size() || !screens.flush())
        qFatal("cannot write the screens' file");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    TessApplication app(argc, argv);
    TstUiPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_placement.moc"

/*
 * Checks the splash window: its fixed 640×480 frameless layout, its labels and artwork, and where
 * it lands when shown. Each data row gives a main window rectangle and the top-left point the
 * splash should take over it. The remaining test covers showing with no main window, or with one
 * that has been deleted. A single TestEnvironment is built before the first test and kept for all
 * of them.
 */
#include "TestSupport.h"

#include "TessApplication.h"
#include "uSplashScreen.h"

#include <QLabel>
#include <QtTest>

class TstAppSplash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { FEnv = std::make_unique<TestEnvironment>(); }

    void layout();
    void centresOverMainWindow_data();
    void centresOverMainWindow();
    void staysAtOriginWithoutMainWindow();

private:
    std::unique_ptr<TestEnvironment> FEnv;
};

void TstAppSplash::layout() {
    TSplashScreen splash;
    // Size, minimum and maximum are all compared, so the window can be neither larger nor smaller.
    QCOMPARE(splash.size(), QSize(640, 480));
    QCOMPARE(splash.minimumSize(), QSize(640, 480));
    QCOMPARE(splash.maximumSize(), QSize(640, 480));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(splash.isWindow());

    auto *info = splash.findChild<QLabel *>("lblInfo");
    QVERIFY(info);
    QCOMPARE(info->text(), QString("Loading. Please wait ...."));
    QCOMPARE(info->font().pointSize(), 18);
    auto *name = splash.findChild<QLabel *>("lblKorvane");
    QVERIFY(name);
    QCOMPARE(name->text(), QString("korvane"));
    QCOMPARE(name->pos(), QPoint(200, 27));
    QCOMPARE(name->font().pointSize(), 72);

    // The artwork is compiled in; a missing resource would leave empty pictures.
    auto *logo = splash.findChild<QLabel *>("imgLogo");
    QVERIFY(logo);
    QCOMPARE(logo->geometry(), QRect(8, 8, 150, 150));
    QVERIFY(!logo->pixmap().isNull());
    auto *photo = splash.findChild<QLabel *>("imgPhoto");
    QVERIFY(photo);
    // The photo ends 30 pixels above the bottom band at y 411, so 381 pixels high.
    QCOMPARE(photo->geometry(), QRect(0, 0, 640, 411 - 30));
    QVERIFY(!photo->pixmap().isNull());
    // Shown dimmed over black: no pixel comes near full brightness.
    const QImage image = photo->pixmap().toImage();
    int brightest = 0;
    // Samples every seventh pixel in both directions, which is enough to find the brightest spot
    // cheaply.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    // The bound is 255 / 5 + 1 = 52. Requiring more than 0 also rejects an all-black picture.
    QVERIFY2(brightest > 0 && brightest <= 255 / 5 + 1, qPrintable(QString::number(brightest)));

    auto *band = splash.findChild<QWidget *>("rectBottom");
    QVERIFY(band);
    // The band fills the rest of the window: 411 + 69 = 480.
    QCOMPARE(band->geometry(), QRect(0, 411, 640, 69));
    // The info label's top-left corner, mapped into splash coordinates, must lie inside the band.
    QVERIFY(band->geometry().contains(info->mapTo(&splash, QPoint(0, 0))));
}

void TstAppSplash::centresOverMainWindow_data() {
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QPoint>("expected");

    // Every row fits (2 * left + width) / 2 truncated toward zero, minus 320 and 240. For
    // "negative": (-1000 + 301) / 2 = -349, and -349 - 320 = -669.
    QTest::newRow("even sizes") << QRect(100, 50, 1024, 768) << QPoint(292, 194);
    QTest::newRow("odd sizes truncate") << QRect(0, 0, 1001, 769) << QPoint(180, 144);
    QTest::newRow("one pixel larger") << QRect(10, 20, 641, 481) << QPoint(10, 20);
    QTest::newRow("smaller than the splash") << QRect(400, 300, 301, 201) << QPoint(230, 160);
    QTest::newRow("negative truncates toward zero") << QRect(-500, -300, 301, 201) << QPoint(-669, -439);
    QTest::newRow("left screen, odd width") << QRect(-1920, 0, 1025, 767) << QPoint(-1727, 143);
}

void TstAppSplash::centresOverMainWindow() {
    QFETCH(QRect, mainWindow);
    QFETCH(QPoint, expected);

    QWidget main;
    main.setGeometry(mainWindow);
    TSplashScreen splash;
    splash.SetMainForm(&main);
    splash.show();
    QCOMPARE(splash.pos(), expected);
    // Hidden so that the next show() centres again.
    splash.hide();

    // Every show centres again, also after the main window moved.
    main.move(mainWindow.topLeft() + QPoint(10, 10));
    splash.show();
    QCOMPARE(splash.pos(), expected + QPoint(10, 10));
}

void TstAppSplash::staysAtOriginWithoutMainWindow() {
    TSplashScreen splash;
    splash.show();
    QCOMPARE(splash.pos(), QPoint(0, 0));
    splash.hide();

    // A main window that is gone no longer counts.
    auto *main = new QWidget;
    main->setGeometry(300, 300, 800, 600);
    splash.SetMainForm(main);
    delete main;
    splash.show();
    QCOMPARE(splash.pos(), QPoint(0, 0));
}

// Uses the program's own application object instead of QTEST_MAIN. qExec still gets the arguments,
// so single tests can be picked from the command line.
int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstAppSplash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_splash.moc"

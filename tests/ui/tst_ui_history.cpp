// The change history window: opened from the "Beeld" menu over the real log
// list, its rows newest first, the filter and the print.
#include "Dialogs.h"
#include "FakePrintQueue.h"
#include "FormatSettings.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TCodeHistory.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uHistoryForm.h"
#include "uMainFormTessaro.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Today for the window; the history was written yesterday and today.
const QDate Today(2024, 3, 8);
// The window's clock in every test, pinned in init; the expected print file name and the time at
// the end of the print's heading line both come from it.
const QDateTime OpenTime(Today, QTime(15, 0, 0));
// The print file the window writes in the project folder; its name carries OpenTime as
// yy_MM_dd_HH_mm_ss, so 8 March 2024 at 15:00:00 gives 24_03_08_15_00_00.
const QString PrintFile = QStringLiteral("PrintList24_03_08_15_00_00.txt");

// The texts of a row of the window's (filtered) list.
QStringList rowTexts(const QAbstractItemModel *Rows, int Row) {
    // Each column's display data as a string; an empty cell gives an empty string, which is how
    // ReadOutRow's empty code column compares equal.
    QStringList texts;
    for (int column = 0; column < Rows->columnCount(); ++column)
        texts << Rows->index(Row, column).data().toString();
    return texts;
}

// Rows in the model's own order, so a comparison checks the newest-first order as well as the
// texts.
QList<QStringList> allRows(const QAbstractItemModel *Rows) {
    QList<QStringList> rows;
    for (int row = 0; row < Rows->rowCount(); ++row)
        rows << rowTexts(Rows, row);
    return rows;
}

// The save written yesterday at 16:45:10: the date uses the dd-MM-yyyy override from init, the
// module column adds group and address as (1.12), and the code column puts the slot number before
// the slot name.
const QStringList SavedRow{QStringLiteral("07-03-2024 16:45:10"), QStringLiteral("marie"),
                           QStringLiteral("Voordeur \"oost\" | zij (1.12)"), QStringLiteral("3) Familie"),
                           QStringLiteral("code opgeslagen")};
// The erase written today at 09:15:00 for Garage, group 3 address 31, slot 2 named Tuinman.
const QStringList ErasedRow{QStringLiteral("08-03-2024 09:15:00"), QStringLiteral("jan"),
                            QStringLiteral("Garage (3.31)"), QStringLiteral("2) Tuinman"),
                            QStringLiteral("code gewist")};
// The read-out written today at 10:20:30; its entry has slot 0 and no name, and its code column is
// empty.
const QStringList ReadOutRow{QStringLiteral("08-03-2024 10:20:30"), QStringLiteral("jan"),
                             QStringLiteral("Voordeur \"oost\" | zij (1.12)"), QString(),
                             QStringLiteral("module uitgelezen")};

} // namespace

// Each test writes a log list, opens the history window through its menu item and checks the
// window from inside the THistoryForm::OnShown hook, while the window is shown.
class TstUiHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsNewestFirst();
    void filterNarrowsRows_data();
    void filterNarrowsRows();
    void printsShownRows();
    void emptyHistory();

private:
    // A save yesterday, an erase and a read-out today, between other lines.
    void writeHistory();
    // Opens the window from the menu; Drive runs while it is shown.
    void openHistory(const std::function<void(THistoryForm *)> &Drive);

    // Made once for all tests; init and cleanup start and close the server and window on it around
    // each test.
    std::unique_ptr<UiTestWorld> FWorld;
    // Made anew in init and dropped in cleanup, so each test starts with a fresh print queue.
    std::unique_ptr<FakePrintQueue> FPrinter;
};

void TstUiHistory::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
}

// The date and time formats are overridden before the window opens, so rows and filter see
// dd-MM-yyyy dates; the window's clock is pinned to OpenTime once the window is open.
void TstUiHistory::init() {
    Dialogs::clearShownMessages();
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FormatSettings::setOverride(QStringLiteral("dd-MM-yyyy"), QStringLiteral("HH:mm:ss"));
    FPrinter = std::make_unique<FakePrintQueue>();
    FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return OpenTime; };
}

// Hook, clock and format override are cleared so none of them carries into the next test.
void TstUiHistory::cleanup() {
    FWorld->closeWindowAndRemoveItsFiles();
    QFile::remove(FWorld->settingsFile());
    THistoryForm::OnShown = nullptr;
    TMainFormTessaro::Clock = nullptr;
    FormatSettings::clearOverride();
    FPrinter.reset();
}

// Writes through the real log list with a local clock: dayAt moves the clock to a day and only
// then sets the log list file name, so the file chosen follows that day; add changes only the time
// of the current day before writing a line.
void TstUiHistory::writeHistory() {
    QDateTime now;
    // The clock lambda holds now by reference; it is cleared at the end of this method, before now
    // goes out of scope.
    dmCStuff->SetClock([&now] { return now; });
    const auto dayAt = [&](const QDateTime &Moment) {
        now = Moment;
        dmCStuff->SetLogListFileName(dmTheLocations->TheLogFolder, dmTheLocations->AppName);
    };
    const auto add = [&](const QString &Line, const QTime &Time) {
        now.setTime(Time);
        dmCStuff->AddLogList(Line);
    };
    const QString voordeur = QStringLiteral("Voordeur \"oost\" | zij");
    // Yesterday at 08:00 for the save line; the lines after the next dayAt go to today's file.
    dayAt(QDateTime(Today.addDays(-1), QTime(8, 0)));
    add(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::CodeSaved(), QStringLiteral("marie"), voordeur,
                                               1, 12, 3, QStringLiteral("Familie"))),
        QTime(16, 45, 10));
    dayAt(QDateTime(Today, QTime(8, 0)));
    add(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::CodeErased(), QStringLiteral("jan"),
                                               QStringLiteral("Garage"), 3, 31, 2,
                                               QStringLiteral("Tuinman"))),
        QTime(9, 15));
    // A plain log line one second after the erase; it is no history entry, so the window lists
    // three rows, not four.
    add(QStringLiteral("Code 2 gewist"), QTime(9, 15, 1));
    add(TCodeHistory::Line(TCodeHistory::Entry(TCodeHistory::ModuleReadOut(), QStringLiteral("jan"), voordeur,
                                               1, 12, 0, QString())),
        QTime(10, 20, 30));
    // Later log lines use the real clock again.
    dmCStuff->SetClock(nullptr);
}

// The hook must run during trigger, because shown is checked right after trigger returns. A
// failing check inside the hook or Drive leaves only that lambda, but the test is still marked
// failed.
void TstUiHistory::openHistory(const std::function<void(THistoryForm *)> &Drive) {
    bool shown = false;
    THistoryForm::OnShown = [&](THistoryForm *form) {
        shown = true;
        QCOMPARE(form->windowTitle(), QStringLiteral("Geschiedenis"));
        Drive(form);
    };
    // The item must be named mHistory, sit in menu MenuItem6 and read Geschiedenis.
    auto *menuItem = FWorld->window()->findChild<QAction *>(QStringLiteral("mHistory"));
    QVERIFY(menuItem);
    QVERIFY(FWorld->widget<QMenu>("MenuItem6")->actions().contains(menuItem));
    QCOMPARE(menuItem->text(), QStringLiteral("Geschiedenis"));
    menuItem->trigger();
    QVERIFY(shown);
    // Cleared so a later opening cannot run this Drive, which refers to the caller's locals.
    THistoryForm::OnShown = nullptr;
}

// Three entries over two days come out as read-out (today 10:20), erase (today 09:15) and save
// (yesterday), and the count label shows the rows shown against the total.
void TstUiHistory::listsNewestFirst() {
    writeHistory();
    QList<QStringList> rows;
    QStringList headers;
    QString count;
    openHistory([&](THistoryForm *form) {
        auto *view = form->findChild<QTableView *>(QStringLiteral("lvHistory"));
        QVERIFY(view);
        QCOMPARE(view->model(), form->Rows());
        for (int column = 0; column < form->Rows()->columnCount(); ++column)
            headers << form->Rows()->headerData(column, Qt::Horizontal).toString();
        rows = allRows(form->Rows());
        count = form->findChild<QLabel *>(QStringLiteral("lblCount"))->text();
        // Closing as the user does.
        form->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
        // The close button must hide the window.
        QVERIFY(!form->isVisible());
    });
    QCOMPARE(headers, (QStringList{QStringLiteral("Datum"), QStringLiteral("Gebruiker"),
                                   QStringLiteral("Module"), QStringLiteral("Code"), QStringLiteral("Wat")}));
    QCOMPARE(rows, (QList<QStringList>{ReadOutRow, ErasedRow, SavedRow}));
    QCOMPARE(count, QStringLiteral("3 van 3 regels"));
}

// Each filter text with the rows it leaves, newest first: matching ignores case (GEWIST), takes
// quotes and brackets as plain text, and looks in every column, the date (07-03) and the slot name
// (familie) included.
void TstUiHistory::filterNarrowsRows_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::newRow("what, other case") << QStringLiteral("GEWIST") << QList<QStringList>{ErasedRow};
    QTest::newRow("user") << QStringLiteral("jan") << QList<QStringList>{ReadOutRow, ErasedRow};
    QTest::newRow("module with quotes")
        << QStringLiteral("\"oost\"") << QList<QStringList>{ReadOutRow, SavedRow};
    QTest::newRow("group and address") << QStringLiteral("(3.31)") << QList<QStringList>{ErasedRow};
    QTest::newRow("slot name") << QStringLiteral("familie") << QList<QStringList>{SavedRow};
    QTest::newRow("date") << QStringLiteral("07-03") << QList<QStringList>{SavedRow};
    QTest::newRow("nothing matches") << QStringLiteral("kelder") << QList<QStringList>{};
}

// The filter is typed key by key, as a user does, and read after the last key; clearing it must
// bring back all three rows.
void TstUiHistory::filterNarrowsRows() {
    QFETCH(QString, filter);
    QFETCH(QList<QStringList>, expected);
    writeHistory();
    QList<QStringList> filtered;
    QList<QStringList> cleared;
    openHistory([&](THistoryForm *form) {
        auto *edit = form->findChild<QLineEdit *>(QStringLiteral("edFilter"));
        QVERIFY(edit);
        QTest::keyClicks(edit, filter);
        filtered = allRows(form->Rows());
        edit->clear();
        cleared = allRows(form->Rows());
    });
    QCOMPARE(filtered, expected);
    QCOMPARE(cleared.size(), 3);
}

// Only the rows the filter leaves are printed, each as its column texts joined with " | ", in the
// order shown.
void TstUiHistory::printsShownRows() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in printer is a shell script");
#endif
    writeHistory();
    // Installed before the window opens, so the print goes to FakePrintQueue, whose arguments are
    // the file handed to it.
    QVERIFY(FPrinter->install());
    openHistory([&](THistoryForm *form) {
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("edFilter")), QStringLiteral("jan"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnPrint")), Qt::LeftButton);
    });
    const QString fileName = dmTheLocations->ProjDir + PrintFile;
    // Retried, as the print queue is reached after the click has returned.
    QTRY_COMPARE(FPrinter->arguments(), QStringList{fileName});
    QVERIFY(Dialogs::shownMessages().isEmpty());

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is read as local 8-bit text and split on the program's own line break.
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(TdmCStuff::LineBreak());
    QCOMPARE(lines.takeLast(), QString()); // every line ends with a line break
    QVERIFY2(lines.first().startsWith(QStringLiteral("PrintList: ") + dmCStuff->GetUserName() +
                                      QStringLiteral(" on ")),
             qPrintable(lines.first()));
    // The heading ends with OpenTime in dd-MM-yy form, not in the dd-MM-yyyy override.
    QVERIFY2(lines.first().endsWith(QStringLiteral(" 08-03-24 15:00:00")), qPrintable(lines.first()));
    QCOMPARE(lines.mid(1),
             (QStringList{ReadOutRow.join(QStringLiteral(" | ")), ErasedRow.join(QStringLiteral(" | "))}));
}

// With no history entry the count label says so, printing shows error 005, and no PrintList file
// appears in the project folder.
void TstUiHistory::emptyHistory() {
    // Only other lines in the log list: no rows, and nothing to print.
    QVERIFY(FPrinter->install());
    // The single plain line goes into today's log file at 09:00.
    dmCStuff->SetClock([] { return QDateTime(Today, QTime(9, 0)); });
    dmCStuff->SetLogListFileName(dmTheLocations->TheLogFolder, dmTheLocations->AppName);
    dmCStuff->AddLogList(QStringLiteral("Code 3 opgeslagen"));
    dmCStuff->SetClock(nullptr);
    // Starts at -1 so a hook that never ran cannot pass as zero rows.
    int rows = -1;
    QString count;
    openHistory([&](THistoryForm *form) {
        rows = form->Rows()->rowCount();
        count = form->findChild<QLabel *>(QStringLiteral("lblCount"))->text();
        form->findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
    });
    QCOMPARE(rows, 0);
    QCOMPARE(count, QStringLiteral("Geen wijzigingen in de laatste 30 dagen"));
    QCOMPARE(Dialogs::shownMessages(), QStringList{QStringLiteral("No data to print\r Tess-Error 005")});
    QVERIFY(QDir(dmTheLocations->ProjDir).entryList({QStringLiteral("PrintList*")}, QDir::Files).isEmpty());
}

int main(int argc, char **argv) {
    // The program's own application object is built before the test object and runs every test.
    TessApplication app(argc, argv);
    TstUiHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_history.moc"

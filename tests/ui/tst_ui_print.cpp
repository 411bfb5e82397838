// Printing the code list: the print file in the data folder, handed to the
// system's printing (a stand-in lp on PATH that keeps what it was given).
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "FakePrintQueue.h"
#include "FormatSettings.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TListItemsModel.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

namespace {

const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString Pyx41 = QString::fromLatin1(UiTestWorld::Pyx41);
const QString NoData = QStringLiteral("No data to print\r Tess-Error 005");

// The moment of every print in these tests.
const QDateTime PrintTime(QDate(2024, 3, 8), QTime(14, 7, 9));
const QString PrintFile = QStringLiteral("PrintList24_03_08_14_07_09.txt");

// The demo keypads' slots that hold a code (counted from 0): name and code.
struct DemoSlot {
    int Slot;
    QString Name;
    QString Code;
};
QList<DemoSlot> demoSlots(const QString &memberId) {
    if (memberId == Pyx42)
        return {{0, QStringLiteral("Familie"), QStringLiteral("1234")},
                {1, QStringLiteral("Poetsvrouw"), QStringLiteral("2580")},
                {4, QStringLiteral("Buren"), QStringLiteral("7391")}};
    return {{0, QStringLiteral("Garage"), QStringLiteral("4321")},
            {2, QStringLiteral("Tuinman"), QStringLiteral("9050")}};
}

} // namespace

class TstUiPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void printsNumbersAndNamesOnly_data();
    void printsNumbersAndNamesOnly();
    void withoutPrinterProgramNothingPrints();
    void emptyCodeListWritesNoFile();
    void unwritableFolderIsReportedOnce();

private:
    void print();
    QStringList printFiles() const;
    bool logListHas(const QString &line) const;
    // A print that goes to the printer, waited for; a print that was to go
    // nowhere but went would have started before it.
    void printThatPrints();

    std::unique_ptr<UiTestWorld> FWorld;
    std::unique_ptr<FakePrintQueue> FPrinter;
    QStringList FDiagnostic;
    int FSink = 0;
};

void TstUiPrint::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    CodeLog().setEnabled(true);
    FSink = CodeLog().addSink([this](const QString &line) { FDiagnostic << line; });
}

void TstUiPrint::init() {
    Dialogs::clearShownMessages();
    FDiagnostic.clear();
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    FPrinter = std::make_unique<FakePrintQueue>();
}

void TstUiPrint::cleanup() {
    // Every test starts without earlier print files and log lines.
    FWorld->closeWindowAndRemoveItsFiles();
    QFile::remove(FWorld->settingsFile());
    TMainFormTessaro::Clock = nullptr;
    FormatSettings::clearOverride();
    qunsetenv("COMPUTERNAME");
    FPrinter.reset();
}

void TstUiPrint::print() {
    QTest::mouseClick(FWorld->widget<QPushButton>("btnPrint"), Qt::LeftButton);
}

QStringList TstUiPrint::printFiles() const {
    return QDir(dmTheLocations->ProjDir).entryList({QStringLiteral("PrintList*")}, QDir::Files);
}

void TstUiPrint::printThatPrints() {
    print();
    const QString fileName = dmTheLocations->ProjDir + PrintFile;
    QTRY_VERIFY(FPrinter->prints().contains(fileName));
    QCOMPARE(FPrinter->prints(), QStringList{fileName});
}

bool TstUiPrint::logListHas(const QString &line) const {
    for (const QString &entry : FWorld->logList())
        if (entry.startsWith(line + QStringLiteral(" @ ")))
            return true;
    return false;
}

void TstUiPrint::printsNumbersAndNamesOnly_data() {
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("longTime");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("named computer, dashes and dots")
        << QStringLiteral("KANTOOR-PC") << QStringLiteral("dd-MM-yyyy") << QStringLiteral("HH.mm.ss")
        << QStringLiteral("08-03-24 14.07.09");
    // Where the system sets no COMPUTERNAME the host name stands in.
    QTest::newRow("host name, slashes and colons")
        << QString() << QStringLiteral("d/M/yyyy") << QStringLiteral("H:mm:ss")
        << QStringLiteral("08/03/24 14:07:09");
}

void TstUiPrint::printsNumbersAndNamesOnly() {
    QFETCH(QString, computer);
    QFETCH(QString, shortDate);
    QFETCH(QString, longTime);
    QFETCH(QString, stamp);
#ifdef Q_OS_WIN
    QSKIP("the stand-in printer is a shell script");
#endif
    if (!computer.isEmpty())
        qputenv("COMPUTERNAME", computer.toLocal8Bit());
    else
        computer = QSysInfo::machineHostName();
    QVERIFY(FPrinter->install());
    TMainFormTessaro *window = FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    FormatSettings::setOverride(shortDate, longTime);
    FWorld->selectModule(Pyx42);
    QCOMPARE(window->CodeItems()->Count(), 45);

    print();
    const QString fileName = dmTheLocations->ProjDir + PrintFile;
    QTRY_COMPARE(FPrinter->arguments(), QStringList{fileName});
    QVERIFY(Dialogs::shownMessages().isEmpty());
    QVERIFY(!logListHas(QStringLiteral("Tess-Error 005")));
    QVERIFY2(FDiagnostic.contains(fileName), qPrintable(FDiagnostic.join(u'\n')));

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    QStringList lines = text.split(TdmCStuff::LineBreak());
    QCOMPARE(lines.takeLast(), QString()); // every line ends with a line break
    QCOMPARE(lines.size(), 47);
    QCOMPARE(lines.takeFirst(), QStringLiteral("PrintList: ") + dmCStuff->GetUserName() +
                                    QStringLiteral(" on ") + computer + u' ' + stamp);
    // Under the heading, the keypad the list is of.
    QCOMPARE(lines.first(), QStringLiteral("Module: Klavier voordeur (3.30)"));
    QStringList expected;
    for (int k = 1; k <= 45; ++k)
        expected << QString::number(k) + u')';
    for (const DemoSlot &slot : demoSlots(Pyx42)) {
        expected[slot.Slot] += slot.Name;
        QVERIFY2(!text.contains(slot.Code), qPrintable(slot.Code));
    }
    QCOMPARE(lines.mid(1), expected);
    // The copy that went to the printer is that file.
    QFile printed(FPrinter->printedFile());
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(printed.readAll()), text);

    // A second print in the same second, of the other keypad, replaces the
    // file: nothing of the first list is left in it.
    FPrinter->forget();
    FWorld->selectModule(Pyx41);
    print();
    QTRY_COMPARE(FPrinter->arguments(), QStringList{fileName});
    QCOMPARE(printFiles(), QStringList{PrintFile});
    QFile again(fileName);
    QVERIFY(again.open(QIODevice::ReadOnly));
    lines = QString::fromLocal8Bit(again.readAll()).split(TdmCStuff::LineBreak(), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 32);
    QCOMPARE(lines.at(1), QStringLiteral("Module: Klavier garage (3.31)"));
    QCOMPARE(lines.at(2), QStringLiteral("1)Garage"));
    QCOMPARE(lines.at(4), QStringLiteral("3)Tuinman"));
    QCOMPARE(lines.last(), QStringLiteral("30)"));
}

void TstUiPrint::withoutPrinterProgramNothingPrints() {
    // Nowhere on PATH, also not where the system keeps its own.
    FPrinter->hidePrinters();
    FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    FWorld->selectModule(Pyx42);
    print();
    // Told, with where the list is, so that it can be printed another way.
    const QString file = QDir::toNativeSeparators(dmTheLocations->ProjDir + PrintFile);
    const QString problem = QStringLiteral(
        "De lijst kan niet afgedrukt worden: er is geen printprogramma (lp) op deze computer.");
    QCOMPARE(Dialogs::shownMessages(), QStringList{problem + QStringLiteral("\rDe lijst staat in ") + file});
    QVERIFY(logListHas(problem + u' ' + file));
    QVERIFY(!logListHas(QStringLiteral("Tess-Error 005")));
    // The file itself was written.
    QCOMPARE(printFiles(), QStringList{PrintFile});
}

void TstUiPrint::emptyCodeListWritesNoFile() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in printer is a shell script");
#endif
    // The one module the window was to use has left the project.
    FWorld->writeSetting(QStringLiteral("O1M"), QStringLiteral("O1MMemberID"), QStringLiteral("1099"));
    QVERIFY(FPrinter->install());
    TMainFormTessaro *window = FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    QCOMPARE(window->CodeItems()->Count(), 0);
    print();
    QCOMPARE(Dialogs::shownMessages(), QStringList{NoData});
    QVERIFY(logListHas(QStringLiteral("Tess-Error 005")));
    QVERIFY(printFiles().isEmpty());
    // With every module listed again, the list of the first one prints.
    window->findChild<QAction *>(QStringLiteral("MenuItem3"))->trigger();
    QCOMPARE(window->CodeItems()->Count(), 45);
    printThatPrints();
}

void TstUiPrint::unwritableFolderIsReportedOnce() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in printer is a shell script");
#endif
    QVERIFY(FPrinter->install());
    FWorld->openWindow();
    TMainFormTessaro::Clock = [] { return PrintTime; };
    FWorld->selectModule(Pyx42);
    const QString dataFolder = dmTheLocations->ProjDir;
    dmTheLocations->ProjDir = FWorld->root() + QStringLiteral("/gone/");
    print();
    const QStringList shown = Dialogs::shownMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QStringLiteral("/gone/PrintList")), qPrintable(shown.first()));
    QVERIFY(!logListHas(QStringLiteral("Tess-Error 005")));
    // The window goes on, and prints once the folder is there.
    QVERIFY(FWorld->window()->isVisible());
    dmTheLocations->ProjDir = dataFolder;
    printThatPrints();
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiPrint test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_print.moc"

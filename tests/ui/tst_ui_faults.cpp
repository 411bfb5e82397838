// The window when things break under it: the home server dying during a save,
// the bus link dropping during a read-out, data folders that take no writes,
// and what the client leaves in its files.
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "LoopbackForwarder.h"
#include "TListItemsModel.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uMainFormTessaro.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString Pyx42 = QString::fromLatin1(UiTestWorld::Pyx42);
const QString NotSent =
    QStringLiteral("De verbinding is niet in orde. De gegevens kunnen niet verstuurd worden");

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets or clears the immutable flag of a folder: no entry can be added to it,
// renamed or removed, not even by root (for whom permission bits do not count).
bool setImmutable(const QString &folder, bool on) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Whether a new file can be made in the folder.
bool canCreateIn(const QString &folder) {
    QFile probe(folder + QStringLiteral("/probe.tmp"));
    const bool ok = probe.open(QIODevice::WriteOnly) && probe.write("x", 1) == 1 && probe.flush();
    probe.close();
    probe.remove();
    return ok;
}

} // namespace

class TstUiFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void serverKilledDuringASave();
    void busLinkDroppedDuringAReadOut();
    void unwritableDataFolders_data();
    void unwritableDataFolders();
    void noAccessCodeInTheClientsFiles();

private:
    void startWorld(const QStringList &extra = {});
    void readOut();
    QWidget *overlay() const { return FWorld->widget<QWidget>("panTryToConnect"); }

    std::unique_ptr<UiTestWorld> FWorld;
    QStringList FDiagnostic;
    int FSink = 0;
    QByteArray FPath;
};

void TstUiFaults::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    FPath = qgetenv("PATH");
    CodeLog().setEnabled(true);
    FSink = CodeLog().addSink([this](const QString &line) { FDiagnostic << line; });
}

void TstUiFaults::cleanupTestCase() {
    CodeLog().removeSink(FSink);
}

void TstUiFaults::init() {
    Dialogs::clearShownMessages();
    FDiagnostic.clear();
    // No printer program: the print file is written, nothing is printed.
    qputenv("PATH", QByteArray("/nonexistent"));
}

void TstUiFaults::cleanup() {
    FWorld->closeWindowAndRemoveItsFiles();
    TMainFormTessaro::Clock = nullptr;
    QFile::remove(FWorld->settingsFile());
    qputenv("PATH", FPath);
}

void TstUiFaults::startWorld(const QStringList &extra) {
    FWorld->startServer(extra);
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
}

void TstUiFaults::readOut() {
    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    QVERIFY(overlay()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!overlay()->isVisible(), 20000);
    QCOMPARE(FWorld->widget<QProgressBar>("Busy")->value(), 489);
}

void TstUiFaults::serverKilledDuringASave() {
    // Each row of an apply waits inside its transaction, so the server dies
    // with the save under way and nothing of it committed.
    FWorld->startServer({QStringLiteral("--apply-delay-ms"), QStringLiteral("1500")});
    FWorld->readOutDoneToday();
    TestHomeServer &server = FWorld->server();
    const QStringList samePorts = {QStringLiteral("--tcp-port"),  QString::number(server.tcpPort()),
                                   QStringLiteral("--http-port"), QString::number(server.httpPort()),
                                   QStringLiteral("--bus-port"),  QString::number(server.busPort())};
    // The window reaches the server's methods through a forwarder that sees
    // the save go by: the server is killed as the save's apply passes.
    LoopbackForwarder methods(QHostAddress::LocalHost, server.tcpPort());
    QVERIFY(methods.port() > 0);
    FWorld->writeServerSettings();
    FWorld->writeSetting(QStringLiteral("Path"), QStringLiteral("ServerTCP"),
                         QString::number(methods.port()));
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    const QString oldCode = OtherClient(server).dataName(Pyx42, 29);
    QCOMPARE(oldCode, QStringLiteral(""));
    const auto pid = pid_t(server.pid());
    QVERIFY(pid > 0);
    auto killed = std::make_shared<std::atomic<bool>>(false);
    methods.watchClients([pid, killed, seen = QByteArray()](const QByteArray &bytes) mutable {
        seen = seen.right(32) + bytes;
        if (!killed->load() && seen.contains("\"applyUpdates\"")) {
            ::kill(pid, SIGKILL);
            killed->store(true);
        }
    });

    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));

    // Told, and not claimed done.
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblpanProgrammed")->text(),
                              QStringLiteral("Code 4 niet aangepast"), 30000);
    QVERIFY(killed->load());
    QCOMPARE(Dialogs::shownMessages(), QStringList{NotSent});
    QVERIFY(window->isVisible());

    server.stop();
    const QString failure = server.start(FWorld->projectFile(), false,
                                         QStringList{QStringLiteral("--module-pace"), QStringLiteral("0"),
                                                     QStringLiteral("--no-bus-traffic")} +
                                             samePorts);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnRefresh"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);

    // The apply never committed: the old code, on the server and in the window.
    OtherClient other(server);
    QCOMPARE(other.dataName(Pyx42, 29), QStringLiteral(""));
    QCOMPARE(other.dataName(Pyx42, 30), QStringLiteral(""));
    FWorld->selectModule(Pyx42);
    FWorld->selectCode(3);
    QCOMPARE(FWorld->widget<QLineEdit>("edCode")->text(), QString());
    QCOMPARE(window->CodeItems()->At(3).Text, QString());
    QCOMPARE(window->PYXUpdateNr, other.pyxUpdateNr());
    QTRY_VERIFY_WITH_TIMEOUT(!FWorld->widget<QWidget>("ciPYXUpdate")->isVisible(), 3000);
}

void TstUiFaults::busLinkDroppedDuringAReadOut() {
    // At the pace of a real bus, so the link can drop half-way.
    startWorld({QStringLiteral("--module-pace"), QStringLiteral("300")});
    OtherClient other(FWorld->server());
    other.setDataName(Pyx42, 23, QStringLiteral("9999"));
    const QMap<int, OtherClient::Line> before = other.lines(Pyx42);
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);

    QTest::mouseClick(FWorld->widget<QPushButton>("btnDownloadModule"), Qt::LeftButton);
    auto *busy = FWorld->widget<QProgressBar>("Busy");
    QTRY_VERIFY_WITH_TIMEOUT(busy->value() > 100, 10000);
    dmBusConnection->ResetConnection();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    // The read-out's watch has decided once it stopped: a read-out that
    // stalled after ten or more telegrams keeps its overlay and says nothing.
    auto *watch = FWorld->window()->findChild<QTimer *>(QStringLiteral("TimerRO"));
    QVERIFY(watch);
    QTRY_VERIFY_WITH_TIMEOUT(!watch->isActive(), 10000);
    QVERIFY(busy->value() >= 10);
    QVERIFY(busy->value() < 489);
    QVERIFY(overlay()->isVisible());
    QVERIFY2(Dialogs::shownMessages().isEmpty(), qPrintable(Dialogs::shownMessages().join(u'\n')));

    // Nothing of the half read-out reaches the project.
    const QMap<int, OtherClient::Line> after = other.lines(Pyx42);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()).DataName, it.value().DataName);

    // The overlay's picture lets the user out.
    QTest::mouseClick(FWorld->widget<QPushButton>("imgPanTryToConnect"), Qt::LeftButton);
    QVERIFY(!overlay()->isVisible());
    QVERIFY(FWorld->widget<QWidget>("loMain")->isEnabled());

    // Once the refresh has the link back, a read-out completes.
    QTest::mouseClick(FWorld->widget<QPushButton>("btnRefresh"), Qt::LeftButton);
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    Dialogs::clearShownMessages();
    readOut();
    QCOMPARE(other.dataName(Pyx42, 23), QStringLiteral("1234"));
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiFaults::unwritableDataFolders_data() {
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("read-only folders") << false;
    QTest::newRow("full disk") << true;
}

void TstUiFaults::unwritableDataFolders() {
    QFETCH(bool, diskFull);
    startWorld();
    TMainFormTessaro *window = FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    // Both prints in the same second: the second one is to replace the first.
    TMainFormTessaro::Clock = [] { return QDateTime(QDate::currentDate(), QTime(14, 7, 9)); };
    // Earlier files: the settings, today's log list and a print file.
    dmCStuff->AddLogList(QStringLiteral("Eerdere regel"));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnPrint"), Qt::LeftButton);
    const QStringList printFiles =
        QDir(dmTheLocations->ProjDir).entryList({QStringLiteral("PrintList*")}, QDir::Files);
    QCOMPARE(printFiles.size(), 1);
    const QString logFolder = dmTheLocations->TheLogFolder;
    const QStringList logFiles = QDir(logFolder).entryList({QStringLiteral("Loglist*")}, QDir::Files);
    QCOMPARE(logFiles.size(), 1);
    const QStringList earlier = {FWorld->settingsFile(), dmTheLocations->ProjDir + printFiles.first(),
                                 QDir(logFolder).filePath(logFiles.first())};
    QMap<QString, QByteArray> kept;
    for (const QString &file : earlier) {
        kept.insert(file, contents(file));
        QVERIFY2(!kept.value(file).isEmpty(), qPrintable(file));
    }
    dmBusConnection->ResetConnection();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    Dialogs::clearShownMessages();
    FDiagnostic.clear();

    const QStringList folders = {QFileInfo(FWorld->settingsFile()).path(), dmTheLocations->ProjDir,
                                 logFolder};
    QMap<QString, QStringList> listed;
    for (const QString &folder : folders)
        listed.insert(folder, QDir(folder).entryList(QDir::Files | QDir::Hidden));
    struct sigaction ignore = {};
    struct sigaction saved = {};
    struct rlimit limit = {};
    if (diskFull) {
        // A process may write no byte past the end of a file: every new byte
        // fails as on a full disk (for root too), and no signal ends the test.
        ignore.sa_handler = SIG_IGN;
        QCOMPARE(::sigaction(SIGXFSZ, &ignore, &saved), 0);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        struct rlimit none = limit;
        none.rlim_cur = 0;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &none), 0);
    } else {
        for (const QString &folder : folders) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            if (canCreateIn(folder) && !setImmutable(folder, true)) {
                for (const QString &f : folders) {
                    setImmutable(f, false);
                    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                }
                QSKIP("this file system lets the test make no folder read-only");
            }
        }
    }
    auto lift = qScopeGuard([&] {
        if (diskFull) {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::sigaction(SIGXFSZ, &saved, nullptr);
        } else {
            for (const QString &folder : folders) {
                setImmutable(folder, false);
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }
    });

    // A setting, a log line (the save's own, the module not being reached)
    // and a print file. The setting and the print file need a new file
    // beside the old one and are refused; the log line is appended to the
    // day's file, which a read-only folder allows and a full disk refuses.
    // Through the event loop, as a click on the menu item: what the handler
    // does not catch is shown by the application.
    QMetaObject::invokeMethod(window->findChild<QAction *>(QStringLiteral("mOnly1Module")), &QAction::trigger,
                              Qt::QueuedConnection);
    QCoreApplication::processEvents();
    FWorld->selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("1203"));
    QTRY_COMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnPrint"), Qt::LeftButton);
    lift.dismiss();
    if (diskFull) {
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        QCOMPARE(::sigaction(SIGXFSZ, &saved, nullptr), 0);
    } else {
        for (const QString &folder : folders) {
            setImmutable(folder, false);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QVERIFY(window->isVisible());
    const QString logFile = earlier.last();
    const QString saveLine = QStringLiteral("Code 4 opgeslagen op de server, de module is niet bereikt");
    QStringList damaged;
    for (const QString &file : earlier) {
        const QByteArray now = contents(file);
        if (file == logFile && !diskFull) {
            // The earlier lines as they were, the save's line after them.
            if (!now.startsWith(kept.value(file)) || !QString::fromLocal8Bit(now).contains(saveLine))
                damaged << file;
        } else if (now != kept.value(file)) {
            damaged << file;
        }
    }
    // Nothing half-written is left beside them.
    for (const QString &folder : folders)
        if (QDir(folder).entryList(QDir::Files | QDir::Hidden) != listed.value(folder))
            damaged << folder;
    QCOMPARE(damaged, QStringList());
    // Each failure is told: the print in a message, the log list and the
    // settings in the diagnostic log.
    const QString told = Dialogs::shownMessages().join(u'\n') + u'\n' + FDiagnostic.join(u'\n');
    QVERIFY2(told.contains(dmTheLocations->ProjDir + QStringLiteral("PrintList")), qPrintable(told));
    QCOMPARE(told.contains(logFiles.first()), diskFull);
    QVERIFY2(told.contains(QFileInfo(FWorld->settingsFile()).fileName()), qPrintable(told));

    // The lines kept in memory go to disk with the next one.
    dmCStuff->AddLogList(QStringLiteral("Later"));
    const QString log = QString::fromLocal8Bit(contents(logFile));
    QVERIFY2(log.contains(saveLine), qPrintable(log));
    QCOMPARE(log.count(saveLine), 1);
}

void TstUiFaults::noAccessCodeInTheClientsFiles() {
    startWorld();
    OtherClient other(FWorld->server());
    // Codes only the module holds until the read-out brings them back.
    const QStringList moduleCodes = {QStringLiteral("1234"), QStringLiteral("2580"), QStringLiteral("7391")};
    other.setDataName(Pyx42, 23, QStringLiteral("5802"));
    FWorld->openWindow();
    FWorld->waitForBusLink();
    FWorld->selectModule(Pyx42);
    readOut();

    FWorld->selectCode(3);
    FWorld->typeCode(QStringLiteral("Koerier"), QStringLiteral("7318"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 4 aangepast"));
    FWorld->selectCode(5);
    FWorld->typeCode(QStringLiteral("Tuinman"), QStringLiteral("6592"));
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 6 aangepast"));
    // A save the module does not get, which the log list tells.
    dmBusConnection->ResetConnection();
    QTRY_COMPARE(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Niet verbonden"));
    FWorld->selectCode(6);
    FWorld->typeCode(QStringLiteral("Bakker"), QStringLiteral("4817"));
    FWorld->selectCode(1);
    Dialogs::presetAnswer(Dialogs::mrYes);
    QTest::mouseClick(FWorld->widget<QPushButton>("btnEraseCode"), Qt::LeftButton);
    FWorld->waitWhileBusy();
    QCOMPARE(FWorld->widget<QLabel>("lblpanProgrammed")->text(), QStringLiteral("Code 2 gewist"));
    QTest::mouseClick(FWorld->widget<QPushButton>("btnPrint"), Qt::LeftButton);
    QVERIFY(!QDir(dmTheLocations->ProjDir).entryList({QStringLiteral("PrintList*")}, QDir::Files).isEmpty());
    FWorld->closeWindow();

    // Every file but the server's own (its database holds the codes).
    const QStringList codes = moduleCodes + QStringList{QStringLiteral("5802"), QStringLiteral("7318"),
                                                        QStringLiteral("6592"), QStringLiteral("4817")};
    int scanned = 0;
    const QStringList found = FWorld->clientFilesHolding(codes, {}, &scanned);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    QVERIFY(scanned > 0);
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_faults.moc"

// The settings dialog driven by the object names of its components: the
// settings code, the search for home servers on loopback (the reference home
// server and devices played by UDP sockets), what OK stores, the end of the
// program without a server, and the dialog as the main window opens it.
#include "ClientDataSet.h"
#include "Dialogs.h"
#include "Field.h"
#include "ImplementationSettings.h"
#include "IniFile.h"
#include "KVC_FindServers.h"
#include "KVC_TheLocations.h"
#include "ProgramModules.h"
#include "TListItemsModel.h"
#include "TessAppIniSettings.h"
#include "TessApplication.h"
#include "UiTestWorld.h"
#include "uConfigTess.h"
#include "uMainFormTessaro.h"
#include "uSplashScreen.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>
#include <QUrl>

namespace {

const QString NoServerMessage =
    QStringLiteral("Er is geen geldig project gekozen.\rHet programma wordt nu afgesloten!");
const QString NoProjectMessage =
    QStringLiteral("De software heeft nog geen actief project. Selecteer er een.");

template <typename T> T *part(const QWidget *dialog, const char *name) {
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the dialog has no %s", name);
    return found;
}

QString page(const QWidget *dialog) {
    return part<QTabWidget>(dialog, "tcMain")->currentWidget()->objectName();
}

// Types a code into the code box and confirms it with Enter or with "Go".
void enterCode(const QWidget *dialog, const QString &code, bool withEnter = true) {
    auto *box = part<QLineEdit>(dialog, "edCode");
    box->clear();
    QTest::keyClicks(box, code);
    if (withEnter)
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(part<QPushButton>(dialog, "btnConfig"), Qt::LeftButton);
}

void typeInto(const QWidget *dialog, const char *name, const QString &text) {
    auto *box = part<QLineEdit>(dialog, name);
    box->clear();
    QTest::keyClicks(box, text);
}

void typeAddress(const QWidget *dialog, const QString &text) {
    auto *combo = part<QComboBox>(dialog, "cbeQMS_IP");
    combo->clearEditText();
    QTest::keyClicks(combo->lineEdit(), text);
}

QStringList listed(const QWidget *dialog) {
    auto *combo = part<QComboBox>(dialog, "cbeQMS_IP");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// A UDP port on loopback where nothing listens.
int silentUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A device on the LAN, played by a UDP socket on a loopback address and the
// discovery port. It announces itself to the program's discovery endpoint as
// if it had heard the search, and answers the detail query with its MAC and
// type code.
class Device {
public:
    Device(const QString &address, quint16 port, const char *typeCode, const char *mac)
        : FTypeCode(typeCode)
        , FMac(mac) {
        bound = FSocket.bind(QHostAddress(address), port);
    }

    bool bound = false;

    void announce(quint16 programPort) {
        QByteArray data = QByteArray::fromHex("000000F9");
        data.append(20, '\x5A');
        data.append("\x10\x27", 2);
        data.append(4, '\x5A');
        FSocket.writeDatagram(data, QHostAddress::LocalHost, programPort);
    }

    // Answers the next detail query; false when none came within a few
    // seconds.
    bool answerDetailQuery() {
        QDeadlineTimer deadline(20000);
        while (!FSocket.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(5);
        if (!FSocket.hasPendingDatagrams())
            return false;
        const QNetworkDatagram query = FSocket.receiveDatagram();
        if (query.data() != QByteArray::fromHex("000000F6"))
            return false;
        const QByteArray answer = QByteArray::fromHex("000000F7AAAA0401") + QByteArray::fromHex(FTypeCode) +
                                  QByteArray::fromHex("BBBBBBBB") + QByteArray::fromHex(FMac);
        FSocket.writeDatagram(answer, query.senderAddress(), quint16(query.senderPort()));
        return true;
    }

private:
    QUdpSocket FSocket;
    QByteArray FTypeCode;
    QByteArray FMac;
};

} // namespace

// Where the help opener sends the user.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class TstUiConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void settingsCode_data();
    void settingsCode();
    void thirdWrongCodeEndsTheProgramWithoutAWord();
    void searchListsTheHomeServersOnly();
    void serverListFollowsTheSearchResult_data();
    void serverListFollowsTheSearchResult();
    void okStoresTheChoiceAndOpensTheProject_data();
    void okStoresTheChoiceAndOpensTheProject();
    void closingWithoutAServerEndsTheProgram_data();
    void closingWithoutAServerEndsTheProgram();
    void helpPictureOpensTheDialogsPage();

    void firstStartAsksForAServerAndOpensTheChosenOne();
    void emptyAddressFromTheWindowEndsWithoutASecondDialog();
    void everyOpeningStartsAtTheFirstAttempt();
    void endRequestAtStartUpWaitsForTheEventLoop();

private:
    // The program's modules and its settings, without the main window.
    void openModules();
    // Shows a dialog modally, as the main window does, and drives it from
    // the show hook; returns how often OpenProject was called.
    int runDialog(const std::function<void(TConfigTess *)> &drive);

    std::unique_ptr<UiTestWorld> FWorld;
    std::function<void()> FDefaultTerminate;
    int FTerminations = 0;
};

void TstUiConfig::initTestCase() {
    FWorld = std::make_unique<UiTestWorld>();
    FDefaultTerminate = TConfigTess::Terminate;
}

void TstUiConfig::cleanupTestCase() {
    FWorld.reset();
    TConfigTess::Terminate = FDefaultTerminate;
}

void TstUiConfig::init() {
    Dialogs::clearShownMessages();
    FTerminations = 0;
    TConfigTess::Terminate = [this] { ++FTerminations; };
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort, QString::number(silentUdpPort()));
}

void TstUiConfig::cleanup() {
    TConfigTess::OnShown = nullptr;
    TMainFormTessaro::SettingsDialog = nullptr;
    FWorld->closeWindow();
    FWorld->server().stop();
    QFile::remove(FWorld->settingsFile());
}

void TstUiConfig::openModules() {
    ProgramModules::create();
    dmTheLocations->AppName = QStringLiteral("Tessaro");
    dmTheLocations->SetBasicLocations();
    TTessAppIniSettings::LoadTessAppSettings();
}

int TstUiConfig::runDialog(const std::function<void(TConfigTess *)> &drive) {
    int opened = 0;
    TConfigTess::OnShown = drive;
    TConfigTess dialog;
    dialog.OpenProject = [&opened] { ++opened; };
    dialog.exec();
    TConfigTess::OnShown = nullptr;
    return opened;
}

void TstUiConfig::settingsCode_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("withEnter");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("attempts");

    QTest::newRow("right code, Enter") << QStringList{"2749"} << true << "tiConnection"
                                       << "Poging: 1/3";
    QTest::newRow("right code, Go") << QStringList{"2749"} << false << "tiConnection"
                                    << "Poging: 1/3";
    QTest::newRow("leading blank") << QStringList{" 2749"} << true << "tiCode"
                                   << "Poging: 2/3";
    QTest::newRow("trailing blank") << QStringList{"2749 "} << true << "tiCode"
                                    << "Poging: 2/3";
    QTest::newRow("leading zero") << QStringList{"02749"} << true << "tiCode"
                                  << "Poging: 2/3";
    QTest::newRow("leading zero, four digits") << QStringList{"0274"} << true << "tiCode"
                                               << "Poging: 2/3";
    QTest::newRow("nothing typed") << QStringList{""} << true << "tiCode"
                                   << "Poging: 2/3";
    QTest::newRow("two wrong, then right") << QStringList{"1234", "7492", "2749"} << true << "tiConnection"
                                           << "Poging: 3/3";
}

// Only the exact text 2749 opens the connection page; a wrong code empties
// the box and counts the attempt.
void TstUiConfig::settingsCode() {
    QFETCH(QStringList, codes);
    QFETCH(bool, withEnter);
    QFETCH(QString, page);
    QFETCH(QString, attempts);
    openModules();
    TTessAppIniSettings::SetServerIP(QStringLiteral("127.0.0.1"));

    bool driven = false;
    runDialog([&](TConfigTess *dialog) {
        QVERIFY(!part<QTabWidget>(dialog, "tcMain")->tabBar()->isVisible());
        QCOMPARE(::page(dialog), QStringLiteral("tiCode"));
        QCOMPARE(part<QLabel>(dialog, "lblAttempts")->text(), QStringLiteral("Poging: 1/3"));
        for (const QString &code : codes)
            enterCode(dialog, code, withEnter);
        QCOMPARE(::page(dialog), page);
        QCOMPARE(part<QLabel>(dialog, "lblAttempts")->text(), attempts);
        if (page == QLatin1String("tiCode"))
            QCOMPARE(part<QLineEdit>(dialog, "edCode")->text(), QString());
        QVERIFY(dialog->isVisible());
        driven = true;
    });
    QVERIFY(driven);
    QCOMPARE(FTerminations, 0);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

// The third wrong code asks the application to end and closes the dialog,
// without the no-server message although no server is set.
void TstUiConfig::thirdWrongCodeEndsTheProgramWithoutAWord() {
    openModules();
    bool driven = false;
    runDialog([&](TConfigTess *dialog) {
        enterCode(dialog, QStringLiteral("1111"));
        enterCode(dialog, QStringLiteral("2222"));
        QCOMPARE(FTerminations, 0);
        enterCode(dialog, QStringLiteral("3333"));
        QCOMPARE(FTerminations, 1);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(::page(dialog), QStringLiteral("tiCode"));
        driven = true;
    });
    QVERIFY(driven);
    QCOMPARE(FTerminations, 1);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

// The right code searches: the reference home server and a second home
// server answer, and so does a bus module. When the search time is over the
// list holds the two servers in the order they answered, the first one
// chosen; the splash window is the busy sign meanwhile. A search that finds
// nothing leaves the list and the typed address alone. (How long the home
// server takes to be found is bench_ui's search_home_server_ms.)
void TstUiConfig::searchListsTheHomeServersOnly() {
    FWorld->startServer();
    const int discoveryPort = FWorld->server().discoveryPort();
    QVERIFY(discoveryPort > 0);
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort, QString::number(discoveryPort));
    openModules();
    TTessAppIniSettings::SetServerIP(QStringLiteral("127.0.0.1"));
    TSplashScreen splash;
    SplashScreen = &splash;
    const auto noSplash = qScopeGuard([] { SplashScreen = nullptr; });
    Device busModule(QStringLiteral("127.0.0.3"), quint16(discoveryPort), "5835", "0A0B0C0D0E0F");
    Device secondServer(QStringLiteral("127.0.0.2"), quint16(discoveryPort), "0000", "010203040506");
    if (!busModule.bound || !secondServer.bound)
        QSKIP("the discovery port is taken on another loopback address");

    bool driven = false;
    runDialog([&](TConfigTess *dialog) {
        QVERIFY(!splash.isVisible());
        enterCode(dialog, QStringLiteral("2749"));
        QVERIFY(splash.isVisible());
        QVERIFY(dialog->tiFindServers->isActive());
        // The search time is held open until every answer is in, however
        // slowly they come; then it is let run out.
        const int searchTime = dialog->tiFindServers->interval();
        dialog->tiFindServers->start(600000);
        TClientDataSet *found = dmFindServers->cdsFindServers;
        // The home server first, then the others.
        QTRY_COMPARE_WITH_TIMEOUT(found->RecordCount(), 1, 20000);
        const quint16 programPort = dmFindServers->udpFindServers->localPort();
        busModule.announce(programPort);
        QVERIFY(busModule.answerDetailQuery());
        secondServer.announce(programPort);
        QVERIFY(secondServer.answerDetailQuery());
        QTRY_COMPARE_WITH_TIMEOUT(found->RecordCount(), 3, 20000);
        // Read only when the search time is over.
        QVERIFY(dialog->tiFindServers->isActive());
        QCOMPARE(listed(dialog), QStringList());
        QVERIFY(splash.isVisible());
        dialog->tiFindServers->start(0);

        auto *combo = part<QComboBox>(dialog, "cbeQMS_IP");
        QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 20000);
        QCOMPARE(listed(dialog), (QStringList{"127.0.0.1", "127.0.0.2"}));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QStringLiteral("127.0.0.1"));
        QVERIFY(!dialog->tiFindServers->isActive());
        dialog->tiFindServers->setInterval(searchTime);

        // Nobody answers the next search.
        typeAddress(dialog, QStringLiteral("127.0.0.9"));
        ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort,
                                         QString::number(silentUdpPort()));
        QTest::mouseClick(part<QPushButton>(dialog, "btnFindServers"), Qt::LeftButton);
        QVERIFY(splash.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 20000);
        QCOMPARE(found->RecordCount(), 0);
        QCOMPARE(listed(dialog), (QStringList{"127.0.0.1", "127.0.0.2"}));
        QCOMPARE(combo->currentText(), QStringLiteral("127.0.0.9"));
        driven = true;
    });
    QVERIFY(driven);
}

void TstUiConfig::serverListFollowsTheSearchResult_data() {
    using Rows = QList<QStringList>;
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("edit");

    QTest::newRow("home servers in search order, repeats kept")
        << Rows{{"127.0.0.9", "QMS2"}, {"127.0.0.3", "LXP"},  {"127.0.0.2", "QMS2"}, {"127.0.0.4", "QMS"},
                {"127.0.0.5", ""},     {"127.0.0.9", "QMS2"}, {"127.0.0.6", "qms2"}}
        << QStringList{"127.0.0.9", "127.0.0.2", "127.0.0.9"} << "127.0.0.9";
    QTest::newRow("bus modules only: the list is emptied, the typed address stays")
        << Rows{{"127.0.0.3", "LXP"}, {"127.0.0.4", "LXP-2"}} << QStringList{} << "127.0.0.7";
    QTest::newRow("nothing found: all stays")
        << Rows{} << QStringList{"127.0.0.1", "127.0.0.2"} << "127.0.0.7";
}

// What the list holds after a search, whatever answered.
void TstUiConfig::serverListFollowsTheSearchResult() {
    using Rows = QList<QStringList>;
    QFETCH(Rows, rows);
    QFETCH(QStringList, expected);
    QFETCH(QString, edit);
    openModules();
    TTessAppIniSettings::SetServerIP(QStringLiteral("127.0.0.1"));

    bool driven = false;
    runDialog([&](TConfigTess *dialog) {
        enterCode(dialog, QStringLiteral("2749"));
        // What an earlier search listed, and an address typed since.
        auto *combo = part<QComboBox>(dialog, "cbeQMS_IP");
        combo->addItems({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
        typeAddress(dialog, QStringLiteral("127.0.0.7"));
        TClientDataSet *found = dmFindServers->cdsFindServers;
        for (const QStringList &row : rows) {
            found->Append();
            found->FieldByName(QStringLiteral("IP"))->SetAsString(row.at(0));
            found->FieldByName(QStringLiteral("Type"))->SetAsString(row.at(1));
            found->Post();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->tiFindServers->isActive(), 5000);
        QCOMPARE(listed(dialog), expected);
        QCOMPARE(combo->currentText(), edit);
        driven = true;
    });
    QVERIFY(driven);
}

void TstUiConfig::okStoresTheChoiceAndOpensTheProject_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("tcp");
    QTest::addColumn<QString>("http");
    QTest::addColumn<int>("storedTcp");
    QTest::addColumn<int>("storedHttp");

    QTest::newRow("typed address and ports") << "127.0.0.5"
                                             << "10100"
                                             << "10101" << 10100 << 10101;
    QTest::newRow("abc as TCP port, no HTTP port") << "127.0.0.5"
                                                   << "abc"
                                                   << "" << 10013 << 10014;
    QTest::newRow("no ports") << "127.0.0.5"
                              << ""
                              << "" << 10013 << 10014;
    QTest::newRow("fractions are no whole numbers") << "127.0.0.5"
                                                    << "10100.5"
                                                    << "1e4" << 10013 << 10014;
    QTest::newRow("address not checked") << "127.0.0"
                                         << "20"
                                         << "21" << 20 << 21;
}

// OK writes the three values through to the settings file before the main
// window opens the project; the boxes first show the server and ports in use.
void TstUiConfig::okStoresTheChoiceAndOpensTheProject() {
    QFETCH(QString, address);
    QFETCH(QString, tcp);
    QFETCH(QString, http);
    QFETCH(int, storedTcp);
    QFETCH(int, storedHttp);
    openModules();
    TTessAppIniSettings::SetServerIP(QStringLiteral("127.0.0.1"));
    TTessAppIniSettings::SetServerTCP(30001);
    TTessAppIniSettings::SetServerHTTP(30002);

    QStringList seenByOpenProject;
    TConfigTess::OnShown = [&](TConfigTess *dialog) {
        enterCode(dialog, QStringLiteral("2749"));
        QCOMPARE(part<QComboBox>(dialog, "cbeQMS_IP")->currentText(), QStringLiteral("127.0.0.1"));
        QCOMPARE(part<QLineEdit>(dialog, "edQMS_TCP")->text(), QStringLiteral("30001"));
        QCOMPARE(part<QLineEdit>(dialog, "edQMS_HTTP")->text(), QStringLiteral("30002"));
        typeAddress(dialog, address);
        typeInto(dialog, "edQMS_TCP", tcp);
        typeInto(dialog, "edQMS_HTTP", http);
        QTest::mouseClick(part<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    };
    TConfigTess dialog;
    dialog.OpenProject = [&seenByOpenProject] {
        const IniFile ini(dmTheLocations->TheAppIniFileName);
        seenByOpenProject
            << ini.ReadString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QString())
            << QString::number(ini.ReadInteger(QStringLiteral("Path"), QStringLiteral("ServerTCP"), 0))
            << QString::number(ini.ReadInteger(QStringLiteral("Path"), QStringLiteral("ServerHTTP"), 0));
    };
    dialog.exec();

    QCOMPARE(seenByOpenProject,
             (QStringList{address, QString::number(storedTcp), QString::number(storedHttp)}));
    QCOMPARE(TTessAppIniSettings::ServerIP(), address);
    QCOMPARE(TTessAppIniSettings::ServerTCP(), storedTcp);
    QCOMPARE(TTessAppIniSettings::ServerHTTP(), storedHttp);
    QCOMPARE(FTerminations, 0);
    QVERIFY(Dialogs::shownMessages().isEmpty());
}

void TstUiConfig::closingWithoutAServerEndsTheProgram_data() {
    QTest::addColumn<QString>("storedServer");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("openProject");
    QTest::addColumn<int>("terminations");

    QTest::newRow("OK with an empty address") << ""
                                              << "ok" << 1 << 1;
    QTest::newRow("close box on the code page") << ""
                                                << "close" << 0 << 1;
    QTest::newRow("Escape on the connection page") << ""
                                                   << "escape" << 0 << 1;
    QTest::newRow("OK with an empty address replaces a stored server") << "127.0.0.1"
                                                                       << "ok" << 1 << 1;
    QTest::newRow("close box with a stored server") << "127.0.0.1"
                                                    << "close" << 0 << 0;
}

// Any way out without a server shows the message and ends the program; with
// a server stored the dialog simply closes.
void TstUiConfig::closingWithoutAServerEndsTheProgram() {
    QFETCH(QString, storedServer);
    QFETCH(QString, how);
    QFETCH(int, openProject);
    QFETCH(int, terminations);
    openModules();
    TTessAppIniSettings::SetServerIP(storedServer);

    const int opened = runDialog([&](TConfigTess *dialog) {
        if (how == QLatin1String("close")) {
            dialog->close();
        } else if (how == QLatin1String("escape")) {
            enterCode(dialog, QStringLiteral("2749"));
            QTest::keyClick(part<QComboBox>(dialog, "cbeQMS_IP")->lineEdit(), Qt::Key_Escape);
        } else {
            enterCode(dialog, QStringLiteral("2749"));
            // The server in use is shown; the user empties the address.
            typeAddress(dialog, QString());
            QTest::mouseClick(part<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        }
        QVERIFY(!dialog->isVisible());
    });

    QCOMPARE(opened, openProject);
    QCOMPARE(FTerminations, terminations);
    QCOMPARE(Dialogs::shownMessages(), terminations ? QStringList{NoServerMessage} : QStringList());
    if (how == QLatin1String("ok"))
        QCOMPARE(TTessAppIniSettings::ServerIP(), QString());
}

void TstUiConfig::helpPictureOpensTheDialogsPage() {
    openModules();
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    TTessAppIniSettings::SetServerIP(QStringLiteral("127.0.0.1"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const auto noHandler = qScopeGuard([] {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    });

    runDialog(
        [](TConfigTess *dialog) { QTest::mouseClick(part<QToolButton>(dialog, "Image5"), Qt::LeftButton); });
    QCOMPARE(catcher.urls.size(), 1);
    QVERIFY2(catcher.urls.first().path().endsWith(QStringLiteral("/Tessaro/HTML/HetConfiguratiescherm.html")),
             qPrintable(catcher.urls.first().toString()));
}

// First start with an empty settings file: the message, then the dialog; the
// server found by the search is chosen, its ports typed, and the window lists
// the demo project's keypads.
void TstUiConfig::firstStartAsksForAServerAndOpensTheChosenOne() {
    FWorld->startServer();
    FWorld->readOutDoneToday();
    TestHomeServer &server = FWorld->server();
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort,
                                     QString::number(server.discoveryPort()));
    int asked = 0;
    QStringList shownBefore;
    TConfigTess::OnShown = [&](TConfigTess *dialog) {
        ++asked;
        shownBefore = Dialogs::shownMessages();
        enterCode(dialog, QStringLiteral("2749"));
        auto *combo = part<QComboBox>(dialog, "cbeQMS_IP");
        QTRY_COMPARE_WITH_TIMEOUT(combo->count(), 1, 6000);
        QCOMPARE(combo->currentText(), QStringLiteral("127.0.0.1"));
        typeInto(dialog, "edQMS_TCP", QString::number(server.tcpPort()));
        typeInto(dialog, "edQMS_HTTP", QString::number(server.httpPort()));
        QTest::mouseClick(part<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    };

    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(asked, 1);
    QCOMPARE(shownBefore, QStringList{NoProjectMessage});
    QCOMPARE(window->ModuleItems()->Count(), 3);
    QCOMPARE(window->CodeItems()->Count(), 45);
    QCOMPARE(Dialogs::shownMessages(), QStringList{NoProjectMessage});
    QCOMPARE(FTerminations, 0);
    const IniFile ini(FWorld->settingsFile());
    QCOMPARE(ini.ReadString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QString()),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("Path"), QStringLiteral("ServerTCP"), 0), server.tcpPort());
    QCOMPARE(ini.ReadInteger(QStringLiteral("Path"), QStringLiteral("ServerHTTP"), 0), server.httpPort());
    QTRY_COMPARE_WITH_TIMEOUT(FWorld->widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                              10000);
}

// OK with an empty address opens no second dialog inside the first: the
// dialog ends the program with the message. No project is opened.
void TstUiConfig::emptyAddressFromTheWindowEndsWithoutASecondDialog() {
    FWorld->readOutDoneToday();
    int asked = 0;
    TConfigTess::OnShown = [&](TConfigTess *dialog) {
        if (++asked > 1)
            return;
        enterCode(dialog, QStringLiteral("2749"));
        QTest::mouseClick(part<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    };

    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(asked, 1);
    QCOMPARE(Dialogs::shownMessages(), (QStringList{NoProjectMessage, NoServerMessage}));
    QCOMPARE(FTerminations, 1);
    QCOMPARE(window->ModuleItems()->Count(), 0);
}

// Wrong codes of an earlier opening do not count: each opening from the menu
// starts at the first attempt.
void TstUiConfig::everyOpeningStartsAtTheFirstAttempt() {
    FWorld->startServer();
    FWorld->writeServerSettings();
    FWorld->readOutDoneToday();
    TMainFormTessaro *window = FWorld->openWindow();
    QCOMPARE(window->ModuleItems()->Count(), 3);

    QStringList attempts;
    TConfigTess::OnShown = [&](TConfigTess *dialog) {
        auto *label = part<QLabel>(dialog, "lblAttempts");
        attempts << label->text();
        enterCode(dialog, QStringLiteral("1111"));
        enterCode(dialog, QStringLiteral("2222"));
        attempts << label->text();
    };
    auto *settings = window->findChild<QAction *>(QStringLiteral("mSettings"));
    QVERIFY(settings);
    settings->trigger();
    settings->trigger();
    QCOMPARE(attempts, (QStringList{"Poging: 1/3", "Poging: 3/3", "Poging: 1/3", "Poging: 3/3"}));
    QCOMPARE(FTerminations, 0);
    QVERIFY(Dialogs::shownMessages().isEmpty());
    // Left without OK: the session stays as it was.
    QCOMPARE(window->ModuleItems()->Count(), 3);
    QCOMPARE(TTessAppIniSettings::ServerTCP(), FWorld->server().tcpPort());
}

// At start-up the dialog runs before the application's event loop. The end
// asked for by the third wrong code must not get lost there: the loop ends as
// soon as it runs. (Last, as it runs the application's loop.)
void TstUiConfig::endRequestAtStartUpWaitsForTheEventLoop() {
    openModules();
    TConfigTess::Terminate = FDefaultTerminate;
    runDialog([](TConfigTess *dialog) {
        for (const char *code : {"1111", "2222", "3333"})
            enterCode(dialog, QString::fromLatin1(code));
    });
    // Other work before the loop runs.
    QTest::qWait(100);

    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    stuck.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
}

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    TstUiConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_config.moc"

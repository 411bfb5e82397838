/*
 * Test helpers around a running home server and the main window. BusListener is a raw TCP client
 * on the bus port that buffers bytes and reads them as two-byte telegrams. OtherClient reads and
 * changes keypad-action rows through its own server link. UiTestWorld makes the demo template
 * database once, starts the server on a numbered copy per test, writes the settings file, and
 * opens and frees the modules and window in order. It also offers bounded waits that poll while
 * the event loop runs.
 */
#include "UiTestWorld.h"

#include "DSClientClassesQMS.h"
#include "DataMod.h"
#include "Field.h"
#include "FirebirdDatabase.h"
#include "IniFile.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_FindServers.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "ProgramModules.h"
#include "ServerLinkTest.h"
#include "TListItemsModel.h"
#include "TessAppIniSettings.h"
#include "uMainFormTessaro.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

// --- BusListener ---------------------------------------------------------------

BusListener::BusListener(int port) {
    // Bytes are appended as they arrive; telegrams() splits this buffer afresh on each call.
    connect(&FSocket, &QTcpSocket::readyRead, this, [this] { FBytes += FSocket.readAll(); });
    FSocket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    // Waits up to 5 s; a failure is not reported here, connected() tells.
    FSocket.waitForConnected(5000);
}

std::vector<std::pair<int, int>> BusListener::telegrams() const {
    std::vector<std::pair<int, int>> out;
    // Bytes are taken two at a time: with 5 bytes, 2 telegrams come out and the fifth byte waits
    // for its partner.
    for (qsizetype i = 0; i + 1 < FBytes.size(); i += 2)
        out.emplace_back(quint8(FBytes[i]), quint8(FBytes[i + 1]));
    return out;
}

void BusListener::send(int lsb, int msb) {
    const char telegram[2] = {char(lsb), char(msb)};
    FSocket.write(telegram, 2);
    // Flushed at once, so the telegram leaves even when no event loop runs before the next step.
    FSocket.flush();
}

bool BusListener::contains(const std::vector<std::pair<int, int>> &sequence) const {
    const auto all = telegrams();
    // The sequence must appear as one consecutive run.
    return std::search(all.begin(), all.end(), sequence.begin(), sequence.end()) != all.end();
}

// --- OtherClient ---------------------------------------------------------------

OtherClient::OtherClient(const TestHomeServer &server)
    : FLink(server.connection(QStringLiteral("tcp/ip"))) {
    FRemote.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
    FRemote.SetSQLConnection(FLink.get());
    FPyx.setObjectName(QStringLiteral("cdsPYX"));
    FPyx.SetRemoteServer(&FRemote);
    FPyx.SetProviderName(QStringLiteral("dspPYX"));
}

int OtherClient::pyxUpdateNr() {
    // The link must be open before the proxy is made on its DBX connection.
    FLink->Open();
    TServerMethodsQMSClient proxy(FLink->DBXConnection());
    return proxy.GetPYXUpdateNr();
}

bool OtherClient::locate(const QString &memberId, int actionNr) {
    // Closing and reopening fetches the rows from the server again, so changes made by the window
    // since the last call are seen.
    FPyx.Close();
    FPyx.Open();
    return FPyx.Locate(QStringLiteral("MemberID;ActionNr"), QVariantList{memberId.toInt(), actionNr});
}

QMap<int, OtherClient::Line> OtherClient::lines(const QString &memberId) {
    FPyx.Close();
    FPyx.Open();
    QMap<int, Line> out;
    // Rows are filtered here by comparing MemberID as text; a later row with an equal ActionNr
    // replaces the earlier one in the map.
    for (FPyx.First(); !FPyx.Eof(); FPyx.Next()) {
        if (FPyx.FieldByName(QStringLiteral("MemberID"))->AsString() != memberId)
            continue;
        out.insert(FPyx.FieldByName(QStringLiteral("ActionNr"))->AsInteger(),
                   {FPyx.FieldByName(QStringLiteral("ActionID"))->AsString(),
                    FPyx.FieldByName(QStringLiteral("DataName"))->AsString()});
    }
    return out;
}

QString OtherClient::dataName(const QString &memberId, int actionNr) {
    if (!locate(memberId, actionNr))
        return QString();
    const QString value = FPyx.FieldByName(QStringLiteral("DataName"))->AsString();
    // A found line with a null DataName yields "" rather than null, so callers can tell it from a
    // missing line.
    return value.isNull() ? QStringLiteral("") : value;
}

void OtherClient::setDataName(const QString &memberId, int actionNr, const QString &value) {
    // On failure QVERIFY returns from this method, so no other row is edited.
    QVERIFY(locate(memberId, actionNr));
    FPyx.Edit();
    FPyx.FieldByName(QStringLiteral("DataName"))->SetAsString(value);
    FPyx.Post();
    // ApplyUpdates(0) returns the number of errors; any error fails the test.
    QCOMPARE(FPyx.ApplyUpdates(0), 0);
}

void OtherClient::deleteLine(const QString &memberId, int actionNr) {
    QVERIFY(locate(memberId, actionNr));
    FPyx.Delete();
    QCOMPARE(FPyx.ApplyUpdates(0), 0);
}

void OtherClient::renumber(const QString &memberId, int actionNr, int newActionNr) {
    QVERIFY(locate(memberId, actionNr));
    FPyx.Edit();
    FPyx.FieldByName(QStringLiteral("ActionNr"))->SetAsInteger(newActionNr);
    FPyx.Post();
    QCOMPARE(FPyx.ApplyUpdates(0), 0);
}

// --- UiTestWorld ---------------------------------------------------------------

UiTestWorld::UiTestWorld()
    : FEnv(std::make_unique<TestEnvironment>()) {
    isolateFirebirdEngine(FEnv->root());
    FirebirdDatabase::prepareEmbeddedEngine();
    // Closing the window must not end the test process.
    TMainFormTessaro::EndProcessOnClose = false;
    // A link a test cuts stays down until the test brings it back; tests of
    // the window's own reconnect set a short pause themselves.
    TMainFormTessaro::ReconnectBaseMs = 600000;
    // The demo project once; every test starts the server on a copy of it.
    QDir().mkpath(FEnv->root() + QStringLiteral("/server"));
    FTemplate = FEnv->root() + QStringLiteral("/server/template.fdb");
    TestHomeServer maker;
    // A failed template leaves nothing to test, so the whole run stops.
    const QString failure = maker.start(FTemplate, true, {QStringLiteral("--no-bus-traffic")});
    if (!failure.isEmpty())
        qFatal("home server: %s", qPrintable(failure));
    maker.stop();
}

UiTestWorld::~UiTestWorld() {
    closeWindow();
    FServer.stop();
}

void UiTestWorld::startServer(const QStringList &extra) {
    FServer.stop();
    // Each start gets its own file: the second start uses project2.fdb. A leftover file of that
    // name is removed first.
    const QString file = FEnv->root() + QStringLiteral("/server/project%1.fdb").arg(++FServerCount);
    QFile::remove(file);
    QVERIFY(QFile::copy(FTemplate, file));
    // Owner read and write are set, so the server can write to the copy whatever permissions the
    // copy carried over.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    FProjectFile = file;
    QStringList arguments = {QStringLiteral("--module-pace"), QStringLiteral("0"),
                             QStringLiteral("--no-bus-traffic")};
    // The extra arguments come after the defaults.
    arguments << extra;
    const QString failure = FServer.start(file, false, arguments);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QString UiTestWorld::settingsFile() const {
    return FEnv->documents() + QStringLiteral("/Korvane/Tessaro.ini");
}

void UiTestWorld::writeSetting(const QString &section, const QString &key, const QString &value) {
    // The folder is made before IniFile writes into it.
    QDir().mkpath(QFileInfo(settingsFile()).path());
    IniFile ini(settingsFile());
    ini.WriteString(section, key, value);
}

void UiTestWorld::writeServerSettings() {
    writeSetting(QStringLiteral("Path"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    writeSetting(QStringLiteral("Path"), QStringLiteral("ServerTCP"), QString::number(FServer.tcpPort()));
    writeSetting(QStringLiteral("Path"), QStringLiteral("ServerHTTP"), QString::number(FServer.httpPort()));
}

void UiTestWorld::readOutDoneToday() {
    QDir().mkpath(QFileInfo(settingsFile()).path());
    IniFile ini(settingsFile());
    ini.WriteDate(QStringLiteral("Update"), QStringLiteral("Time"), QDateTime::currentDateTime());
}

QDateTime UiTestWorld::storedReadOutTime() const {
    const IniFile ini(settingsFile());
    if (!ini.ValueExists(QStringLiteral("Update"), QStringLiteral("Time")))
        return {};
    return ini.ReadDate(QStringLiteral("Update"), QStringLiteral("Time"), QDateTime());
}

TMainFormTessaro *UiTestWorld::openWindow() {
    // Only one window and one set of modules exist at a time.
    closeWindow();
    // The modules exist before the window is constructed.
    ProgramModules::create();
    FWindow = new TMainFormTessaro();
    FWindow->show();
    return FWindow;
}

void UiTestWorld::closeWindow() {
    if (FWindow) {
        FWindow->close();
        delete FWindow;
        FWindow = nullptr;
    }
    // Runs even without a window; destroy does nothing when no modules exist.
    ProgramModules::destroy();
}

void UiTestWorld::selectModule(const QString &memberId) {
    auto *list = widget<QListView>("lbSelect");
    QVERIFY(list);
    TListItemsModel *items = FWindow->ModuleItems();
    // Linear search by MemberID; when no row matches, the test fails below.
    for (int row = 0; row < items->Count(); ++row) {
        if (items->At(row).MemberID == memberId) {
            list->setCurrentIndex(items->index(row));
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("module %1 is not listed").arg(memberId)));
}

void UiTestWorld::selectCode(int index) {
    auto *list = widget<QListView>("lbCodes");
    QVERIFY(list);
    // Only the upper bound is checked.
    QVERIFY(index < FWindow->CodeItems()->Count());
    list->setCurrentIndex(FWindow->CodeItems()->index(index));
}

QStringList UiTestWorld::logList() const {
    if (!dmCStuff)
        return {};
    // Without modules, or when dmCStuff gives no list, the result is empty.
    return dmCStuff->LogList().value_or(QStringList());
}

QStringList UiTestWorld::clientFilesHolding(const QStringList &texts, const QList<int> &ports,
                                            int *scanned) const {
    const QString serverFolder = FEnv->root() + QStringLiteral("/server/");
    QList<int> blanked = ports;
    // The server's three ports are always blanked too; ports of 0 are skipped below.
    blanked << FServer.tcpPort() << FServer.httpPort() << FServer.busPort();
    QStringList found;
    int count = 0;
    // Hidden files are included; the whole root is walked and the server folder is skipped by its
    // path prefix.
    QDirIterator files(FEnv->root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(serverFolder))
            continue;
        QFile file(path);
        // A file that cannot be opened is still counted, with no content.
        QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        ++count;
        for (const int port : blanked)
            if (port > 0)
                data.replace(QByteArray::number(port), QByteArray());
        for (const QString &text : texts) {
            // The UTF-16 form is the raw bytes of the QString, two per character.
            const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            if (data.contains(text.toLatin1()) || data.contains(utf16))
                found << text + QStringLiteral(" in ") + path;
        }
    }
    if (scanned)
        *scanned = count;
    return found;
}

void UiTestWorld::closeWindowAndRemoveItsFiles() {
    QStringList leftOver;
    // The paths are gathered before closeWindow, because destroy frees dmTheLocations. They are
    // removed after the window has closed.
    if (dmTheLocations) {
        const QDir data(dmTheLocations->ProjDir);
        for (const QString &name : data.entryList({QStringLiteral("PrintList*")}, QDir::Files))
            leftOver << data.filePath(name);
        const QDir logs(dmTheLocations->TheLogFolder);
        for (const QString &name : logs.entryList({QStringLiteral("Loglist*")}, QDir::Files))
            leftOver << logs.filePath(name);
    }
    closeWindow();
    for (const QString &file : leftOver)
        QFile::remove(file);
}

void UiTestWorld::typeCode(const QString &name, const QString &code) {
    widget<QLineEdit>("edCodeName")->setText(name);
    auto *box = widget<QLineEdit>("edCode");
    box->clear();
    QTest::keyClicks(box, code);
    // The fourth digit hands the change to the server thread: the test goes
    // on once the window has shown its result.
    waitWhileBusy();
}

void UiTestWorld::waitWhileBusy() const {
    // QTRY re-checks while processing events, for up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(!FWindow->Busy(), 30000);
}

void UiTestWorld::waitForBusLink() const {
    QTRY_VERIFY_WITH_TIMEOUT(dmBusConnection->TCPClient.Connected(), 10000);
    // The window has taken the link up too: its connect notification ran
    // (the read-out button is usable from then on).
    if (FWindow)
        QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>("lblConnection")->text(), QStringLiteral("Verbonden"),
                                  10000);
}

std::vector<std::pair<int, int>> UiTestWorld::telegramsUpToNow(BusListener &bus) const {
    // A toggle of group 15, address 254: no module of the demo project is
    // there, and a keypad only takes data after its own header.
    static const std::pair<int, int> marker{254, 0x2F};
    // The marker is only looked for among telegrams after those already received, so a marker from
    // an earlier call is not taken.
    const size_t seen = bus.telegrams().size();
    const auto markerAt = [&bus, seen] {
        const auto all = bus.telegrams();
        // The start is clamped in case the listener was cleared and now holds fewer telegrams than
        // seen.
        const auto at = std::find(all.begin() + qsizetype(std::min(seen, all.size())), all.end(), marker);
        return at == all.end() ? -1 : int(at - all.begin());
    };
    // Wrapped in a lambda so a failing QVERIFY returns from it and not from this non-void method.
    // After a failure markerAt gives -1 and the result is empty.
    [&] {
        QVERIFY(dmBusConnection->TCPClient.Connected());
        dmBusConnection->SendData(marker.first, marker.second, false);
        QTRY_VERIFY_WITH_TIMEOUT(markerAt() >= 0, 10000);
    }();
    std::vector<std::pair<int, int>> before;
    const auto all = bus.telegrams();
    const int end = markerAt();
    // Everything before the marker counts, including telegrams received before this call; any copy
    // of the marker is left out.
    for (int i = 0; i < end; ++i)
        if (all[size_t(i)] != marker)
            before.push_back(all[size_t(i)]);
    return before;
}

void UiTestWorld::waitForFreshPoll() const {
    const auto asked = [this] {
        // Each answered GetPYXUpdateNr call leaves one such line in the server's log.
        return int(FServer.log().count(QStringLiteral(" call TServerMethodsQMS.GetPYXUpdateNr ")));
    };
    const int before = asked();
    // Bounded at 15 s.
    QTRY_VERIFY_WITH_TIMEOUT(asked() >= before + 3, 15000);
}

// The main window against the reference home server on loopback with its
// large demo project (2,000 members, 178 keypads, about 20,000 keypad-action
// rows), on the offscreen platform:
//   - saving a code: from the keypress of the fourth digit to the third
//     telegram of the programming sequence at another bus client, and to the
//     code list rebuilt;
//   - reading a keypad out: from the last of its 489 read-out telegrams to
//     the code list rebuilt, and the window's own share of that work;
//   - the bus monitor: memory taken by a million lines, and the cost of one
//     more line at a million lines against that at a thousand;
//   - a keypad that does not answer: from the read-out request to the
//     window's "antwoordt niet";
//   - the settings dialog's search: from the search query to the home
//     server in the list of servers found;
//   - a home server that stops answering (SIGSTOP): the longest time the
//     window's event loop stands still over three seconds of polls.
//
// Server-call time inside the read-out is taken by wrapping, at link time,
// the calls the window makes to the server (see ServerCallClock below).
#include "ClientDataSet.h"
#include "DSClientClassesQMS.h"
#include "DataMod.h"
#include "Dialogs.h"
#include "FigureReporter.h"
#include "FirebirdDatabase.h"
#include "ImplementationSettings.h"
#include "IniFile.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_FindServers.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "ProgramModules.h"
#include "ServerLinkTest.h"
#include "TKeypadRoad.h"
#include "TListItemsModel.h"
#include "TMonitorListView.h"
#include "TMonitorModel.h"
#include "TessApplication.h"
#include "TestHomeServer.h"
#include "TestSupport.h"
#include "uMainFormTessaro.h"
#include "uOpenDataSets.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// --- server calls ----------------------------------------------------------------
// The read-out's calls to the server (reopening the keypad-action rows,
// applying and re-reading them, the change counter) are linked through the
// __wrap_ functions below (-Wl,--wrap, see CMakeLists.txt), which add their
// time to these totals. A call's time covers the request, the wait for the
// server and the unpacking of its answer into the dataset. Each thread has
// totals of its own: the window's change-counter poll runs on another one.
struct ServerCallClock {
    Clock::duration Calls{};    // TOpenDataSets::PYXOpen / PYXSave, GetPYXUpdateNr
    Clock::duration Opens{};    // PYXOpen (a part of Calls)
    Clock::duration Saves{};    // PYXSave (a part of Calls)
    Clock::duration Requests{}; // every request on the link (a part of Calls)
    int RequestCount = 0;
    int Depth = 0;
    void reset() { *this = ServerCallClock(); }
};
thread_local ServerCallClock serverClock;

template <typename Work> auto timedCall(Clock::duration ServerCallClock::*part, Work work) {
    const bool outer = serverClock.Depth++ == 0;
    const auto start = Clock::now();
    struct Done {
        bool Outer;
        Clock::time_point Start;
        Clock::duration ServerCallClock::*Part;
        ~Done() {
            --serverClock.Depth;
            const auto spent = Clock::now() - Start;
            if (Outer)
                serverClock.Calls += spent;
            if (Part)
                serverClock.*Part += spent;
        }
    } done{outer, start, part};
    return work();
}

} // namespace

// The wrapped functions under their link names: TOpenDataSets::PYXOpen(),
// TOpenDataSets::PYXSave(TLocalQuery *), TServerMethodsQMSClient::GetPYXUpdateNr()
// and TDBXConnection::Request(const QString &, const QJsonObject &).
void realPYXOpen() __asm__("__real__ZN13TOpenDataSets7PYXOpenEv");
void realPYXSave(TLocalQuery *) __asm__("__real__ZN13TOpenDataSets7PYXSaveEP11TLocalQuery");
int realGetPYXUpdateNr(TServerMethodsQMSClient *) __asm__(
    "__real__ZN23TServerMethodsQMSClient14GetPYXUpdateNrEv");
QJsonObject
realRequest(TDBXConnection *, const QString &,
            const QJsonObject &) __asm__("__real__ZN14TDBXConnection7RequestERK7QStringRK11QJsonObject");

void wrapPYXOpen() __asm__("__wrap__ZN13TOpenDataSets7PYXOpenEv");
void wrapPYXSave(TLocalQuery *) __asm__("__wrap__ZN13TOpenDataSets7PYXSaveEP11TLocalQuery");
int wrapGetPYXUpdateNr(TServerMethodsQMSClient *) __asm__(
    "__wrap__ZN23TServerMethodsQMSClient14GetPYXUpdateNrEv");
QJsonObject
wrapRequest(TDBXConnection *, const QString &,
            const QJsonObject &) __asm__("__wrap__ZN14TDBXConnection7RequestERK7QStringRK11QJsonObject");

void wrapPYXOpen() {
    timedCall(&ServerCallClock::Opens, [] { realPYXOpen(); });
}
void wrapPYXSave(TLocalQuery *query) {
    timedCall(&ServerCallClock::Saves, [query] { realPYXSave(query); });
}
int wrapGetPYXUpdateNr(TServerMethodsQMSClient *self) {
    return timedCall(nullptr, [self] { return realGetPYXUpdateNr(self); });
}
QJsonObject wrapRequest(TDBXConnection *self, const QString &op, const QJsonObject &fields) {
    const auto start = Clock::now();
    struct Done {
        Clock::time_point Start;
        ~Done() {
            serverClock.Requests += Clock::now() - Start;
            ++serverClock.RequestCount;
        }
    } done{start};
    return realRequest(self, op, fields);
}

namespace {

// --- another bus client --------------------------------------------------------------
// Reads the bus port on a thread of its own and stamps every byte with the
// moment it arrived, while the window works synchronously on the main thread.
class BusReceiver {
public:
    struct Telegram {
        int Lsb;
        int Msb;
        Clock::time_point Arrived;
    };

    explicit BusReceiver(int port) {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (FSocket < 0 || ::connect(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        FConnected = true;
        FThread = std::thread([this] { run(); });
    }
    ~BusReceiver() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FSocket >= 0)
            ::close(FSocket);
    }
    BusReceiver(const BusReceiver &) = delete;
    BusReceiver &operator=(const BusReceiver &) = delete;

    bool connected() const { return FConnected; }
    // Telegrams received so far; a mark is a count of them.
    int count() const {
        std::lock_guard<std::mutex> lock(FLock);
        return int(FTelegrams.size());
    }
    std::vector<Telegram> since(int mark) const {
        std::lock_guard<std::mutex> lock(FLock);
        return {FTelegrams.begin() + std::min<size_t>(size_t(mark), FTelegrams.size()), FTelegrams.end()};
    }

private:
    void run() {
        // Bounded by the stop flag: every wait is 50 ms at most.
        unsigned char buffer[4096];
        while (!FStop) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
            const auto now = Clock::now();
            if (n <= 0)
                return;
            std::lock_guard<std::mutex> lock(FLock);
            for (ssize_t i = 0; i < n; ++i) {
                if (FHalf < 0) {
                    FHalf = buffer[i];
                } else {
                    FTelegrams.push_back({FHalf, buffer[i], now});
                    FHalf = -1;
                }
            }
        }
    }

    int FSocket = -1;
    bool FConnected = false;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<Telegram> FTelegrams;
    int FHalf = -1;
};

// --- the world: server, program modules, window ------------------------------------

// The demo's firmware-42 keypad (group 3, address 30). It is kept silent on
// the bus, so the window's read-out of it can be fed telegram by telegram.
const QString SilentKeypad = QStringLiteral("1006");
const QString SilentKeypadBus = QStringLiteral("3.30");
// The code slot that is saved (slot 4: code row 29).
constexpr int SavedSlot = 3;
constexpr int ReadoutTelegrams = 489;
// Keypads of the large demo project.
constexpr int LargeDemoKeypads = 178;

struct Keypad {
    QString MemberID;
    int Group = 0;
    int Address = 0;
};

struct World {
    std::unique_ptr<TestEnvironment> Env;
    TestHomeServer Server;
    TMainFormTessaro *Window = nullptr;
    std::unique_ptr<BusReceiver> Bus;
    // Another firmware-42 keypad that answers read-outs itself.
    Keypad Answering;
    Keypad Silent;
    QString Failure;
    bool Started = false;
    // Moments the code list was rebuilt.
    std::vector<Clock::time_point> CodeListResets;
};

World &world() {
    static World w;
    return w;
}

template <typename T> T *widget(const char *name) {
    return world().Window->findChild<T *>(QLatin1String(name));
}

// Processes events until done() or the time is up.
template <typename Done> bool waitFor(Done done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void writeSettings(const QString &file, const TestHomeServer &server) {
    QDir().mkpath(QFileInfo(file).path());
    IniFile ini(file);
    ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerTCP"), QString::number(server.tcpPort()));
    ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerHTTP"), QString::number(server.httpPort()));
    // Today's read-out counts as done: the window does not start one itself.
    ini.WriteDate(QStringLiteral("Update"), QStringLiteral("Time"), QDateTime::currentDateTime());
}

// "group.address (version)" of a module list item.
bool parseDetail(const QString &detail, Keypad &keypad) {
    const QString where = detail.section(u' ', 0, 0);
    bool groupOk = false;
    bool addressOk = false;
    keypad.Group = where.section(u'.', 0, 0).toInt(&groupOk);
    keypad.Address = where.section(u'.', 1, 1).toInt(&addressOk);
    return groupOk && addressOk;
}

bool findKeypads() {
    World &w = world();
    TListItemsModel *items = w.Window->ModuleItems();
    for (int row = 0; row < items->Count(); ++row) {
        const TListItemsModel::Item &item = items->At(row);
        if (!item.Detail.endsWith(QLatin1String("(PYX_42)")))
            continue;
        Keypad keypad;
        keypad.MemberID = item.MemberID;
        if (!parseDetail(item.Detail, keypad))
            continue;
        if (keypad.MemberID == SilentKeypad)
            w.Silent = keypad;
        else if (w.Answering.MemberID.isEmpty())
            w.Answering = keypad;
    }
    return !w.Silent.MemberID.isEmpty() && !w.Answering.MemberID.isEmpty();
}

void openWindow() {
    ProgramModules::create();
    World &w = world();
    w.Window = new TMainFormTessaro();
    w.Window->show();
    QObject::connect(w.Window->CodeItems(), &QAbstractItemModel::modelReset,
                     [] { world().CodeListResets.push_back(Clock::now()); });
}

void closeWindow() {
    World &w = world();
    if (w.Window) {
        w.Window->close();
        delete w.Window;
        w.Window = nullptr;
    }
    ProgramModules::destroy();
}

bool startWorld() {
    World &w = world();
    if (w.Started)
        return w.Failure.isEmpty();
    w.Started = true;
    w.Env = std::make_unique<TestEnvironment>();
    isolateFirebirdEngine(w.Env->root());
    FirebirdDatabase::prepareEmbeddedEngine();
    TMainFormTessaro::EndProcessOnClose = false;
    QDir().mkpath(w.Env->root() + QStringLiteral("/server"));
    const QString database = w.Env->root() + QStringLiteral("/server/project.fdb");
    w.Failure = w.Server.start(database, false,
                               {QStringLiteral("--large-demo"), QStringLiteral("--module-pace"),
                                QStringLiteral("0"), QStringLiteral("--no-bus-traffic"),
                                QStringLiteral("--silent-module"), SilentKeypadBus});
    if (!w.Failure.isEmpty())
        return false;
    writeSettings(w.Env->documents() + QStringLiteral("/Korvane/Tessaro.ini"), w.Server);
    openWindow();
    if (!waitFor([] { return dmBusConnection->TCPClient.Connected(); }, 15000)) {
        w.Failure = QStringLiteral("the window's bus link did not come up");
        return false;
    }
    if (w.Window->ModuleItems()->Count() != LargeDemoKeypads) {
        w.Failure = QStringLiteral("the module list shows %1 keypads, not %2")
                        .arg(w.Window->ModuleItems()->Count())
                        .arg(LargeDemoKeypads);
        return false;
    }
    if (!findKeypads()) {
        w.Failure = QStringLiteral("no two firmware-42 keypads in the module list");
        return false;
    }
    if (QStringLiteral("%1.%2").arg(w.Silent.Group).arg(w.Silent.Address) != SilentKeypadBus) {
        w.Failure = QStringLiteral("keypad %1 is not at %2").arg(SilentKeypad, SilentKeypadBus);
        return false;
    }
    // The window holds every keypad's action rows (178 keypads, 112 each).
    if (DataModuleKVS->cdsPYX->RowCountAll() < LargeDemoKeypads * 112) {
        w.Failure = QStringLiteral("the window holds %1 keypad-action rows")
                        .arg(DataModuleKVS->cdsPYX->RowCountAll());
        return false;
    }
    w.Bus = std::make_unique<BusReceiver>(w.Server.busPort());
    if (!w.Bus->connected()) {
        w.Failure = QStringLiteral("cannot reach the bus port");
        return false;
    }
    Dialogs::clearShownMessages();
    return true;
}

void skip(benchmark::State &state) {
    state.SkipWithError(world().Failure.isEmpty() ? "not ready" : qPrintable(world().Failure));
}

bool selectModule(const QString &memberId) {
    TListItemsModel *items = world().Window->ModuleItems();
    for (int row = 0; row < items->Count(); ++row) {
        if (items->At(row).MemberID == memberId) {
            widget<QListView>("lbSelect")->setCurrentIndex(items->index(row));
            return true;
        }
    }
    return false;
}

bool selectCode(int index) {
    TListItemsModel *items = world().Window->CodeItems();
    if (index >= items->Count())
        return false;
    widget<QListView>("lbCodes")->setCurrentIndex(items->index(index));
    return true;
}

// --- saving a code ------------------------------------------------------------------

// Every save types another code, none of them held by another slot.
void BM_CodeSave(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    if (!selectModule(w.Silent.MemberID))
        return state.SkipWithError("keypad not listed");
    auto *code = widget<QLineEdit>("edCode");
    auto *name = widget<QLineEdit>("edCodeName");
    static int round = 0;
    for (auto _ : state) {
        if (!selectCode(SavedSlot))
            return state.SkipWithError("code slot not listed");
        const QString typed = QString::number(8000 + round++ % 1000);
        Dialogs::clearShownMessages();
        name->setText(QStringLiteral("Bank %1").arg(round));
        code->clear();
        QTest::keyClicks(code, typed.left(3));
        QCoreApplication::processEvents();
        const int mark = w.Bus->count();

        serverClock.reset();
        const auto pressed = Clock::now();
        QTest::keyClick(code, typed.at(3).toLatin1());
        // The server work runs off the window's thread: the save ends when
        // the window shows its result.
        if (!waitFor([&] { return !w.Window->Busy(); }, 30000))
            return state.SkipWithError("the save did not end");
        const auto saved = Clock::now();
        const ServerCallClock calls = serverClock;

        if (!Dialogs::shownMessages().isEmpty())
            return state.SkipWithError(qPrintable(Dialogs::shownMessages().join(u'/')));
        int lsb = 0;
        int msb = 0;
        TdmBusConnection::KeypadCodeWord(typed, lsb, msb);
        const int codeRow = 23 + SavedSlot * 2;
        Clock::time_point third{};
        const bool sent = waitFor(
            [&] {
                const auto telegrams = w.Bus->since(mark);
                for (size_t i = 0; i + 2 < telegrams.size(); ++i) {
                    if (telegrams[i].Lsb == w.Silent.Address && telegrams[i].Msb == 0xF0 + w.Silent.Group &&
                        telegrams[i + 1].Lsb == lsb && telegrams[i + 1].Msb == msb &&
                        telegrams[i + 2].Lsb == codeRow && telegrams[i + 2].Msb == 0) {
                        third = telegrams[i + 2].Arrived;
                        return true;
                    }
                }
                return false;
            },
            5000);
        if (!sent)
            return state.SkipWithError("the programming telegrams did not reach the bus");
        if (w.Window->CodeItems()->At(SavedSlot).Text != name->text())
            return state.SkipWithError("the code list does not show the saved name");
        state.SetIterationTime(std::chrono::duration<double>(saved - pressed).count());
        state.counters["to_bus_ms"] = ms(third - pressed);
        // Where the rest goes: the save (applying, then reading every
        // keypad's rows back) and all requests to the server.
        state.counters["save_ms"] = ms(calls.Saves);
        state.counters["requests_ms"] = ms(calls.Requests);
        state.counters["requests"] = calls.RequestCount;
        // The confirmation and the poll settle before the next keypress.
        QTest::qWait(50);
    }
}

// --- reading a keypad out --------------------------------------------------------------

// The answering keypad reads itself out over the bus (the simulated module
// answers at once, --module-pace 0): from the arrival of its 489th read-out
// telegram at another bus client to the window's code list rebuilt. The
// module holds what the project holds, as on most days. The telegrams come
// faster than the window takes them, so the time includes the window still
// working through earlier ones (backlog_ms: until it starts on the last one).
void BM_ReadoutFromBus(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    if (!selectModule(w.Answering.MemberID))
        return state.SkipWithError("keypad not listed");
    const int readoutMsb = 0x90 + w.Answering.Group;
    // When the window starts on the last telegram: the bus link hands the
    // telegrams to the main thread one by one.
    const TTranslateData windowHandler = dmBusConnection->TranslateData;
    int handled = 0;
    Clock::time_point lastHandled{};
    dmBusConnection->TranslateData = [&](quint8 lsb, quint8 msb) {
        if (msb == readoutMsb && ++handled == ReadoutTelegrams)
            lastHandled = Clock::now();
        windowHandler(lsb, msb);
    };
    const auto restore = qScopeGuard([&] { dmBusConnection->TranslateData = windowHandler; });
    for (auto _ : state) {
        Dialogs::clearShownMessages();
        const int mark = w.Bus->count();
        handled = 0;
        w.CodeListResets.clear();
        w.Window->mReadOutModuleClick();
        Clock::time_point last{};
        const bool done = waitFor(
            [&] {
                if (w.Window->ReadItOut)
                    return false;
                int seen = 0;
                for (const BusReceiver::Telegram &t : w.Bus->since(mark)) {
                    if (t.Msb == readoutMsb && ++seen == ReadoutTelegrams) {
                        last = t.Arrived;
                        break;
                    }
                }
                return seen == ReadoutTelegrams && !w.CodeListResets.empty() &&
                       w.CodeListResets.back() > last;
            },
            20000);
        if (!done)
            return state.SkipWithError("the read-out did not end");
        if (!Dialogs::shownMessages().isEmpty())
            return state.SkipWithError(qPrintable(Dialogs::shownMessages().join(u'/')));
        const auto rebuilt = w.CodeListResets.back();
        state.SetIterationTime(std::chrono::duration<double>(rebuilt - last).count());
        state.counters["backlog_ms"] = ms(lastHandled - last);
        state.counters["window_ms"] = ms(rebuilt - lastHandled);
        QTest::qWait(50);
    }
}

// A memory image of a firmware-42 keypad with a code in every slot; the two
// variants hold different codes, so every read-out rewrites all 45 code rows.
QByteArray keypadImage(int variant) {
    QByteArray image(245, '\0');
    for (int slot = 0; slot < TMainFormTessaro::SlotCount(42); ++slot) {
        int lsb = 0;
        int msb = 0;
        TdmBusConnection::KeypadCodeWord(QString::number((variant ? 3000 : 2000) + slot), lsb, msb);
        image[46 + 4 * slot] = char(lsb);
        image[47 + 4 * slot] = char(msb);
    }
    return image;
}

// The silent keypad's read-out fed to the window's TranslateData on the main
// thread, as the bus link hands the telegrams over: the time of the 489th
// call (which decodes the image, writes the rows, saves them on the server
// and rebuilds the code list), and that time less the server calls in it.
void BM_ReadoutProcess(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    if (!selectModule(w.Silent.MemberID))
        return state.SkipWithError("keypad not listed");
    const quint8 readoutMsb = quint8(0x90 + w.Silent.Group);
    static int round = 0;
    for (auto _ : state) {
        const int variant = round++ % 2;
        const QByteArray image = keypadImage(variant);
        Dialogs::clearShownMessages();
        w.Window->mReadOutModuleClick();
        if (!w.Window->ReadItOut)
            return state.SkipWithError("the read-out did not start");
        Clock::duration feeding{};
        for (int i = 0; i < ReadoutTelegrams - 1; ++i) {
            const auto fed = Clock::now();
            w.Window->TranslateData(i % 2 == 0 ? quint8(image.at(i / 2)) : quint8(i / 2), readoutMsb);
            feeding += Clock::now() - fed;
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const int i = ReadoutTelegrams - 1;
        serverClock.reset();
        const auto start = Clock::now();
        w.Window->TranslateData(quint8(image.at(i / 2)), readoutMsb);
        // The rows are stored off the window's thread; the read-out ends when
        // the window shows its report.
        if (!waitFor([&] { return !w.Window->Busy(); }, 30000))
            return state.SkipWithError("the read-out's storing did not end");
        const auto end = Clock::now();
        const ServerCallClock calls = serverClock;
        const double offThread = w.Window->Road().LastServerWorkMs();

        if (w.Window->ReadItOut || !Dialogs::shownMessages().isEmpty())
            return state.SkipWithError("the read-out did not end as it should");
        const QString first = QString::number(variant ? 3000 : 2000);
        if (widget<QLineEdit>("edCode")->text() != first)
            return state.SkipWithError("the first slot does not show the code read out");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The window's own time: less the server calls on its thread and the
        // server work on the road's thread.
        state.counters["process_ms"] = ms(end - start - calls.Calls) - offThread;
        state.counters["off_thread_ms"] = offThread;
        // The window's time for each of the 488 telegrams before the last.
        state.counters["telegram_us"] = ms(feeding) * 1000 / (ReadoutTelegrams - 1);
        state.counters["server_calls_ms"] = ms(calls.Calls);
        state.counters["requests_ms"] = ms(calls.Requests);
        state.counters["requests"] = calls.RequestCount;
        state.counters["open_ms"] = ms(calls.Opens);
        state.counters["save_ms"] = ms(calls.Saves);
        QTest::qWait(50);
    }
}

// --- the bus monitor ----------------------------------------------------------------

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Telegrams for the monitor: the door lock's toggle (relay group 1, address
// 12), whose line names its sender (found among the 2,000 members), and a
// dimmer value (function 4), whose line names no sender.
struct Telegram {
    quint8 Lsb;
    quint8 Msb;
};
constexpr Telegram Toggle{12, 0x21};
constexpr Telegram DimmerValue{50, 0x41};

void monitorLines(Telegram telegram, int count, int eventsEvery) {
    for (int i = 1; i <= count; ++i) {
        world().Window->TranslateData(telegram.Lsb, telegram.Msb);
        if (i % eventsEvery == 0)
            QCoreApplication::processEvents();
    }
}

// Seconds per line over a run of lines appended to a monitor of the size it
// has now, events processed every 100 lines (the monitor repaints).
constexpr int SampleLines = 2000;
constexpr int EventsEvery = 100;

double secondsPerLine(Telegram telegram) {
    const auto start = Clock::now();
    monitorLines(telegram, SampleLines, EventsEvery);
    return std::chrono::duration<double>(Clock::now() - start).count() / SampleLines;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One repetition, with the window shown and its monitor visible:
//   - the cost of a line with 1,000 lines in the monitor: the median of runs,
//     each started afresh at 1,000 lines;
//   - the resident memory added by a million lines, appended to the window's
//     monitor model as TranslateData appends them (a million TranslateData
//     calls would take minutes: each toggle looks its sender up among the
//     2,000 members), events processed every 1,000 lines;
//   - the cost of a line at a million lines, the median of runs.
// Lines are timed through TranslateData, for toggles and for dimmer values.
void BM_Monitor(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    auto *monitor = widget<TMonitorListView>("memMonitor");
    if (!monitor->isVisible())
        w.Window->btnShowBusMonitorClick();
    if (!waitFor([&] { return monitor->isVisible(); }, 2000))
        return state.SkipWithError("the bus monitor is not shown");
    TMonitorModel *model = monitor->model();
    constexpr int Lines = 1000000;
    constexpr int Runs = 7;
    for (auto _ : state) {
        std::vector<double> toggleSmall;
        std::vector<double> valueSmall;
        for (int run = 0; run < Runs; ++run) {
            for (const Telegram telegram : {Toggle, DimmerValue}) {
                w.Window->ClearBusMonitor();
                monitorLines(telegram, 1000, EventsEvery);
                (telegram.Msb == Toggle.Msb ? toggleSmall : valueSmall).push_back(secondsPerLine(telegram));
            }
        }

        w.Window->ClearBusMonitor();
        QCoreApplication::processEvents();
        // Free memory goes back to the system first, so that what is counted
        // is what the lines take and not what an earlier run left free.
        malloc_trim(0);
        const long before = residentKiB();
        const auto start = Clock::now();
        w.Window->TranslateData(Toggle.Lsb, Toggle.Msb);
        const QString sender = w.Window->NameMon;
        for (int line = 2; line <= Lines; ++line) {
            const QTime now = QTime::currentTime();
            model->Append(Toggle.Msb >> 4, Toggle.Msb & 15, Toggle.Lsb, sender, now.hour(), now.minute(),
                          now.second());
            if (line % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const auto filled = Clock::now();
        const long after = residentKiB();
        if (model->Count() != Lines || !model->Line(Lines - 1).contains(sender))
            return state.SkipWithError("the monitor does not hold a million lines");

        std::vector<double> toggleLarge;
        std::vector<double> valueLarge;
        for (int run = 0; run < Runs; ++run) {
            toggleLarge.push_back(secondsPerLine(Toggle));
            valueLarge.push_back(secondsPerLine(DimmerValue));
        }
        state.SetIterationTime(std::chrono::duration<double>(filled - start).count());
        state.counters["added_mb"] = double(after - before) / 1024.0;
        state.counters["toggle_us_1k"] = median(toggleSmall) * 1e6;
        state.counters["toggle_us_1m"] = median(toggleLarge) * 1e6;
        state.counters["ratio"] = median(toggleLarge) / median(toggleSmall);
        state.counters["value_us_1k"] = median(valueSmall) * 1e6;
        state.counters["value_us_1m"] = median(valueLarge) * 1e6;
        state.counters["value_ratio"] = median(valueLarge) / median(valueSmall);
        w.Window->ClearBusMonitor();
        QCoreApplication::processEvents();
    }
}

// --- waits the window tests leave to the benchmarks --------------------------------

// A read-out of the keypad that never answers: from the request to the
// message, which the window gives after three ticks of its one-second watch.
void BM_SilentReadOutReport(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    if (!selectModule(w.Silent.MemberID))
        return state.SkipWithError("keypad not listed");
    const QString noAnswer = QStringLiteral("De geselecteerde module antwoordt niet. Kijk instellingen na.");
    for (auto _ : state) {
        Dialogs::clearShownMessages();
        const auto asked = Clock::now();
        w.Window->mReadOutModuleClick();
        if (!w.Window->ReadItOut)
            return state.SkipWithError("the read-out did not start");
        if (!waitFor([&] { return Dialogs::shownMessages().contains(noAnswer); }, 20000))
            return state.SkipWithError("no message came");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
        Dialogs::clearShownMessages();
    }
}

// The settings dialog's search on loopback: from the query to the large demo
// project's home server listed among the servers found.
void BM_SearchHomeServer(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    if (w.Server.discoveryPort() <= 0)
        return state.SkipWithError("the home server answers no search");
    ImplementationSettings::setValue(ImplementationSettings::DiscoveryPort,
                                     QString::number(w.Server.discoveryPort()));
    TClientDataSet *found = dmFindServers->cdsFindServers;
    for (auto _ : state) {
        const auto asked = Clock::now();
        dmFindServers->Search4LXP();
        if (!waitFor([&] { return found->RecordCount() >= 1; }, 10000))
            return state.SkipWithError("the home server was not found");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
    }
}

// The home server stopped (it takes connections and never answers): the
// window's change-counter polls go on for three seconds, and the longest a
// zero-time timer waits to fire is the figure. Last: the server's links are
// not the same afterwards.
void BM_StoppedServerGap(benchmark::State &state) {
    if (!startWorld())
        return skip(state);
    World &w = world();
    const auto pid = pid_t(w.Server.pid());
    if (pid <= 0)
        return state.SkipWithError("no server process");
    for (auto _ : state) {
        if (::kill(pid, SIGSTOP) != 0)
            return state.SkipWithError("cannot stop the server");
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        QObject context;
        QElapsedTimer total;
        total.start();
        qint64 worstNs = 0;
        while (total.elapsed() < 3000) {
            QElapsedTimer round;
            round.start();
            bool fired = false;
            QTimer::singleShot(0, &context, [&fired] { fired = true; });
            while (!fired && round.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!fired)
                return state.SkipWithError("the event loop stood still for ten seconds");
            worstNs = std::max(worstNs, round.nsecsElapsed());
        }
        state.SetIterationTime(double(worstNs) / 1e9);
    }
}

BENCHMARK(BM_CodeSave)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadoutFromBus)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadoutProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Monitor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SilentReadOutReport)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchHomeServer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StoppedServerGap)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The medians of the counters too.
class UiReporter : public FigureReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            for (const auto &[name, counter] : run.counters)
                counterMedians[run.run_name.function_name + '/' + name] = counter.value;
        }
        FigureReporter::ReportRuns(runs);
    }
    double counter(const std::string &name) const {
        const auto it = counterMedians.find(name);
        return it == counterMedians.end() ? -1.0 : it->second;
    }
    std::map<std::string, double> counterMedians;
};

} // namespace

int main(int argc, char **argv) {
    TessApplication app(argc, argv);
    // The program's diagnostic lines would bury the results.
    QLoggingCategory::setFilterRules(QStringLiteral("tessaro.diagnostic=false"));
    benchmark::Initialize(&argc, argv);
    UiReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto figure = [](const char *name, double value, const char *unit) {
        if (value >= 0)
            std::printf("FIGURE %s %.3f %s\n", name, value, unit);
    };
    figure("code_save_to_bus_ms", reporter.counter("BM_CodeSave/to_bus_ms"), "ms");
    figure("code_save_total_ms", reporter.median("BM_CodeSave"), "ms");
    figure("readout_total_ms", reporter.median("BM_ReadoutFromBus"), "ms");
    figure("readout_process_ms", reporter.counter("BM_ReadoutProcess/process_ms"), "ms");
    figure("readout_fed_total_ms", reporter.median("BM_ReadoutProcess"), "ms");
    figure("readout_server_calls_ms", reporter.counter("BM_ReadoutProcess/server_calls_ms"), "ms");
    figure("monitor_1m_mb", reporter.counter("BM_Monitor/added_mb"), "MB");
    figure("monitor_append_ratio", reporter.counter("BM_Monitor/ratio"), "x");
    figure("monitor_append_ratio_values", reporter.counter("BM_Monitor/value_ratio"), "x");
    figure("monitor_toggle_line_us", reporter.counter("BM_Monitor/toggle_us_1m"), "us");
    figure("monitor_value_line_us", reporter.counter("BM_Monitor/value_us_1m"), "us");
    // Once limits inside the window tests: the silent module's report (5 s in
    // tst_ui_readout), the search (the dialog's search time in tst_ui_config)
    // and the stopped server (300 ms in tst_ui_session).
    figure("readout_silent_report_ms", reporter.median("BM_SilentReadOutReport"), "ms");
    figure("search_home_server_ms", reporter.median("BM_SearchHomeServer"), "ms");
    figure("ui_stopped_server_gap_ms", reporter.median("BM_StoppedServerGap"), "ms");
    if (!world().Failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(world().Failure));
    std::fflush(stdout);

    // Before the statics go: the window and its modules, the bus client, the
    // server, then the test environment restores what it changed.
    World &w = world();
    w.Bus.reset();
    closeWindow();
    w.Server.stop();
    w.Env.reset();
    return 0;
}

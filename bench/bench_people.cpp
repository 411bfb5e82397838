// One person on every keypad, with the main window against the reference
// home server and its large demo project (178 keypads, 19,936 keypad-action
// rows), on the offscreen platform:
//   - opening the person window: from the menu item to the window shown
//     with every person on every keypad;
//   - one person's code on 10 keypads: from the panel's button to the result
//     list, every keypad programmed;
//   - reading out every keypad: from the menu item to the report, the
//     simulated keypads answering at once (--module-pace 0), so the figure
//     is Tessaro's own time;
//   - the same at the field bus's pace (--module-pace 300, the server
//     started again on the same project), over the time the 489 read-out
//     telegrams of every keypad alone need at that pace.
#include "Dialogs.h"
#include "FigureReporter.h"
#include "FirebirdDatabase.h"
#include "IniFile.h"
#include "KVC_BusConnection.h"
#include "ProgramModules.h"
#include "ServerLinkTest.h"
#include "TKeypadCheckAll.h"
#include "TListItemsModel.h"
#include "TPersonsModel.h"
#include "TessApplication.h"
#include "TestHomeServer.h"
#include "TestSupport.h"
#include "uCheckReportForm.h"
#include "uMainFormTessaro.h"
#include "uPersonsForm.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int LargeDemoKeypads = 178;
constexpr int ReadoutTelegrams = 489;
// The field bus's pace, telegrams a second.
constexpr int BusPace = 300;
constexpr int PlacedKeypads = 10;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct World {
    std::unique_ptr<TestEnvironment> Env;
    TestHomeServer Server;
    QString Database;
    TMainFormTessaro *Window = nullptr;
    int Pace = -1;
    QString Failure;
    bool Started = false;
};

World &world() {
    static World w;
    return w;
}

// Runs the event loop until done() or the time is up. The loop sleeps
// between events, as the program's own does: a loop that spins would take a
// core from the home server and the window's threads.
template <typename Done> bool waitFor(Done done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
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

// The server on the large demo project at Pace, and the window on it.
bool startWorld(int Pace) {
    World &w = world();
    if (w.Started && w.Pace == Pace)
        return w.Failure.isEmpty();
    if (!w.Started) {
        w.Started = true;
        w.Env = std::make_unique<TestEnvironment>();
        isolateFirebirdEngine(w.Env->root());
        FirebirdDatabase::prepareEmbeddedEngine();
        TMainFormTessaro::EndProcessOnClose = false;
        QDir().mkpath(w.Env->root() + QStringLiteral("/server"));
        w.Database = w.Env->root() + QStringLiteral("/server/project.fdb");
    } else {
        // The same project again, at another pace.
        closeWindow();
        w.Server.stop();
    }
    w.Pace = Pace;
    w.Failure = w.Server.start(w.Database, false,
                               {QStringLiteral("--large-demo"), QStringLiteral("--module-pace"),
                                QString::number(Pace), QStringLiteral("--no-bus-traffic")});
    if (!w.Failure.isEmpty())
        return false;
    const QString settings = w.Env->documents() + QStringLiteral("/Korvane/Tessaro.ini");
    QDir().mkpath(QFileInfo(settings).path());
    IniFile ini(settings);
    ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerTCP"), QString::number(w.Server.tcpPort()));
    ini.WriteString(QStringLiteral("Path"), QStringLiteral("ServerHTTP"),
                    QString::number(w.Server.httpPort()));
    // Today's read-out counts as done: the window does not start one itself.
    ini.WriteDate(QStringLiteral("Update"), QStringLiteral("Time"), QDateTime::currentDateTime());
    ProgramModules::create();
    w.Window = new TMainFormTessaro();
    w.Window->show();
    if (!waitFor([] { return dmBusConnection->TCPClient.Connected(); }, 15000)) {
        w.Failure = QStringLiteral("the window's bus link did not come up");
        return false;
    }
    if (w.Window->ModuleItems()->Count() != LargeDemoKeypads) {
        w.Failure = QStringLiteral("the module list shows %1 keypads").arg(w.Window->ModuleItems()->Count());
        return false;
    }
    Dialogs::clearShownMessages();
    return true;
}

void skip(benchmark::State &state) {
    state.SkipWithError(world().Failure.isEmpty() ? "not ready" : qPrintable(world().Failure));
}

QAction *menuItem(const char *name) {
    return world().Window->findChild<QAction *>(QLatin1String(name));
}

void closePersons() {
    if (TPersonsForm *form = TPersonsForm::Current()) {
        // Closed, it deletes itself later: now, so the next open makes it anew.
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// --- the person window ------------------------------------------------------------

void BM_PersonViewOpen(benchmark::State &state) {
    if (!startWorld(0))
        return skip(state);
    QAction *persons = menuItem("mPersons");
    if (!persons)
        return state.SkipWithError("no menu item mPersons");
    for (auto _ : state) {
        closePersons();
        const auto start = Clock::now();
        persons->trigger();
        TPersonsForm *form = TPersonsForm::Current();
        if (!form || !QTest::qWaitForWindowExposed(form, 5000))
            return state.SkipWithError("the person window did not show");
        QCoreApplication::processEvents();
        const auto shown = Clock::now();
        // Gebruiker 1 to 4 of the large project and the six of the small one.
        if (form->People()->rowCount() < 10 ||
            form->People()->columnCount() != TPersonsModel::FirstKeypadColumn + LargeDemoKeypads)
            return state.SkipWithError("the person window does not show every person on every keypad");
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
}

// --- one code on 10 keypads ------------------------------------------------------------

void BM_CodeOnTenKeypads(benchmark::State &state) {
    if (!startWorld(0))
        return skip(state);
    if (!TPersonsForm::Current())
        menuItem("mPersons")->trigger();
    TPersonsForm *form = TPersonsForm::Current();
    if (!form)
        return state.SkipWithError("the person window did not open");
    auto *keypads = form->findChild<QListWidget *>(QStringLiteral("lwKeypads"));
    auto *result = form->findChild<QLabel *>(QStringLiteral("lblResult"));
    static int round = 0;
    for (auto _ : state) {
        ++round;
        const QString name = QStringLiteral("Bezoeker %1").arg(round);
        form->findChild<QLineEdit *>(QStringLiteral("edPersonName"))->setText(name);
        form->findChild<QLineEdit *>(QStringLiteral("edPersonCode"))
            ->setText(QString::number(9000 + round * 7));
        // Ten keypads of the large project, past the three of the small one.
        for (int i = 0; i < keypads->count(); ++i)
            keypads->item(i)->setCheckState(i >= 3 && i < 3 + PlacedKeypads ? Qt::Checked : Qt::Unchecked);
        auto *button = form->findChild<QPushButton *>(QStringLiteral("btnPlaceCode"));
        const auto start = Clock::now();
        button->click();
        if (!waitFor([&] { return result->text() == QStringLiteral("Code van ") + name; }, 60000))
            return state.SkipWithError("the code was not placed");
        const auto done = Clock::now();
        const QStringList lines = form->ResultLines();
        if (lines.size() != PlacedKeypads || !std::all_of(lines.cbegin(), lines.cend(), [](const QString &l) {
                return l.contains(QStringLiteral(": geprogrammeerd"));
            }))
            return state.SkipWithError(qPrintable(lines.join(u'/')));
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        state.counters["per_keypad_ms"] = ms(done - start) / PlacedKeypads;
        // The poll and the repaint settle before the next round.
        QTest::qWait(50);
    }
}

// --- every keypad read out ---------------------------------------------------------------

// From the menu item to the report; true when every keypad was read out and stored.
bool checkAll(benchmark::State &state, Clock::duration &took) {
    closePersons();
    int reports = 0;
    TCheckReportForm::OnShown = [&reports](TCheckReportForm *) { ++reports; };
    QAction *check = menuItem("mCheckAllKeypads");
    if (!check) {
        state.SkipWithError("no menu item mCheckAllKeypads");
        return false;
    }
    Dialogs::clearShownMessages();
    const auto start = Clock::now();
    check->trigger();
    const bool ended = waitFor([&reports] { return reports > 0; }, 30 * 60 * 1000);
    took = Clock::now() - start;
    TCheckReportForm::OnShown = nullptr;
    if (!ended) {
        state.SkipWithError("the check did not end");
        return false;
    }
    QStandardItemModel *rows = TCheckReportForm::Current()->Rows();
    for (int row = 0; row < rows->rowCount(); ++row)
        if (rows->index(row, TCheckReportForm::ColState).data().toString() != QStringLiteral("uitgelezen")) {
            state.SkipWithError(qPrintable(rows->index(row, TCheckReportForm::ColKeypad).data().toString() +
                                           QStringLiteral(": ") +
                                           rows->index(row, TCheckReportForm::ColState).data().toString()));
            return false;
        }
    if (rows->rowCount() != LargeDemoKeypads) {
        state.SkipWithError("the report does not list every keypad");
        return false;
    }
    return true;
}

void BM_CheckAllKeypads(benchmark::State &state) {
    if (!startWorld(0))
        return skip(state);
    for (auto _ : state) {
        Clock::duration took{};
        if (!checkAll(state, took))
            return;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        state.counters["per_keypad_ms"] = ms(took) / LargeDemoKeypads;
        QTest::qWait(200);
    }
}

void BM_CheckAllAtBusPace(benchmark::State &state) {
    if (!startWorld(BusPace))
        return skip(state);
    // What the telegrams alone need: 489 a keypad at the bus's pace.
    const double telegramsS = double(LargeDemoKeypads) * ReadoutTelegrams / BusPace;
    for (auto _ : state) {
        Clock::duration took{};
        if (!checkAll(state, took))
            return;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        state.counters["ratio"] = std::chrono::duration<double>(took).count() / telegramsS;
        QTest::qWait(200);
    }
}

BENCHMARK(BM_PersonViewOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CodeOnTenKeypads)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CheckAllKeypads)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// About five minutes a round.
BENCHMARK(BM_CheckAllAtBusPace)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->ReportAggregatesOnly(true);

// The medians of the counters too.
class PeopleReporter : public FigureReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            // One repetition reports no aggregate: its run is its median.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type != Run::RT_Iteration)
                continue;
            if (!median && counterMedians.count(run.run_name.function_name + "/time"))
                continue;
            counterMedians[run.run_name.function_name + "/time"] = run.GetAdjustedRealTime();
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
    PeopleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto figure = [](const char *name, double value, const char *unit) {
        if (value >= 0)
            std::printf("FIGURE %s %.3f %s\n", name, value, unit);
    };
    figure("person_view_open_ms", reporter.counter("BM_PersonViewOpen/time"), "ms");
    figure("code_on_all_keypads_ms", reporter.counter("BM_CodeOnTenKeypads/time"), "ms");
    figure("check_all_keypads_s", reporter.counter("BM_CheckAllKeypads/time"), "s");
    figure("check_all_keypad_ms", reporter.counter("BM_CheckAllKeypads/per_keypad_ms"), "ms");
    figure("check_all_bus_ratio", reporter.counter("BM_CheckAllAtBusPace/ratio"), "x");
    if (!world().Failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(world().Failure));
    std::fflush(stdout);

    // Before the statics go: the window and its modules, the server, then
    // the test environment restores what it changed.
    World &w = world();
    closeWindow();
    w.Server.stop();
    w.Env.reset();
    return 0;
}

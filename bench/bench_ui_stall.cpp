// How long the window's thread goes without handling events while a code
// save waits on a home server that answers after 5 s: a 1 ms timer measures
// the largest gap between its ticks from the fourth digit to the result.
#include "Dialogs.h"
#include "UiTestWorld.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

// Set by main before the benchmarks run; the benchmark body reaches the window and the slow server
// only through this pointer.
UiTestWorld *world = nullptr;

void BM_UiStallDuringSlowSave(benchmark::State &state) {
    // Static so that it keeps counting across iterations, giving each round its own slot and code:
    // round 0 selects slot 3 and types "6100", round 1 selects slot 4 and types "6101", and round
    // 5 is back at slot 3 with "6105".
    static int round = 0;
    for (auto _ : state) {
        world->selectCode(3 + round % 5);
        const QString code = QString::number(6100 + round++);
        double worstMs = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        // The timer only fires while the event loop runs, so the longest gap between two ticks is
        // the longest time the thread spent away from events; with a 1 ms interval, any gap well
        // above 1 ms is a stall.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worstMs = std::max(worstMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        world->widget<QLineEdit>("edCodeName")->setText(QStringLiteral("Traag"));
        auto *box = world->widget<QLineEdit>("edCode");
        box->clear();
        // The first three digits are typed before the clock starts, so only the fourth digit,
        // which completes the code, falls inside the measured span.
        QTest::keyClicks(box, code.left(3));
        sinceTick.start();
        ticker.start();
        QTest::keyClick(box, code.at(3).toLatin1());
        // The keypress itself is handled inside the measured span too.
        worstMs = std::max(worstMs, sinceTick.nsecsElapsed() / 1e6);
        // The window is polled until it is no longer busy, with a 60 s cap against a save that
        // never ends; each processEvents call spends at most 5 ms, so the ticker keeps firing
        // whenever the thread is free.
        QDeadlineTimer deadline(60000);
        while (world->window()->Busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        // A result label that does not end in " aangepast" means the save did not go through; its
        // text becomes the skip message, and no time is recorded for the round.
        if (!world->widget<QLabel>("lblpanProgrammed")->text().endsWith(QStringLiteral(" aangepast")))
            return state.SkipWithError(qPrintable(world->widget<QLabel>("lblpanProgrammed")->text()));
        // With UseManualTime, the reported iteration time is the worst gap rather than the wall
        // time of the save, so the benchmark's time column shows the stall.
        state.SetIterationTime(worstMs / 1000.0);
        state.counters["stall_ms"] = worstMs;
    }
}

BENCHMARK(BM_UiStallDuringSlowSave)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The offscreen platform lets the window be created and driven without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UiTestWorld w;
    world = &w;
    // The server is told to delay every apply by 5000 ms; the window, bus link and module are
    // prepared before benchmark::Initialize, so no benchmark time covers them.
    w.startServer({QStringLiteral("--apply-delay-ms"), QStringLiteral("5000")});
    w.writeServerSettings();
    w.readOutDoneToday();
    w.openWindow();
    w.waitForBusLink();
    w.selectModule(QString::fromLatin1(UiTestWorld::Pyx42));
    benchmark::Initialize(&argc, argv);
    std::vector<double> worst;
    // Copies the stall_ms counter of every reported run into the vector given by main, then prints
    // as the console reporter normally does.
    struct Reporter : benchmark::ConsoleReporter {
        std::vector<double> *Values;
        void ReportRuns(const std::vector<Run> &runs) override {
            for (const Run &r : runs)
                if (r.counters.count("stall_ms"))
                    Values->push_back(r.counters.at("stall_ms"));
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    reporter.Values = &worst;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    w.closeWindow();
    if (!worst.empty())
        std::printf("FIGURE ui_stall_max_ms %.3f ms\n", *std::max_element(worst.begin(), worst.end()));
    benchmark::Shutdown();
    return 0;
}

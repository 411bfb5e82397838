// Saving and loading a 100,000-row bus-monitor dataset as an XML data packet,
// against a bare QXmlStreamReader pass over the same file that reads every
// attribute value of every ROW as a string.
#include "ClientDataSet.h"
#include "FigureReporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>

namespace {

// Both the generated packet size and the row-count check in the load and bare-pass benchmarks use
// this value.
constexpr int RowCount = 100000;

TFieldDefs busMonitorFields() {
    TFieldDefs defs;
    defs.Add(QStringLiteral("Nr"), ftAutoInc);
    defs.Add(QStringLiteral("Date"), ftString, 20);
    defs.Add(QStringLiteral("Time"), ftString, 20);
    defs.Add(QStringLiteral("Aad"), ftInteger);
    defs.Add(QStringLiteral("Agr"), ftInteger);
    defs.Add(QStringLiteral("AName"), ftString, 50);
    defs.Add(QStringLiteral("AFct"), ftString, 20);
    defs.Add(QStringLiteral("Origin"), ftString, 15);
    return defs;
}

TDataPacket busMonitorPacket() {
    // Rows cycle through these lists by index, i % 6 and i % 4, so every value occurs many times
    // in the 100,000 rows.
    static const char *const functions[] = {"Aan", "Uit", "Dim", "Toggle", "Puls", "-"};
    static const char *const origins[] = {"Bus", "192.168.1.20", "Touchscreen", "Timer"};
    TDataPacket packet;
    packet.FieldDefs = busMonitorFields();
    packet.Rows.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) {
        // Rows are 3 s apart and the hours wrap at 24: i = 1250 gives 3750 s, which is "01:02:30",
        // and i = 28800 gives 86400 s, which is "00:00:00".
        const int seconds = i * 3;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        // The values follow the field order of busMonitorFields. Every name contains '&', which
        // the XML writer must escape as an entity, so escaping is part of both the save and the
        // load cost.
        packet.Rows.append({i + 1, QStringLiteral("08-03-2024"), time, i % 256, i % 16,
                            QStringLiteral("Module %1 & hall").arg(i % 500),
                            QString::fromLatin1(functions[i % 6]), QString::fromLatin1(origins[i % 4])});
    }
    return packet;
}

// Holds the temporary directory and the reference XML file, written once by the constructor. The
// directory and its files are removed when the static instance is destroyed at exit.
struct Files {
    QTemporaryDir dir;
    QString xml;
    Files()
        : xml(dir.path() + QStringLiteral("/BusMonitor2024-03-08.xml")) {
        TClientDataSet ds;
        ds.LoadFromPacket(busMonitorPacket());
        ds.SaveToFile(xml);
    }
};

// Built on the first call, so the 100,000-row file is written once and shared by all three
// benchmarks and by bytesPerLoadedRow.
Files &files() {
    static Files f;
    return f;
}

// The dataset is filled once, outside the loop, so each iteration times only the writing of
// saved.xml, which it overwrites.
void BM_SaveXml(benchmark::State &state) {
    TClientDataSet ds;
    ds.LoadFromPacket(busMonitorPacket());
    const QString target = files().dir.path() + QStringLiteral("/saved.xml");
    for (auto _ : state)
        ds.SaveToFile(target);
}

// A new dataset is made and destroyed in each iteration, so parsing, row storage and teardown are
// all timed; a load that yields any other row count is reported as an error.
void BM_LoadXml(benchmark::State &state) {
    const QString file = files().xml;
    for (auto _ : state) {
        TClientDataSet ds;
        ds.LoadFromFile(file);
        if (ds.RecordCount() != RowCount)
            state.SkipWithError("wrong row count");
    }
}

// Reads the same file and turns every ROW attribute into a QString without storing anything, which
// gives a floor for what the full load costs. The raw file read is timed here too.
void BM_BareXmlPass(benchmark::State &state) {
    const QString file = files().xml;
    for (auto _ : state) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        const QByteArray bytes = f.readAll();
        QXmlStreamReader reader(bytes);
        qsizetype rows = 0, chars = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement &&
                reader.name() == QLatin1String("ROW")) {
                ++rows;
                for (const QXmlStreamAttribute &a : reader.attributes()) {
                    const QString value = a.value().toString();
                    chars += value.size();
                }
            }
        }
        // Keeps the character total observable, so the string conversions in the loop cannot be
        // optimised away.
        benchmark::DoNotOptimize(chars);
        if (reader.hasError() || rows != RowCount)
            state.SkipWithError("bare pass failed");
    }
}

// Seven repetitions with aggregates only; main takes each benchmark's median from the reporter by
// name.
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareXmlPass)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Heap bytes a loaded dataset holds per row.
double bytesPerLoadedRow() {
    // Free heap is first returned to the system, so the in-use byte count (uordblks) before the
    // load is a clean baseline. The dataset stays alive until after the second reading, so the
    // difference divided by RowCount is the heap the loaded rows hold, e.g. 48,000,000 bytes gives
    // 480 bytes per row.
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto ds = std::make_unique<TClientDataSet>();
    ds->LoadFromFile(files().xml);
    const size_t after = mallinfo2().uordblks;
    return double(after - before) / RowCount;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Returns -1 for a benchmark with no median, for example one left out by a filter, so that
    // figure is not printed.
    auto median = [&](const char *name) {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? -1.0 : it->second;
    };
    const double save = median("BM_SaveXml"), load = median("BM_LoadXml"), bare = median("BM_BareXmlPass");
    if (save >= 0)
        std::printf("FIGURE xml_save_ms %.3f ms\n", save);
    if (load >= 0)
        std::printf("FIGURE xml_load_ms %.3f ms\n", load);
    if (bare >= 0)
        std::printf("FIGURE xml_bare_pass_ms %.3f ms\n", bare);
    // The ratio needs both medians and a non-zero bare pass: a 400 ms load against a 100 ms bare
    // pass prints "4.00 x".
    if (load >= 0 && bare > 0)
        std::printf("FIGURE xml_load_ratio %.2f x\n", load / bare);
    std::printf("FIGURE xml_bytes_per_row %.0f bytes\n", bytesPerLoadedRow());
    return 0;
}

// Opening a members-like dataset of 10,000 rows from a provider, filtering it to
// the keypad modules and locating members by MemberID.
#include "ClientDataSet.h"
#include "CustomProvider.h"
#include "FigureReporter.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int RowCount = 10000;

// The members table: 75 stored fields; the dataset adds its 3 calculated ones.
TFieldDefs memberFields() {
    // 75 stored fields: the key, the ID, 8 STRVAL, 20 MODINFO, 16 PARAM, 6 location fields and 23
    // others. With the 3 calculated fields this gives the 78 that BM_OpenMembers checks.
    TFieldDefs defs;
    auto text = [&](const QString &name, int size) { defs.Add(name, ftString, size); };
    auto integer = [&](const QString &name) { defs.Add(name, ftInteger); };
    // The key must be added first, because row[0] and defs[0] below both assume it is column 0.
    defs.Add(QStringLiteral("MEMBERKEY"), ftInteger, 0, true);
    text(QStringLiteral("MEMBERID"), 20);
    for (int i = 1; i <= 8; ++i)
        text(QStringLiteral("STRVAL%1").arg(i), 20);
    integer(QStringLiteral("SELECTABLE"));
    integer(QStringLiteral("LIVE"));
    text(QStringLiteral("NAME"), 100);
    integer(QStringLiteral("GROUP"));
    integer(QStringLiteral("ADDRESS"));
    for (int i = 1; i <= 20; ++i)
        integer(QStringLiteral("MODINFO%1").arg(i));
    integer(QStringLiteral("PINS"));
    text(QStringLiteral("VERSION"), 20);
    text(QStringLiteral("ADDITIONALINFO"), 100);
    integer(QStringLiteral("MEMBERTYPE"));
    text(QStringLiteral("POWERINFO"), 30);
    text(QStringLiteral("PICTURE"), 150);
    for (int i = 1; i <= 16; ++i)
        integer(QStringLiteral("PARAM%1").arg(i));
    text(QStringLiteral("ANDTEXT"), 50);
    text(QStringLiteral("ORTEXT"), 50);
    text(QStringLiteral("CYCLUSTEXT"), 50);
    integer(QStringLiteral("ON_OFF"));
    text(QStringLiteral("SCREENID"), 20);
    for (const char *name : {"BUILDINGID", "FLOORID", "ROOMID", "FUSEBOXID", "POWERSOURCE", "WATTAGE"})
        integer(QString::fromLatin1(name));
    text(QStringLiteral("ROLLUIKTYPE"), 50);
    text(QStringLiteral("ROLLUIKRICHTING"), 50);
    text(QStringLiteral("VOICECONTROL"), 255);
    defs.Add(QStringLiteral("IMAGE"), ftBlob);
    text(QStringLiteral("BOXID"), 20);
    integer(QStringLiteral("BOXNR"));
    text(QStringLiteral("BOXDESC"), 20);
    defs[0].ProviderFlags = TProviderFlags(pfInWhere) | pfInKey;
    return defs;
}

// IDs run from 100000000 at i = 0 to 179182081 at i = 9999. All have nine digits and all differ,
// so with loPartialKey a full ID can be the prefix of no other ID.
QString memberId(int i) {
    return QString::number(100000000 + i * 7919);
}

TDataPacket membersPacket() {
    TDataPacket packet;
    packet.FieldDefs = memberFields();
    // A fixed seed gives the same packet on every run.
    QRandomGenerator random(42);
    // Row i takes models[i % 14], so rows with i % 14 equal to 0 or 1 get the two models that
    // KeypadFilter matches.
    static const char *const models[] = {"PYX_42", "WOJ_41", "QTV_3", "GLW3H_2", "UZK_5", "HEQ_1", "MCX_2",
                                         "JMB_1",  "HFO_7",  "XAE_1", "YIF_1",   "CRN_2", "EWQ_1", "ZO3_1"};
    const int width = packet.FieldDefs.Count();
    packet.Rows.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) {
        TRowValues row(width);
        for (int c = 0; c < width; ++c) {
            const TFieldDef &def = packet.FieldDefs[c];
            // Integer columns get 0 to 255. String columns are filled about one time in three and
            // otherwise keep an empty QVariant; the blob is never set.
            if (def.DataType == ftInteger)
                row[c] = int(random.bounded(256));
            else if (def.DataType == ftString && random.bounded(3) == 0)
                row[c] = QStringLiteral("value %1").arg(random.bounded(1000));
        }
        // These columns overwrite the random fill. Keys run from 1 to 10,000. For example, i =
        // 4100 gives group 4 and address 256 % 256 = 0.
        row[0] = i + 1;
        row[packet.FieldDefs.IndexOf(QStringLiteral("MEMBERID"))] = memberId(i);
        row[packet.FieldDefs.IndexOf(QStringLiteral("NAME"))] = QStringLiteral("Module %1").arg(i);
        row[packet.FieldDefs.IndexOf(QStringLiteral("GROUP"))] = i % 16;
        row[packet.FieldDefs.IndexOf(QStringLiteral("ADDRESS"))] = (i / 16) % 256;
        row[packet.FieldDefs.IndexOf(QStringLiteral("VERSION"))] = QString::fromLatin1(models[i % 14]);
        // An empty SCREENID sends every row through the zero-filling branch of OnCalcFields.
        row[packet.FieldDefs.IndexOf(QStringLiteral("SCREENID"))] = QString();
        packet.Rows.append(row);
    }
    return packet;
}

// Serves the prebuilt packet by value on each GetData. ApplyUpdates accepts nothing and returns an
// empty result.
class MemoryProvider : public TCustomProvider {
public:
    MemoryProvider()
        : FPacket(membersPacket()) {}
    TDataPacket GetData(QVariant &) override { return FPacket; }
    TApplyResult ApplyUpdates(const TDelta &, int, QVariant &) override { return {}; }

private:
    TDataPacket FPacket;
};

// The 10,000-row packet is built once, on first use, and every benchmark shares it.
MemoryProvider &provider() {
    static MemoryProvider p;
    return p;
}

// The calculated fields and their handler are set before SetProvider, so each Open loads the rows
// through the same calculation.
void prepare(TClientDataSet &ds) {
    ds.setObjectName(QStringLiteral("cdsMembers"));
    ds.SetFilterOptions(foCaseInsensitive);
    ds.AddCalcField(QStringLiteral("ScreenAddress"), ftInteger);
    ds.AddCalcField(QStringLiteral("ScreenGroup"), ftInteger);
    ds.AddCalcField(QStringLiteral("ScreenName"), ftString, 40);
    ds.OnCalcFields = [](TClientDataSet *d) {
        if (d->FieldByName(QStringLiteral("ScreenID"))->AsString().isEmpty()) {
            d->FieldByName(QStringLiteral("ScreenAddress"))->SetAsInteger(0);
            d->FieldByName(QStringLiteral("ScreenGroup"))->SetAsInteger(0);
            d->FieldByName(QStringLiteral("ScreenName"))->SetAsString(QString());
        }
    };
    ds.SetProvider(&provider());
}

const QString KeypadFilter = QStringLiteral("(Version = 'PYX*') or(Version = 'WOJ*')");

// The dataset is prepared once; each iteration closes it and reopens it, so the timed work is the
// full load from the provider.
void BM_OpenMembers(benchmark::State &state) {
    TClientDataSet ds;
    prepare(ds);
    for (auto _ : state) {
        ds.Close();
        ds.Open();
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    if (ds.RecordCount() != RowCount || ds.FieldCount() != 78)
        state.SkipWithError("wrong row or field count");
}

// The filter text is set once; switching the filter off and on in each iteration makes it be
// applied again over all 10,000 rows.
void BM_FilterKeypads(benchmark::State &state) {
    TClientDataSet ds;
    prepare(ds);
    ds.Open();
    ds.SetFilter(KeypadFilter);
    for (auto _ : state) {
        ds.SetFiltered(false);
        ds.SetFiltered(true);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    // 14 × 714 = 9996, so rows 9996 to 9999 give PYX and WOJ one more row each: 715 each, 1,430 in
    // all.
    if (ds.RecordCount() != 2 * ((RowCount + 13) / 14))
        state.SkipWithError("wrong filtered count");
}

void BM_LocateMemberID(benchmark::State &state) {
    TClientDataSet ds;
    prepare(ds);
    ds.Open();
    int i = 0;
    for (auto _ : state) {
        // Members spread over the whole table, the last one included.
        const int row = RowCount - 1 - (i++ * 997) % RowCount;
        if (!ds.Locate(QStringLiteral("MemberID"), memberId(row), loPartialKey))
            state.SkipWithError("member not found");
    }
}

// Times the whole sequence. The row sought is 9996, and 9996 % 14 = 0, so it is a PYX_42 row that
// the filter keeps.
void BM_OpenFilterLocate(benchmark::State &state) {
    TClientDataSet ds;
    prepare(ds);
    for (auto _ : state) {
        ds.Close();
        // Each iteration reaches SetFiltered(true) from the unfiltered state, as the first one
        // does.
        ds.SetFiltered(false);
        ds.Open();
        ds.SetFilter(KeypadFilter);
        ds.SetFiltered(true);
        if (!ds.Locate(QStringLiteral("MemberID"), memberId(RowCount - 4), loPartialKey))
            state.SkipWithError("member not found");
    }
}

// Rows appended one by one to an indexed dataset, as a monitor list grows.
void BM_AppendRows(benchmark::State &state) {
    // A new dataset is built in each iteration, so every round appends 10,000 rows to an empty,
    // descending index on Nr.
    for (auto _ : state) {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("Nr"), ftAutoInc);
        ds.FieldDefs().Add(QStringLiteral("AName"), ftString, 50);
        ds.FieldDefs().Add(QStringLiteral("Aad"), ftInteger);
        ds.IndexDefs().Add(QStringLiteral("NrDesc"), QStringLiteral("Nr"),
                           TIndexOptions(ixDescending) | ixCaseInsensitive);
        ds.SetIndexName(QStringLiteral("NrDesc"));
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        // The fields are looked up once, so the loop times only Append, the field writes and Post.
        TField *name = ds.FieldByName(QStringLiteral("AName"));
        TField *address = ds.FieldByName(QStringLiteral("Aad"));
        for (int i = 0; i < RowCount; ++i) {
            ds.Append();
            name->SetAsString(QStringLiteral("Module"));
            address->SetAsInteger(i % 256);
            ds.Post();
        }
        if (ds.RecordCount() != RowCount)
            state.SkipWithError("wrong row count");
    }
}

// Each iteration count is left to the library. AppendRows has fewer repetitions because each of
// its iterations builds 10,000 rows.
BENCHMARK(BM_OpenMembers)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FilterKeypads)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LocateMemberID)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenFilterLocate)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Maps each benchmark's function name to the FIGURE label printed for its median in ms.
    const std::pair<const char *, const char *> figures[] = {
        {"BM_OpenMembers", "dataset_open_10000_ms"},
        {"BM_FilterKeypads", "dataset_filter_keypads_ms"},
        {"BM_LocateMemberID", "dataset_locate_memberid_ms"},
        {"BM_OpenFilterLocate", "dataset_open_filter_locate_ms"},
        {"BM_AppendRows", "dataset_append_10000_ms"}};
    // A benchmark that was not run, for example one excluded by a filter argument, has no median
    // and prints no line.
    for (const auto &[bench, figure] : figures) {
        const auto it = reporter.medians.find(bench);
        if (it != reporter.medians.end())
            std::printf("FIGURE %s %.3f ms\n", figure, it->second);
    }
    return 0;
}

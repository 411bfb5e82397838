// The server link on loopback against the reference home server: the round
// trip of one server-method call over tcp/ip and over http, opening 20,000
// keypad-action rows from the server's provider (with the same SELECT run
// directly on the database file as the baseline), and a two-row apply.
#include "ClientDataSet.h"
#include "DSClientClassesQMS.h"
#include "DSProviderConnection.h"
#include "DataMod.h"
#include "DataSnapConnection.h"
#include "Field.h"
#include "FigureReporter.h"
#include "FirebirdDatabase.h"
#include "ServerLinkTest.h"
#include "TestHomeServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

// Times the server link on loopback: a one-call round trip over tcp/ip and over http, opening
// 20,000 keypad-action rows through the server's provider against the same SELECT run straight on
// the database file, and a two-row apply. Every benchmark shares one World. prepareWorld builds
// the database on first use, and startServer then starts the home server and opens both links,
// each only once. Any setup error is kept as text, and every later benchmark skips with that text.
// main prints each benchmark's median as a FIGURE line and tears the World down before the statics
// are destroyed.
constexpr int Keypads = 200;
constexpr int LinesPerKeypad = 100;
constexpr int RowCount = Keypads * LinesPerKeypad;
const QString PYXSelect = QStringLiteral("SELECT * FROM PYX\nORDER BY MEMBERID, ACTIONNR");

// Failure stays empty while setup has succeeded so far. Started lets the server be tried once
// only, even if that try failed.
struct World {
    std::unique_ptr<TestEnvironment> Env;
    QString DatabaseFile;
    TestHomeServer Server;
    std::unique_ptr<TDataSnapConnection> Tcp;
    std::unique_ptr<TDataSnapConnection> Http;
    TDSProviderConnection Providers;
    QString Failure;
    bool Started = false;
};

World &world() {
    // A function-local static is built on first call and destroyed only after main returns, which
    // is why main releases the members itself.
    static World w;
    return w;
}

void exec(QSqlQuery &query, const QString &sql) {
    // Throws with the error text and the failing statement, so the error recorded by prepareWorld
    // shows which statement broke.
    if (!query.exec(sql))
        throw EFirebirdError(query.lastError().text() + u'\n' + sql);
}

// The project database with 20,000 keypad-action rows, made before the
// server takes the file.
void createDatabase(const QString &fileName) {
    FirebirdDatabase db(fileName);
    db.create();
    db.open();
    {
        QSqlDatabase connection = db.database();
        // The tables exist once the script's transaction is committed.
        connection.transaction();
        QSqlQuery query(connection);
        for (const QString &statement : FirebirdDatabase::splitScript(TDataModuleKVS::ProjectSchemaScript()))
            exec(query, statement);
        connection.commit();

        // All 20,000 inserts go in one transaction, committed once at the end.
        connection.transaction();
        QSqlQuery insert(connection);
        insert.prepare(
            QStringLiteral("INSERT INTO PYX (MEMBERID, ACTIONID, \"FUNCTION\", ON_OFF, ACTIONNR, DATAAD, "
                           "DATAGR, DATANAME) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int k = 0; k < Keypads; ++k) {
            for (int line = 1; line <= LinesPerKeypad; ++line) {
                // Odd lines from 23 up are code rows: 23, 25, …, 99, which is 39 per keypad. They
                // get ACTIONID "DATAW" and a DATANAME. The other lines leave both empty.
                const bool code = line >= 23 && line % 2 == 1;
                // MEMBERID runs from "5000" to "5199" as text, which is why BM_ApplyTwoRows
                // locates "5000" as a string.
                insert.bindValue(0, QString::number(5000 + k));
                insert.bindValue(1, code ? QStringLiteral("DATAW") : QString());
                insert.bindValue(2, line == 1 ? 32 : 0);
                insert.bindValue(3, line == 1 ? -1 : 0);
                insert.bindValue(4, line);
                insert.bindValue(5, 0);
                insert.bindValue(6, 0);
                insert.bindValue(7, code ? QString::number(1000 + (k * 7 + line) % 9000) : QString());
                if (!insert.exec())
                    throw EFirebirdError(insert.lastError().text());
            }
        }
        connection.commit();
    }
    db.close();
}

bool prepareWorld() {
    World &w = world();
    // Setup runs only while Env is unset; later calls just report the stored result.
    if (!w.Env) {
        w.Env = std::make_unique<TestEnvironment>();
        isolateFirebirdEngine(w.Env->root());
        FirebirdDatabase::prepareEmbeddedEngine();
        w.DatabaseFile = w.Env->root() + QStringLiteral("/server/project.fdb");
        QDir().mkpath(w.Env->root() + QStringLiteral("/server"));
        try {
            createDatabase(w.DatabaseFile);
        } catch (const Exception &e) {
            // A failed build is stored rather than thrown, so every benchmark that needs the file
            // skips with this message.
            w.Failure = e.message();
        }
    }
    return w.Failure.isEmpty();
}

// The server is started after the direct baseline: the embedded engine keeps
// the file to one process at a time.
bool startServer() {
    World &w = world();
    if (!prepareWorld())
        return false;
    if (w.Started)
        return w.Failure.isEmpty();
    // Started is set before the start, so a failing start is never retried.
    w.Started = true;
    w.Failure = w.Server.start(w.DatabaseFile, false);
    if (!w.Failure.isEmpty())
        return false;
    w.Tcp = w.Server.connection(QStringLiteral("tcp/ip"));
    w.Http = w.Server.connection(QStringLiteral("http"));
    // The provider connection reaches the server's provider classes over the tcp/ip link only. The
    // http link serves only BM_RoundTripHttp.
    w.Providers.SetServerClassName(QStringLiteral("TServerMethodsQMS"));
    w.Providers.SetSQLConnection(w.Tcp.get());
    try {
        w.Tcp->Open();
        w.Http->Open();
    } catch (const Exception &e) {
        w.Failure = e.message();
    }
    return w.Failure.isEmpty();
}

void skip(benchmark::State &state) {
    // Skips with the stored setup error, or with "not ready" when none was recorded.
    state.SkipWithError(world().Failure.isEmpty() ? "not ready" : qPrintable(world().Failure));
}

void BM_OpenPYXDirect(benchmark::State &state) {
    if (!prepareWorld())
        return skip(state);
    // Opens the file with a connection of its own. It relies on running before any startServer
    // call, which the registration order below gives.
    FirebirdDatabase db(world().DatabaseFile);
    db.open();
    for (auto _ : state) {
        QSqlQuery query(db.database());
        // Forward-only lets the query step through rows without keeping earlier ones.
        query.setForwardOnly(true);
        if (!query.exec(PYXSelect))
            return state.SkipWithError(qPrintable(query.lastError().text()));
        int rows = 0;
        while (query.next()) {
            // Every value is fetched, so the time covers reading the data and not just running the
            // statement.
            for (int c = 0; c < 9; ++c)
                benchmark::DoNotOptimize(query.value(c));
            ++rows;
        }
        if (rows != RowCount)
            return state.SkipWithError("wrong row count");
    }
}

void roundTrip(benchmark::State &state, TDataSnapConnection *connection) {
    // The proxy is built once, so each iteration times a single GetPYXUpdateNr call on the given
    // link.
    TServerMethodsQMSClient proxy(connection->DBXConnection(), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(proxy.GetPYXUpdateNr());
}

void BM_RoundTripTcp(benchmark::State &state) {
    if (!startServer())
        return skip(state);
    roundTrip(state, world().Tcp.get());
}

void BM_RoundTripHttp(benchmark::State &state) {
    if (!startServer())
        return skip(state);
    roundTrip(state, world().Http.get());
}

void BM_OpenPYXFromServer(benchmark::State &state) {
    if (!startServer())
        return skip(state);
    TClientDataSet ds;
    ds.SetProviderName(QStringLiteral("dspPYX"));
    ds.SetRemoteServer(&world().Providers);
    for (auto _ : state) {
        // Closing first makes each Open fetch all rows from the provider again instead of keeping
        // the open dataset.
        ds.Close();
        ds.Open();
        if (ds.RecordCount() != RowCount)
            return state.SkipWithError("wrong row count");
    }
}

// One keypad's code and name row changed and applied together, as a code save.
void BM_ApplyTwoRows(benchmark::State &state) {
    if (!startServer())
        return skip(state);
    TClientDataSet ds;
    ds.SetProviderName(QStringLiteral("dspPYX"));
    ds.SetRemoteServer(&world().Providers);
    ds.Open();
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Rows 23 and 24 of member "5000" are the first code row and the line after it.
        for (int actionNr : {23, 24}) {
            if (!ds.Locate(QStringLiteral("MemberID;ActionNr"),
                           QVariantList{QStringLiteral("5000"), actionNr}))
                return state.SkipWithError("row not found");
            ds.Edit();
            // The value changes each round (round 1 writes "1", round 2 writes "2"), so each Post
            // records a change to apply.
            ds.FieldByName(QStringLiteral("DataName"))->SetAsString(QString::number(round % 10000));
            ds.Post();
        }
        // A nonzero result or changes still logged count as a refusal.
        if (ds.ApplyUpdates(0) != 0 || ds.ChangeCount() != 0)
            return state.SkipWithError("the apply was refused");
    }
}

// Benchmarks run in registration order, so the direct read sees the file before the server takes
// it.
BENCHMARK(BM_OpenPYXDirect)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RoundTripTcp)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_RoundTripHttp)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenPYXFromServer)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplyTwoRows)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::pair<const char *, const char *> figures[] = {{"BM_RoundTripTcp", "dsn_rtt_tcp_ms"},
                                                             {"BM_RoundTripHttp", "dsn_rtt_http_ms"},
                                                             {"BM_OpenPYXFromServer", "pyx_open_ms"},
                                                             {"BM_OpenPYXDirect", "pyx_open_direct_ms"},
                                                             {"BM_ApplyTwoRows", "pyx_apply_two_rows_ms"}};
    for (const auto &[bench, figure] : figures) {
        // A negative median means that benchmark gave no result, for example when it skipped, and
        // no line is printed.
        const double value = reporter.median(bench);
        if (value >= 0)
            std::printf("FIGURE %s %.3f ms\n", figure, value);
    }
    const double open = reporter.median("BM_OpenPYXFromServer");
    const double direct = reporter.median("BM_OpenPYXDirect");
    // The ratio is printed only when both medians exist. For example, 120 ms through the server
    // against 40 ms direct prints 3.00 x.
    if (open > 0 && direct > 0)
        std::printf("FIGURE pyx_open_ratio %.2f x\n", open / direct);
    if (!world().Failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(world().Failure));

    std::fflush(stdout);

    // Before the statics go: the test environment restores what it changed.
    World &w = world();
    // The provider connection is detached from the tcp/ip link before that link is destroyed. Then
    // come the links, the server, and last the environment.
    w.Providers.SetSQLConnection(nullptr);
    w.Tcp.reset();
    w.Http.reset();
    w.Server.stop();
    w.Env.reset();
    return 0;
}

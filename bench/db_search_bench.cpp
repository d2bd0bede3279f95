// The search of the music database at 1,000,000 items (SQLite, and PostgreSQL on a server of its
// own), for a common, a medium, a rare and a two-letter term: the first page of the route's
// statement (its filter and order, ended after 100 rows), the whole GET "/search" request, and the
// plain statement over both columns as the baseline (on PostgreSQL a sequential ILIKE). Goal: the
// first page within 20 ms for every class; the whole request is reported without a goal. The
// PostgreSQL run prints the plan the planner chose for each term class.

#include "core/clock.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/postgresql_db_backend.h"
#include "db/sql_db_items.h"
#include "db/sqlite_db_backend.h"
#include "sql/sqlite_connection.h"
#include "support/music_db_bench_data.h"
#include "support/music_db_pg_bench_data.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace kestrova;

struct TDBSearchBenchWorld {
    TDBSearchBenchWorld() : clock(bench::MusicDBBenchNow(), 1000) {
        std::string path = bench::MusicDBBenchDataSet();
        SetClock(&clock);
        backend = New<TSQLiteDBBackend>(TInstanceRef(instance), "", OpenSQLiteConnection(path));
    }
    TManualClock clock;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    TRef<TSQLiteDBBackend> backend;
};

TDBSearchBenchWorld& DBSearchBenchWorld() {
    static TDBSearchBenchWorld world;
    return world;
}

const char* DBSearchBenchTerm(int64_t index) {
    const char* terms[] = {bench::kMusicDBCommonTerm, bench::kMusicDBMediumTerm,
                           bench::kMusicDBRareTerm, bench::kMusicDBTwoLetterTerm};
    return terms[index];
}

// Binds the item list head and iValues from parameter 5 on.
void DBSearchBenchBind(const TRef<ISQLStatement>& iStatement,
                       const std::vector<std::string>& iValues) {
    BindItemListHead(iStatement, 1, GetClock().Now());
    int32_t index = 5;
    for (const std::string& value : iValues)
        iStatement->SetString(index++, value);
}

// Runs the item list statement iSQL with iValues from parameter 5; the number of rows.
int32_t DBSearchBenchRun(const TRef<ISQLConnection>& connection, const std::string& iSQL,
                         const std::vector<std::string>& iValues) {
    TRef<ISQLStatement> statement = connection->PrepareStatement(iSQL);
    DBSearchBenchBind(statement, iValues);
    int32_t count = BuildItemList(statement)->GetCount();
    connection->Commit();
    return count;
}

void BM_SearchFirstPage(benchmark::State& state) {
    auto& world = DBSearchBenchWorld();
    const std::string term = DBSearchBenchTerm(state.range(0));
    state.SetLabel(term);
    int32_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> values;
        std::string tail = world.backend->SearchTail(term, values);
        rows = DBSearchBenchRun(world.backend->GetConnection(), ItemListSQL(tail) + " LIMIT 100",
                                values);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SearchFirstPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SearchPlainFirstPage(benchmark::State& state) {
    auto& world = DBSearchBenchWorld();
    const std::string term = DBSearchBenchTerm(state.range(0));
    state.SetLabel(term);
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBSearchBenchRun(world.backend->GetConnection(),
                                ItemListSQL(" WHERE i.title LIKE ? OR i.artists LIKE ? ") +
                                    " LIMIT 100",
                                {"%" + term + "%", "%" + term + "%"});
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SearchPlainFirstPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SearchWholeRequest(benchmark::State& state) {
    auto& world = DBSearchBenchWorld();
    const std::string term = DBSearchBenchTerm(state.range(0));
    state.SetLabel(term);
    TRef<IStrings> parameters = TStringsAdapter::Create();
    parameters->AddValue("term", term);
    int32_t rows = 0;
    for (auto _ : state)
        rows = world.backend->ProcessRequest("GET", "/search", "1", nullptr, nullptr, parameters)
                   ->AsArray()
                   ->GetCount();
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SearchWholeRequest)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_SearchPlainWhole(benchmark::State& state) {
    auto& world = DBSearchBenchWorld();
    const std::string term = DBSearchBenchTerm(state.range(0));
    state.SetLabel(term);
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBSearchBenchRun(world.backend->GetConnection(),
                                ItemListSQL(" WHERE i.title LIKE ? OR i.artists LIKE ? "),
                                {"%" + term + "%", "%" + term + "%"});
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SearchPlainWhole)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

// ---- PostgreSQL ---------------------------------------------------------------------------------

struct TDBSearchPgBenchWorld {
    TDBSearchPgBenchWorld() : clock(bench::MusicDBBenchNow(), 1000) {
        try {
            TPostgreSQLConnectOptions login = bench::MusicDBBenchPgDataSet();
            SetClock(&clock);
            backend = New<TPostgreSQLDBBackend>(TInstanceRef(instance), "",
                                                OpenPostgreSQLConnection(login));
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    ~TDBSearchPgBenchWorld() {
        backend = nullptr;
        if (error.empty())
            bench::MusicDBBenchPgHalt();
    }
    TManualClock clock;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    TRef<TPostgreSQLDBBackend> backend;
    std::string error;
};

TDBSearchPgBenchWorld& DBSearchPgBenchWorld() {
    static TDBSearchPgBenchWorld world;
    return world;
}

// The plan the planner chose for the route's first page of iTerm, once per term.
void DBSearchPgBenchExplain(const TRef<ISQLConnection>& connection, const std::string& iTerm,
                            const std::string& iSQL, const std::vector<std::string>& iValues) {
    static std::set<std::string> shown;
    if (!shown.insert(iTerm).second)
        return;
    TRef<ISQLStatement> explain = connection->PrepareStatement("EXPLAIN " + iSQL);
    DBSearchBenchBind(explain, iValues);
    TRef<ISQLResultSet> plan = explain->ExecuteQuery();
    std::fprintf(stderr, "Plan of the first page for \"%s\":\n", iTerm.c_str());
    while (plan->Next())
        std::fprintf(stderr, "  %s\n", plan->GetString(1).c_str());
    connection->Commit();
}

// The route's first page; with iSequential the trigram indexes are left aside (inside the
// request's transaction only), so the server scans every item with ILIKE.
void DBSearchPgBenchFirstPage(benchmark::State& state, bool iSequential) {
    auto& world = DBSearchPgBenchWorld();
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    const std::string term = DBSearchBenchTerm(state.range(0));
    state.SetLabel(term);
    std::vector<std::string> values;
    const std::string sql = ItemListSQL(world.backend->SearchTail(term, values)) + " LIMIT 100";
    TRef<ISQLConnection> connection = world.backend->GetConnection();
    if (!iSequential)
        DBSearchPgBenchExplain(connection, term, sql, values);
    int32_t rows = 0;
    for (auto _ : state) {
        if (iSequential)
            connection->ExecutePlain("SET LOCAL enable_bitmapscan TO off");
        rows = DBSearchBenchRun(connection, sql, values);
    }
    state.counters["rows"] = rows;
}

void BM_PgSearchFirstPage(benchmark::State& state) {
    DBSearchPgBenchFirstPage(state, false);
}
BENCHMARK(BM_PgSearchFirstPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PgSearchSequentialFirstPage(benchmark::State& state) {
    DBSearchPgBenchFirstPage(state, true);
}
BENCHMARK(BM_PgSearchSequentialFirstPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_PgSearchWholeRequest(benchmark::State& state) {
    auto& world = DBSearchPgBenchWorld();
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    const std::string term = DBSearchBenchTerm(state.range(0));
    state.SetLabel(term);
    TRef<IStrings> parameters = TStringsAdapter::Create();
    parameters->AddValue("term", term);
    int32_t rows = 0;
    for (auto _ : state)
        rows = world.backend->ProcessRequest("GET", "/search", "1", nullptr, nullptr, parameters)
                   ->AsArray()
                   ->GetCount();
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PgSearchWholeRequest)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The search of the music database at 1,000,000 items (SQLite), for a common, a medium, a rare
// and a two-letter term: the first page of the route's statement (its filter and order, ended
// after 100 rows), the whole GET "/search" request, and the plain LIKE statement over both
// columns as the baseline. Goal: the first page within 20 ms for every class; the whole request
// is reported without a goal.

#include "core/clock.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/sql_db_items.h"
#include "db/sqlite_db_backend.h"
#include "sql/sqlite_connection.h"
#include "support/music_db_bench_data.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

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

// Runs the item list statement of iTail with iValues from parameter 5; the number of rows.
int32_t DBSearchBenchRun(TDBSearchBenchWorld& world, const std::string& iSQL,
                         const std::vector<std::string>& iValues) {
    TRef<ISQLConnection> connection = world.backend->GetConnection();
    TRef<ISQLStatement> statement = connection->PrepareStatement(iSQL);
    BindItemListHead(statement, 1, GetClock().Now());
    int32_t index = 5;
    for (const std::string& value : iValues)
        statement->SetString(index++, value);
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
        rows = DBSearchBenchRun(world, ItemListSQL(tail) + " LIMIT 100", values);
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
        rows = DBSearchBenchRun(world,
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
        rows = DBSearchBenchRun(world, ItemListSQL(" WHERE i.title LIKE ? OR i.artists LIKE ? "),
                                {"%" + term + "%", "%" + term + "%"});
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SearchPlainWhole)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

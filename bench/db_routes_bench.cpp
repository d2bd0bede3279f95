// The requests the playlist generator makes when it starts and loads folders, and those of a
// playlist window, on the music database of 1,000,000 items and 1,051,200 playlist rows (SQLite,
// and PostgreSQL on a server of its own; an argument of each benchmark picks the backend):
// GET "/artists/" and "/titles/" with get=lastuse, the items of a 20,000-item folder, GET and PUT
// of a 15-entry slot, and the summary of one month. Goal: the two last-use requests plus the
// folder loads of a day's template (five folders) within 0.5 s; the rest is reported.
// BM_LastUseStatement compares the routes' statements with the form that first takes each
// item's latest slot and then groups by name.

#include "core/clock.h"
#include "core/contracts/playlist.h"
#include "core/factory.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/time_text.h"
#include "db/postgresql_db_backend.h"
#include "db/sqlite_db_backend.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "sql/sqlite_connection.h"
#include "support/music_db_bench_data.h"
#include "support/music_db_pg_bench_data.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace kestrova;

struct TDBRoutesBenchWorld {
    TDBRoutesBenchWorld() : clock(bench::MusicDBBenchNow(), 1000) {
        std::string path = bench::MusicDBBenchDataSet();
        SetClock(&clock);
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        RegisterPlaylistCreators(*factory);
        factory->RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
        backends[0] = New<TSQLiteDBBackend>(TInstanceRef(instance), "", OpenSQLiteConnection(path));
    }
    ~TDBRoutesBenchWorld() {
        if (backends[1]) {
            backends[1] = nullptr;
            bench::MusicDBBenchPgHalt();
        }
    }
    // Backend 0 is SQLite, 1 PostgreSQL (started on first use); null with pgError set when the
    // server cannot start.
    TRef<TSQLDBBackend> Backend(int64_t kind) {
        if (kind == 1 && !backends[1] && pgError.empty()) {
            try {
                backends[1] = New<TPostgreSQLDBBackend>(
                    TInstanceRef(instance), "",
                    OpenPostgreSQLConnection(bench::MusicDBBenchPgDataSet()));
            } catch (const std::exception& e) {
                pgError = e.what();
            }
        }
        return backends[kind];
    }
    TRef<IPersistentStorage>
    Request(int64_t kind, const std::string& method, const std::string& url,
            const TRef<IPersistentStorage>& upload,
            std::initializer_list<std::pair<const char*, std::string>> parameters) {
        TRef<IStrings> list = TStringsAdapter::Create();
        for (const auto& [name, value] : parameters)
            list->AddValue(name, value);
        return Backend(kind)->ProcessRequest(method, url, "1", nullptr, upload, list);
    }
    TManualClock clock;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    std::unique_ptr<TFactory> factory;
    TRef<TSQLDBBackend> backends[2];
    std::string pgError;
};

TDBRoutesBenchWorld& DBRoutesBenchWorld() {
    static TDBRoutesBenchWorld world;
    return world;
}

// The backend argument iArgument of the benchmark picks; false (the benchmark skipped) when it
// has none.
const char* DBRoutesBenchKindName(int64_t kind) {
    return kind == 0 ? "SQLite" : "PostgreSQL";
}

// The backend named by the argument, labelled with its name; false (the run skipped) when it
// cannot be had.
bool DBRoutesBenchUse(benchmark::State& state, size_t iArgument, int64_t& oKind) {
    oKind = state.range(iArgument);
    if (!DBRoutesBenchWorld().Backend(oKind)) {
        state.SkipWithError(DBRoutesBenchWorld().pgError.c_str());
        return false;
    }
    state.SetLabel(DBRoutesBenchKindName(oKind));
    return true;
}

std::string DBRoutesBenchReference() {
    return DateTimeToISO8601(false, bench::MusicDBBenchNow());
}

int32_t DBRoutesBenchCount(const TRef<IPersistentStorage>& answer) {
    return answer->AsArray()->GetCount();
}

void BM_LastUse(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int64_t kind;
    if (!DBRoutesBenchUse(state, 1, kind))
        return;
    const std::string url = state.range(0) == 0 ? "/artists/" : "/titles/";
    state.SetLabel(url + " " + DBRoutesBenchKindName(kind));
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBRoutesBenchCount(
            world.Request(kind, "GET", url, nullptr,
                          {{"get", "lastuse"}, {"reference", DBRoutesBenchReference()}}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LastUse)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(2)->Unit(benchmark::kMillisecond);

// The last-use statements in two forms, run directly: the route's, and one that first takes
// each item's latest slot and then groups by name. Range 0: artists, 1: titles.
void BM_LastUseStatement(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    const char* forms[2][2] = {
        {"SELECT DISTINCT ia.artist, MAX(p.slot) FROM item_artists ia LEFT JOIN playlist p ON "
         "p.station=? AND p.item=ia.item WHERE p.slot<? GROUP BY ia.artist",
         "SELECT ia.artist, MAX(u.slot) FROM (SELECT item, MAX(slot) AS slot FROM playlist WHERE "
         "station=? AND slot<? GROUP BY item) u JOIN item_artists ia ON ia.item=u.item GROUP BY "
         "ia.artist"},
        {"SELECT DISTINCT i.title, MAX(p.slot) FROM items i LEFT JOIN playlist p ON p.station=? "
         "AND p.item=i.idx WHERE p.slot<? GROUP BY i.title",
         "SELECT i.title, MAX(u.slot) FROM (SELECT item, MAX(slot) AS slot FROM playlist WHERE "
         "station=? AND slot<? GROUP BY item) u JOIN items i ON i.idx=u.item GROUP BY i.title"}};
    int64_t backend;
    if (!DBRoutesBenchUse(state, 2, backend))
        return;
    const int64_t kind = state.range(0), form = state.range(1);
    state.SetLabel(std::string(kind == 0 ? "artists, " : "titles, ") +
                   (form == 0 ? "route's form, " : "latest slot per item first, ") +
                   DBRoutesBenchKindName(backend));
    TRef<ISQLConnection> connection = world.Backend(backend)->GetConnection();
    int32_t rows = 0;
    for (auto _ : state) {
        TRef<ISQLStatement> statement = connection->PrepareStatement(forms[kind][form]);
        statement->SetInt(1, 1);
        statement->SetTimestamp(2, bench::MusicDBBenchNow());
        TRef<ISQLResultSet> result = statement->ExecuteQuery();
        rows = 0;
        while (result->Next())
            ++rows;
        result = nullptr;
        connection->Commit();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LastUseStatement)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_FolderItems(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int64_t kind;
    if (!DBRoutesBenchUse(state, 0, kind))
        return;
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBRoutesBenchCount(world.Request(kind, "GET", "/folders/1/items/", nullptr,
                                                {{"reference", DBRoutesBenchReference()}}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FolderItems)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// What the generator asks before it fills a day: both last-use lists and five folders.
void BM_GeneratorStartOfADay(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int64_t kind;
    if (!DBRoutesBenchUse(state, 0, kind))
        return;
    for (auto _ : state) {
        for (const char* url : {"/artists/", "/titles/"})
            world.Request(kind, "GET", url, nullptr,
                          {{"get", "lastuse"}, {"reference", DBRoutesBenchReference()}});
        for (int folder = 1; folder <= 5; ++folder)
            world.Request(kind, "GET", "/folders/" + std::to_string(folder) + "/items/", nullptr,
                          {{"reference", DBRoutesBenchReference()}});
    }
}
BENCHMARK(BM_GeneratorStartOfADay)->DenseRange(0, 1)->Iterations(2)->Unit(benchmark::kMillisecond);

// A slot of the data set around "now" (2027-01-01 10:00).
const char* kDBRoutesBenchSlot = "/playlists/2027/01/01/10";

void BM_SlotGet(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int64_t kind;
    if (!DBRoutesBenchUse(state, 0, kind))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Request(kind, "GET", kDBRoutesBenchSlot, nullptr, {}));
}
BENCHMARK(BM_SlotGet)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_SlotPut(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int64_t kind;
    if (!DBRoutesBenchUse(state, 0, kind))
        return;
    // The slot's own 15 entries, written back each round.
    TRef<IPersistentStorage> document = world.Request(kind, "GET", kDBRoutesBenchSlot, nullptr, {});
    for (auto _ : state)
        world.Request(kind, "PUT", kDBRoutesBenchSlot, document, {});
}
BENCHMARK(BM_SlotPut)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_MonthSummary(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int64_t kind;
    if (!DBRoutesBenchUse(state, 0, kind))
        return;
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBRoutesBenchCount(
            world.Request(kind, "GET", "/playlists/", nullptr,
                          {{"from", "2027-01-01T00:00:00"}, {"to", "2027-02-01T00:00:00"}}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MonthSummary)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

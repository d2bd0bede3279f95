// The requests the playlist generator makes when it starts and loads folders, and those of a
// playlist window, on the music database of 1,000,000 items and 1,051,200 playlist rows (SQLite):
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
#include "db/sqlite_db_backend.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "sql/sqlite_connection.h"
#include "support/music_db_bench_data.h"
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
        backend = New<TSQLiteDBBackend>(TInstanceRef(instance), "", OpenSQLiteConnection(path));
    }
    TRef<IPersistentStorage> Request(const std::string& method, const std::string& url,
                                     const TRef<IPersistentStorage>& upload,
                                     std::initializer_list<std::pair<const char*, std::string>>
                                         parameters) {
        TRef<IStrings> list = TStringsAdapter::Create();
        for (const auto& [name, value] : parameters)
            list->AddValue(name, value);
        return backend->ProcessRequest(method, url, "1", nullptr, upload, list);
    }
    TManualClock clock;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    std::unique_ptr<TFactory> factory;
    TRef<TSQLiteDBBackend> backend;
};

TDBRoutesBenchWorld& DBRoutesBenchWorld() {
    static TDBRoutesBenchWorld world;
    return world;
}

std::string DBRoutesBenchReference() {
    return DateTimeToISO8601(false, bench::MusicDBBenchNow());
}

int32_t DBRoutesBenchCount(const TRef<IPersistentStorage>& answer) {
    return answer->AsArray()->GetCount();
}

void BM_LastUse(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    const std::string url = state.range(0) == 0 ? "/artists/" : "/titles/";
    state.SetLabel(url);
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBRoutesBenchCount(world.Request(
            "GET", url, nullptr, {{"get", "lastuse"}, {"reference", DBRoutesBenchReference()}}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LastUse)->DenseRange(0, 1)->Iterations(2)->Unit(benchmark::kMillisecond);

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
    const int64_t kind = state.range(0), form = state.range(1);
    state.SetLabel(std::string(kind == 0 ? "artists, " : "titles, ") +
                   (form == 0 ? "route's form" : "latest slot per item first"));
    TRef<ISQLConnection> connection = world.backend->GetConnection();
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
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_FolderItems(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBRoutesBenchCount(world.Request("GET", "/folders/1/items/", nullptr,
                                                {{"reference", DBRoutesBenchReference()}}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FolderItems)->Unit(benchmark::kMillisecond);

// What the generator asks before it fills a day: both last-use lists and five folders.
void BM_GeneratorStartOfADay(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    for (auto _ : state) {
        for (const char* url : {"/artists/", "/titles/"})
            world.Request("GET", url, nullptr,
                          {{"get", "lastuse"}, {"reference", DBRoutesBenchReference()}});
        for (int folder = 1; folder <= 5; ++folder)
            world.Request("GET", "/folders/" + std::to_string(folder) + "/items/", nullptr,
                          {{"reference", DBRoutesBenchReference()}});
    }
}
BENCHMARK(BM_GeneratorStartOfADay)->Iterations(2)->Unit(benchmark::kMillisecond);

// A slot of the data set around "now" (2027-01-01 10:00).
const char* kDBRoutesBenchSlot = "/playlists/2027/01/01/10";

void BM_SlotGet(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Request("GET", kDBRoutesBenchSlot, nullptr, {}));
}
BENCHMARK(BM_SlotGet)->Unit(benchmark::kMillisecond);

void BM_SlotPut(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    // The slot's own 15 entries, written back each round.
    TRef<IPersistentStorage> document = world.Request("GET", kDBRoutesBenchSlot, nullptr, {});
    for (auto _ : state)
        world.Request("PUT", kDBRoutesBenchSlot, document, {});
}
BENCHMARK(BM_SlotPut)->Unit(benchmark::kMillisecond);

void BM_MonthSummary(benchmark::State& state) {
    auto& world = DBRoutesBenchWorld();
    int32_t rows = 0;
    for (auto _ : state)
        rows = DBRoutesBenchCount(world.Request(
            "GET", "/playlists/", nullptr,
            {{"from", "2027-01-01T00:00:00"}, {"to", "2027-02-01T00:00:00"}}));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MonthSummary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

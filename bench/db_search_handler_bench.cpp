// What the operator sees after typing a search term, on the 1,000,000-item data set (SQLite, and
// PostgreSQL on the benchmarks' own server): the time until the first batch of ten items is in the
// result playlist (the whole GET "/search" request, then ten item loads of about six statements
// each), and the items per second while a search of 10,000 hits fills its playlist. Both compare
// with the whole request alone, which the first batch waits for; bench_db_search holds the first
// page of the route's statement (goal 20 ms). No goal of its own beyond those of the request.

#include "core/clock.h"
#include "core/factory.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/database_search_handler.h"
#include "db/db_registration.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/playlist_registration.h"
#include "sql/sql_registration.h"
#include "support/music_db_bench_connection.h"
#include "support/music_db_bench_data.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace kestrova;

class TSearchHandlerBenchConnection final : public bench::TMusicDBBenchConnection {
    KESTROVA_CLASS(TSearchHandlerBenchConnection)
public:
    using TMusicDBBenchConnection::TMusicDBBenchConnection;
};
KESTROVA_CLASS_IMPL(TSearchHandlerBenchConnection)

// A result playlist the benchmark can wait on: it counts what was appended.
class TSearchHandlerBenchPlaylist final : public TPlaylist {
    KESTROVA_CLASS(TSearchHandlerBenchPlaylist)
public:
    using TPlaylist::TPlaylist;
    void Append(const TRef<IBaseList>& iValue, bool iWithMetadata) override {
        TPlaylist::Append(iValue, iWithMetadata);
        {
            std::lock_guard guard(m_lock);
            m_appended += iValue->GetCount();
        }
        m_changed.notify_all();
    }
    // Waits until at least iItems were appended, or until the search has ended.
    void WaitFor(int32_t iItems, const TRef<IDatabaseSearchHandler>& iHandler) {
        std::unique_lock guard(m_lock);
        while (m_appended < iItems && iHandler->IsActive())
            m_changed.wait_for(guard, std::chrono::milliseconds(50));
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int32_t m_appended = 0;
};
KESTROVA_CLASS_IMPL(TSearchHandlerBenchPlaylist)

struct TSearchHandlerBenchWorld {
    TSearchHandlerBenchWorld() : clock(bench::MusicDBBenchNow(), 1000) {
        path = bench::MusicDBBenchDataSet();
        RegisterSQLLibrary();
        RegisterDatabaseLibrary();
        SetClock(&clock);
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        RegisterPlaylistCreators(*factory);
        factory->RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
    }
    ~TSearchHandlerBenchWorld() {
        connections[0] = nullptr;
        if (connections[1]) {
            connections[1] = nullptr;
            bench::MusicDBBenchPgHalt();
        }
        instance->ReleaseParts();
    }
    // Connection 0 is SQLite, 1 PostgreSQL (started on first use); null with error set when the
    // server cannot start.
    TRef<IDBConnection> Connection(int64_t kind) {
        if (connections[kind])
            return connections[kind];
        TRef<IDBBackend> backend;
        try {
            backend = bench::OpenMusicDBBenchBackend(TInstanceRef(instance), kind, path);
        } catch (const std::exception& e) {
            error = e.what();
            return nullptr;
        }
        auto connection = New<TSearchHandlerBenchConnection>(TInstanceRef(instance), backend);
        connection->SetActiveSync();
        connections[kind] = TRef<IDBConnection>(connection.get());
        return connections[kind];
    }
    TRef<TSearchHandlerBenchPlaylist> NewResult() {
        return New<TSearchHandlerBenchPlaylist>(TInstanceRef(instance));
    }

    TManualClock clock;
    std::string path;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    std::unique_ptr<TFactory> factory;
    TRef<IDBConnection> connections[2];
    std::string error;
};

TSearchHandlerBenchWorld& SearchHandlerBenchWorld() {
    static TSearchHandlerBenchWorld world;
    return world;
}

const char* SearchHandlerBenchTerm(int64_t index) {
    const char* terms[] = {bench::kMusicDBCommonTerm, bench::kMusicDBMediumTerm,
                           bench::kMusicDBRareTerm};
    return terms[index];
}

// The connection of the benchmark's first argument, labelled with its kind and iTerm; none (the
// run skipped) when it cannot be had.
TRef<IDBConnection> SearchHandlerBenchUse(benchmark::State& state, const std::string& iTerm) {
    TRef<IDBConnection> connection = SearchHandlerBenchWorld().Connection(state.range(0));
    if (!connection) {
        state.SkipWithError(SearchHandlerBenchWorld().error.c_str());
        return nullptr;
    }
    state.SetLabel(std::string(bench::MusicDBBenchKindName(state.range(0))) + " " + iTerm);
    return connection;
}

// The whole GET "/search" request alone, through the connection.
void BM_SearchHandlerWholeRequest(benchmark::State& state) {
    const std::string term = SearchHandlerBenchTerm(state.range(1));
    TRef<IDBConnection> connection = SearchHandlerBenchUse(state, term);
    if (!connection)
        return;
    TRef<IStrings> parameters = TStringsAdapter::Create();
    parameters->AddValue("term", term);
    int32_t hits = 0;
    for (auto _ : state)
        hits = connection->ProcessRequest("GET", "/search", nullptr, parameters)
                   ->AsArray()
                   ->GetCount();
    state.counters["hits"] = hits;
}
BENCHMARK(BM_SearchHandlerWholeRequest)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// From SearchItems until the first ten items are in the result playlist; the search is then
// released, which stops it after the item in hand.
void BM_SearchHandlerFirstBatch(benchmark::State& state) {
    const std::string term = SearchHandlerBenchTerm(state.range(1));
    TRef<IDBConnection> connection = SearchHandlerBenchUse(state, term);
    if (!connection)
        return;
    for (auto _ : state) {
        TRef<TSearchHandlerBenchPlaylist> result = SearchHandlerBenchWorld().NewResult();
        TRef<IDatabaseSearchHandler> handler =
            connection->SearchItems(term, TRef<IPlaylist>(result.get()));
        result->WaitFor(kDatabaseSearchBatchSize, handler);
        state.PauseTiming();
        handler = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchHandlerFirstBatch)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A search of 10,000 hits filling its playlist (the IDs found beforehand): items per second.
void BM_SearchHandlerFill(benchmark::State& state) {
    constexpr int32_t kHits = 10000;
    TRef<IDBConnection> connection = SearchHandlerBenchUse(state, bench::kMusicDBCommonTerm);
    if (!connection)
        return;
    TRef<IStrings> parameters = TStringsAdapter::Create();
    parameters->AddValue("term", bench::kMusicDBCommonTerm);
    TRef<IPersistentArray> hits =
        connection->ProcessRequest("GET", "/search", nullptr, parameters)->AsArray();
    TRef<IStrings> ids = TStringsAdapter::Create();
    for (int32_t i = 0; i < hits->GetCount() && i < kHits; ++i)
        ids->Add(hits->GetItem(i)->AsObject()->FindString("_id", ""));
    for (auto _ : state) {
        TRef<TSearchHandlerBenchPlaylist> result = SearchHandlerBenchWorld().NewResult();
        auto handler = New<TDatabaseSearchHandler>(TInstanceRef(SearchHandlerBenchWorld().instance),
                                                   TRef<IPlaylist>(result.get()),
                                                   TRef<IDatabase>(connection), ids);
        result->WaitFor(ids->GetCount(), TRef<IDatabaseSearchHandler>(handler.get()));
    }
    state.SetItemsProcessed(state.iterations() * ids->GetCount());
}
BENCHMARK(BM_SearchHandlerFill)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The playlist generator on the music database of 1,000,000 items, 50 folders of 20,000 and
// 1,051,200 playlist rows (SQLite, and PostgreSQL on the server of its own; an argument of each
// benchmark picks the backend). The template has 15 slots: 12 random slots over five folders
// under the default separation, one specific item and two optional slots.
// Reported: the generator's creation (its two last-use requests), the first hour (folder loads
// and the first artist requests), each further hour, and a day of 24 hours with one generator,
// creation included, as the generate-playlists action runs it.
// Goal: within 10 ms per generated hour once the generator holds its folders, and within 0.5 s
// for a generated day including creation.

#include "core/clock.h"
#include "core/factory.h"
#include "core/factory_class_adapter.h"
#include "db/db_connection.h"
#include "db/db_registration.h"
#include "db/generator/db_playlist_generator.h"
#include "db/postgresql_db_backend.h"
#include "db/sqlite_db_backend.h"
#include "db/templates/db_template_items.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "sql/sql_registration.h"
#include "sql/sqlite_connection.h"
#include "support/music_db_bench_connection.h"
#include "support/music_db_bench_data.h"
#include "support/music_db_pg_bench_data.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace kestrova;

// The benchmarks' connection, whose template is the benchmark's own.
class TGenBenchConnection final : public bench::TMusicDBBenchConnection {
    KESTROVA_CLASS(TGenBenchConnection)
public:
    TGenBenchConnection(const TInstanceRef& iInstance, TRef<IDBBackend> iBackend,
                        TRef<IDBTemplate> iTemplate)
        : TMusicDBBenchConnection(iInstance, std::move(iBackend)),
          m_template(std::move(iTemplate)) {}
    TRef<IDBTemplate> LoadTemplate(const std::string&) override { return m_template; }

private:
    TRef<IDBTemplate> m_template;
};
KESTROVA_CLASS_IMPL(TGenBenchConnection)

struct TGenBenchWorld {
    TGenBenchWorld() : clock(bench::MusicDBBenchNow(), 1000) {
        path = bench::MusicDBBenchDataSet();
        RegisterSQLLibrary();
        RegisterDatabaseLibrary();
        SetClock(&clock);
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        RegisterPlaylistCreators(*factory);
        factory->RegisterClass(IPlaylistItem::IID, TFilePlaylistItem::FactoryClass(), 0);
        tpl = MakeTemplate();
    }
    ~TGenBenchWorld() {
        connections[0] = nullptr;
        if (connections[1]) {
            connections[1] = nullptr;
            bench::MusicDBBenchPgHalt();
        }
        instance->ReleaseParts();
    }

    TRef<IDBTemplate> MakeTemplate() {
        TRef<TDBTemplate> result = New<TDBTemplate>(TInstanceRef(instance));
        result->SetID("1");
        result->SetName("Bench");
        auto add = [&](const TRef<TBaseDBTemplateItem>& item) {
            result->Add(TRef<IInterface>(static_cast<IDBTemplateItem*>(item.get())));
        };
        for (int slot = 0; slot < 12; ++slot) {
            auto random = New<TRandomDBTemplateItem>(TInstanceRef(instance));
            random->SetFolder(std::to_string(1 + slot % 5));
            random->SetFixed(slot % 4 == 0);
            add(TRef<TBaseDBTemplateItem>(random.get()));
        }
        auto specific = New<TSpecificDBTemplateItem>(TInstanceRef(instance));
        specific->SetItem("12345");
        specific->SetFixed(true);
        add(TRef<TBaseDBTemplateItem>(specific.get()));
        for (int slot = 0; slot < 2; ++slot) {
            auto optional = New<TRandomDBTemplateItem>(TInstanceRef(instance));
            optional->SetFolder(std::to_string(6 + slot));
            optional->SetOptional(true);
            add(TRef<TBaseDBTemplateItem>(optional.get()));
        }
        return TRef<IDBTemplate>(result.get());
    }

    // Connection 0 is SQLite, 1 PostgreSQL (started on first use); null with pgError set when
    // the server cannot start.
    TRef<IDBConnection> Connection(int64_t kind) {
        if (connections[kind])
            return connections[kind];
        TRef<IDBBackend> backend;
        try {
            backend = bench::OpenMusicDBBenchBackend(TInstanceRef(instance), kind, path);
        } catch (const std::exception& e) {
            pgError = e.what();
            return nullptr;
        }
        auto connection = New<TGenBenchConnection>(TInstanceRef(instance), backend, tpl);
        connection->SetActiveSync();
        connections[kind] = TRef<IDBConnection>(connection.get());
        return connections[kind];
    }

    TManualClock clock;
    std::string path;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    std::unique_ptr<TFactory> factory;
    TRef<IDBTemplate> tpl;
    TRef<IDBConnection> connections[2];
    std::string pgError;
};

TGenBenchWorld& GenBenchWorld() {
    static TGenBenchWorld world;
    return world;
}

// The first hour of the runs: the data set's "now", whose history lies before it.
TDateTime GenBenchHour(int32_t iHour) {
    return TDateTime(bench::MusicDBBenchNow().Value + iHour / 24.0);
}

bool GenBenchUse(benchmark::State& state, TRef<IDBConnection>& oConnection) {
    oConnection = GenBenchWorld().Connection(state.range(0));
    if (!oConnection) {
        state.SkipWithError(GenBenchWorld().pgError.c_str());
        return false;
    }
    state.SetLabel(state.range(0) == 0 ? "SQLite" : "PostgreSQL");
    return true;
}

std::unique_ptr<TDBPlaylistGenerator> GenBenchNewGenerator(const TRef<IDBConnection>& iConnection) {
    return std::make_unique<TDBPlaylistGenerator>(TInstanceRef(GenBenchWorld().instance.get()),
                                                  GenBenchHour(0), iConnection);
}

int32_t GenBenchGenerate(TDBPlaylistGenerator& ioGenerator, int32_t iHour) {
    TRef<IStrings> warnings;
    TRef<IPlaylist> playlist;
    ioGenerator.Generate("1", warnings, playlist, 3600, GenBenchHour(iHour));
    return playlist->GetCount();
}

void BM_GeneratorCreation(benchmark::State& state) {
    TRef<IDBConnection> connection;
    if (!GenBenchUse(state, connection))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(GenBenchNewGenerator(connection));
}
BENCHMARK(BM_GeneratorCreation)->DenseRange(0, 1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_GeneratorFirstHour(benchmark::State& state) {
    TRef<IDBConnection> connection;
    if (!GenBenchUse(state, connection))
        return;
    int32_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto generator = GenBenchNewGenerator(connection);
        state.ResumeTiming();
        items = GenBenchGenerate(*generator, 0);
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_GeneratorFirstHour)->DenseRange(0, 1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_GeneratorFurtherHour(benchmark::State& state) {
    TRef<IDBConnection> connection;
    if (!GenBenchUse(state, connection))
        return;
    auto generator = GenBenchNewGenerator(connection);
    int32_t hour = 0;
    GenBenchGenerate(*generator, hour++);
    int32_t items = 0;
    for (auto _ : state)
        items = GenBenchGenerate(*generator, hour++);
    state.counters["items"] = items;
}
BENCHMARK(BM_GeneratorFurtherHour)->DenseRange(0, 1)->Iterations(48)->Unit(benchmark::kMillisecond);

void BM_GeneratorDay(benchmark::State& state) {
    TRef<IDBConnection> connection;
    if (!GenBenchUse(state, connection))
        return;
    int32_t items = 0;
    for (auto _ : state) {
        auto generator = GenBenchNewGenerator(connection);
        items = 0;
        for (int32_t hour = 0; hour < 24; ++hour)
            items += GenBenchGenerate(*generator, hour);
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_GeneratorDay)->DenseRange(0, 1)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

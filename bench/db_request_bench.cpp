// One small request through the SQL backend's frame (route match, lock, statement, commit check)
// against the same statement through the bare sqlite3 API. The generator and the search send
// thousands of such requests, one per visited item, so the frame should stay close to the
// statement's own cost.

#include "core/kestrova_reg_expr.h"
#include "core/persistent_storage.h"
#include "db/db_registration.h"
#include "db/db_setup.h"
#include "db/sql_db_request.h"
#include "db/sqlite_db_backend.h"
#include "sql/sql_registration.h"
#include "sql/sqlite_connection.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace {

using namespace kestrova;

// A music database with 20 stations, made once for all benchmarks of the run.
struct TDBRequestBenchWorld {
    TDBRequestBenchWorld() {
        RegisterSQLLibrary();
        RegisterDatabaseLibrary();
        path = folder.File("bench.db");
        TRef<ISQLConnection> setup = CreateSQLiteDatabase(path);
        SetupMusicDatabase(setup, "lite");
        setup->SetAutoCommit(false);
        TRef<ISQLStatement> insert =
            setup->PrepareStatement("INSERT INTO stations (name) VALUES (?)");
        for (int i = 1; i <= 20; ++i) {
            insert->SetString(1, "Station " + std::to_string(i));
            insert->ExecuteUpdate();
        }
        setup->Commit();
        backend = New<TSQLiteDBBackend>(TInstanceRef(instance), "", OpenSQLiteConnection(path));
        sqlite3_open_v2(path.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~TDBRequestBenchWorld() { sqlite3_close(bare); }

    test::TTempFolder folder;
    std::string path;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    TRef<TSQLiteDBBackend> backend;
    sqlite3* bare = nullptr;
};

TDBRequestBenchWorld& DBRequestBenchWorld() {
    static TDBRequestBenchWorld world;
    return world;
}

void BM_RequestSchemaVersion(benchmark::State& state) {
    auto& world = DBRequestBenchWorld();
    for (auto _ : state) {
        TRef<IPersistentStorage> answer = world.backend->ProcessRequest(
            "GET", "/config/schemaversion", "1", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(answer.get());
    }
}
BENCHMARK(BM_RequestSchemaVersion)->Unit(benchmark::kMicrosecond);

// What the request's handler does with the statement, without the frame.
void BM_BareSchemaVersion(benchmark::State& state) {
    auto& world = DBRequestBenchWorld();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(world.bare, "SELECT value FROM config WHERE name=?", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "schemaversion", -1, SQLITE_TRANSIENT);
        std::string value;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(value.data());
    }
}
BENCHMARK(BM_BareSchemaVersion)->Unit(benchmark::kMicrosecond);

void BM_RequestStations(benchmark::State& state) {
    auto& world = DBRequestBenchWorld();
    for (auto _ : state) {
        TRef<IPersistentStorage> answer =
            world.backend->ProcessRequest("GET", "/stations/", "1", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(answer.get());
    }
}
BENCHMARK(BM_RequestStations)->Unit(benchmark::kMicrosecond);

void BM_BareStations(benchmark::State& state) {
    auto& world = DBRequestBenchWorld();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(world.bare, "SELECT idx, name FROM stations ORDER BY idx", -1, &stmt,
                           nullptr);
        std::vector<std::pair<std::string, std::string>> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_BareStations)->Unit(benchmark::kMicrosecond);

// What every request would add if it compiled the route patterns instead of sharing them.
void BM_CompileRoutePatterns(benchmark::State& state) {
    for (auto _ : state) {
        for (const TSQLDBRoute& route : SQLDBRoutes()) {
            TCompiledRegExpr pattern(route.Pattern);
            benchmark::DoNotOptimize(&pattern);
        }
    }
}
BENCHMARK(BM_CompileRoutePatterns)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

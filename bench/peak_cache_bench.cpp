// The waveform peak cache on a cache of 5,000 files x 3 blocks of synthetic peak curves: a read
// hit, a read miss, the load of one file's 3 blocks, a write, and four threads reading through
// one lock, each as the cache works (a fresh connection and its two CREATE statements per call)
// and on one open connection. The load runs in the GUI thread when a waveform is first shown;
// its counter "of50msBudget" is its share of a 50 ms frame budget. "blobBytes" is the size one
// synthetic block compresses to.

#include "audio/peak_cache.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <unistd.h>
#include <string>

using namespace kestrova;

namespace {

// The benchmarks wrap their counter with % kPeakBenchFiles, so each track URL they ask for is one
// the world inserted.
constexpr int kPeakBenchFiles = 5000;
// The seed in the constructor uses a literal 3 for this count: with more blocks, neighbouring
// files would share curves.
constexpr int kPeakBenchBlocks = 3;

// A peak curve as the analyzer makes them: a loudness that wanders, each value a little apart.
TPeakData PeakBenchCurve(uint32_t seed) {
    // The seed alone fixes the curve, so repeated runs of one build compress the same data.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-0.04f, 0.04f);
    TPeakData data;
    // The sum stays between 0.5 - 0.35 - 0.04 = 0.11 and 0.89. One swing of the sine takes about
    // 232 values (2 pi x 37), and the jitter keeps neighbours from repeating, which would compress
    // too well.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::fabs(0.5f + 0.35f * std::sin(static_cast<float>(i) / 37.0f + static_cast<float>(seed)) +
                            jitter(random));
    return data;
}

std::string PeakBenchUrl(int file) { return "file:///music/archive/track" + std::to_string(file) + ".mp3"; }

// Owns the temporary folder, the cache that works in it, and a second connection to the cache's
// own database file, so both ways of access meet the same rows.
class TPeakBenchWorld {
public:
    TPeakBenchWorld() {
        // The process ID keeps two runs at the same time out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("kestrova-peak-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        cache = std::make_unique<TPeakCache>(m_folder.string(), [](const std::string&) {});
        TPeakData scratch{};
        cache->Read("x", 0, 0, TDateTime(), scratch); // makes the table
        // Opened only after the Read above, because preparing the INSERT fails while the table
        // does not exist.
        sqlite3_open(cache->FileName().c_str(), &open);
        // One transaction for all 15,000 rows; without it each INSERT would be committed on its
        // own and the setup would take far longer.
        sqlite3_exec(open, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // With no column list the values go in by the table's own column order, so the binds below
        // must follow it: url, level, idx, lastaccess, data.
        sqlite3_prepare_v2(open, "INSERT OR REPLACE INTO peakdata VALUES (?,?,?,?,?)", -1, &insert, nullptr);
        const std::string now = TPeakCache::TimeText(Now(), false);
        for (int file = 0; file < kPeakBenchFiles; ++file)
            for (int block = 0; block < kPeakBenchBlocks; ++block) {
                // Every block gets its own seed: file 2, block 1 gives 2 x 3 + 1 = 7.
                const std::string blob = TPeakCache::Deflate(PeakBenchCurve(static_cast<uint32_t>(file * 3 + block)));
                blobBytes = static_cast<double>(blob.size());
                const std::string url = PeakBenchUrl(file);
                sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
                // Block 0 becomes level 0, index 0; blocks 1 and 2 become level 1, indexes 0 and
                // 1.
                sqlite3_bind_int(insert, 2, block == 0 ? 0 : 1);
                sqlite3_bind_int(insert, 3, block == 0 ? 0 : block - 1);
                sqlite3_bind_text(insert, 4, now.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(insert, 5, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        sqlite3_finalize(insert);
        sqlite3_exec(open, "COMMIT", nullptr, nullptr, nullptr);
        // The cache's calls use connections of their own on this file, so a statement here waits
        // up to 200 ms for a lock instead of failing at once.
        sqlite3_busy_timeout(open, 200);
    }
    ~TPeakBenchWorld() {
        // Closed before the folder goes, so the database file is no longer held by this
        // connection. The error_code overload below keeps a failed removal from throwing out of
        // the destructor.
        sqlite3_close(open);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // The cache's statements on the open connection.
    bool OpenRead(const std::string& url, int level, int index, bool touch) {
        // The statement is prepared anew in each call, so compared with the cache only the opening
        // and the CREATE statements are saved.
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(open, "SELECT data, lastaccess FROM peakdata WHERE url=? AND level=? AND idx=? AND lastaccess >= ?",
                           -1, &select, nullptr);
        sqlite3_bind_text(select, 1, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(select, 2, level);
        sqlite3_bind_int(select, 3, index);
        // A date far before the rows' stamps: the age condition is still evaluated but drops none
        // of them. The literal outlives the statement, so SQLite need not copy it.
        sqlite3_bind_text(select, 4, "1899-12-30 00:00:00", -1, SQLITE_STATIC);
        bool found = false;
        if (sqlite3_step(select) == SQLITE_ROW) {
            // The blob pointer is valid only until the statement is stepped, reset or finalized,
            // so the data is inflated first.
            const TPeakData data = TPeakCache::Inflate(sqlite3_column_blob(select, 0),
                                                       static_cast<size_t>(sqlite3_column_bytes(select, 0)));
            benchmark::DoNotOptimize(data);
            found = true;
        }
        sqlite3_finalize(select);
        if (found && touch) {
            sqlite3_stmt* update = nullptr;
            // The condition is the URL alone, so reading one block renews the stamp of all the
            // file's blocks. This makes a hit a write as well as a read.
            sqlite3_prepare_v2(open, "UPDATE peakdata SET lastaccess=? WHERE url=?", -1, &update, nullptr);
            const std::string now = TPeakCache::TimeText(Now(), false);
            sqlite3_bind_text(update, 1, now.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 2, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(update);
            sqlite3_finalize(update);
        }
        return found;
    }

    std::unique_ptr<TPeakCache> cache;
    sqlite3* open = nullptr;
    double blobBytes = 0;
    std::mutex lock; // the module's one lock

private:
    std::filesystem::path m_folder;
};

TPeakBenchWorld& PeakBenchWorld() {
    // Built on the first call, before that benchmark's timed loop; C++ lets only one thread build
    // it while others wait. All benchmarks share its rows.
    static TPeakBenchWorld world;
    return world;
}

void BM_ReadHit(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    TPeakData data{};
    int file = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.cache->Read(PeakBenchUrl(file++ % kPeakBenchFiles), 0, 0, TDateTime(), data));
    state.counters["blobBytes"] = world.blobBytes;
}
BENCHMARK(BM_ReadHit)->Unit(benchmark::kMillisecond);

void BM_ReadHitOpenConnection(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    int file = 0;
    // With touch set, a hit includes the lastaccess UPDATE and its commit, not just the select and
    // the inflate.
    for (auto _ : state)
        benchmark::DoNotOptimize(world.OpenRead(PeakBenchUrl(file++ % kPeakBenchFiles), 0, 0, true));
}
BENCHMARK(BM_ReadHitOpenConnection)->Unit(benchmark::kMillisecond);

void BM_ReadMiss(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    TPeakData data{};
    for (auto _ : state)
        benchmark::DoNotOptimize(world.cache->Read("file:///not/cached.mp3", 0, 0, TDateTime(), data));
}
BENCHMARK(BM_ReadMiss)->Unit(benchmark::kMillisecond);

void BM_ReadMissOpenConnection(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    // No row is found, so the UPDATE would be skipped whatever touch says.
    for (auto _ : state)
        benchmark::DoNotOptimize(world.OpenRead("file:///not/cached.mp3", 0, 0, false));
}
BENCHMARK(BM_ReadMissOpenConnection)->Unit(benchmark::kMillisecond);

void BM_LoadOneFile(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    int file = 0;
    int blocks = 0;
    // Timed by hand as well, because the budget counter needs the seconds per load inside this
    // function. The world already exists here, so its setup is not counted.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        world.cache->Load(PeakBenchUrl(file++ % kPeakBenchFiles), TDateTime(),
                          [&](int32_t, int32_t, const TPeakData&) { ++blocks; });
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // Blocks delivered per load: 3 for the rows the world inserts. BM_Write adds a fourth block to
    // the files it reaches, so it is registered after the load benchmarks.
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // A load of 5 ms gives 0.005 / 0.050 = 0.1, a tenth of the budget.
    state.counters["of50msBudget"] = each / 0.050;
}
BENCHMARK(BM_LoadOneFile)->Unit(benchmark::kMillisecond);

void BM_LoadOneFileOpenConnection(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    int file = 0;
    for (auto _ : state) {
        const std::string url = PeakBenchUrl(file++ % kPeakBenchFiles);
        sqlite3_stmt* select = nullptr;
        // One query fetches the blocks of all levels, in no set order, and no lastaccess is
        // renewed.
        sqlite3_prepare_v2(world.open, "SELECT level, idx, data FROM peakdata WHERE url=? AND lastaccess >= ?", -1,
                           &select, nullptr);
        sqlite3_bind_text(select, 1, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(select, 2, "1899-12-30 00:00:00", -1, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW)
            benchmark::DoNotOptimize(TPeakCache::Inflate(sqlite3_column_blob(select, 2),
                                                         static_cast<size_t>(sqlite3_column_bytes(select, 2))));
        sqlite3_finalize(select);
    }
}
BENCHMARK(BM_LoadOneFileOpenConnection)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    const TPeakData data = PeakBenchCurve(99);
    int file = 0;
    for (auto _ : state)
        world.cache->Write(PeakBenchUrl(file++ % kPeakBenchFiles), 2, 0, data);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_WriteOpenConnection(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    const TPeakData data = PeakBenchCurve(99);
    int file = 0;
    for (auto _ : state) {
        // Compressing and stamping stay inside the timed loop because the cache's Write is also
        // handed the raw curve.
        const std::string blob = TPeakCache::Deflate(data);
        const std::string url = PeakBenchUrl(file++ % kPeakBenchFiles);
        const std::string now = TPeakCache::TimeText(Now(), false);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(world.open, "INSERT OR REPLACE INTO peakdata (url,level,idx,lastaccess,data) VALUES(?,?,?,?,?)",
                           -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, 2);
        sqlite3_bind_int(insert, 3, 0);
        sqlite3_bind_text(insert, 4, now.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 5, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        // No transaction is open here, so each INSERT commits by itself and the commit is part of
        // the time.
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
}
BENCHMARK(BM_WriteOpenConnection)->Unit(benchmark::kMillisecond);

// Four analyzers' workers reading through the module's lock: each read waits for the others.
void BM_FourThreadsReadThroughOneLock(benchmark::State& state) {
    TPeakBenchWorld& world = PeakBenchWorld();
    TPeakData data{};
    // The threads start at files 0, 1000, 2000 and 3000, so they begin on different rows.
    int file = static_cast<int>(state.thread_index()) * 1000;
    for (auto _ : state) {
        // Held to the end of the iteration, so one thread at a time is inside Read.
        std::lock_guard guard(world.lock);
        benchmark::DoNotOptimize(world.cache->Read(PeakBenchUrl(file++ % kPeakBenchFiles), 1, 0, TDateTime(), data));
    }
}
// Real time is used because a thread waiting for the lock uses hardly any CPU time, and the wait
// is what is measured here.
BENCHMARK(BM_FourThreadsReadThroughOneLock)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

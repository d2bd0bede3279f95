// The waveform overview of a 5-minute file: the peak analyzer's full level-0 overview without a
// cache (from Initialize until "DATA_READY" and a final answer), beside a bare FFmpeg decode of
// the same file to float on one thread, and the cache-hit path that decodes nothing. Files are
// made here by sox, lame and flac as for the decoding benchmark. Goal: the overview costs at
// most 1.1 times the bare decode.
#include "audio/bass_peak_analyzer.h"
#include "core/factory.h"
#include "core/files/file_manager.h"
#include "core/message_queue.h"
#include "core/module_list.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/bare_ffmpeg_decode.h"
#include "support/fake_cueing_module.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>


#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kestrova;

constexpr double kPeakBenchSeconds = 300.0;

const bench::TBenchFixtureFolder& PeakBenchFiles() {
    static const bench::TBenchFixtureFolder files("kestrova-peak-bench", [](const auto& f) {
        const std::string src = f.File("src.wav");
        bench::RunBenchTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth",
                             std::to_string(kPeakBenchSeconds), "pinknoise", "sine", "440", "vol", "0.3"});
        bench::RunBenchTool({"lame", "--quiet", "-b", "128", src, f.File("128.mp3")});
        bench::RunBenchTool({"flac", "-s", "-f", src, "-o", f.File("a.flac")});
    });
    return files;
}

// Process CPU time, so that the worker's and the decoder's read-ahead threads count too: on a
// loaded machine it compares more steadily than wall time.
double PeakBenchCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The instance an analyzer needs: a factory with the file item, a file manager, and the
// cueing module's cache when asked for.
struct TPeakBenchWorld {
    TRef<test::TTestInstance> instance = MakeRef<test::TTestInstance>();
    std::unique_ptr<TFactory> factory;
    TRef<test::TFakeGraphicalCueingModule> cache;
    explicit TPeakBenchWorld(bool withCache) {
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        RegisterPlaylistCreators(*factory);
        TInstanceRef inst(instance.get());
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(inst).get()));
        auto modules = MakeRef<TModuleList>();
        if (withCache) {
            cache = New<test::TFakeGraphicalCueingModule>(inst);
            modules->Add(TRef<IModule>(cache.get()));
        }
        instance->SetModules(TRef<IModuleList>(modules.get()));
    }
    ~TPeakBenchWorld() {
        cache = nullptr;
        instance->ReleaseParts();
        instance->WaitUntilSoleReference(5000);
        instance->SetFactory(nullptr);
    }
    TRef<TFilePlaylistItem> Item(const std::string& path) {
        auto item = New<TFilePlaylistItem>(TInstanceRef(instance.get()));
        item->SetFilename(path);
        item->SetDuration(kPeakBenchSeconds);
        return item;
    }
};

// Waits for "DATA_READY" of the analyzers it observes.
class TPeakBenchReady {
public:
    explicit TPeakBenchReady(const TInstanceRef& instance) : m_queue(instance, nullptr) {
        m_queue.SetOnMessage([this](const TMessageRef& m) {
            if (m->GetMessageType() != kDataReadyMessage) return;
            std::lock_guard guard(m_lock);
            ++m_count;
            m_changed.notify_all();
        });
    }
    TMessageHandle Handle() { return m_queue.Handle(); }
    void WaitFor(int count) {
        std::unique_lock guard(m_lock);
        if (!m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_count >= count; }))
            throw std::runtime_error("no DATA_READY");
    }

private:
    TDefaultMessageQueue m_queue;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

// (a) Initialize, the first request of 4096 values, "DATA_READY", the request again.
void PeakOverview(benchmark::State& state, const std::string& name) {
    TPeakBenchWorld world(false);
    auto item = world.Item(PeakBenchFiles().File(name));
    TSingleArray data(4096);
    // A whisker below 4096 values, so that a decoded length a little over 5 minutes stays level 0.
    const double resolution = 4095 / kPeakBenchSeconds;
    double cpu = 0;
    for (auto _ : state) {
        const double start = PeakBenchCpuSeconds();
        item->SetDuration(kPeakBenchSeconds);
        TPeakBenchReady ready{TInstanceRef(world.instance.get())};
        auto analyzer = New<TBassPeakAnalyzer>(TInstanceRef(world.instance.get()));
        analyzer->AddObserver(ready.Handle());
        analyzer->Initialize(TRef<IPlaylistItem>(item.get()));
        if (analyzer->GetData(0, resolution, data)) state.SkipWithError("answered before decoding");
        ready.WaitFor(1);
        if (!analyzer->GetData(0, resolution, data)) state.SkipWithError("not final after DATA_READY");
        analyzer->RemoveObserver(ready.Handle());
        cpu += PeakBenchCpuSeconds() - start;
    }
    state.counters["processCpuMs"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(PeakOverview, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PeakOverview, flac, std::string("a.flac"))->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) The bare decode: libavformat and libavcodec on one thread, converted to float.
void BareDecode(benchmark::State& state, const std::string& name) {
    const std::string path = PeakBenchFiles().File(name);
    double cpu = 0;
    for (auto _ : state) {
        const double start = PeakBenchCpuSeconds();
        benchmark::DoNotOptimize(bench::BareFfmpegDecodeFile(path).peak);
        cpu += PeakBenchCpuSeconds() - start;
    }
    state.counters["processCpuMs"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BareDecode, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BareDecode, flac, std::string("a.flac"))->Unit(benchmark::kMillisecond)->UseRealTime();

// (c) The cache hit: the level-0 block is served while Initialize loads, nothing is decoded.
void PeakCacheHit(benchmark::State& state, const std::string& name) {
    TPeakBenchWorld world(true);
    const std::string path = PeakBenchFiles().File(name);
    TPeakData block;
    block.fill(0.5f);
    world.cache->PutBlock("file://" + path, 0, 0, block);
    auto item = world.Item(path);
    TSingleArray data(4096);
    for (auto _ : state) {
        auto analyzer = New<TBassPeakAnalyzer>(TInstanceRef(world.instance.get()));
        analyzer->Initialize(TRef<IPlaylistItem>(item.get()));
        if (!analyzer->GetData(0, 4095 / kPeakBenchSeconds, data)) state.SkipWithError("not served by the cache");
    }
}
BENCHMARK_CAPTURE(PeakCacheHit, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// Auto cue on a 5-minute song-like file (2 s of silence, music-like noise, a 10 s linear fade and
// 1 s of silence) as 128 kbps MP3 and as FLAC, made here by sox, lame and flac: the scan with all
// three positions, with "SetPos" on and off, beside a full decode of the same file to float.
// Goal: the scan costs at most 0.15 of the full decode, since the forward scan stops in its
// first block and the backward scan reads only the last ones. "xOfFullDecode" is that share
// (process CPU time, so the decoder's read-ahead workers count too).
#include "audio/auto_cue/auto_cue_module.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "core/module_list.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "sound/sound.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

// The file of each format; empty names when the tools are missing.
struct TAutoCueBenchFiles {
    std::string folder, mp3, flac;
    TAutoCueBenchFiles() {
        char pattern[] = "/tmp/kestrova-auto-cue-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        const std::string f = "'" + folder + "/";
        // -D: no dither, so the silences are digital zeros.
        const std::string sox = "sox -D -n -r 44100 -c 2 -b 16 ";
        const std::string make =
            sox + f + "lead.wav' trim 0 2 && " + sox + f +
            "body.wav' synth 287 pinknoise sine 440 vol 0.3 && " + sox + f +
            "fade.wav' synth 10 pinknoise sine 440 vol 0.3 fade t 0 10 10 && " + sox + f +
            "tail.wav' trim 0 1 && " + "sox -D " + f + "lead.wav' " + f + "body.wav' " + f +
            "fade.wav' " + f + "tail.wav' " + f + "song.wav' && " + "lame --quiet -b 128 " + f +
            "song.wav' " + f + "song.mp3' && " + "flac --silent -f -o " + f + "song.flac' " + f +
            "song.wav'";
        if (std::system(make.c_str()) != 0)
            return;
        mp3 = folder + "/song.mp3";
        flac = folder + "/song.flac";
    }
    ~TAutoCueBenchFiles() {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

const TAutoCueBenchFiles& Files() {
    static TAutoCueBenchFiles files;
    return files;
}

double AutoCueBenchCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// CPU seconds of one whole decode to float through the layer.
double FullDecode(const std::string& path) {
    std::vector<uint8_t> block(1 << 16);
    const double start = AutoCueBenchCpuSeconds();
    const sound::HSTREAM h =
        sound::StreamCreateFile(path, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
    while (sound::ChannelGetData(h, block.data(), static_cast<uint32_t>(block.size())) > 0) {
    }
    sound::StreamFree(h);
    return AutoCueBenchCpuSeconds() - start;
}

// The full decode's cost per file, measured once for the share.
double FullDecodeOnce(const std::string& path) {
    static std::map<std::string, double> measured;
    auto [at, added] = measured.try_emplace(path, 0.0);
    if (added)
        at->second = FullDecode(path);
    return at->second;
}

// An instance with the auto cue module on its own settings folder.
class TAutoCueBenchWorld {
public:
    explicit TAutoCueBenchWorld(bool setPos)
        : m_instance(test::NewTestInstance()), m_factory(*m_instance) {
        RegisterPlaylistCreators(m_factory);
        m_instance->SetFactory(&m_factory);
        std::filesystem::create_directories(Files().folder + "/config");
        m_config = TIniFileConfiguration::Create(Files().folder + "/config");
        m_config->WriteOnOff("autocue", "Options", "SetPos", setPos);
        m_instance->SetConfig(m_config);
        m_instance->SetModules(TRef<IModuleList>(MakeRef<TModuleList>().get()));
        m_instance->AddModule(TRef<IModule>(New<TAutoCueModule>(Inst()).get()));
    }
    ~TAutoCueBenchWorld() { m_instance->ReleaseParts(); }

    TRef<IAutoCueEngine> Engine() {
        return Supports<IAutoCueEngine>(
            m_factory.GetClasses(IAutoCueEngine::IID).front()->CreateInstance(Inst()));
    }
    TRef<IFilePlaylistItem> Item(const std::string& path) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(path);
        return TRef<IFilePlaylistItem>(item.get());
    }

private:
    TInstanceRef Inst() { return TInstanceRef(m_instance.get()); }

    TRef<test::TTestInstance> m_instance;
    TFactory m_factory;
    TRef<IConfiguration> m_config;
};

bool HaveFiles(benchmark::State& state) {
    if (!Files().mp3.empty())
        return true;
    state.SkipWithError("sox, lame or flac is missing");
    return false;
}

// (a) PerformAutoCue with cue-in, fade-out and cue-out.
void BM_AutoCue(benchmark::State& state, bool flac, bool setPos) {
    if (!HaveFiles(state))
        return;
    const std::string path = flac ? Files().flac : Files().mp3;
    TAutoCueBenchWorld world(setPos);
    TRef<IFilePlaylistItem> item = world.Item(path);
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = AutoCueBenchCpuSeconds();
        world.Engine()->PerformAutoCue(item);
        cpu += AutoCueBenchCpuSeconds() - start;
    }
    state.counters["xOfFullDecode"] =
        cpu / static_cast<double>(state.iterations()) / FullDecodeOnce(path);
    state.counters["cueIn"] = item->GetCuePosition(ptCueIn);
    state.counters["fadeOut"] = item->GetCuePosition(ptFadeOut);
    state.counters["cueOut"] = item->GetCuePosition(ptCueOut);
    state.SetLabel("goal: xOfFullDecode <= 0.15");
}
BENCHMARK_CAPTURE(BM_AutoCue, mp3_setpos, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoCue, mp3_no_setpos, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoCue, flac_setpos, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoCue, flac_no_setpos, true, false)->Unit(benchmark::kMillisecond);

// (b) The whole file decoded to float, the yardstick of (a).
void BM_FullDecode(benchmark::State& state, bool flac) {
    if (!HaveFiles(state))
        return;
    const std::string path = flac ? Files().flac : Files().mp3;
    for (auto _ : state)
        benchmark::DoNotOptimize(FullDecode(path));
}
BENCHMARK_CAPTURE(BM_FullDecode, mp3, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_FullDecode, flac, true)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();

// The chain a station runs, rendered offline as fast as it goes: 8 sources of 60 s (four MP3
// 128 kbps, four FLAC) decoding to float, each fading out over its last 5 s, mixed by the
// software mixer into one stereo 44.1 kHz output; beside it, in the same iteration, 8 bare FFmpeg
// decodes of the same files to float. "ratioToBare" is the chain's process CPU time over the bare
// decodes' (goal: at most 1.2). The second row takes half of the sources from 48 kHz files, which
// the mixer resamples through soxr at its high quality (goal: at most 2.3). Both sides are timed
// one after the other in each iteration, so a machine loaded by other work weighs on both alike.
#include "sound/mixer.h"
#include "sound/sound.h"
#include "support/bare_ffmpeg_decode.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kestrova::sound;

constexpr int kChainSeconds = 60;
constexpr double kChainFadeSeconds = 5.0;
constexpr uint32_t kChainMixerRate = 44100;
constexpr uint32_t kChainBlockFrames = 4096;

const kestrova::bench::TBenchFixtureFolder& ChainFiles() {
    static const kestrova::bench::TBenchFixtureFolder files("kestrova-chain-bench", [](const auto& f) {
        for (const std::string rate : {"44100", "48000"}) {
            const std::string src = f.File("src" + rate + ".wav");
            kestrova::bench::RunBenchTool({"sox", "-n", "-r", rate, "-c", "2", "-b", "16", src, "synth",
                                           std::to_string(kChainSeconds), "pinknoise", "sine", "440", "vol", "0.3"});
            kestrova::bench::RunBenchTool({"lame", "--quiet", "-b", "128", src, f.File("a" + rate + ".mp3")});
            kestrova::bench::RunBenchTool({"flac", "-s", "-f", src, "-o", f.File("a" + rate + ".flac")});
        }
    });
    return files;
}

// The eight sources: MP3 and FLAC alternating; with resampled, every second pair from 48 kHz.
std::vector<std::string> ChainSources(bool resampled) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        const char* rate = resampled && (i / 2) % 2 == 1 ? "48000" : "44100";
        paths.push_back(ChainFiles().File(std::string("a") + rate + (i % 2 ? ".flac" : ".mp3")));
    }
    return paths;
}

// Decodes, fades and mixes the sources to their end; returns the seconds of output.
double RenderChain(const std::vector<std::string>& paths) {
    const HSTREAM mixer = Mixer_StreamCreate(kChainMixerRate, 2, STREAM_DECODE | SAMPLE_FLOAT | MIXER_END);
    std::vector<HSTREAM> sources;
    const QWORD bytesPerSecond = QWORD{kChainMixerRate} * 2 * sizeof(float);
    const TMixerNode fade[] = {
        {static_cast<QWORD>((kChainSeconds - kChainFadeSeconds) * bytesPerSecond), 1.0f},
        {QWORD{kChainSeconds} * bytesPerSecond, 0.0f},
    };
    for (const std::string& path : paths) {
        const HSTREAM source = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT);
        if (!source || !Mixer_StreamAddChannel(mixer, source, 0) ||
            !Mixer_ChannelSetEnvelope(source, MIXER_ENV_VOL, fade, 2))
            throw std::runtime_error("cannot add " + path);
        sources.push_back(source);
    }
    std::vector<float> block(kChainBlockFrames * 2);
    QWORD bytes = 0;
    for (int32_t n; (n = ChannelGetData(mixer, block.data(), static_cast<uint32_t>(block.size() * sizeof(float)))) > 0;)
        bytes += static_cast<QWORD>(n);
    benchmark::DoNotOptimize(block.data());
    StreamFree(mixer);
    for (HSTREAM source : sources) StreamFree(source);
    return static_cast<double>(bytes) / static_cast<double>(bytesPerSecond);
}

void PlayoutChain(benchmark::State& state, bool resampled) {
    const std::vector<std::string> paths = ChainSources(resampled);
    double chainCpu = 0.0, bareCpu = 0.0, output = 0.0;
    for (auto _ : state) {
        double start = kestrova::bench::ProcessCpuSeconds();
        output += RenderChain(paths);
        chainCpu += kestrova::bench::ProcessCpuSeconds() - start;

        start = kestrova::bench::ProcessCpuSeconds();
        for (const std::string& path : paths) benchmark::DoNotOptimize(kestrova::bench::BareFfmpegDecodeFile(path).peak);
        bareCpu += kestrova::bench::ProcessCpuSeconds() - start;
    }
    if (output < kChainSeconds * 0.99 * static_cast<double>(state.iterations()))
        state.SkipWithError("the mix ended early");
    state.counters["chainCpuMs"] = benchmark::Counter(chainCpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bareCpuMs"] = benchmark::Counter(bareCpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratioToBare"] = chainCpu / bareCpu;
    state.counters["goal"] = resampled ? 2.3 : 1.2;
}
BENCHMARK_CAPTURE(PlayoutChain, eight_sources, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PlayoutChain, eight_sources_half_resampled, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

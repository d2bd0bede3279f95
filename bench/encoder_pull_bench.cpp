// The streaming encoder's audio path without the encoder programs: a mix of 3 regions (6
// channels, float, with its level DSP) fed by two endless tone inputs on regions 0 and 1, a
// reader standing in for the local output taking the mix's splitter in 20 ms slices, and 0, 1,
// 4 or 16 connections each pulling one 20 ms slice of its own stereo mixer (split stream, region
// matrix) per slice, as its pull thread does. One iteration is one second of stream, so the CPU
// time per iteration is the CPU per stream-second; "per_connection_ms" spreads what the
// connections add over them. The floor is a bare mixer of the same two inputs read with
// ChannelGetData. Goal: all of one stream but its encoder program within 2 ms of CPU per
// stream-second (0.2 % of a core).
#include "sound/channel_levels.h"
#include "sound/mixer.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace kestrova;
using namespace kestrova::sound;

constexpr uint32_t kEncBenchRate = 44100;
constexpr uint32_t kEncBenchSlice = kEncBenchRate / 50; // 20 ms
constexpr int kEncBenchSlicesPerSecond = 50;

struct TEncBenchTone {
    double frequency;
    double phase = 0.0;
    static uint32_t Produce(HSTREAM, void* buffer, uint32_t length, void* user) {
        auto* tone = static_cast<TEncBenchTone*>(user);
        auto* out = static_cast<float*>(buffer);
        const double step = 2.0 * std::numbers::pi * tone->frequency / kEncBenchRate;
        for (uint32_t f = 0; f < length / 8; ++f) {
            out[2 * f] = out[2 * f + 1] = static_cast<float>(0.25 * std::sin(tone->phase));
            tone->phase = std::fmod(tone->phase + step, 2.0 * std::numbers::pi);
        }
        return length;
    }
};

struct TEncBenchInputs {
    TEncBenchTone low{440}, high{880};
    HSTREAM a = StreamCreate(kEncBenchRate, 2, STREAM_DECODE | SAMPLE_FLOAT, &TEncBenchTone::Produce, &low);
    HSTREAM b = StreamCreate(kEncBenchRate, 2, STREAM_DECODE | SAMPLE_FLOAT, &TEncBenchTone::Produce, &high);
    ~TEncBenchInputs() {
        StreamFree(a);
        StreamFree(b);
    }
};

void EncoderPull(benchmark::State& state) {
    const auto connections = static_cast<int>(state.range(0));
    TEncBenchInputs inputs;
    const HSTREAM mix = Mixer_StreamCreate(kEncBenchRate, 6, STREAM_DECODE | MIXER_NONSTOP | SAMPLE_FLOAT);
    TBassStreamingLevelData levels;
    AttachLevelDSP(mix, levels, -999);
    Mixer_StreamAddChannel(mix, inputs.a, 1u << 24);
    Mixer_StreamAddChannel(mix, inputs.b, 2u << 24);
    const HSTREAM output = Split_StreamCreate(mix, STREAM_DECODE | SAMPLE_FLOAT, nullptr);
    std::vector<HSTREAM> splits, mixers;
    const float matrix[12] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}; // region 0
    for (int i = 0; i < connections; ++i) {
        splits.push_back(Split_StreamCreate(mix, STREAM_DECODE, nullptr));
        mixers.push_back(Mixer_StreamCreate(kEncBenchRate, 2, STREAM_DECODE | SAMPLE_FLOAT));
        Mixer_StreamAddChannel(mixers.back(), splits.back(), MIXER_MATRIX);
        Mixer_ChannelSetMatrix(splits.back(), matrix);
    }
    std::vector<float> slice(static_cast<size_t>(kEncBenchSlice) * 6);
    for (auto _ : state) {
        for (int s = 0; s < kEncBenchSlicesPerSecond; ++s) {
            ChannelGetData(output, slice.data(), kEncBenchSlice * 6 * 4);
            for (HSTREAM m : mixers) benchmark::DoNotOptimize(ChannelGetLevel(m));
        }
    }
    state.counters["connections"] = connections;
    for (HSTREAM m : mixers) StreamFree(m);
    for (HSTREAM s : splits) StreamFree(s);
    StreamFree(output);
    StreamFree(mix);
}
BENCHMARK(EncoderPull)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The floor: the same two inputs in a bare stereo mixer, read in 20 ms slices.
void BareMixer(benchmark::State& state) {
    TEncBenchInputs inputs;
    const HSTREAM mix = Mixer_StreamCreate(kEncBenchRate, 2, STREAM_DECODE | MIXER_NONSTOP | SAMPLE_FLOAT);
    Mixer_StreamAddChannel(mix, inputs.a, 0);
    Mixer_StreamAddChannel(mix, inputs.b, 0);
    std::vector<float> slice(static_cast<size_t>(kEncBenchSlice) * 2);
    for (auto _ : state)
        for (int s = 0; s < kEncBenchSlicesPerSecond; ++s)
            benchmark::DoNotOptimize(ChannelGetData(mix, slice.data(), kEncBenchSlice * 2 * 4));
    StreamFree(mix);
}
BENCHMARK(BareMixer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

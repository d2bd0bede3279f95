// The cost of effect plug-ins in the render path: a 44.1 kHz stereo decoding channel of 60 s
// pulled in 1024-frame blocks through 0, 1 and 4 LV2 plug-ins (eg-amp, one instance per channel),
// as the encoder and its connections pull their mixers all day. HostCost splits one effect's
// block into its parts: what the host adds (splitting into the ports' buffers, joining back, the
// parameter hand-over and the chain's call) against the plug-in's own run time, both measured in
// the same loop; DirectRun is the floor, eg-amp's run called on planar buffers of the same size.
// The host should add no more than the plug-in costs itself.
#include "sound/lv2/lv2_effect.h"
#include "sound/lv2/lv2_world.h"
#include "sound/sound.h"
#include "sound/vst.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

using namespace kestrova::sound;
using kestrova::sound::internal::TLv2Effect;
using kestrova::sound::internal::TLv2World;

constexpr const char* kLv2BenchAmp = "http://lv2plug.in/plugins/eg-amp";
constexpr uint32_t kLv2BenchRate = 44100;
constexpr uint32_t kLv2BenchBlock = 1024;
constexpr uint64_t kLv2BenchFrames = uint64_t{60} * kLv2BenchRate;

// 60 s of a stereo sine, then the end.
struct TLv2BenchTone {
    uint64_t produced = 0;
    static uint32_t Produce(HSTREAM, void* buffer, uint32_t length, void* user) {
        auto* tone = static_cast<TLv2BenchTone*>(user);
        auto* out = static_cast<float*>(buffer);
        const auto frames = static_cast<uint32_t>(std::min<uint64_t>(length / 8, kLv2BenchFrames - tone->produced));
        for (uint32_t f = 0; f < frames; ++f)
            out[2 * f] = out[2 * f + 1] =
                static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * double(tone->produced + f) / kLv2BenchRate));
        tone->produced += frames;
        return frames * 8 | (tone->produced >= kLv2BenchFrames ? STREAMPROC_END : 0);
    }
};

bool Lv2BenchHasAmp(benchmark::State& state) {
    std::lock_guard guard(TLv2World::Instance().Lock());
    std::string reason;
    if (TLv2World::Instance().FindPlugin(kLv2BenchAmp, reason)) return true;
    state.SkipWithError("eg-amp is not installed (package lv2-examples)");
    return false;
}

void BM_Lv2Chain(benchmark::State& state) {
    if (!Lv2BenchHasAmp(state)) return;
    const auto plugins = static_cast<int>(state.range(0));
    std::vector<float> block(kLv2BenchBlock * 2);
    auto tone = std::make_unique<TLv2BenchTone>();
    HSTREAM stream = 0;
    std::vector<HVST> effects;
    auto open = [&] {
        *tone = TLv2BenchTone{};
        stream = StreamCreate(kLv2BenchRate, 2, STREAM_DECODE | SAMPLE_FLOAT, &TLv2BenchTone::Produce, tone.get());
        effects.clear();
        for (int i = 0; i < plugins; ++i) {
            effects.push_back(VST_ChannelSetDSP(stream, kLv2BenchAmp, 0, 0));
            VST_SetParam(effects.back(), 0, -1.0f);
        }
    };
    auto close = [&] {
        for (HVST vst : effects) VST_ChannelRemoveDSP(stream, vst);
        StreamFree(stream);
    };
    open();
    for (auto _ : state) {
        if (ChannelGetData(stream, block.data(), kLv2BenchBlock * 8) <= 0) {
            state.PauseTiming();
            close();
            open();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(block.data());
    }
    close();
    state.SetItemsProcessed(state.iterations());
    state.counters["plugins"] = plugins;
}
BENCHMARK(BM_Lv2Chain)->Arg(0)->Arg(1)->Arg(4);

// eg-amp's own run on planar buffers: what the plug-in costs without any host around it.
struct TLv2BenchDirectAmp {
    LilvInstance* instance = nullptr;
    float gain = -1.0f;
    std::vector<float> in = std::vector<float>(kLv2BenchBlock, 0.25f);
    std::vector<float> out = std::vector<float>(kLv2BenchBlock, 0.0f);
    TLv2BenchDirectAmp() {
        TLv2World& world = TLv2World::Instance();
        std::lock_guard guard(world.Lock());
        std::string reason;
        const LilvPlugin* plugin = world.FindPlugin(kLv2BenchAmp, reason);
        instance = lilv_plugin_instantiate(plugin, kLv2BenchRate, world.Features());
        lilv_instance_connect_port(instance, 0, &gain);
        lilv_instance_connect_port(instance, 1, in.data());
        lilv_instance_connect_port(instance, 2, out.data());
        lilv_instance_activate(instance);
    }
    ~TLv2BenchDirectAmp() {
        std::lock_guard guard(TLv2World::Instance().Lock());
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
};

void BM_Lv2DirectRun(benchmark::State& state) {
    if (!Lv2BenchHasAmp(state)) return;
    TLv2BenchDirectAmp amp;
    for (auto _ : state) {
        lilv_instance_run(amp.instance, kLv2BenchBlock);
        benchmark::DoNotOptimize(amp.out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lv2DirectRun);

// One effect's block (two instances, one per channel) against the two runs it contains: the
// difference is the host's own work.
void BM_Lv2HostCost(benchmark::State& state) {
    if (!Lv2BenchHasAmp(state)) return;
    std::unique_ptr<TLv2Effect> effect;
    {
        std::lock_guard guard(TLv2World::Instance().Lock());
        int32_t error = 0;
        std::string reason;
        effect = TLv2Effect::Create(kLv2BenchAmp, kLv2BenchRate, 2, error, reason);
    }
    effect->SetParam(0, -1.0f);
    TLv2BenchDirectAmp left, right;
    std::vector<float> block(kLv2BenchBlock * 2, 0.25f);
    using TClock = std::chrono::steady_clock;
    TClock::duration whole{}, runs{};
    for (auto _ : state) {
        const auto start = TClock::now();
        TLv2Effect::Run(1, 1, block.data(), kLv2BenchBlock * 8, effect.get());
        const auto middle = TClock::now();
        lilv_instance_run(left.instance, kLv2BenchBlock);
        lilv_instance_run(right.instance, kLv2BenchBlock);
        const auto end = TClock::now();
        whole += middle - start;
        runs += end - middle;
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const double n = static_cast<double>(state.iterations());
    const double hostNs = std::chrono::duration<double, std::nano>(whole - runs).count() / n;
    const double runNs = std::chrono::duration<double, std::nano>(runs).count() / n;
    state.counters["host_ns"] = hostNs;
    state.counters["plugin_run_ns"] = runNs;
    state.counters["host_per_plugin"] = runNs > 0 ? hostNs / runNs : 0;
}
BENCHMARK(BM_Lv2HostCost);

} // namespace

BENCHMARK_MAIN();

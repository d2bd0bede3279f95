// Mixing cost: one 6-channel 44.1 kHz float mixer with 2, 8 and 32 inputs (stereo float, half
// of them resampled from 48 kHz, each with a mixer envelope, a volume effect and a matrix),
// rendered in blocks of 512 frames as a sound card's callback asks for them; the same with one
// input played through a tempo stream at +5 % (its SoundTouch work done in the block, as an
// ordinary reader does it); and the level DSP's cost per block. "load" is the time per block over
// the block's own duration (11.6 ms): an input count whose load stays under 1 is what one core
// sustains. Adding a 48 kHz input to a 44.1 kHz mixer is timed too: its resampler is readied
// there, on the control side, and a new item on air waits for it.
#include "sound/channel_levels.h"
#include "sound/mixer.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace kestrova::sound;

constexpr uint32_t kMixerRate = 44100;
constexpr uint32_t kMixerChannels = 6;
constexpr uint32_t kBlockFrames = 512;
constexpr double kBlockSeconds = static_cast<double>(kBlockFrames) / kMixerRate;

// An endless stereo sine at the stream's rate.
struct TTone {
    uint32_t rate;
    double phase = 0.0;
    static uint32_t Produce(HSTREAM, void* buffer, uint32_t length, void* user) {
        auto* tone = static_cast<TTone*>(user);
        auto* out = static_cast<float*>(buffer);
        const uint32_t frames = length / 8;
        const double step = 2.0 * std::numbers::pi * 440.0 / tone->rate;
        for (uint32_t f = 0; f < frames; ++f) {
            out[2 * f] = out[2 * f + 1] = static_cast<float>(0.25 * std::sin(tone->phase));
            tone->phase += step;
        }
        return frames * 8;
    }
};

class TMixFixture {
public:
    // tempo: the first input plays through a tempo stream at +5 %.
    explicit TMixFixture(int inputs, bool tempo = false) : m_tones(static_cast<size_t>(inputs)) {
        m_mixer = Mixer_StreamCreate(kMixerRate, kMixerChannels, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
        const TMixerNode nodes[] = {{0, 0.0f}, {QWORD{kMixerRate} * 24, 1.0f}, {QWORD{kMixerRate} * 24 * 60, 0.5f}};
        const float matrix[kMixerChannels][2] = {{1, 0}, {0, 1}, {0.5f, 0}, {0, 0.5f}, {0, 0}, {0, 0}};
        for (int i = 0; i < inputs; ++i) {
            TTone& tone = m_tones[static_cast<size_t>(i)];
            tone.rate = i % 2 ? 48000 : kMixerRate;
            HSTREAM input = StreamCreate(tone.rate, 2, STREAM_DECODE | SAMPLE_FLOAT, &TTone::Produce, &tone);
            if (tempo && i == 0) {
                input = FX_TempoCreate(input, STREAM_DECODE | SAMPLE_FLOAT | FX_FREESOURCE);
                ChannelSetAttribute(input, ATTRIB_TEMPO, 5.0f);
            }
            Mixer_StreamAddChannel(m_mixer, input, MIXER_MATRIX);
            Mixer_ChannelSetMatrix(input, &matrix[0][0]);
            Mixer_ChannelSetEnvelope(input, MIXER_ENV_VOL, nodes, 3);
            const HFX volume = ChannelSetFX(input, FX_BFX_VOLUME, 0);
            const TBfxVolume parameters{0, 0.8f};
            FXSetParameters(volume, &parameters);
            m_inputs.push_back(input);
        }
    }
    ~TMixFixture() {
        StreamFree(m_mixer);
        for (HSTREAM input : m_inputs) StreamFree(input);
    }
    HSTREAM Mixer() const { return m_mixer; }

private:
    std::vector<TTone> m_tones;
    std::vector<HSTREAM> m_inputs;
    HSTREAM m_mixer = 0;
};

// Renders blocks of the mixer as the loop asks; "load" is the wall time per block over the
// block's own duration, so that a tempo input's read-ahead on a pool thread counts as well.
void RenderBlocks(benchmark::State& state, HSTREAM mixer, int inputs) {
    std::vector<float> block(kBlockFrames * kMixerChannels);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int32_t got = ChannelGetData(mixer, block.data(), static_cast<uint32_t>(block.size() * 4));
        benchmark::DoNotOptimize(got);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["load"] = elapsed.count() / (static_cast<double>(state.iterations()) * kBlockSeconds);
    state.counters["inputs"] = inputs;
}

void MixBlocks(benchmark::State& state, bool tempo) {
    const int inputs = static_cast<int>(state.range(0));
    TMixFixture fixture(inputs, tempo);
    RenderBlocks(state, fixture.Mixer(), inputs);
}
BENCHMARK_CAPTURE(MixBlocks, plain, false)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(MixBlocks, one_tempo_input, true)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same two-input mixer with the level DSP on it: the difference to plain/2 is its cost.
void LevelDSPBlocks(benchmark::State& state) {
    TMixFixture fixture(2);
    kestrova::TBassStreamingLevelData levels;
    kestrova::AttachLevelDSP(fixture.Mixer(), levels, -999);
    RenderBlocks(state, fixture.Mixer(), 2);
}
BENCHMARK(LevelDSPBlocks)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Adding one 48 kHz stereo input to the 44.1 kHz mixer and taking it out again.
void AddResampledInput(benchmark::State& state) {
    const HSTREAM mixer = Mixer_StreamCreate(kMixerRate, kMixerChannels, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    TTone tone{48000};
    const HSTREAM input = StreamCreate(tone.rate, 2, STREAM_DECODE | SAMPLE_FLOAT, &TTone::Produce, &tone);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mixer_StreamAddChannel(mixer, input, 0));
        Mixer_ChannelRemove(input);
    }
    StreamFree(input);
    StreamFree(mixer);
}
BENCHMARK(AddResampledInput)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

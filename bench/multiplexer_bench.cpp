// What a timeline of items costs the stream multiplexer: a one-hour multi-playlist of 120 items
// (MP3 and FLAC in turn, each with cue-in and cue-out, a fade and an envelope point), with
//  - the seek: StartAt in the middle of the hour, which the mix editor runs for every click on
//    its timeline, against a budget of 100 ms;
//  - the mixdown: the whole hour pulled offline from the multiplexer's mixer as fast as it
//    decodes, as a multiple of real time; it bounds what a mixdown reaches on one core.
// The files are made with sox, lame and flac in a temporary folder.

#include "audio/bass_stream_multiplexer.h"
#include "core/contracts/envelope.h"
#include "core/factory.h"
#include "core/files/file_manager.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "sound/internal/read_ahead_pool.h"
#include "sound/mixer.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

constexpr uint32_t kRate = 44100;
constexpr int kItems = 120;
constexpr double kSpacing = 30.0; // 120 items of 30 s: one hour

// Two 32 s tones, one MP3 and one FLAC; empty names when the tools are missing.
struct TFiles {
    std::string folder, mp3, flac;
    TFiles() {
        char pattern[] = "/tmp/kestrova-multiplexer-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        const std::string wav = folder + "/tone.wav";
        const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 32 sine 440 vol 0.5 && lame --quiet -b 192 '" +
                                 wav + "' '" + folder + "/tone.mp3' && flac --silent -f -o '" + folder + "/tone.flac' '" +
                                 wav + "'";
        if (std::system(make.c_str()) != 0) return;
        mp3 = folder + "/tone.mp3";
        flac = folder + "/tone.flac";
    }
    ~TFiles() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

const TFiles& Files() {
    static TFiles files;
    return files;
}

class TTimeline {
public:
    TTimeline() : m_instance(test::NewTestInstance()), m_factory(*m_instance) {
        RegisterPlaylistCreators(m_factory);
        m_instance->SetFactory(&m_factory);
        m_instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        m_playlist = m_factory.CreateMultiPlaylist();
        for (int i = 0; i < kItems; ++i) {
            auto file = New<TFilePlaylistItem>(Inst());
            file->SetFilename(i % 2 ? Files().flac : Files().mp3);
            file->SetCuePosition(ptCueIn, 1.0);
            file->SetCuePosition(ptFadeOut, 29.0);
            file->SetFadeDuration(2.0);
            file->SetCuePosition(ptCueOut, 31.0);
            file->GetVolumeEnvelope()->AddPoint(10.0, -3.0f, {});
            m_playlist->AddItem(TRef<IPlaylistItem>(file.get()), kSpacing * i, false, 0, 0);
        }
        m_mixer = sound::Mixer_StreamCreate(kRate, 2, sound::STREAM_DECODE | sound::SAMPLE_FLOAT | sound::MIXER_END);
        TBassStreamMultiplexer::TOptions options;
        options.Regions.set(0);
        m_multiplexer = New<TBassStreamMultiplexer>(Inst(), m_mixer, m_playlist, options, nullptr).get();
    }
    ~TTimeline() {
        m_multiplexer->Free();
        sound::StreamFree(m_mixer);
        m_playlist = nullptr;
        m_instance->SetFileManager(nullptr);
        m_instance->SetFactory(nullptr);
    }
    TBassStreamMultiplexer& Multiplexer() { return *m_multiplexer; }
    sound::HSTREAM Mixer() const { return m_mixer; }

private:
    TInstanceRef Inst() { return TInstanceRef(m_instance.get()); }

    TRef<test::TTestInstance> m_instance;
    TFactory m_factory;
    TRef<IMultiPlaylist> m_playlist;
    sound::HSTREAM m_mixer = 0;
    TBassStreamMultiplexer* m_multiplexer = nullptr;
};

void BM_SeekToTheMiddle(benchmark::State& state) {
    if (Files().mp3.empty()) {
        state.SkipWithError("sox, lame or flac is missing");
        return;
    }
    const auto built = std::chrono::steady_clock::now();
    TTimeline timeline;
    const double buildMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - built).count();
    bool odd = false;
    for (auto _ : state) {
        // Two places a few seconds apart, so that no seek finds its items where they were.
        timeline.Multiplexer().StartAt(odd ? 1805.0 : 1800.0);
        odd = !odd;
    }
    sound::internal::TReadAheadPool::Instance().WaitIdle();
    state.counters["build_ms"] = buildMs;
    state.counters["buffered_KiB"] =
        static_cast<double>(sound::internal::TReadAheadPool::Instance().BufferedBytes()) / 1024.0;
    state.SetLabel("budget 100 ms");
}
BENCHMARK(BM_SeekToTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MixdownTheHour(benchmark::State& state) {
    if (Files().mp3.empty()) {
        state.SkipWithError("sox, lame or flac is missing");
        return;
    }
    TTimeline timeline;
    std::vector<float> block(static_cast<size_t>(kRate) * 2);
    double seconds = 0;
    for (auto _ : state) {
        timeline.Multiplexer().StartAt(timeline.Multiplexer().MinCueIn());
        int32_t got;
        while ((got = sound::ChannelGetData(timeline.Mixer(), block.data(),
                                            static_cast<uint32_t>(block.size() * sizeof(float)))) > 0)
            seconds += static_cast<double>(got) / (kRate * 2 * sizeof(float));
    }
    state.counters["audio_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixdownTheHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

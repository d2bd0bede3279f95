#pragma once
// The world of the sound-layer source tests: the audio tests' instance with an audio module
// manager among its clients, an offline output that advances the manual clock as it renders,
// a 20 s 1 kHz tone, and a cueable test source whose channel plays on that output.

#include "audio/base_bass_cueable_source.h"
#include "audio/bass_mix_playback_device.h"
#include "audio_test_support.h"
#include "core/client_list.h"
#include "graph_test_support.h"
#include "sound/graph/sync_dispatcher.h"
#include "sound/mixer.h"
#include "sound/output/offline_output.h"
#include "support/test_files.h"

#include <memory>

namespace kestrova::test {

class TTestBassManager final : public TRefCounted, public IBassManager {
public:
    TBassOptions GetOptions() override { return options; }
    void AcquireRecordDevice(int32_t) override {}
    void ReleaseRecordDevice(int32_t) override {}
    TRef<IBassMixPlaybackDevice> GetNoPlaybackDevice() override { return noPlayback; }
    TBassOptions options;
    TRef<IBassMixPlaybackDevice> noPlayback; // none unless a test sets one
};

// A file source played on the current output; with tempo, through a tempo stream over the
// file's decoder, as a source is built when pitching is on.
class TPlayedTestSource final : public TBaseBassCueableSource {
    KESTROVA_CLASS(TPlayedTestSource)
public:
    void AfterConstruction() override {
        TBaseBassCueableSource::AfterConstruction();
        if (m_tempo) {
            const sound::HSTREAM decoder =
                sound::StreamCreateFile(m_path, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
            SetChannel(decoder == 0 ? 0
                                    : sound::FX_TempoCreate(decoder, sound::SAMPLE_FLOAT | sound::FX_FREESOURCE));
        } else {
            SetChannel(sound::StreamCreateFile(m_path, sound::SAMPLE_FLOAT));
        }
        SetupChannel();
    }
    sound::HSTREAM GetChannel() { return LockedGet(Channel()); }
    TRef<ICueData> GetCueDataForTest() { return LockedGet(CueData()); }
    // Frees the channel under the source's feet, as a failing device would.
    void FreeChannelFirst() { sound::StreamFree(GetChannel()); }

    TPlayedTestSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                      std::string iPath, bool iTempo = false)
        : TBaseBassCueableSource(iInstance, iItem), m_path(std::move(iPath)), m_tempo(iTempo) {}

private:
    const std::string m_path;
    const bool m_tempo;
};
inline KESTROVA_CLASS_IMPL(TPlayedTestSource)

// A file source decoding into a mixer the test reads: its syncs fire when the mixer takes the
// frame, and its levels come from the mixer.
class TMixedTestSource final : public TBaseBassCueableSource {
    KESTROVA_CLASS(TMixedTestSource)
public:
    void AfterConstruction() override {
        TBaseBassCueableSource::AfterConstruction();
        SetChannel(sound::StreamCreateFile(m_path, sound::STREAM_DECODE | sound::SAMPLE_FLOAT));
        SetIsMixerChannel(true);
        SetupChannel();
        sound::Mixer_StreamAddChannel(m_mixer, Channel(), 0);
    }
    sound::HSTREAM GetChannel() { return LockedGet(Channel()); }
    TRef<ICueData> GetCueDataForTest() { return LockedGet(CueData()); }

    TMixedTestSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                     std::string iPath, sound::HSTREAM iMixer)
        : TBaseBassCueableSource(iInstance, iItem), m_path(std::move(iPath)), m_mixer(iMixer) {}

protected:
    uint32_t GetSyncFlags() override { return sound::SYNC_MIXTIME; }

private:
    const std::string m_path;
    const sound::HSTREAM m_mixer;
};
inline KESTROVA_CLASS_IMPL(TMixedTestSource)

class TBassSourceFixture : public TAudioFixture {
protected:
    static constexpr uint32_t kRate = 44100;
    static constexpr int64_t kToneFrames = 20 * kRate;

    void SetUp() override {
        TAudioFixture::SetUp();
        clients = TRef<TClientList>(new TClientList());
        manager = TRef<TTestBassManager>(new TTestBassManager());
        clients->AddStrong(TRef<IInterface>(static_cast<IBassManager*>(manager.get())));
        instance->SetClients(TRef<IClientList>(clients.get()));
        output = std::make_shared<sound::TOfflineOutput>(&clock);
        ASSERT_TRUE(output->Open(kRate, 2));
        sound::SetCurrentOutput(output);
        WriteFloatWav(ToneFile(), kRate, 2, Tone(1000, 1.0f, kRate, 2, kToneFrames));
    }
    void TearDown() override {
        sound::SetCurrentOutput(nullptr);
        instance->SetClients(nullptr);
        clients = nullptr;
        manager = nullptr;
        TAudioFixture::TearDown();
    }
    std::string ToneFile() const { return folder.File("tone.wav"); }
    TRef<TPlayedTestSource> NewPlayedSource(const std::string& path = {}, bool tempo = false) {
        auto source = New<TPlayedTestSource>(Inst(), TRef<IPlaylistItem>(item.get()),
                                             path.empty() ? ToneFile() : path, tempo);
        Observe(source);
        return source;
    }
    // Renders frames in blocks of at most a tenth of a second, letting the dispatchers deliver.
    std::vector<float> Render(int64_t frames) {
        std::vector<float> all;
        for (int64_t done = 0; done < frames;) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(frames - done, kRate / 10));
            std::vector<float> block = output->Render(n);
            // The sync procedures run on the layer's dispatch thread, which the clock does not
            // know: their messages are posted before the program on the clock is asked to settle.
            sound::internal::TSyncDispatcher::Instance().WaitIdle();
            all.insert(all.end(), block.begin(), block.end());
            done += n;
        }
        return all;
    }

    TTempFolder folder;
    TRef<TClientList> clients;
    TRef<TTestBassManager> manager;
    std::shared_ptr<sound::TOfflineOutput> output;
};

} // namespace kestrova::test

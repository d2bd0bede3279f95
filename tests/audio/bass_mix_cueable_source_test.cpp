// Mixer sources in an offline decoding mixer that the test pulls: a staircase file whose frame n
// holds n / 2^20 shows every skipped or repeated frame, a 1 kHz tone shows tempo and pitch.

#include "audio/bass_fx_mix_cueable_source.h"
#include "audio/bass_mix_cueable_source.h"
#include "audio/bass_mix_playback_device.h"
#include "bass_source_fixture.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"
#include "sound_test_support.h"
#include "support/fake_playback_device.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova::test {
namespace {

// A playback device whose sources mix into a mixer stream of the test.
class TFakeMixDevice final : public TFakePlaybackDevice, public IBassMixPlaybackDevice {
public:
    TFakeMixDevice(std::string id, TRef<IBassMixer> mixer, int32_t speakers = 0)
        : TFakePlaybackDevice(std::move(id)), m_mixer(std::move(mixer)), m_speakers(speakers) {}
    TRef<IBassMixer> GetMixer() override { return m_mixer; }
    int32_t GetMixerSpeakers() override { return m_speakers; }

private:
    TRef<IBassMixer> m_mixer;
    int32_t m_speakers;
};

// The two stereo mixers play on no device, so sound moves only when a test calls Pull and the
// frame numbers it sees are exact. Sources made by NewSource are observed from the start, which
// lets a test compare notifications with the audio pulled so far.
class BassMixCueableSourceTest : public TBassSourceFixture {
protected:
    void SetUp() override {
        TBassSourceFixture::SetUp();
        WriteFloatWav(StairFile(), kRate, 2, MarkedFrames(2, kToneFrames));
        mixerA = NewMixer(2);
        mixerB = NewMixer(2);
    }
    void TearDown() override {
        // Callbacks still being delivered are let finish before the mixer streams they belong to
        // are freed.
        sound::internal::TSyncDispatcher::Instance().WaitIdle();
        // The raw handles are kept apart from the mixer objects so that every stream made by
        // NewMixer is freed here, also the extra ones a test makes for itself.
        for (sound::HSTREAM mixer : m_mixers) sound::StreamFree(mixer);
        mixerA = mixerB = nullptr;
        TBassSourceFixture::TearDown();
    }
    std::string StairFile() const { return folder.File("stairs.wav"); }
    TRef<IBassMixer> NewMixer(uint32_t channels) {
        // STREAM_DECODE lets ChannelGetData pull the mix instead of a device playing it.
        // MIXER_NONSTOP keeps the mixer producing silence while it has no source, and Pull relies
        // on this to get full blocks before a start and during a pause.
        const sound::HSTREAM handle =
            sound::Mixer_StreamCreate(kRate, channels, sound::STREAM_DECODE | sound::SAMPLE_FLOAT | sound::MIXER_NONSTOP);
        m_mixers.push_back(handle);
        return TRef<IBassMixer>(New<TBaseBassMixer>(Inst(), handle).get());
    }
    template <class T = TBassMixCueableSource>
    TRef<T> NewSource(const TRef<IBassMixer>& mixer, const std::string& path, uint8_t speakers = 0) {
        // T picks the plain source or the tempo form. The source is given its mixer here but is
        // not heard in it until Start.
        auto source = T::CreateForFile(Inst(), sound::SAMPLE_FLOAT, speakers, mixer, path, TRef<IPlaylistItem>(item.get()));
        Observe(source);
        return source;
    }
    // Pulls frames from the mixer in blocks of a tenth of a second, letting the syncs deliver.
    std::vector<float> Pull(const TRef<IBassMixer>& mixer, int64_t frames) {
        const auto channels = static_cast<uint32_t>(mixer->GetChannelCount());
        std::vector<float> all;
        for (int64_t done = 0; done < frames;) {
            // The last block is cut to what is left: kRate / 10 + 1 frames come as one full block
            // and one of a single frame, so a test can stop at an exact frame.
            const auto n = std::min<int64_t>(frames - done, kRate / 10);
            std::vector<float> block(static_cast<size_t>(n) * channels);
            const int32_t got = sound::ChannelGetData(mixer->GetChannel(), block.data(),
                                                      static_cast<uint32_t>(block.size() * sizeof(float)));
            EXPECT_EQ(got, static_cast<int32_t>(block.size() * sizeof(float)));
            // Waiting after each block means that a notification raised by it has been recorded
            // before the next block is pulled, and that a test may look at the notifications as
            // soon as Pull returns.
            sound::internal::TSyncDispatcher::Instance().WaitIdle();
            all.insert(all.end(), block.begin(), block.end());
            done += n;
        }
        return all;
    }
    // The staircase frame a pulled sample holds.
    static int64_t FrameOf(float sample) { return std::lround(double(sample) * 1048576.0) - 1; }
    // CHANGE notices are dropped so that tests can compare the complete list with the exact
    // sequence they expect.
    std::vector<std::string> MixNotifications() {
        std::vector<std::string> types;
        for (const std::string& type : Notifications())
            if (type != "CHANGE") types.push_back(type);
        return types;
    }

    TRef<IBassMixer> mixerA, mixerB;

private:
    std::vector<sound::HSTREAM> m_mixers;
};

TEST_F(BassMixCueableSourceTest, PauseAndStartContinueAtThePausedFrame) {
    auto source = NewSource(mixerA, StairFile());
    EXPECT_EQ(Pull(mixerA, 100)[0], 0.0f) << "not in the mixer before its start";
    source->Start();
    EXPECT_TRUE(source->GetIsPlaying());
    auto block = Pull(mixerA, kRate / 2);
    EXPECT_EQ(FrameOf(block.front()), 0) << "taken from the mixer's next block";
    EXPECT_EQ(FrameOf(block.back()), kRate / 2 - 1);

    source->Pause();
    EXPECT_FALSE(source->GetIsPlaying());
    // The mixer runs a whole second during the pause. A source that went on being read unheard
    // would come back at frame 3 * kRate / 2 instead of kRate / 2.
    const auto paused = Pull(mixerA, kRate);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0.0f; }));
    source->Start();
    block = Pull(mixerA, 1000);
    EXPECT_EQ(FrameOf(block.front()), kRate / 2) << "no gap, no repeat";
    // Samples are interleaved stereo, so index 2 * 999 is the left sample of frame 999 of this
    // block.
    EXPECT_EQ(FrameOf(block[2 * 999]), kRate / 2 + 999);
}

TEST_F(BassMixCueableSourceTest, SetPositionGoesThroughTheMixerOnlyWhilePlaying) {
    auto source = NewSource(mixerA, StairFile());
    source->Start();
    Pull(mixerA, kRate);
    source->SetPosition(12.0);
    // The first frame pulled after the seek must already be the target, so nothing mixed or
    // buffered from before the seek may come out first.
    EXPECT_EQ(FrameOf(Pull(mixerA, 10).front()), 12 * kRate);

    source->Stop();
    EXPECT_FALSE(source->GetIsPlaying());
    // Stop rewinds to zero, where Pause keeps the frame. The later Start therefore plays from 12 s
    // only because of the SetPosition made in between.
    EXPECT_DOUBLE_EQ(source->GetPosition(), 0.0);
    EXPECT_EQ(Pull(mixerA, 10).front(), 0.0f) << "out of the mixer";

    source->SetPosition(12.0);
    EXPECT_NEAR(source->GetPosition(), 12.0, 1e-6);
    EXPECT_EQ(Pull(mixerA, 10).front(), 0.0f) << "only the decoder moved";
    source->Start();
    EXPECT_EQ(FrameOf(Pull(mixerA, 10).front()), 12 * kRate);
}

TEST_F(BassMixCueableSourceTest, ChangeDeviceMovesAPlayingSourceAtTheSameFrame) {
    auto source = NewSource(mixerA, StairFile());
    source->SetCueData(CueList({Marker(4.0, ptStartNext)}));
    auto deviceB = MakeRef<TFakeMixDevice>("B", mixerB);
    source->Start();
    Pull(mixerA, kRate);
    // Forgets what the start and the first second raised, so that the empty list checked below is
    // about the move alone.
    ClearReceived();
    EXPECT_TRUE(source->CanChangeDevice(TRef<IPlaybackDevice>(deviceB.get()), nullptr));
    source->ChangeDevice(TRef<IPlaybackDevice>(deviceB.get()), nullptr);
    EXPECT_TRUE(source->GetIsPlaying());
    EXPECT_EQ(Pull(mixerA, 10).front(), 0.0f);
    // Mixer A was pulled for 10 more frames after the move, yet the source resumes at frame kRate
    // in mixer B: once moved, it no longer advances with the old mixer.
    EXPECT_EQ(FrameOf(Pull(mixerB, 10).front()), kRate);
    EXPECT_EQ(MixNotifications(), std::vector<std::string>{}) << "no notification";
    // The source stands at kRate + 10 frames, and 3 * kRate more bring it to 4 * kRate + 10, just
    // past the marker at 4 s that was set while it was still in mixer A.
    Pull(mixerB, 3 * kRate);
    EXPECT_EQ(MixNotifications(), std::vector<std::string>{"AUDIOSOURCE_CUEDATA_MARKER"}) << "cue syncs kept";
}

TEST_F(BassMixCueableSourceTest, ChangeDeviceWhileStoppedOnlyRecordsTheNewMixer) {
    auto source = NewSource(mixerA, StairFile());
    auto deviceB = MakeRef<TFakeMixDevice>("B", mixerB);
    source->ChangeDevice(TRef<IPlaybackDevice>(deviceB.get()), nullptr);
    EXPECT_FALSE(source->GetIsPlaying());
    EXPECT_EQ(Pull(mixerB, 10).front(), 0.0f);
    source->Start();
    EXPECT_EQ(Pull(mixerA, 10).front(), 0.0f);
    EXPECT_EQ(FrameOf(Pull(mixerB, 10).front()), 0);

    // A device without IBassMixPlaybackDevice has no mixer to offer, so the source refuses it.
    auto plain = MakeRef<TFakePlaybackDevice>("P");
    EXPECT_FALSE(source->CanChangeDevice(TRef<IPlaybackDevice>(plain.get()), nullptr));
}

TEST_F(BassMixCueableSourceTest, SpeakerPairTwoIsHeardOnChannelsThreeAndFourOnly) {
    EXPECT_EQ(SpeakerFlags(2), sound::SPEAKER_REAR);
    auto six = NewMixer(6);
    auto source = NewSource(six, ToneFile(), 2);
    source->Start();
    const auto block = Pull(six, kRate / 10);
    std::vector<float> peaks(6, 0.0f);
    // The mixer has six interleaved channels, so i % 6 is the zero-based channel; speaker pair 2
    // is expected at indexes 2 and 3.
    for (size_t i = 0; i < block.size(); ++i) peaks[i % 6] = std::max(peaks[i % 6], std::fabs(block[i]));
    // Channels 2 and 3 are compared with themselves, so this line demands exact silence on the
    // other four; the loudness of the pair is checked after it.
    EXPECT_EQ(peaks, (std::vector<float>{0, 0, peaks[2], peaks[3], 0, 0}));
    EXPECT_GT(peaks[2], 0.99f);
    EXPECT_GT(peaks[3], 0.99f);
}

TEST_F(BassMixCueableSourceTest, MarkerFiresWhenTheMixerTakesItsFrame) {
    auto source = NewSource(mixerA, StairFile());
    source->SetCueData(CueList({Marker(4.0, ptStartNext)}));
    source->Start();
    Pull(mixerA, 4 * kRate - kRate / 10);
    EXPECT_EQ(MixNotifications(), std::vector<std::string>{});
    // The first pull ended a tenth of a second before the marker. This one takes that tenth and
    // one frame more, which is frame 4 * kRate itself, so the marker has to fire on its own frame
    // and not a block later.
    Pull(mixerA, kRate / 10 + 1);
    EXPECT_EQ(MixNotifications(), std::vector<std::string>{"AUDIOSOURCE_CUEDATA_MARKER"});
    const auto received = Received();
    const auto marker = std::find_if(received.begin(), received.end(),
                                     [](const TReceived& m) { return m.type == "AUDIOSOURCE_CUEDATA_MARKER"; });
    ASSERT_NE(marker, received.end());
    ASSERT_FALSE(marker->data.empty());
    EXPECT_EQ(marker->data[0].AsInt64(), 8);
}

TEST_F(BassMixCueableSourceTest, AFadeStoppedHalfWayNeverEndsTheRestartedSource) {
    auto source = NewSource(mixerA, StairFile());
    source->Start();
    source->FadeOut(2.0);
    Pull(mixerA, kRate);
    source->Stop();
    source->Start();
    // The 2 s fade was cut after 1 s. Frame numbers are read from sample values, so gain left over
    // from the fade would give wrong numbers here.
    const auto block = Pull(mixerA, kRate);
    EXPECT_EQ(FrameOf(block.front()), 0) << "played at its stored volume";
    EXPECT_EQ(FrameOf(block.back()), kRate - 1);
    // With the second above, 4 s have now played since the restart, well past the moment at which
    // the abandoned 2 s fade would have ended.
    Pull(mixerA, 3 * kRate);
    const auto between = MixNotifications();
    EXPECT_EQ(std::count(between.begin(), between.end(), "AUDIOSOURCE_ENDOFFADE"), 0);

    source->FadeOut(1.0);
    Pull(mixerA, 2 * kRate);
    const auto types = MixNotifications();
    EXPECT_EQ(std::count(types.begin(), types.end(), "AUDIOSOURCE_ENDOFFADE"), 1);
    EXPECT_FALSE(source->GetIsPlaying());
}

TEST_F(BassMixCueableSourceTest, PlainSourceAcceptsTempoAndPitchWithoutEffect) {
    auto source = NewSource(mixerA, StairFile());
    source->SetTempo(10);
    source->SetPitch(2);
    source->Start();
    const auto block = Pull(mixerA, kRate);
    // Looking at frames 997 apart over a whole second is enough, since a changed speed would show
    // as an offset that grows with f.
    for (int64_t f = 0; f < kRate; f += 997) ASSERT_EQ(FrameOf(block[size_t(f) * 2]), f);
}

struct TTempoCase {
    const char* name;
    float tempo;
    float pitch;
    double seconds;
    double frequency;
};

class BassFxMixCueableSourceTest : public BassMixCueableSourceTest,
                                   public ::testing::WithParamInterface<TTempoCase> {};

TEST_P(BassFxMixCueableSourceTest, TempoAndPitchShapeTheTone) {
    auto source = NewSource<TBassFxMixCueableSource>(mixerA, ToneFile());
    source->SetTempo(GetParam().tempo);
    source->SetPitch(GetParam().pitch);
    source->Start();
    // One second more than the longest expected length of 20 s, so both cases reach their end
    // inside the pull.
    const auto heard = Pull(mixerA, 21 * kRate);
    const TToneMeasure tone = MeasureTone(heard, 2, kRate);
    EXPECT_NEAR(tone.seconds, GetParam().seconds, 0.02);
    EXPECT_NEAR(tone.frequency, GetParam().frequency, 3);
    EXPECT_FALSE(source->GetIsPlaying()) << "ended";
}

// Tempo 10 plays the 20 s tone 1.1 times as fast, 20 / 1.1 = 18.18 s, with the frequency kept.
// Pitch 2 raises it by two semitones, 1000 * 2^(2/12) = 1122.46 Hz, with the length kept.
INSTANTIATE_TEST_SUITE_P(Cases, BassFxMixCueableSourceTest,
                         ::testing::Values(TTempoCase{"Tempo", 10, 0, 20.0 / 1.1, 1000},
                                           TTempoCase{"Pitch", 0, 2, 20.0, 1122.46}),
                         [](const auto& tempoCase) { return std::string(tempoCase.param.name); });

TEST_F(BassMixCueableSourceTest, NetworkFileWithoutALengthFailsConstruction) {
    for (const char* tool : {"python3", "sox", "lame"}) KESTROVA_REQUIRE_TOOL(tool);
    const std::string wav = folder.File("net.wav");
    ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "5", "sine", "440"}), 0);
    ASSERT_EQ(RunTool({"lame", "--quiet", "-b", "128", wav, folder.File("net.mp3")}), 0);
    TPeer server;
    KESTROVA_REQUIRE_PEER(server.Start({"/usr/bin/python3", "-u", std::string(KESTROVA_PEERS_DIR) + "/icy_server.py",
                                        "--file", folder.File("net.mp3"), "--chunked"},
                                       folder.File("icy.out"), "PORT "),
                          "icy_server.py");
    try {
        TBassMixCueableSource::CreateForURL(Inst(), sound::SAMPLE_FLOAT, 0, mixerA,
                                            "http://127.0.0.1:" + std::to_string(server.Port()) + "/",
                                            TRef<IPlaylistItem>(item.get()));
        FAIL() << "an endless stream was taken for a file";
    } catch (const EBassAudio& e) {
        // The text names the length query, which shows that the stream was opened and the build
        // then failed for want of a length.
        EXPECT_STREQ(e.what(), "BASS_ChannelGetLength: error 37");
    }
}

} // namespace
} // namespace kestrova::test

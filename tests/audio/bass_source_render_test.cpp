// What sound-layer sources render: restarts after changed parameters, positions behind the
// output's latency, item volume envelopes, levels, track items in the play log, and a source
// that decodes into a mixer.
#include "audio/bass_cue_data.h"
#include "bass_source_fixture.h"
#include "core/contracts/configuration.h"
#include "playlist/envelope.h"
#include "sound/graph/sync_dispatcher.h"
#include "support/memory_configuration.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova::test {
namespace {

constexpr uint32_t kRate = 44100;

// Each frame of the ramp file tells its number apart from those within 40000 frames.
float RampValue(int64_t frame) { return static_cast<float>((frame % 40000) + 1) / 65536.0f; }

// Works on files whose samples reveal where or how loud a source plays, so the tests can read
// positions and gains from the rendered floats alone.
class BassSourceRenderTest : public TBassSourceFixture {
protected:
    // Writes 20 s of stereo with the same value in both channels. Neighbouring frames differ by
    // 1/65536, about 0.000015, so a tolerance of 1e-6 still catches a slip of a single frame.
    std::string RampFile() {
        const std::string path = folder.File("ramp.wav");
        std::vector<float> samples(static_cast<size_t>(20 * kRate) * 2);
        for (size_t f = 0; f < samples.size() / 2; ++f)
            samples[f * 2] = samples[f * 2 + 1] = RampValue(static_cast<int64_t>(f));
        WriteFloatWav(path, kRate, 2, samples);
        return path;
    }
    // A level of 0.5 throughout means that a rendered sample divided by 0.5 is the gain applied at
    // that frame.
    std::string ConstantFile() {
        const std::string path = folder.File("constant.wav");
        WriteFloatWav(path, kRate, 2, std::vector<float>(static_cast<size_t>(10 * kRate) * 2, 0.5f));
        return path;
    }
    // Adding 0.5 before the cast rounds to the nearest frame for times from zero up; a plain cast
    // could lose a frame when the product falls just below a whole number.
    static int64_t Frames(TTimeValue seconds) { return static_cast<int64_t>(seconds * kRate + 0.5); }
};

struct TRestartCase {
    const char* name;
    bool amplification; // else new cue syncs
    float gain;
};

// A paused source has already rendered frames that the latency kept from being heard. A changed
// gain or marker makes those stale, so Start() has to render again from the heard frame. With
// 44100 frames rendered and 4410 of latency that is frame 39690, and the 100 frames read stay
// below 40000, where the ramp would repeat.
TEST_F(BassSourceRenderTest, AChangeOnAPausedSourceRestartsItAtTheHeardFrame) {
    const std::vector<TRestartCase> cases = {
        {"amplification", true, 0.5f},
        {"re-placed syncs", false, 1.0f},
    };
    const std::string ramp = RampFile();
    output->SetLatencyFrames(kRate / 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = NewPlayedSource(ramp);
        source->Start();
        Render(kRate);
        source->Pause();
        const int64_t heard = Frames(source->GetPosition());
        EXPECT_EQ(heard, kRate - kRate / 10) << "the rendered tenth is not heard yet";
        // -6.0206 dB is a factor of 0.5, the gain in the table. The marker at 15.0 s lies far
        // beyond the rendered part, so only its placing matters and it does not fire.
        if (c.amplification)
            source->SetAmplification(-6.0206f);
        else
            source->SetCueData(CueList({Marker(15.0, ptStartNext)}));
        Received(); // the cue data's change message reaches the source
        source->Start();
        // The render is interleaved stereo, so out[198] is the left sample of frame 99. Checking
        // both ends shows that playback runs on frame by frame from the heard place.
        const std::vector<float> out = Render(100);
        EXPECT_NEAR(out[0], RampValue(heard) * c.gain, 1e-6f) << "continues where it was heard, at the new gain";
        EXPECT_NEAR(out[198], RampValue(heard + 99) * c.gain, 1e-6f);
        // The source goes before the queue is cleared, so that messages from this case do not
        // reach the next one.
        source = nullptr;
        ClearReceived();
    }
}

// A position that was just set is reported exactly, both before the first start and while playing.
// Once rendering goes on, the reported position trails the rendered one by the latency.
TEST_F(BassSourceRenderTest, PositionsAreTheRenderedFramesAndTheHeardOnes) {
    auto source = NewPlayedSource(RampFile());
    source->SetPosition(7.25);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 7.25);
    source->Start();
    std::vector<float> out = Render(10);
    EXPECT_FLOAT_EQ(out[0], RampValue(Frames(7.25))) << "the first rendered frame";

    output->SetLatencyFrames(kRate / 10);
    // One second is rendered with the latency in place, so older audio is still waiting to be
    // heard when the position jumps to 12.0.
    Render(kRate);
    source->SetPosition(12.0);
    EXPECT_DOUBLE_EQ(source->GetPosition(), 12.0);
    // 2205 frames are fewer than the 4410 of latency, so the new place is rendered but not yet
    // heard. The next 4410 bring the total to 6615, of which 2205 are heard: 12.0 + 0.05 s.
    out = Render(kRate / 20);
    EXPECT_FLOAT_EQ(out[0], RampValue(Frames(12.0))) << "rendered at once, heard a latency later";
    EXPECT_DOUBLE_EQ(source->GetPosition(), 12.0) << "nothing of the new place heard yet";
    Render(kRate / 10);
    EXPECT_NEAR(source->GetPosition(), 12.05, 0.0001) << "the heard position";
}

// The last two fields are the samples expected from the 0.5 file at 2.0 s and from 4.0 s on. -6 dB
// is a factor of 0.5012, which gives 0.2506.
struct TEnvelopeCase {
    const char* name;
    bool enabled;
    bool emptiedAfterwards;
    float atTwo;
    float fromFour;
};

TEST_F(BassSourceRenderTest, TheItemEnvelopeShapesTheGainWhileItIsSwitchedOn) {
    const std::string constant = ConstantFile();
    const TEnvelopeCase cases[] = {
        {"applied", true, false, 0.2506f, 0.5f},
        {"switched off", false, false, 0.5f, 0.5f},
        {"emptied", true, true, 0.5f, 0.5f},
    };
    auto config = MakeRef<TMemoryConfiguration>();
    instance->SetConfig(TRef<IConfiguration>(config.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the source is created, so the setting is in place however early the
        // source reads it.
        config->WriteOnOff(ccBASS, "General", "VolumeEnvelope", c.enabled);
        auto source = NewPlayedSource(constant);
        auto envelope = New<TEnvelope>(Inst());
        envelope->AddPoint(2.0, -6.0f, "");
        envelope->AddPoint(4.0, 0.0f, "");
        source->SetVolumeEnvelope(TRef<IEnvelope>(envelope.get()));
        // An envelope without points has to take the earlier one out of effect, not leave its gain
        // behind.
        if (c.emptiedAfterwards) source->SetVolumeEnvelope(TRef<IEnvelope>(New<TEnvelope>(Inst()).get()));
        source->Start();
        const std::vector<float> out = Render(5 * kRate);
        // Times become sample indices through Frames(t) * 2, the left sample of that frame; the +
        // 1 below picks the right one. At 4.9 s the last point is already past, so that check
        // shows its gain being held.
        EXPECT_NEAR(out[Frames(2.0) * 2], c.atTwo, 0.002f);
        EXPECT_NEAR(out[Frames(4.0) * 2], c.fromFour, 0.002f);
        EXPECT_NEAR(out[Frames(4.9) * 2 + 1], c.fromFour, 0.002f);
    }
    instance->SetConfig(nullptr);
}

// The jump from 0.5 s to 3.0 s must also move the envelope. The expected 0.375 comes from
// interpolating the linear gains; interpolating the decibels would give -3 dB, about 0.354, which
// is outside the tolerance.
TEST_F(BassSourceRenderTest, TheEnvelopeFollowsTheSourcePositionAfterASet) {
    auto source = NewPlayedSource(ConstantFile());
    auto envelope = New<TEnvelope>(Inst());
    envelope->AddPoint(2.0, -6.0f, "");
    envelope->AddPoint(4.0, 0.0f, "");
    source->SetVolumeEnvelope(TRef<IEnvelope>(envelope.get()));
    source->Start();
    Render(kRate / 2);
    source->SetPosition(3.0);
    const std::vector<float> out = Render(100);
    // Halfway between the points at 2.0 and 4.0 s.
    EXPECT_NEAR(out[0], 0.5f * (0.5012f + 1.0f) / 2, 0.002f);
}

// Covers both ways a level is obtained: from a source that plays by itself, and from one that
// decodes into a mixer, where the level and the syncs depend on what the mixer pulls.
TEST_F(BassSourceRenderTest, LevelsAreTheChannelsScaledByTheVolume) {
    auto played = NewPlayedSource();
    EXPECT_EQ(played->GetLevelChannelCount(), 2);
    played->SetVolume(-6.0f);
    played->Start();
    Render(kRate / 2);
    TLevelArray levels;
    ASSERT_TRUE(played->GetLevels(levels));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0], 0.501f, 0.005f);
    EXPECT_NEAR(levels[1], 0.501f, 0.005f);
    played = nullptr;

    const sound::HSTREAM mixer = sound::Mixer_StreamCreate(kRate, 2, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
    auto mixed = New<TMixedTestSource>(Inst(), TRef<IPlaylistItem>(item.get()), ToneFile(), mixer);
    Observe(mixed);
    mixed->SetVolume(-6.0f);
    mixed->SetCueData(CueList({Marker(1.0, ptStartNext)}));
    auto cueData = Supports<IBassCueData>(mixed->GetCueDataForTest());
    ASSERT_NE(Supports<IBassCueDataItemMetadata>(cueData->GetListItemMetadata(0))->GetSync(), 0u) << sound::ErrorGetCode();
    std::vector<float> block(static_cast<size_t>(kRate / 10) * 2);
    // Each call takes 4410 stereo float frames, 35280 bytes, so nine calls stop at 0.9 s, just
    // short of the marker at 1.0 s. The two further calls below reach 1.1 s and pass it.
    for (int i = 0; i < 9; ++i) sound::ChannelGetData(mixer, block.data(), static_cast<uint32_t>(block.size() * 4));
    // Emptied so that the second reading cannot pass on the values left from the first source.
    levels.clear();
    ASSERT_TRUE(mixed->GetLevels(levels)) << "read from the mixer";
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0], 0.501f, 0.005f);
    // Syncs are delivered by the dispatcher, apart from the pull. Without waiting for it, an empty
    // list could just mean that the notification is still on its way.
    sound::internal::TSyncDispatcher::Instance().WaitIdle();
    EXPECT_EQ(Notifications(), std::vector<std::string>{}) << "0.9 s taken";
    for (int i = 0; i < 2; ++i) sound::ChannelGetData(mixer, block.data(), static_cast<uint32_t>(block.size() * 4));
    sound::internal::TSyncDispatcher::Instance().WaitIdle();
    EXPECT_EQ(Notifications(), std::vector<std::string>{"AUDIOSOURCE_CUEDATA_MARKER"})
        << "fires when the mixer takes the frame";
    // The source is released while the mixer its channel feeds still exists; the mixer is freed
    // last.
    mixed = nullptr;
    sound::StreamFree(mixer);
}

// The same item is passed in both runs, so the option alone decides whether a play is logged.
TEST_F(BassSourceRenderTest, ATrackItemIsLoggedWhenPassedOnlyWithLogging) {
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "with logging" : "without logging");
        auto source = NewPlayedSource();
        if (logging) source->SetOptions({asoLogging});
        auto track = New<TTrackCueDataItem>(Inst(), 0.0);
        track->SetTitle("Track at the start");
        source->SetCueData(CueList({TRef<ICueDataItem>(track.get())}));
        source->Start();
        Render(kRate / 5);
        // Lets pending messages be handled before the play log is read.
        Received();
        size_t logged = 0;
        for (const auto& play : Plays()) logged += play.start && play.title == "Track at the start" ? 1 : 0;
        EXPECT_EQ(logged, logging ? 1u : 0u);
        source = nullptr;
    }
}

} // namespace
} // namespace kestrova::test

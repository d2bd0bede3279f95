// Volume slides on a played channel: the linear ramp in rendered time, SYNC_SLIDE, a set that
// ends a slide, the stop of a fading source, and a slide that waits while nothing renders.
#include "graph_test_support.h"
#include "sound/mixer.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kestrova::sound {
namespace {

using test::TSyncRecorder;

// Gains divides each sample by this level. As it is a power of two, the division adds no rounding
// of its own.
constexpr float kLevel = 0.5f;

class SlideTest : public ::testing::Test {
protected:
    // The file holds four seconds, more than any test here renders before a restart, so a gain of
    // zero comes from the slide and not from the end of the source.
    void SetUp() override {
        // A steady level shows the gain of every frame directly.
        test::WriteFloatWav(m_folder.File("level.wav"), kRate, 1, std::vector<float>(4 * kRate, kLevel));
        m_output = std::make_shared<TOfflineOutput>();
        ASSERT_TRUE(m_output->Open(kRate, 2));
        SetCurrentOutput(m_output);
        m_stream = StreamCreateFile(m_folder.File("level.wav"), SAMPLE_FLOAT);
        ASSERT_NE(m_stream, 0u);
        ASSERT_TRUE(ChannelPlay(m_stream, false));
    }
    // The output is a global setting, so it is cleared here, after the stream is freed, and the
    // next test does not inherit it.
    void TearDown() override {
        StreamFree(m_stream);
        SetCurrentOutput(nullptr);
    }
    // The gain of every rendered frame (left side).
    std::vector<float> Gains(uint32_t frames) {
        // Each call carries on where the last one ended. The tests therefore also call Gains just
        // to let rendered time pass and drop the result.
        const std::vector<float> out = m_output->Render(frames);
        std::vector<float> gains(frames);
        // The output is interleaved stereo, so frame f has its left sample at f * 2. A sample of
        // 0.25 gives a gain of 0.25 / 0.5 = 0.5.
        for (uint32_t f = 0; f < frames; ++f) gains[f] = out[f * 2] / kLevel;
        return gains;
    }

    test::TTempFolder m_folder;
    std::shared_ptr<TOfflineOutput> m_output;
    HSTREAM m_stream = 0;
    TSyncRecorder m_recorder;
};

TEST_F(SlideTest, ATwoSecondSlideToZeroFallsLinearlyToSilenceAndFiresOnce) {
    const HSYNC sync = ChannelSetSync(m_stream, SYNC_SLIDE | SYNC_ONETIME, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.0f, 2000));
    EXPECT_TRUE(ChannelIsSliding(m_stream, ATTRIB_VOL));
    // One second more than the slide lasts, so the silence after it and the single sync call can
    // be checked too.
    const std::vector<float> gains = Gains(3 * kRate);

    // The index of the first silent frame. Without one, find gives the end and the index is the
    // whole length, which fails the check below.
    const auto silent = std::find(gains.begin(), gains.end(), 0.0f) - gains.begin();
    EXPECT_NEAR(static_cast<double>(silent), 88200.0, 1.0);
    // At 44100 Hz the 2000 ms are 88200 frames, so frame 22050 must have 1 - 22050 / 88200 = 0.75.
    // Frame 88000 is still just above silence, at about 0.0023.
    for (int64_t f : {0, 22050, 44100, 66150, 88000})
        EXPECT_NEAR(gains[f], 1.0 - f / 88200.0, 1e-4) << "frame " << f;
    EXPECT_EQ(test::Peak(gains, 88200), 0.0f);
    EXPECT_FALSE(ChannelIsSliding(m_stream, ATTRIB_VOL));
    EXPECT_EQ(m_recorder.CountOf(sync), 1u);
    float volume = 1.0f;
    ASSERT_TRUE(ChannelGetAttribute(m_stream, ATTRIB_VOL, volume));
    EXPECT_EQ(volume, 0.0f);
}

TEST_F(SlideTest, ASetDuringTheSlideEndsItWithoutTheSync) {
    const HSYNC sync = ChannelSetSync(m_stream, SYNC_SLIDE, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.0f, 2000));
    // Halfway through the slide the gain is near 0.5, well away from the 0.3 set next, so the set
    // cannot be mistaken for the ramp.
    Gains(kRate);
    ASSERT_TRUE(ChannelSetAttribute(m_stream, ATTRIB_VOL, 0.3f));
    EXPECT_FALSE(ChannelIsSliding(m_stream, ATTRIB_VOL));
    // The old slide had one second left. Two seconds go past its end, so a ramp or a sync that had
    // survived the set would show.
    const std::vector<float> gains = Gains(2 * kRate);
    EXPECT_NEAR(gains.front(), 0.3f, 1e-6);
    EXPECT_NEAR(gains.back(), 0.3f, 1e-6);
    EXPECT_EQ(m_recorder.CountOf(sync), 0u);
}

TEST_F(SlideTest, AZeroSlideFiresAtOnceUnlessItsSyncWasRemoved) {
    // The stop of a fading source: its fade sync is removed, then a 0 ms slide restores the volume.
    const HSYNC fade = ChannelSetSync(m_stream, SYNC_SLIDE | SYNC_ONETIME, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.0f, 2000));
    Gains(kRate / 2);
    ASSERT_TRUE(ChannelStop(m_stream));
    ASSERT_TRUE(ChannelIsSliding(m_stream, ATTRIB_VOL));
    // The order matters: a 0 ms slide fires SYNC_SLIDE at once, as the second half of this test
    // shows, so a fade sync still in place would be called by the restore.
    ASSERT_TRUE(ChannelRemoveSync(m_stream, fade));
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.8f, 0));
    EXPECT_FALSE(ChannelIsSliding(m_stream, ATTRIB_VOL));
    EXPECT_TRUE(m_recorder.Calls().empty());

    const HSYNC next = ChannelSetSync(m_stream, SYNC_SLIDE, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.6f, 0));
    EXPECT_EQ(m_recorder.CountOf(next), 1u) << "a 0 ms slide ends at once, without a render";
    // The 0.6 was reached while the channel was stopped. Playing from the start shows that it
    // holds for the frames rendered afterwards.
    ASSERT_TRUE(ChannelPlay(m_stream, true));
    EXPECT_NEAR(Gains(100).back(), 0.6f, 1e-6);
}

TEST_F(SlideTest, AStoppedSourceRestartedWithASetVolumeIsNotCutByItsOldFade) {
    const HSYNC fade = ChannelSetSync(m_stream, SYNC_SLIDE | SYNC_ONETIME, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.0f, 1000));
    Gains(kRate / 2);
    ASSERT_TRUE(ChannelStop(m_stream)); // the fade is left running, as a mixer source's stop does
    Gains(kRate);                       // no render of the channel: the fade does not advance
    // The set comes before the play, so the old fade is already over when the channel renders
    // again.
    ASSERT_TRUE(ChannelSetAttribute(m_stream, ATTRIB_VOL, 1.0f));
    ASSERT_TRUE(ChannelPlay(m_stream, true));
    // The fade had 500 ms left when it was stopped. Two seconds cover that, and the minimum over
    // all frames catches even a short dip.
    const std::vector<float> gains = Gains(2 * kRate);
    EXPECT_NEAR(*std::min_element(gains.begin(), gains.end()), 1.0f, 1e-6);
    EXPECT_EQ(m_recorder.CountOf(fade), 0u);
}

TEST_F(SlideTest, ASlideAdvancesOnlyWhileTheChannelRenders) {
    ASSERT_TRUE(ChannelSlideAttribute(m_stream, ATTRIB_VOL, 0.0f, 1000));
    Gains(kRate / 4);
    ASSERT_TRUE(ChannelPause(m_stream));
    // A full second is more than the 750 ms the slide has left, so a slide that ran on while
    // paused would be over by the next check.
    Gains(kRate);
    ASSERT_TRUE(ChannelIsSliding(m_stream, ATTRIB_VOL));
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    // A quarter of the 1000 ms ramp was rendered before the pause, so the first frame after it has
    // 1 - 0.25 = 0.75.
    EXPECT_NEAR(Gains(1).front(), 0.75f, 1e-4) << "the ramp goes on where it paused";
}

TEST(MixerSlideTest, ASourceTakenOutOfItsMixerMidFadeAndReAddedWithAVolumePlaysAtThatVolume) {
    test::TTempFolder folder;
    test::WriteFloatWav(folder.File("level.wav"), kRate, 1, std::vector<float>(4 * kRate, kLevel));
    const HSTREAM mixer = Mixer_StreamCreate(kRate, 2, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    const HSTREAM source = StreamCreateFile(folder.File("level.wav"), STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_TRUE(mixer && source);
    TSyncRecorder recorder;
    const HSYNC fade = ChannelSetSync(source, SYNC_SLIDE | SYNC_ONETIME, 0, &TSyncRecorder::Proc, &recorder);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, source, 0));
    // Pulls the given number of stereo float frames through the mixer, 4 bytes a sample. The
    // source decodes only when the mixer asks, so this is what moves its time on.
    auto pull = [&](int64_t frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        ChannelGetData(mixer, out.data(), static_cast<uint32_t>(out.size() * 4));
        return out;
    };
    ASSERT_TRUE(ChannelSlideAttribute(source, ATTRIB_VOL, 0.0f, 1000));
    std::vector<float> out = pull(kRate / 2);
    EXPECT_NEAR(out[(kRate / 4) * 2] / kLevel, 0.75f, 1e-4) << "the fade ramps inside the mixer";

    // The stop of a mixer source: out of the mixer, the fade left running.
    ASSERT_TRUE(Mixer_ChannelRemove(source));
    pull(kRate);
    // Back to the start, so the source has its full four seconds ahead for the two pulled below.
    ASSERT_TRUE(ChannelSetPosition(source, 0, POS_BYTE));
    ASSERT_TRUE(ChannelSetAttribute(source, ATTRIB_VOL, 0.9f));
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, source, 0));
    out = pull(2 * kRate);
    // Looks at one frame in 441, every 10 ms at 44100 Hz, and stops at the first wrong one instead
    // of reporting each of them.
    for (size_t f = 0; f < out.size() / 2; f += 441) ASSERT_NEAR(out[f * 2] / kLevel, 0.9f, 1e-6) << f;
    EXPECT_EQ(recorder.CountOf(fade), 0u) << "the old fade never ends";
    StreamFree(source);
    StreamFree(mixer);
}

} // namespace
} // namespace kestrova::sound

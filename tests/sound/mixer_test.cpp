// Mixers read as decoding streams and played on the offline output: routing by speaker pair,
// downmix and matrix, resampling, delays, starts at a mixer position and lengths, envelopes,
// positions, levels, the end and nonstop modes, AUTOFREE, removing, re-adding and moving, and the
// errors of misuse.
#include "sound/channel_levels.h"
#include "sound/graph/splitter.h"
#include "sound/internal/handle_table.h"
#include "sound/mixer.h"
#include "sound/output/offline_output.h"
#include "graph_test_support.h"
#include "sound/graph/device_select.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kestrova::sound {
namespace {

using test::TSignalStream;

// Channel c holds (c + 1) / 8 at every frame: each channel is told apart by its value.
float ChannelValue(int64_t, uint32_t channel, double) { return static_cast<float>(channel + 1) / 8.0f; }
// A ramp distinct for 20000 frames, the same on every channel, scaled by the parameter.
float Ramp(int64_t frame, uint32_t, double scale) { return static_cast<float>((frame % 20000 + 1) * scale / 32768.0); }
// The parameter is the sample rate here, not a scale: at 48000 one period of the 1000 Hz tone is
// 48 frames, and its peak is 0.5.
float Sine(int64_t frame, uint32_t, double rate) {
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / rate));
}
float Constant(int64_t, uint32_t, double value) { return static_cast<float>(value); }

// frames float frames read from a decoding mixer (fewer when it gives fewer).
std::vector<float> Read(HSTREAM mixer, uint32_t channels, int64_t frames) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    size_t done = 0;
    while (done < out.size()) {
        // ChannelGetData counts in bytes, so floats are multiplied by 4 on the way in and divided
        // by 4 on the way back. One call asks for at most 65536 floats.
        const auto bytes = static_cast<uint32_t>(std::min<size_t>(out.size() - done, 65536) * 4);
        const int32_t got = ChannelGetData(mixer, out.data() + done, bytes);
        // Both 0 (nothing to give now) and -1 (ended or failed) stop the reading, so a test that
        // must tell them apart calls ChannelGetData itself.
        if (got <= 0) break;
        done += static_cast<size_t>(got) / 4;
    }
    out.resize(done);
    return out;
}

// Keeps the mixers a test makes and frees them in TearDown, which also runs when an assertion has
// left the test early. Inputs declared in the test body are destroyed before that, so a mixer
// outlives them.
class MixerTest : public ::testing::Test {
protected:
    HSTREAM MakeMixer(uint32_t rate, uint32_t channels, uint32_t flags) {
        const HSTREAM mixer = Mixer_StreamCreate(rate, channels, flags);
        // An ASSERT cannot be used in a function that returns a value, so after a failed creation
        // the test goes on with handle 0.
        EXPECT_NE(mixer, 0u) << ErrorGetCode();
        m_mixers.push_back(mixer);
        return mixer;
    }
    void TearDown() override {
        for (HSTREAM mixer : m_mixers) StreamFree(mixer);
    }
    std::vector<HSTREAM> m_mixers;
};

struct TRoutingCase {
    const char* name;
    uint32_t mixerChannels;
    uint32_t inputChannels;
    uint32_t flags;
    std::vector<float> expected; // one frame of the mixer
};

// ChannelValue makes channel c a constant (c + 1) / 8, so a value in the output names the input
// channel it came from. In the downmix case, channels 0, 2 and 4 average to 0.375 on the left and
// 1, 3 and 5 to 0.5 on the right of the rear pair.
TEST_F(MixerTest, InputsLandOnTheirPairFoldedOrCut) {
    const TRoutingCase cases[] = {
        {"stereo on pair 2 of six", 6, 2, SPEAKER_REAR, {0, 0, 0.125f, 0.25f, 0, 0}},
        {"mono feeds both sides of its pair", 4, 1, SPEAKER_REAR, {0, 0, 0.125f, 0.125f}},
        {"pair 0 is the first two", 4, 2, 0, {0.125f, 0.25f, 0, 0}},
        {"wider input: channel c to c, the rest dropped", 2, 6, 0, {0.125f, 0.25f}},
        {"wider input keeps its channels from the pair on", 6, 4, SPEAKER_REAR, {0, 0, 0.125f, 0.25f, 0.375f, 0.5f}},
        {"downmix averages even into left, odd into right", 6, 6, SPEAKER_REAR | MIXER_DOWNMIX,
         {0, 0, (0.125f + 0.375f + 0.625f) / 3, (0.25f + 0.5f + 0.75f) / 3, 0, 0}},
    };
    for (const TRoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HSTREAM mixer = MakeMixer(44100, c.mixerChannels, STREAM_DECODE | SAMPLE_FLOAT);
        TSignalStream input(44100, c.inputChannels, 1000, ChannelValue);
        ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input.Handle(), c.flags));
        const std::vector<float> out = Read(mixer, c.mixerChannels, 100);
        ASSERT_EQ(out.size(), 100u * c.mixerChannels);
        // One frame from the middle is enough, since the input holds the same values at every
        // frame.
        for (uint32_t ch = 0; ch < c.mixerChannels; ++ch) EXPECT_FLOAT_EQ(out[50 * c.mixerChannels + ch], c.expected[ch]);
    }
}

// Three mixers show the three answers to having no data: silence when nonstop, 0 bytes when plain,
// and -1 with ERROR_ENDED in end mode once the last input is through.
TEST_F(MixerTest, NonstopGivesSilenceEndModeEndsOnceEveryInputHasEnded) {
    const HSTREAM nonstop = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    EXPECT_EQ(Read(nonstop, 2, 1000), std::vector<float>(2000, 0.0f));

    const HSTREAM waiting = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT);
    float buffer[64];
    EXPECT_EQ(ChannelGetData(waiting, buffer, sizeof(buffer)), 0) << "no input: nothing, but no end";

    const HSTREAM ending = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT | MIXER_END);
    TSignalStream first(44100, 2, 1000, Constant, 0.25);
    TSignalStream second(44100, 2, 3000, Constant, 0.25);
    ASSERT_TRUE(Mixer_StreamAddChannel(ending, first.Handle(), 0));
    // The delay is given in bytes of the mixer's format, 8 per stereo float frame. The second
    // input thus sounds from frame 500 to 3500, while the first stops at 1000.
    ASSERT_TRUE(Mixer_StreamAddChannelEx(ending, second.Handle(), 0, 500 * 8, 0)); // 500 frames late
    const std::vector<float> out = Read(ending, 2, 10000);
    EXPECT_EQ(out.size(), 3500u * 2) << "ends with the delayed input's last frame";
    // At frame 700 both inputs sound, 0.25 + 0.25; at frame 3400 only the delayed one is left.
    EXPECT_FLOAT_EQ(out[2 * 700], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 3400], 0.25f);
    EXPECT_EQ(ChannelGetData(ending, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
    EXPECT_EQ(ChannelIsActive(ending), ACTIVE_STOPPED);
    EXPECT_EQ(ChannelGetPosition(ending, POS_BYTE), 3500u * 8) << "a decoding mixer counts what it produced";
    // Going back to 0 is allowed after the end and restarts the count of produced bytes.
    ASSERT_TRUE(ChannelSetPosition(ending, 0, POS_BYTE));
    EXPECT_EQ(ChannelGetPosition(ending, POS_BYTE), 0u);
}

// A push stream input holding value for frames frames (and its end, when ended).
HSTREAM PushInput(float value, int64_t frames, bool ended) {
    const HSTREAM push = StreamCreate(44100, 2, STREAM_DECODE | SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    const std::vector<float> samples(static_cast<size_t>(frames) * 2, value);
    // The end mark shares one argument with the byte count, so it is OR-ed in and the samples and
    // the end arrive in one call. The returned handle is the caller's to free; the tests hand it
    // to the mixer with STREAM_AUTOFREE.
    StreamPutData(push, samples.data(), static_cast<uint32_t>(samples.size() * 4) | (ended ? STREAMPROC_END : 0));
    return push;
}

// A push stream that has run dry but has not been ended is the starved input. The mixer must give
// a short read, then 0, and produce again as soon as more is pushed.
TEST_F(MixerTest, WithoutNonstopAStarvedInputGivesAShortReadNeverPadding) {
    const HSTREAM mixer = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT);
    const HSTREAM push = PushInput(0.25f, 100, false);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, push, STREAM_AUTOFREE));
    std::vector<float> buffer(1000 * 2);
    EXPECT_EQ(ChannelGetData(mixer, buffer.data(), 1000 * 8), 100 * 8) << "only what was decoded";
    // Index 199 is the last float of the 100 stereo frames decoded, so the whole short block holds
    // data.
    EXPECT_FLOAT_EQ(buffer[199], 0.25f);
    EXPECT_EQ(ChannelGetData(mixer, buffer.data(), 1000 * 8), 0) << "nothing decoded: nothing";
    const std::vector<float> more(50 * 2, 0.5f);
    StreamPutData(push, more.data(), 50 * 8);
    EXPECT_EQ(ChannelGetData(mixer, buffer.data(), 1000 * 8), 50 * 8);
    // The new frames are written from the start of the buffer again, so index 99 closes the 50
    // frames just pushed.
    EXPECT_FLOAT_EQ(buffer[99], 0.5f);
}

// Runs the same steps on a plain and an end-mode mixer. They differ only in the read after the
// input's end, 0 against -1; having reported its end must not keep the second from taking another
// input.
TEST_F(MixerTest, AfterItsInputEndedAMixerTakesANewInputAndProducesAgain) {
    const uint32_t modes[] = {0, MIXER_END};
    for (uint32_t mode : modes) {
        SCOPED_TRACE(mode == 0 ? "plain" : "end mode");
        const HSTREAM mixer = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT | mode);
        ASSERT_TRUE(Mixer_StreamAddChannel(mixer, PushInput(0.25f, 100, true), STREAM_AUTOFREE));
        std::vector<float> buffer(1000 * 2);
        EXPECT_EQ(ChannelGetData(mixer, buffer.data(), 1000 * 8), 100 * 8);
        const int32_t afterEnd = ChannelGetData(mixer, buffer.data(), 1000 * 8);
        if (mode == MIXER_END) {
            EXPECT_EQ(afterEnd, -1);
            EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
        } else {
            EXPECT_EQ(afterEnd, 0);
        }
        // This input is pushed without an end mark, so the mixer still counts as playing once its
        // 200 frames are read.
        ASSERT_TRUE(Mixer_StreamAddChannel(mixer, PushInput(0.5f, 200, false), STREAM_AUTOFREE));
        EXPECT_EQ(ChannelGetData(mixer, buffer.data(), 1000 * 8), 200 * 8) << "the new input is heard";
        EXPECT_FLOAT_EQ(buffer[399], 0.5f);
        EXPECT_EQ(ChannelIsActive(mixer), ACTIVE_PLAYING);
    }
}

TEST_F(MixerTest, MisuseAndFreedHandlesAnswerTheirErrors) {
    const HSTREAM mixer = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT);
    // Made without STREAM_DECODE, so it is neither a decoding channel nor a mixer, and it serves
    // for both errors below.
    const HSTREAM played = StreamCreate(44100, 2, SAMPLE_FLOAT, STREAMPROC_DUMMY, nullptr);
    EXPECT_FALSE(Mixer_StreamAddChannel(mixer, played, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
    // Both arguments are wrong here: the target is no mixer and the source does not decode.
    // ERROR_HANDLE shows that the mixer is checked first.
    EXPECT_FALSE(Mixer_StreamAddChannel(played, played, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE) << "not a mixer";
    StreamFree(played);
    EXPECT_FALSE(Mixer_ChannelRemove(played));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);

    TSignalStream input(44100, 2, 100000, Constant, 0.5);
    // A position query fails with all bits set, since 0 is a valid position.
    EXPECT_EQ(Mixer_ChannelGetPosition(input.Handle(), POS_BYTE), ~QWORD{0}) << "not plugged in";
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input.Handle(), 0));
    EXPECT_EQ(Mixer_ChannelGetMixer(input.Handle()), mixer);
    // No nodes and a count of 0 are accepted for a known envelope type, where they clear it, so
    // the error comes from the type 99.
    EXPECT_FALSE(Mixer_ChannelSetEnvelope(input.Handle(), 99, nullptr, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    Read(mixer, 2, 100);
    // Freeing an input takes it out at the next block; its handle then answers 5.
    StreamFree(input.Handle());
    // Without MIXER_NONSTOP a mixer that has lost its only input gives no frames, so an empty read
    // shows that the input is out.
    EXPECT_EQ(Read(mixer, 2, 100).size(), 0u);
    EXPECT_EQ(Mixer_ChannelGetLevel(input.Handle()), LEVEL_FAILED);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    input.Release();
}

// The ramp tells frames apart by value. The input is taken out after 1000 frames, left out for 500
// and put back; it must go on at frame 1000 and not at 1500, as an unplugged channel is not read
// on.
TEST_F(MixerTest, RemoveAndReAddContinueAtTheSameFrameAndAutofreeFreesTheEndedInput) {
    const HSTREAM mixer = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    TSignalStream input(44100, 1, 5000, Ramp, 1.0);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input.Handle(), 0));
    std::vector<float> out = Read(mixer, 1, 1000);
    EXPECT_FLOAT_EQ(out[999], Ramp(999, 0, 1.0));
    ASSERT_TRUE(Mixer_ChannelRemove(input.Handle()));
    EXPECT_EQ(Read(mixer, 1, 500), std::vector<float>(500, 0.0f));
    // Adding it again also changes its flags: only this second stay asks for the channel to be
    // freed at its end.
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input.Handle(), STREAM_AUTOFREE));
    out = Read(mixer, 1, 4000);
    for (int64_t i = 0; i < 4000; ++i) ASSERT_FLOAT_EQ(out[i], Ramp(1000 + i, 0, 1.0)) << i;
    // 1000 and 4000 frames have used up the input's 5000; these extra frames make sure that the
    // mixer has met the end before the handle is asked.
    Read(mixer, 1, 100);
    // The call also sets the error read next, and ERROR_HANDLE is what tells a freed channel from
    // one that has merely stopped.
    EXPECT_FALSE(ChannelIsActive(input.Handle()) == ACTIVE_PLAYING);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE) << "freed after its end";
    input.Release();
}

// The input is 300 s long, so the sound must stop because of the given length of 90 s and not
// because the input runs out. It is expected from second 182 to second 272 of the 280 s read.
TEST_F(MixerTest, AStartDelayAndALengthInMixerBytesAreExact) {
    constexpr uint32_t kRate = 8000;
    const HSTREAM mixer = MakeMixer(kRate, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    TSignalStream input(kRate, 1, 300 * kRate, Constant, 0.5);
    // The start and the length are in mixer bytes: seconds times 8000 frames times 4 bytes for a
    // mono float. QWORD makes the products 64-bit.
    ASSERT_TRUE(Mixer_StreamAddChannelEx(mixer, input.Handle(), 0, QWORD{182} * kRate * 4, QWORD{90} * kRate * 4));
    const std::vector<float> out = Read(mixer, 1, 280 * kRate);
    const auto first = std::find(out.begin(), out.end(), 0.5f) - out.begin();
    // Counts the silent frames from the back, 8 s or 64000 here, so size minus last is the frame
    // just after the last sounding one.
    const auto last = std::find(out.rbegin(), out.rend(), 0.5f) - out.rbegin();
    EXPECT_EQ(first, 182 * kRate);
    EXPECT_EQ(static_cast<int64_t>(out.size()) - last, (182 + 90) * kRate);
    // As many sounding frames as lie between the two edges means there is no gap between them.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 90 * kRate);
}

struct TStartCase {
    const char* name;
    int64_t at;         // the mixer frame asked for
    int64_t firstSound; // the frame of the next read where the input sounds
};

// The mixer has produced 1000 frames before the input is added, so frame 1250 comes 250 frames
// into the next read. A position already passed, such as 400, starts at once with nothing of the
// input cut off.
TEST_F(MixerTest, AnInputAddedAtAMixerPositionStartsThereOrAtOnceWhenItIsPast) {
    constexpr uint32_t kRate = 8000;
    const TStartCase cases[] = {
        {"ahead", 1250, 250},
        {"the next frame", 1000, 0},
        {"past", 400, 0},
    };
    for (const TStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HSTREAM mixer = MakeMixer(kRate, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
        TSignalStream input(kRate, 1, 10 * kRate, Constant, 0.5);
        Read(mixer, 1, 1000);
        EXPECT_EQ(ChannelGetPosition(mixer, POS_BYTE | POS_DECODE), QWORD{1000} * 4);
        ASSERT_TRUE(Mixer_StreamAddChannelAt(mixer, input.Handle(), 0, QWORD(c.at) * 4));
        const std::vector<float> out = Read(mixer, 1, 1000);
        EXPECT_EQ(std::find(out.begin(), out.end(), 0.5f) - out.begin(), c.firstSound);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 1000 - c.firstSound) << "then without a break";
    }
}

// The frequency of a sine from its rising zero crossings, interpolated between samples.
double MeasureFrequency(const std::vector<float>& samples, uint32_t rate) {
    // A negative value marks that no crossing has been found yet, as real crossings lie at 0 or
    // later.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            // The crossing lies between two samples in proportion to their sizes: from -0.1 to 0.3
            // it is -0.1 / -0.4 = 0.25 of a sample after the first.
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    // The crossings enclose one period fewer than their number: 11 of them over 441 samples at
    // 44100 Hz give 10 / 0.01 s = 1000 Hz. At least two crossings are needed, or the span is zero.
    return (crossings - 1) / ((last - first) / rate);
}

// Checks length, pitch and loudness separately: a rate error would change the first two, a gain
// error the last. The read asks for 4 s, so it is the input's end that limits the result to about
// 132300 frames.
TEST_F(MixerTest, AnInputAtAnotherRateIsResampledToTheMixersRate) {
    const HSTREAM mixer = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT);
    TSignalStream tone(48000, 1, 3 * 48000, Sine, 48000.0);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, tone.Handle(), 0));
    const std::vector<float> out = Read(mixer, 1, 4 * 44100);
    EXPECT_NEAR(static_cast<double>(out.size()), 3 * 44100, 2) << "3 s stay 3 s";
    // The first tenth of a second is left out, so the resampler's start does not enter the
    // measurement.
    EXPECT_NEAR(MeasureFrequency(std::vector<float>(out.begin() + 4410, out.begin() + 2 * 44100), 44100), 1000.0, 1.0);
    EXPECT_NEAR(*std::max_element(out.begin() + 4410, out.begin() + 44100), 0.5f, 0.01f);
}

// The resampler still holds the tail of an input that has ended: the input's end is told only
// once that tail is mixed, so an owner that takes it out at its end loses nothing.
TEST_F(MixerTest, AResampledInputEndsAfterItsTailIsMixed) {
    const HSTREAM mixer = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT);
    TSignalStream tone(48000, 1, 48000, Sine, 48000.0);
    test::TSyncRecorder recorder;
    // With SYNC_MIXTIME the callback comes while the mixer is being read, so the loop below can
    // look for it after each block.
    ASSERT_NE(ChannelSetSync(tone.Handle(), SYNC_END | SYNC_MIXTIME, 0, &test::TSyncRecorder::Proc, &recorder), 0u);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, tone.Handle(), 0));
    int64_t read = 0;
    int64_t endedAt = -1;
    // Stops at the first block in which the end was told. 200 blocks of 441 frames are 88200,
    // twice what the input gives, so a sync that does not come cannot hang the test.
    for (int block = 0; block < 200 && endedAt < 0; ++block) {
        // The block is counted before the recorder is asked, so endedAt includes the block during
        // which the end was told.
        read += static_cast<int64_t>(Read(mixer, 1, 441).size());
        if (!recorder.Calls().empty()) endedAt = read;
    }
    std::printf("the end was told after %lld of %lld mixed frames\n", static_cast<long long>(endedAt),
                static_cast<long long>(read));
    EXPECT_NEAR(static_cast<double>(read), 44100, 2);
    // An end told as soon as the source ran out, with frames still in the resampler, would come at
    // a smaller count; endedAt stays -1 when it is not told at all.
    EXPECT_GE(endedAt, 44100 - 2);
}

struct TRateCase {
    uint32_t inputRate;
    uint32_t mixerRate;
    uint32_t channels;
};

// A resampler is readied when its input is added: the render thread, marked real-time on the
// offline output, allocates nothing for it (the sanitizer build's real-time trap counts every
// allocation there), and the input is still heard from its first frame for exactly its length.
TEST_F(MixerTest, AnInputAtAnotherRateJoinsAPlayingMixerWithNothingAllocatedOnTheRenderThread) {
    // Covers rates going down and up, the exact ratio 1:2, the near miss 44101 to 44100, and one,
    // two and six channels.
    const TRateCase cases[] = {
        {48000, 44100, 2}, {44100, 48000, 2}, {22050, 44100, 1}, {8000, 48000, 2}, {96000, 44100, 6}, {44101, 44100, 2},
    };
    constexpr int64_t kSeconds = 5;
    for (const TRateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputRate << " Hz into " << c.mixerRate << " Hz, " << c.channels << " channels");
        auto output = std::make_shared<TOfflineOutput>();
        ASSERT_TRUE(output->Open(c.mixerRate, c.channels));
        SetCurrentOutput(output);
        // Without STREAM_DECODE the mixer is played by the output, and MIXER_NONSTOP keeps it
        // running before its input is there and after it has ended.
        const HSTREAM mixer = MakeMixer(c.mixerRate, c.channels, SAMPLE_FLOAT | MIXER_NONSTOP);
        ASSERT_TRUE(ChannelPlay(mixer, false));
        output->Render(1024); // the render thread's first block
        TSignalStream input(c.inputRate, c.channels, c.inputRate * kSeconds, Constant, 0.25);
        ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input.Handle(), 0));
        // One second more than the input lasts, so its end falls inside the render: at 44100 Hz
        // about 220500 of 264600 frames should sound.
        const std::vector<float> out = output->Render(static_cast<uint32_t>(c.mixerRate * (kSeconds + 1)));
        int64_t first = -1;
        int64_t heard = 0;
        for (size_t i = 0; i < out.size(); i += c.channels) {
            // Half of the input's 0.25 serves as the threshold, so small ripples of the resampler
            // at both edges do not count as sound. Only the first channel is looked at.
            if (std::fabs(out[i]) < 0.125f) continue;
            if (first < 0) first = static_cast<int64_t>(i / c.channels);
            ++heard;
        }
        EXPECT_LE(first, 1) << "heard from its first frame";
        EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(c.mixerRate * kSeconds), 2.0);
        // One second in the signal has settled; the last channel is read to show that the channels
        // beyond the first are resampled too.
        EXPECT_NEAR(out[static_cast<size_t>(c.mixerRate) * c.channels + c.channels - 1], 0.25f, 1e-3);
        SetCurrentOutput(nullptr);
    }
}

// Each input channel is a constant of its own, so the two sums show which columns of the matrix
// were used: 0.125 + 0.625 on the left and 0.25 + 0.75 on the right.
TEST_F(MixerTest, AMatrixSumsTheChosenRegionsOfASplitSixChannelStreamAndAZeroMatrixIsSilent) {
    TSignalStream six(44100, 6, 100000, ChannelValue);
    const HSTREAM split = Split_StreamCreate(six.Handle(), STREAM_DECODE | SAMPLE_FLOAT, nullptr);
    ASSERT_NE(split, 0u);
    const HSTREAM mixer = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, split, MIXER_MATRIX));
    // Regions 0 and 2, row after row: left takes columns 0 and 4, right 1 and 5.
    float matrix[2][6] = {{1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}};
    // Passed as 12 floats in a row, one row per mixer channel and one column per input channel, so
    // [0][4] is the share of input channel 4 in the left output.
    ASSERT_TRUE(Mixer_ChannelSetMatrix(split, &matrix[0][0]));
    std::vector<float> out = Read(mixer, 2, 100);
    EXPECT_FLOAT_EQ(out[0], 0.125f + 0.625f);
    EXPECT_FLOAT_EQ(out[1], 0.25f + 0.75f);
    const float zero[12] = {};
    // The input stays plugged in and still delivers frames: the read below gives all its 200
    // floats, only silent, and the new matrix holds from its first frame.
    ASSERT_TRUE(Mixer_ChannelSetMatrix(split, zero));
    out = Read(mixer, 2, 100);
    EXPECT_EQ(out, std::vector<float>(200, 0.0f));
    // The split stream is freed here, before the source it reads from is destroyed at the end of
    // the test.
    StreamFree(split);
}

// The input is a constant 0.5, so every output value is half the envelope's gain. Node positions
// are in bytes, 4 per mono float frame, which puts the nodes at frames 0, 1000 and 2000.
TEST_F(MixerTest, EnvelopeNodesInterpolateLinearlyAndFollowTheSetPosition) {
    const HSTREAM mixer = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT);
    TSignalStream input(44100, 1, 100000, Constant, 0.5);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, input.Handle(), 0));
    const TMixerNode nodes[] = {{0, 1.0f}, {1000 * 4, 0.0f}, {2000 * 4, 1.0f}};
    ASSERT_TRUE(Mixer_ChannelSetEnvelope(input.Handle(), MIXER_ENV_VOL, nodes, 3));
    std::vector<float> out = Read(mixer, 1, 2500);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // A quarter of the way from 1 to 0 the gain is 0.75; at frame 1500 it is halfway back up, 0.5,
    // which gives 0.25.
    EXPECT_FLOAT_EQ(out[250], 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(out[1000], 0.0f);
    EXPECT_FLOAT_EQ(out[1500], 0.25f);
    EXPECT_FLOAT_EQ(out[2400], 0.5f) << "the last node holds";

    // Moves the envelope alone. At frame 500 of it the gain is 0.5, and 500 frames later it
    // reaches the zero node at 1000.
    ASSERT_TRUE(Mixer_ChannelSetEnvelopePos(input.Handle(), MIXER_ENV_VOL, 500 * 4));
    out = Read(mixer, 1, 600);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[500], 0.0f);
    ASSERT_TRUE(Mixer_ChannelSetEnvelope(input.Handle(), MIXER_ENV_VOL, nullptr, 0));
    EXPECT_FLOAT_EQ(Read(mixer, 1, 10)[0], 0.5f) << "no nodes: no envelope";
}

// A level packs the left peak into the low 16 bits and the right into the high ones, with 1.0 as
// 32768: 0.5 gives 16384 and 0.25 gives 8192. The mono input reports its level on both sides.
TEST_F(MixerTest, InputLevelsAreTheirOwnBeforeTheirVolume) {
    const HSTREAM mixer = MakeMixer(44100, 2, STREAM_DECODE | SAMPLE_FLOAT);
    TSignalStream loud(44100, 2, 100000, Constant, 0.5);
    TSignalStream quiet(44100, 1, 100000, Constant, 0.25);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, loud.Handle(), MIXER_BUFFER));
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, quiet.Handle(), MIXER_BUFFER));
    // Halves the loud input in the mix, to 0.25, but its level must stay at 16384; a level taken
    // after the volume would be 8192.
    ASSERT_TRUE(ChannelSetAttribute(loud.Handle(), ATTRIB_VOL, 0.5f));
    const std::vector<float> out = Read(mixer, 2, 1024);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.25f) << "the mix takes the volume";
    EXPECT_EQ(Mixer_ChannelGetLevel(loud.Handle()), 16384u | (16384u << 16));
    EXPECT_EQ(Mixer_ChannelGetLevel(quiet.Handle()), 8192u | (8192u << 16));
    // The channel's own level query gives the same, and takes nothing from the mixer.
    const QWORD taken = ChannelGetPosition(quiet.Handle(), POS_BYTE);
    EXPECT_EQ(ChannelGetLevel(loud.Handle()), 16384u | (16384u << 16));
    EXPECT_EQ(ChannelGetLevel(quiet.Handle()), 8192u | (8192u << 16));
    EXPECT_EQ(ChannelGetPosition(quiet.Handle(), POS_BYTE), taken);
    TLevelArray levels;
    ASSERT_TRUE(GetChannelLevels(quiet.Handle(), true, levels, 0.0f)) << "the mixer-channel form";
    EXPECT_NEAR(levels[0], 0.25f, 1e-4f);
    EXPECT_NEAR(levels[1], 0.25f, 1e-4f);
}

// Gives each test a one-second mono WAV file whose frames carry marks, opened as the decoding
// stream m_input. Comparing an output sample with At(n) tells whether input frame n was heard
// there.
class MixerPositionTest : public MixerTest {
protected:
    void SetUp() override {
        test::WriteFloatWav(m_folder.File("ramp.wav"), 44100, 1, test::MarkedFrames(1, 44100));
        m_input = StreamFileDecode();
    }
    // The input is freed before the base class frees the mixers. The folder is a member, so it
    // goes only after TearDown, when the file is no longer open through m_input.
    void TearDown() override {
        StreamFree(m_input);
        MixerTest::TearDown();
    }
    HSTREAM StreamFileDecode() {
        const HSTREAM stream = StreamCreateFile(m_folder.File("ramp.wav"), STREAM_DECODE | SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u);
        return stream;
    }
    // Marks are compared exactly, which works because file, mixers and outputs in these tests
    // share the rate 44100 and nothing is resampled.
    static float At(int64_t frame) { return test::FrameMark(frame); }

    test::TTempFolder m_folder;
    HSTREAM m_input = 0;
};

// After the position is set, the very next frame read must be 30000: nothing decoded from the old
// place may still come out. Reading 100 frames then moves the position to 30100.
TEST_F(MixerPositionTest, TheInputPositionIsWhatTheMixerTookAndASetMovesWhatIsTaken) {
    const HSTREAM mixer = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, m_input, 0));
    Read(mixer, 1, 3000);
    EXPECT_EQ(Mixer_ChannelGetPosition(m_input, POS_BYTE), 3000u * 4);
    ASSERT_TRUE(Mixer_ChannelSetPosition(m_input, 30000 * 4, POS_BYTE));
    EXPECT_EQ(Mixer_ChannelGetPosition(m_input, POS_BYTE), 30000u * 4);
    const std::vector<float> out = Read(mixer, 1, 100);
    for (int64_t i = 0; i < 100; ++i) ASSERT_EQ(out[i], At(30000 + i)) << i;
    EXPECT_EQ(Mixer_ChannelGetPosition(m_input, POS_BYTE), 30100u * 4);
}

TEST_F(MixerPositionTest, APlayedMixerReportsTheHeardInputPositionAndPlaysOnItsPair) {
    auto output = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(output->Open(44100, 4));
    // The output reports itself 441 frames behind what it has rendered, which separates the frame
    // heard from the frame taken.
    output->SetLatencyFrames(441);
    SetCurrentOutput(output);
    // The speaker flag is on the mixer, not on its input: the mono input fills both sides of the
    // stereo mixer, and that pair goes to channels 2 and 3 of the four.
    const HSTREAM mixer = MakeMixer(44100, 2, SAMPLE_FLOAT | SPEAKER_REAR);
    ASSERT_TRUE(Mixer_StreamAddChannel(mixer, m_input, 0));
    ASSERT_TRUE(ChannelPlay(mixer, false));
    const std::vector<float> out = output->Render(2000);
    EXPECT_EQ(out[4 * 10 + 0], 0.0f);
    EXPECT_EQ(out[4 * 10 + 2], At(10));
    EXPECT_EQ(out[4 * 10 + 3], At(10));
    // Of 2000 rendered frames 441 are not heard yet, so the position is frame 1559, at 4 bytes for
    // each mono input frame.
    EXPECT_EQ(Mixer_ChannelGetPosition(m_input, POS_BYTE), QWORD{2000 - 441} * 4);
    SetCurrentOutput(nullptr);
}

TEST_F(MixerPositionTest, AMixerSyncFiresWhenTheMixerTakesTheInputFrameAfterItsDelay) {
    const HSTREAM mixer = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    ASSERT_TRUE(Mixer_StreamAddChannelEx(mixer, m_input, 0, 500 * 4, 0));
    test::TSyncRecorder recorder;
    // The sync position counts the input's own frames. With the delay of 500, input frame 100 is
    // mixed as mixer frame 600.
    const HSYNC sync = Mixer_ChannelSetSync(m_input, SYNC_POS, 100 * 4, &test::TSyncRecorder::Proc, &recorder);
    ASSERT_NE(sync, 0u);
    // Set and taken back before anything is read. Its frame, 120, is passed in the last read, so a
    // removal without effect would show there.
    const HSYNC removed = Mixer_ChannelSetSync(m_input, SYNC_POS, 120 * 4, &test::TSyncRecorder::Proc, &recorder);
    ASSERT_TRUE(Mixer_ChannelRemoveSync(m_input, removed));
    // Takes mixer frames 0 to 599, which brings input frames 0 to 99; the single frame read next
    // is the one that fires.
    Read(mixer, 1, 600);
    EXPECT_EQ(recorder.CountOf(sync), 0u) << "input frame 100 is mixer frame 600, not taken yet";
    Read(mixer, 1, 1);
    EXPECT_EQ(recorder.CountOf(sync), 1u);
    // Going on past the position must not fire the sync a second time.
    Read(mixer, 1, 1000);
    EXPECT_EQ(recorder.CountOf(sync), 1u);
    EXPECT_EQ(recorder.CountOf(removed), 0u);
}

// Adding the channel to the second mixer is enough; no removal from the first is needed. The first
// then gives silence, and the second goes on at frame 3000, with neither a gap nor a repeat over
// 5000 frames.
TEST_F(MixerPositionTest, AChannelAddedToAnotherMixerMovesThereAndGoesOnAtItsFrame) {
    const HSTREAM first = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    const HSTREAM second = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    ASSERT_TRUE(Mixer_StreamAddChannel(first, m_input, 0));
    Read(first, 1, 3000);
    // What it decoded ahead moves with it: the frames go on without a seek.
    ASSERT_TRUE(Mixer_StreamAddChannel(second, m_input, 0));
    EXPECT_EQ(Mixer_ChannelGetMixer(m_input), second);
    EXPECT_EQ(Read(first, 1, 100), std::vector<float>(100, 0.0f)) << "gone from the first";
    const std::vector<float> out = Read(second, 1, 5000);
    for (int64_t i = 0; i < 5000; ++i) ASSERT_EQ(out[i], At(3000 + i)) << i;
}

// A 48 kHz ramp in a 44.1 kHz mixer stays a ramp. The resampler pulls its source ahead of what
// it gives out. Taken out and plugged in again, the channel goes on from the frame the mixer
// took, with nothing skipped (a fresh resampler starts from silence, so its first frames ring).
// Moved to another mixer of the same rate, it takes its resampler along and goes on seamlessly.
TEST_F(MixerTest, AResampledChannelTakenOutOrMovedGoesOnFromTheFrameTheMixerTook) {
    constexpr int64_t kFrames = 96000;
    test::TTempFolder folder;
    std::vector<float> ramp(kFrames);
    for (int64_t i = 0; i < kFrames; ++i) ramp[i] = static_cast<float>(i) / kFrames;
    test::WriteFloatWav(folder.File("ramp48.wav"), 48000, 1, ramp);
    // One mixer frame covers 48000 / 44100, about 1.088, source frames, so the ramp rises by about
    // 0.0000113 per mixer frame. A jump in the output divided by this step is a number of skipped
    // or repeated frames.
    const float step = 48000.0f / 44100.0f / kFrames; // the ramp's rise per mixer frame
    const HSTREAM first = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    const HSTREAM second = MakeMixer(44100, 1, STREAM_DECODE | SAMPLE_FLOAT | MIXER_NONSTOP);
    const HSTREAM input = StreamCreateFile(folder.File("ramp48.wav"), STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(input, 0u);
    ASSERT_TRUE(Mixer_StreamAddChannel(first, input, 0));
    // Each of the three reads uses about 10884 source frames, so the ramp of 96000 does not run
    // out during the test.
    std::vector<float> before = Read(first, 1, 10000);
    // Out and in again.
    ASSERT_TRUE(Mixer_ChannelRemove(input));
    ASSERT_TRUE(Mixer_StreamAddChannel(first, input, 0));
    std::vector<float> after = Read(first, 1, 10000);
    constexpr int64_t kRinging = 200;
    // Frame 200 of the new read comes 201 mixer frames after the last one before the removal,
    // hence kRinging + 1. A tolerance of one step allows for no more than one frame of shift.
    EXPECT_NEAR(after[kRinging] - before.back(), (kRinging + 1) * step, step) << "re-added";
    // Moved to another mixer.
    ASSERT_TRUE(Mixer_StreamAddChannel(second, input, 0));
    before = std::move(after);
    after = Read(second, 1, 10000);
    // Here the very first frame is compared: it must lie one step above the last, within a tenth
    // of a step, which a resampler started anew would not give.
    EXPECT_NEAR(after[0] - before.back(), step, step / 10) << "moved";
    StreamFree(input);
}

// Follows one playing file through a change of speaker pair and then of output. The mark at the
// start of each render shows that no frame is lost or repeated: 1000 after the first change, 2000
// after the second.
TEST_F(MixerPositionTest, APlayingChannelMovesToAnotherPairAndOutputAtTheSameFrame) {
    auto first = std::make_shared<TOfflineOutput>();
    auto second = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(first->Open(44100, 4));
    ASSERT_TRUE(second->Open(44100, 4));
    internal::RegisterOutputDevice(1, first);
    internal::RegisterOutputDevice(2, second);
    // The stream created below starts on the device selected here, so this has to come first.
    ASSERT_TRUE(SetDevice(1));
    const HSTREAM stream = StreamCreateFile(m_folder.File("ramp.wav"), SAMPLE_FLOAT);
    ASSERT_TRUE(ChannelPlay(stream, false));
    std::vector<float> out = first->Render(1000);
    EXPECT_EQ(out[4 * 999 + 1], At(999));

    EXPECT_EQ(ChannelFlags(stream, SPEAKER_REAR, SPEAKER_FRONT) & SPEAKER_MASK, SPEAKER_REAR);
    out = first->Render(1000);
    // The change holds from the first frame of the next render: the front pair is silent, and the
    // mono file fills both sides of the rear pair.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], At(1000));
    EXPECT_EQ(out[3], At(1000));

    // Moving a channel to the device it is already on is refused and not passed over silently.
    EXPECT_FALSE(ChannelSetDevice(stream, 1));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    ASSERT_TRUE(ChannelSetDevice(stream, 2));
    // The old output is rendered before the new one. It must be silent and must not use up frames,
    // or the second would start at 3000 and not at 2000.
    EXPECT_EQ(test::Peak(first->Render(1000)), 0.0f);
    out = second->Render(1000);
    EXPECT_EQ(out[2], At(2000)) << "the same frame on the new output";
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING);
    // No device 9 was registered; the refused move comes after the check that the stream is still
    // playing.
    EXPECT_FALSE(ChannelSetDevice(stream, 9));
    EXPECT_EQ(ErrorGetCode(), 23);

    StreamFree(stream);
    // The registrations and the current output are not held by the fixture, so they are undone
    // here, once the stream that used them is freed.
    internal::RegisterOutputDevice(1, nullptr);
    internal::RegisterOutputDevice(2, nullptr);
    SetCurrentOutput(nullptr);
}

// Both split streams read one source, each from its own position. First the gap stays small and
// neither may lose a frame; then it grows past what is kept for the slower one, which must jump
// exactly once.
TEST(SplitterTest, TwoReadersAtTheirOwnPaceGetEveryFrameInOrderAndALaggardSkipsOnce) {
    TSignalStream source(44100, 1, 10 * 44100, Ramp, 1.0);
    const HSTREAM fast = Split_StreamCreate(source.Handle(), STREAM_DECODE | SAMPLE_FLOAT, nullptr);
    const HSTREAM slow = Split_StreamCreate(source.Handle(), STREAM_DECODE | SAMPLE_FLOAT, nullptr);
    ASSERT_NE(fast, 0u);
    ASSERT_NE(slow, 0u);
    std::vector<float> fastOut;
    std::vector<float> slowOut;
    // After 20 rounds the fast reader is at frame 40000 and the slow one at 20000. That lag is
    // less than half a second, so nothing is skipped yet.
    for (int round = 0; round < 20; ++round) {
        const std::vector<float> a = Read(fast, 1, 2000);
        const std::vector<float> b = Read(slow, 1, 1000);
        fastOut.insert(fastOut.end(), a.begin(), a.end());
        slowOut.insert(slowOut.end(), b.begin(), b.end());
    }
    for (size_t i = 0; i < fastOut.size(); ++i) ASSERT_EQ(fastOut[i], Ramp(static_cast<int64_t>(i), 0, 1.0)) << i;
    for (size_t i = 0; i < slowOut.size(); ++i) ASSERT_EQ(slowOut[i], Ramp(static_cast<int64_t>(i), 0, 1.0)) << i;

    // The leader runs 3 s ahead: the laggard jumps to 1 s behind the newest frame, once.
    const std::vector<float> ahead = Read(fast, 1, 3 * 44100);
    ASSERT_EQ(ahead.size(), 3u * 44100);
    const std::vector<float> after = Read(slow, 1, 100);
    // The fast reader has now reached 40000 + 132300 = 172300, so the slow one goes on at 128200
    // and not at 20000. The ramp repeats every 20000 frames, but these two places lie 8200 apart
    // within it, so they cannot be confused.
    const int64_t newest = 40000 + 3 * 44100;
    for (int64_t i = 0; i < 100; ++i) ASSERT_EQ(after[i], Ramp(newest - 44100 + i, 0, 1.0)) << i;
    // Reads on after the jump: the slow reader is again within the kept second, so the count of
    // skips must stay at 1.
    Read(slow, 1, 1000);
    // The count of skips is not part of the stream functions used here, so it is asked of the
    // channel object behind the handle, before that handle is freed.
    auto* splitter = dynamic_cast<internal::TSplitChannel*>(internal::FindHandle(slow).get());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->Skips(), 1u);
    StreamFree(fast);
    StreamFree(slow);
}

} // namespace
} // namespace kestrova::sound

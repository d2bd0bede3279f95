// LV2 plug-ins on channels, run offline and compared sample by sample with what the plug-ins do
// on their own: one instance per channel for mono plug-ins, one for plug-ins that fit the whole
// channel, the order of priorities, exact splitting of blocks, refusals with their reasons, and
// the render path under the real-time trap while parameters change from another thread.
#include "graph_test_support.h"
#include "lv2_test_support.h"
#include "sound/lv2/lv2_effect.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "sound/vst.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace kestrova::sound {
namespace {

// As a factor this is 10^(-6.0206 / 20), which is 0.5 up to rounding; negated, it doubles.
constexpr float kLv2HalfDb = -6.0206f;

// One second of stereo at kRate: leftHz on the left, rightHz on the right (0: silence), each of
// amplitude, plus secondHz (0: none) at the same amplitude on both.
std::vector<float> Lv2StereoSignal(double leftHz, double rightHz, float amplitude, double secondHz = 0) {
    std::vector<float> samples(static_cast<size_t>(kRate) * 2);
    auto sine = [&](double hz, int64_t f) {
        return hz > 0 ? amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(f) / kRate) : 0.0;
    };
    for (int64_t f = 0; f < kRate; ++f) {
        // The two tones add up, so the peak can reach twice the amplitude: 0.4 for each stays
        // within 0.8.
        samples[f * 2] = static_cast<float>(sine(leftHz, f) + sine(secondHz, f));
        samples[f * 2 + 1] = static_cast<float>(sine(rightHz, f) + sine(secondHz, f));
    }
    return samples;
}

std::vector<float> Lv2ChannelOf(const std::vector<float>& samples, uint32_t channels, uint32_t c) {
    // A last incomplete frame is dropped by the division.
    std::vector<float> one(samples.size() / channels);
    for (size_t f = 0; f < one.size(); ++f) one[f] = samples[f * channels + c];
    return one;
}

// Keeps every stream it opens and frees them at the end, also when an ASSERT leaves a test early.
// A test that frees its stream itself must clear the list, or TearDown would free the same handle
// again.
class Lv2EffectTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (HSTREAM stream : streams) StreamFree(stream);
    }
    // A decoding float channel of samples.
    HSTREAM Lv2Decoder(const std::vector<float>& samples, uint32_t channels) {
        // The number of streams so far makes the name unique, because every call adds one.
        const std::string file = folder.File("signal" + std::to_string(streams.size()) + ".wav");
        test::WriteFloatWav(file, kRate, channels, samples);
        const HSTREAM stream = StreamCreateFile(file, STREAM_DECODE | SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u) << ErrorGetCode();
        streams.push_back(stream);
        return stream;
    }
    // Everything the channel gives, pulled in blocks of the given sizes in turn.
    static std::vector<float> Lv2Pull(HSTREAM stream, uint32_t channels, const std::vector<uint32_t>& blocks) {
        std::vector<float> all;
        for (size_t i = 0;; ++i) {
            std::vector<float> block(static_cast<size_t>(blocks[i % blocks.size()]) * channels);
            // The answer is in bytes, so got / 4 samples are kept and a shorter last block adds no
            // zeros. Both the end and a failure stop the loop, which is why callers compare the
            // total size with their input.
            const int32_t got = ChannelGetData(stream, block.data(), static_cast<uint32_t>(block.size() * 4));
            if (got <= 0) break;
            all.insert(all.end(), block.begin(), block.begin() + got / 4);
        }
        return all;
    }

    test::TTempFolder folder;
    std::vector<HSTREAM> streams;
};

TEST_F(Lv2EffectTest, AmpRunsOnceForEachChannelAndKeepsThemApart) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI);
    struct TCase {
        float gainDb;
        float factor;
        float tolerance;
    };
    // At 0 dB the factor is exactly 1 and the output must match bit for bit. The half needs a
    // small tolerance because kLv2HalfDb is itself rounded.
    for (const TCase& c : {TCase{kLv2HalfDb, 0.5f, 1e-6f}, TCase{0.0f, 1.0f, 0.0f}}) {
        SCOPED_TRACE(c.gainDb);
        // A different tone on each side, so samples that crossed between the channels would not
        // match.
        const std::vector<float> input = Lv2StereoSignal(440, 880, 0.5f);
        const HSTREAM stream = Lv2Decoder(input, 2);
        const HVST vst = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, 0);
        ASSERT_NE(vst, 0u) << VST_ErrorGetText();
        ASSERT_EQ(VST_GetParamCount(vst), 1);
        ASSERT_TRUE(VST_SetParam(vst, 0, c.gainDb));
        const std::vector<float> output = Lv2Pull(stream, 2, {4096});
        ASSERT_EQ(output.size(), input.size());
        size_t wrong = 0;
        // Mismatches are counted rather than asserted one by one, so a broken effect reports one
        // number instead of thousands of failures.
        for (size_t i = 0; i < input.size(); ++i)
            if (std::abs(output[i] - c.factor * input[i]) > c.tolerance) ++wrong;
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(VST_ChannelRemoveDSP(stream, vst));
    }
}

TEST_F(Lv2EffectTest, FilterStateCarriesAcrossBlocksOfAnySize) {
    KESTROVA_REQUIRE_LV2(test::kLowpassIirURI);
    // Left and right differ, so a state shared between the channels would show.
    std::vector<float> input = Lv2StereoSignal(300, 300, 0.4f, 5000);
    // The right is the same signal at half the level.
    for (size_t f = 0; f < input.size() / 2; ++f) input[f * 2 + 1] *= 0.5f;
    const std::vector<float> controls = {1000.0f, 2.0f};
    std::vector<std::vector<float>> expected;
    // The reference runs each channel alone through its own instance of the plug-in, with the same
    // rate and controls as the effect.
    for (uint32_t c = 0; c < 2; ++c)
        expected.push_back(test::RunMonoLv2Directly(test::kLowpassIirURI, kRate, controls, Lv2ChannelOf(input, 2, c)));
    ASSERT_FALSE(expected[0].empty());

    const HSTREAM stream = Lv2Decoder(input, 2);
    const HVST vst = VST_ChannelSetDSP(stream, test::kLowpassIirURI, 0, 0);
    ASSERT_NE(vst, 0u) << VST_ErrorGetText();
    ASSERT_TRUE(VST_SetParam(vst, 0, controls[0]));
    ASSERT_TRUE(VST_SetParam(vst, 1, controls[1]));
    // The sizes repeat in turn, and 333 makes the block borders fall at uneven places. A filter
    // whose state were reset or lost at a border would differ from the uninterrupted reference
    // there.
    const std::vector<float> pulled = Lv2Pull(stream, 2, {1024, 333, 4096});
    // Compared for equality, not closeness: splitting the blocks must not change a single bit.
    for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(Lv2ChannelOf(pulled, 2, c), expected[c]) << "channel " << c;
    EXPECT_TRUE(VST_ChannelRemoveDSP(stream, vst));

    // A block longer than the plug-in may be run with goes in pieces, exactly as well.
    using internal::TLv2Effect;
    using internal::TLv2World;
    std::unique_ptr<TLv2Effect> effect;
    int32_t error = 0;
    std::string reason;
    {
        // The world's lock is held just for the creation; the scope ends before the effect is
        // given its parameters and run.
        std::lock_guard guard(TLv2World::Instance().Lock());
        effect = TLv2Effect::Create(test::kLowpassIirURI, kRate, 2, error, reason);
    }
    ASSERT_TRUE(effect) << reason;
    effect->SetParam(0, controls[0]);
    effect->SetParam(1, controls[1]);
    std::vector<float> whole = input;
    // The whole second, 44100 frames, goes through in one call and in place.
    effect->Process(whole.data(), static_cast<uint32_t>(whole.size() / 2));
    for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(Lv2ChannelOf(whole, 2, c), expected[c]) << "channel " << c;
}

TEST_F(Lv2EffectTest, HigherPriorityRunsFirst) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI, test::kHardLimiterURI);
    struct TCase {
        int32_t ampPriority;
        int32_t limiterPriority;
        float peak;
    };
    // With the amplifier first, 0.4 is doubled to 0.8 and then limited to 0.5. With the limiter
    // first, 0.4 passes below its 0.5 and is doubled to 0.8 afterwards. The peak alone thus tells
    // the order.
    for (const TCase& c : {TCase{2, 1, 0.5f}, TCase{1, 2, 0.8f}}) {
        SCOPED_TRACE(c.ampPriority);
        // 441 Hz at 44100 has a period of exactly 100 frames, so a sample falls right on the crest
        // and the measured peak is the true amplitude.
        const HSTREAM stream = Lv2Decoder(test::Tone(441, 0.4f, kRate, 2, kRate), 2);
        const HVST amp = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, c.ampPriority);
        const HVST limiter = VST_ChannelSetDSP(stream, test::kHardLimiterURI, 0, c.limiterPriority);
        ASSERT_NE(amp, 0u);
        ASSERT_NE(limiter, 0u);
        // The sign is turned: the amplifier raises by 6.02 dB, while the limiter's limit lies 6.02
        // dB below full scale.
        VST_SetParam(amp, 0, -kLv2HalfDb);
        VST_SetParam(limiter, 0, kLv2HalfDb);
        EXPECT_NEAR(test::Peak(Lv2Pull(stream, 2, {4096})), c.peak, 1e-4);
    }
}

TEST_F(Lv2EffectTest, AStereoPluginRunsOnceOverTheWholeChannel) {
    KESTROVA_REQUIRE_LV2(test::kMatrixStMSURI);
    // The right side is silent, so half the sum and half the difference of the two sides are both
    // half the left. Both output channels must carry that, which separate runs for each channel
    // could not produce on the silent right.
    const std::vector<float> input = Lv2StereoSignal(440, 0, 0.5f);
    const HSTREAM stream = Lv2Decoder(input, 2);
    const HVST vst = VST_ChannelSetDSP(stream, test::kMatrixStMSURI, 0, 0);
    ASSERT_NE(vst, 0u) << VST_ErrorGetText();
    EXPECT_EQ(VST_GetParamCount(vst), 0);
    const std::vector<float> output = Lv2Pull(stream, 2, {1024});
    ASSERT_EQ(output.size(), input.size());
    for (uint32_t c = 0; c < 2; ++c) {
        size_t wrong = 0;
        for (size_t f = 0; f < input.size() / 2; ++f)
            if (output[f * 2 + c] != input[f * 2] * 0.5f) ++wrong;
        EXPECT_EQ(wrong, 0u) << "channel " << c;
    }
}

TEST_F(Lv2EffectTest, PluginsThatCannotRunAreRefusedWithTheirReason) {
    struct TCase {
        std::string file;
        uint32_t channels;
        int32_t error;
        std::string reason;
    };
    // Each row gives a plug-in, the width of the channel, the expected error code and a part of
    // the reason, which is looked up as a substring. The first row uses a plug-in that exists but
    // needs two channels on a channel of one.
    const std::vector<TCase> cases = {
        {test::kMatrixStMSURI, 1, ERROR_FORMAT, "2 audio inputs and 2 audio outputs fit a channel of 1"},
        {"http://example.invalid/no-such-plugin", 2, ERROR_FILEOPEN, "no installed plug-in has this URI"},
        {"", 2, ERROR_FILEOPEN, "no plug-in named"},
        {folder.File("no-such.lv2"), 2, ERROR_FILEOPEN, "no such bundle folder"},
        {folder.Path(), 2, ERROR_FILEOPEN, "the bundle holds no plug-in"},
        {"http://lv2plug.in/plugins/eg-metro", 2, ERROR_NOTAVAIL, "its port \"control\" is neither audio nor control"},
        {"http://lv2plug.in/plugins/eg-sampler", 2, ERROR_NOTAVAIL, "it requires the feature http://lv2plug.in/ns/ext/"},
    };
    KESTROVA_REQUIRE_LV2(test::kMatrixStMSURI, "http://lv2plug.in/plugins/eg-metro", "http://lv2plug.in/plugins/eg-sampler");
    // Taken before the refusals and compared after them, so an attempt that created an instance
    // before failing has to have released it.
    const int32_t before = VST_InstanceCount();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const HSTREAM stream = Lv2Decoder(test::Tone(440, 0.5f, kRate, c.channels, 4096), c.channels);
        EXPECT_EQ(VST_ChannelSetDSP(stream, c.file, 0, 0), 0u);
        EXPECT_EQ(ErrorGetCode(), c.error);
        EXPECT_NE(VST_ErrorGetText().find(c.reason), std::string::npos) << VST_ErrorGetText();
    }
    // Here the plug-in's name is a proper one and only the channel handle is wrong.
    EXPECT_EQ(VST_ChannelSetDSP(0xBADu, test::kEgAmpURI, 0, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    EXPECT_EQ(VST_InstanceCount(), before);
}

TEST_F(Lv2EffectTest, ABundleFolderLoadsItsFirstPlugin) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI);
    const HSTREAM stream = Lv2Decoder(test::Tone(440, 0.5f, kRate, 2, 4096), 2);
    // Trailing slashes are stripped first, so the two rounds below really test the path without
    // and with one, whatever form the helper returned.
    std::string bundle = test::Lv2BundleFolderOf(test::kEgAmpURI);
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    for (const std::string& folder : {bundle, bundle + "/"}) {
        const HVST vst = VST_ChannelSetDSP(stream, folder, 0, 0);
        ASSERT_NE(vst, 0u) << VST_ErrorGetText();
        TVstInfo info;
        ASSERT_TRUE(VST_GetInfo(vst, info));
        EXPECT_EQ(info.effectName, "Simple Amplifier");
        // Removed within the round, so the second load starts again from a channel without
        // effects.
        EXPECT_TRUE(VST_ChannelRemoveDSP(stream, vst));
    }
}

TEST_F(Lv2EffectTest, InfoParametersAndHandles) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI, test::kInvURI, test::kLowpassIirURI);
    const HSTREAM stream = Lv2Decoder(test::Tone(440, 0.5f, kRate, 2, 4096), 2);
    const HVST amp = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, 0);
    const HVST inv = VST_ChannelSetDSP(stream, test::kInvURI, 0, 0);
    const HVST lowpass = VST_ChannelSetDSP(stream, test::kLowpassIirURI, 0, 0);
    ASSERT_TRUE(amp && inv && lowpass);
    TVstInfo info;
    ASSERT_TRUE(VST_GetInfo(amp, info));
    EXPECT_EQ(info.effectName, "Simple Amplifier");
    EXPECT_TRUE(info.hasEditor);
    EXPECT_EQ(info.editorWidth, 0u);
    EXPECT_EQ(info.editorHeight, 0u);
    ASSERT_TRUE(VST_GetInfo(inv, info));
    EXPECT_FALSE(info.hasEditor);
    EXPECT_EQ(VST_GetParamCount(inv), 0);

    // Defaults as the ports give them; a cut-off's bounds and default scale with the rate.
    EXPECT_FLOAT_EQ(VST_GetParam(amp, 0), 0.0f);
    // The port states its default as a fraction of the sample rate: 0.337525 * 44100 is about
    // 14885 Hz.
    EXPECT_FLOAT_EQ(VST_GetParam(lowpass, 0), 0.337525f * kRate);
    EXPECT_FLOAT_EQ(VST_GetParam(lowpass, 1), 1.0f);
    struct TSet {
        int32_t index;
        float value;
        bool ok;
        float stored;
    };
    // The rows build on each other. Values beyond the range are accepted and clamped, 100 to 24
    // and -1000 to -90. NaN and the indexes 1 and -1 are refused, since the amplifier has one
    // parameter, and the -90 stored by the row before must survive each refusal.
    for (const TSet& s : {TSet{0, kLv2HalfDb, true, kLv2HalfDb}, TSet{0, 100.0f, true, 24.0f},
                          TSet{0, -1000.0f, true, -90.0f}, TSet{0, NAN, false, -90.0f}, TSet{1, 0.0f, false, -90.0f},
                          TSet{-1, 0.0f, false, -90.0f}}) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(VST_SetParam(amp, s.index, s.value), s.ok);
        if (!s.ok) {
            EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
        }
        EXPECT_FLOAT_EQ(VST_GetParam(amp, 0), s.stored);
    }
    EXPECT_EQ(VST_GetParamCount(0xBADu), -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    EXPECT_FALSE(VST_GetInfo(0xBADu, info));
    // The effect exists but the channel given isn't its own. The removal with the right channel on
    // the next line must still succeed, so the refused call may not have detached anything.
    EXPECT_FALSE(VST_ChannelRemoveDSP(stream + 1000, amp)) << "another channel's effect";
    for (HVST vst : {amp, inv, lowpass}) EXPECT_TRUE(VST_ChannelRemoveDSP(stream, vst));
    EXPECT_FALSE(VST_ChannelRemoveDSP(stream, amp)) << "removed twice";
}

// Appends its arguments to the vector that user points to. The answer 7 is arbitrary but not 0, so
// a test can tell a value passed back from the callback from the answer given without one.
int32_t Lv2RecordingCallback(HVST vst, uint32_t action, uint32_t param1, uint32_t param2, void* user) {
    auto* calls = static_cast<std::vector<std::vector<uint32_t>>*>(user);
    calls->push_back({vst, action, param1, param2});
    return 7;
}

TEST_F(Lv2EffectTest, TheEditorCallbackIsCalledWithWhatIsReported) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI);
    const HSTREAM stream = Lv2Decoder(test::Tone(440, 0.5f, kRate, 2, 4096), 2);
    const HVST vst = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, 0);
    ASSERT_NE(vst, 0u);
    EXPECT_EQ(VST_DispatchCallback(vst, VST_EDITOR_RESIZED, 0, 0), 0) << "no callback yet";
    std::vector<std::vector<uint32_t>> calls;
    ASSERT_TRUE(VST_SetCallback(vst, &Lv2RecordingCallback, &calls));
    // The size travels in the two parameters, and the callback's own answer has to come back
    // through the dispatch.
    EXPECT_EQ(VST_DispatchCallback(vst, VST_EDITOR_RESIZED, 300, 200), 7);
    EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{{vst, VST_EDITOR_RESIZED, 300, 200}}));
    EXPECT_TRUE(VST_ChannelRemoveDSP(stream, vst));
    // The removal ends the handle for the callback functions too.
    EXPECT_FALSE(VST_SetCallback(vst, &Lv2RecordingCallback, &calls));
}

TEST_F(Lv2EffectTest, EveryInstanceGoesWithItsEffectEvenAfterTheChannel) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI);
    const int32_t before = VST_InstanceCount();
    const HSTREAM stream = Lv2Decoder(test::Tone(440, 0.5f, kRate, 2, 4096), 2);
    const HVST first = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, 0);
    const HVST second = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, 0);
    // The amplifier is a mono plug-in on a stereo channel, so two effects make four instances, and
    // removing one of them takes two away.
    EXPECT_EQ(VST_InstanceCount(), before + 4) << "one instance per channel of each effect";
    EXPECT_TRUE(VST_ChannelRemoveDSP(stream, first));
    EXPECT_EQ(VST_InstanceCount(), before + 2);
    StreamFree(stream);
    // The stream is already freed; TearDown must not free it again.
    streams.clear();
    // The effect outlives its channel: the second one still counts until it is removed, and the
    // removal accepts the handle of the freed channel.
    EXPECT_TRUE(VST_ChannelRemoveDSP(stream, second));
    EXPECT_EQ(VST_InstanceCount(), before);
}

// The real-time trap of the test build fails this test if the render path locks, allocates or
// touches a file while parameters change from another thread.
TEST_F(Lv2EffectTest, TheRenderPathStaysWaitFreeWhileParametersChange) {
    KESTROVA_REQUIRE_LV2(test::kEgAmpURI, test::kLowpassIirURI);
    const std::string file = folder.File("tone.wav");
    // Ten seconds: enough blocks for the setter to run beside the render however busy the machine.
    std::vector<float> tone;
    for (int second = 0; second < 10; ++second) {
        const std::vector<float> one = Lv2StereoSignal(300, 300, 0.4f, 5000);
        tone.insert(tone.end(), one.begin(), one.end());
    }
    test::WriteFloatWav(file, kRate, 2, tone);
    // This output renders only when the test calls Render, so the render path runs on the test's
    // own thread and at a pace the test controls.
    auto output = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(output->Open(kRate, 2));
    SetCurrentOutput(output);
    // Opened without STREAM_DECODE, because the output plays this stream instead of the test
    // pulling it.
    const HSTREAM stream = StreamCreateFile(file, SAMPLE_FLOAT);
    ASSERT_NE(stream, 0u);
    streams.push_back(stream);
    // The higher priority runs the amplifier before the low-pass.
    const HVST amp = VST_ChannelSetDSP(stream, test::kEgAmpURI, 0, 2);
    const HVST lowpass = VST_ChannelSetDSP(stream, test::kLowpassIirURI, 0, 1);
    ASSERT_TRUE(amp && lowpass);
    VST_SetParam(lowpass, 0, 1000.0f);
    ASSERT_TRUE(ChannelPlay(stream, false));

    std::atomic<bool> stop{false};
    std::atomic<int64_t> sets{0};
    std::thread setter([&] {
        while (!stop.load()) {
            // The gain steps through 0 to -11 dB and the cut-off through 500 to 1499 Hz. The 300
            // Hz tone stays below the lowest cut-off and so remains audible at every setting.
            VST_SetParam(amp, 0, static_cast<float>(-(sets.load() % 12)));
            VST_SetParam(lowpass, 0, static_cast<float>(500 + sets.load() % 1000));
            sets.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Without this wait a quick render could be over before the new thread makes its first change.
    ASSERT_TRUE(test::WaitUntil([&] { return sets.load() > 0; })) << "the setter never ran";
    // Renders until the setter has changed the parameters many times meanwhile.
    const int64_t from = sets.load();
    float peak = 0;
    // At least 40 blocks are rendered, then more until 200 further changes have been made, but 400
    // at most. 400 * 1024 is 409600 frames, about 9.3 s, so the ten-second tone can't run out
    // first.
    for (int block = 0; block < 400 && (block < 40 || sets.load() < from + 200); ++block)
        peak = std::max(peak, test::Peak(output->Render(1024)));
    stop.store(true);
    // The setter has to be finished before the effects it writes to are removed.
    setter.join();
    EXPECT_GT(sets.load(), from) << "the setter never ran beside the render";
    EXPECT_GT(peak, 0.05f) << "the tone came through the chain";
    EXPECT_TRUE(VST_ChannelRemoveDSP(stream, amp));
    EXPECT_TRUE(VST_ChannelRemoveDSP(stream, lowpass));
    StreamFree(stream);
    streams.clear();
    // The current output is global, so it is taken back to leave nothing for the next test.
    SetCurrentOutput(nullptr);
}

} // namespace
} // namespace kestrova::sound

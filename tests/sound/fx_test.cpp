// Effects on a decoding channel: the volume and its channel selector, the volume envelope over
// the source position, the echo as a pure delay, the compressor's curve and time constants, and
// the one chain of effects and DSPs ordered by priority.
#include "graph_test_support.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrova::sound {
namespace {

// The names built from m_files stay distinct, so a test that opens several streams never rewrites
// the WAV under one still open.
class FxTest : public ::testing::Test {
protected:
    // A decoding float stream over samples (interleaved, channels wide).
    HSTREAM Stream(const std::vector<float>& samples, uint32_t channels) {
        const std::string file = m_folder.File("fx" + std::to_string(m_files++) + ".wav");
        test::WriteFloatWav(file, kRate, channels, samples);
        const HSTREAM stream = StreamCreateFile(file, STREAM_DECODE | SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u);
        return stream;
    }
    // Reads exactly the frames asked for. A short read, as at the end of the source, fails the
    // expectation instead of passing as the zeros the vector starts with.
    static std::vector<float> Read(HSTREAM stream, int64_t frames, uint32_t channels) {
        std::vector<float> out(static_cast<size_t>(frames) * channels);
        const auto bytes = static_cast<uint32_t>(out.size() * 4);
        EXPECT_EQ(ChannelGetData(stream, out.data(), bytes), static_cast<int32_t>(bytes));
        return out;
    }
    // Takes positive values only: zero gives minus infinity and a negative value NaN, so callers
    // pass peaks or ratios of samples with equal signs.
    static double DB(float value) { return 20.0 * std::log10(value); }

    test::TTempFolder m_folder;
    int m_files = 0;
};

TEST_F(FxTest, VolumeScalesTheSelectedChannelsAndZeroSelectsAll) {
    // A thousand frames make two halves: 500 are read through the effect and 500 after its
    // removal.
    const std::vector<float> source = test::MarkedFrames(2, 1000);
    struct TCase {
        int32_t selector;
        float left, right;
    };
    // Selectors 0 and BFX_CHANALL must both scale both sides, while 2 leaves the left alone and
    // halves the right. Halving a float of this size is exact, so the comparison below needs no
    // tolerance.
    for (const TCase& c : {TCase{0, 0.5f, 0.5f}, TCase{BFX_CHANALL, 0.5f, 0.5f}, TCase{2, 1.0f, 0.5f}}) {
        const HSTREAM stream = Stream(source, 2);
        const HFX fx = ChannelSetFX(stream, FX_BFX_VOLUME, 0);
        ASSERT_NE(fx, 0u);
        const TBfxVolume parameters{c.selector, 0.5f};
        ASSERT_TRUE(FXSetParameters(fx, &parameters));
        const std::vector<float> out = Read(stream, 500, 2);
        for (size_t f = 0; f < 500; ++f) {
            ASSERT_EQ(out[f * 2], source[f * 2] * c.left) << "selector " << c.selector << " frame " << f;
            ASSERT_EQ(out[f * 2 + 1], source[f * 2 + 1] * c.right) << "selector " << c.selector << " frame " << f;
        }
        // The position goes on after the removal: the next read starts at frame 500, which is
        // sample 1000 of the interleaved source, and must come out untouched. The effect's handle
        // dies with the removal.
        ASSERT_TRUE(ChannelRemoveFX(stream, fx));
        EXPECT_EQ(Read(stream, 500, 2), std::vector<float>(source.begin() + 1000, source.end())) << "removed";
        EXPECT_FALSE(FXSetParameters(fx, &parameters));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
        StreamFree(stream);
    }
}

TEST_F(FxTest, TheVolumeEnvelopeFollowsTheSourcePositionAfterASeek) {
    const HSTREAM stream = Stream(std::vector<float>(3 * kRate, 0.5f), 1);
    const HFX fx = ChannelSetFX(stream, FX_BFX_VOLUME_ENV, 0);
    // Each node is a time in seconds and a volume, with straight lines between them. On a constant
    // input of 0.5 the output is simply half the envelope: 0.5 s gives volume 0.5 and so 0.25.
    const TBfxEnvNode nodes[] = {{0.0, 1.0f}, {1.0, 0.0f}, {2.0, 1.0f}};
    const TBfxVolumeEnv parameters{BFX_CHANALL, 3, nodes, true};
    ASSERT_TRUE(FXSetParameters(fx, &parameters));
    // One frame more than a second, so that index kRate, the node at exactly 1.0 s, is in the
    // block.
    std::vector<float> out = Read(stream, kRate + 1, 1);
    EXPECT_NEAR(out[0], 0.5f, 1e-6);
    EXPECT_NEAR(out[kRate / 2], 0.25f, 1e-6) << "half way down at 0.5 s";
    EXPECT_NEAR(out[kRate], 0.0f, 1e-6);
    // The position is in bytes of mono float: 44100 * 3 / 2 = 66150 frames, times 4 is 264600. An
    // envelope that counted processed frames instead would still stand near 1.0 s here and give
    // about 0.
    ASSERT_TRUE(ChannelSetPosition(stream, static_cast<QWORD>(kRate) * 3 / 2 * 4, POS_BYTE));
    out = Read(stream, 1, 1);
    EXPECT_NEAR(out[0], 0.25f, 1e-6) << "1.5 s after the seek: half way up again";
    StreamFree(stream);
}

TEST_F(FxTest, TheEchoWithoutDryIsTheInputDelayedByExactlyItsTime) {
    const std::vector<float> source = test::MarkedFrames(2, kRate);
    const HSTREAM stream = Stream(source, 2);
    const HFX fx = ChannelSetFX(stream, FX_BFX_ECHO3, 0);
    // No dry signal, the full delayed signal, and 0.1 s of delay on all channels.
    const TBfxEcho3 parameters{0.0f, 1.0f, 0.1f, BFX_CHANALL};
    ASSERT_TRUE(FXSetParameters(fx, &parameters));
    const std::vector<float> out = Read(stream, kRate, 2);
    // 4410 frames are 8820 interleaved samples: that many are silent, then output sample 8820 must
    // equal source sample 0. Every frame of the source has its own non-zero value, so a delay
    // wrong by one frame fails at once.
    const size_t delay = kRate / 10;
    EXPECT_EQ(test::Peak(out, 0, delay * 2), 0.0f);
    for (size_t i = delay * 2; i < out.size(); ++i) ASSERT_EQ(out[i], source[i - delay * 2]) << i;
    StreamFree(stream);
}

TEST_F(FxTest, TheCompressorSettlesOnItsCurve) {
    const float amplitude = std::pow(10.0f, -5.0f / 20.0f);
    const HSTREAM stream = Stream(test::Tone(1000.0, amplitude, kRate, 2, 2 * kRate), 2);
    const HFX fx = ChannelSetFX(stream, FX_BFX_COMPRESSOR2, 0);
    // The values are a gain of 2 dB, a threshold of -15 dB, a ratio of 3, an attack of 10 ms and a
    // release of 50 ms.
    const TBfxCompressor2 parameters{2.0f, -15.0f, 3.0f, 10.0f, 50.0f, 0};
    ASSERT_TRUE(FXSetParameters(fx, &parameters));
    const std::vector<float> out = Read(stream, 2 * kRate, 2);
    // The peak is taken from the second second on, past the attack. The tone at -5 dB is 10 dB
    // over the threshold; the ratio leaves 10 / 3 of that, and the gain adds 2, so about -9.67 dB.
    EXPECT_NEAR(DB(test::Peak(out, kRate * 2)), -15.0 + 10.0 / 3.0 + 2.0, 0.1);
    StreamFree(stream);
}

TEST_F(FxTest, TheCompressorsAttackAndReleaseTimeConstantsShowOnAStep) {
    // A steady level below the threshold, a step 35 dB up and back: the gain in decibels moves
    // exponentially; its time constant is measured between 80 % and 20 % of the way.
    const float quiet = 0.01f;
    const float loud = std::pow(10.0f, -5.0f / 20.0f);
    // Half a second quiet, one second loud and one second quiet put the steps at frames 22050 and
    // 66150. The quiet level is -40 dB and the loud one -5 dB.
    std::vector<float> source(static_cast<size_t>(kRate) / 2, quiet);
    source.resize(source.size() + kRate, loud);
    source.resize(source.size() + kRate, quiet);
    const HSTREAM stream = Stream(source, 1);
    const HFX fx = ChannelSetFX(stream, FX_BFX_COMPRESSOR2, 0);
    const TBfxCompressor2 parameters{0.0f, -15.0f, 3.0f, 10.0f, 50.0f, 0};
    ASSERT_TRUE(FXSetParameters(fx, &parameters));
    const std::vector<float> out = Read(stream, static_cast<int64_t>(source.size()), 1);
    std::vector<double> gain(out.size());
    // The source is never zero and the gain keeps its sign, so the ratio always has a logarithm.
    for (size_t i = 0; i < out.size(); ++i) gain[i] = DB(out[i] / source[i]);

    // Seconds of the time constant of the move that starts at frame from towards target.
    auto timeConstant = [&](size_t from, size_t to, double target) {
        const double start = gain[from];
        // Zero means not found yet, which works because both measured moves start well after frame
        // 0.
        size_t at80 = 0, at20 = 0;
        for (size_t i = from; i < to && !at20; ++i) {
            const double remaining = (gain[i] - target) / (start - target);
            if (!at80 && remaining <= 0.8) at80 = i;
            if (remaining <= 0.2) at20 = i;
        }
        // An exponential falls from 0.8 to 0.2 of its way in ln(0.8 / 0.2) = ln 4 time constants,
        // hence the division. If the 20 % point is never reached, the result is zero or negative
        // and misses the expected value.
        return (static_cast<double>(at20) - at80) / kRate / std::log(4.0);
    };
    // 10 dB over the threshold at a ratio of 3 loses two thirds of the excess: about -6.67 dB.
    const double reduced = -(20.0 * std::log10(loud) + 15.0) * (1.0 - 1.0 / 3.0);
    EXPECT_NEAR(gain[kRate / 2 + kRate - 1], reduced, 0.05);
    EXPECT_NEAR(timeConstant(kRate / 2, kRate / 2 + kRate, reduced), 0.010, 0.001) << "attack";
    EXPECT_NEAR(timeConstant(kRate / 2 + kRate, source.size(), 0.0), 0.050, 0.005) << "release";
    StreamFree(stream);
}

// Written by every NamedDSP call, so a test has to clear g_order before it reads its stream.
// g_lastSeen is overwritten each time and ends with what the last DSP in the chain got.
std::vector<std::string> g_order;
float g_lastSeen = 0.0f;
void NamedDSP(HDSP, HSTREAM, void* buffer, uint32_t, void* user) {
    g_order.push_back(static_cast<const char*>(user));
    g_lastSeen = *static_cast<float*>(buffer);
}

TEST_F(FxTest, EffectsAndDSPsRunInOneChainByPriority) {
    const HSTREAM stream = Stream(std::vector<float>(1000, 0.8f), 1);
    g_order.clear();
    // The DSPs are added out of priority order, so the expected sequence can't come from the order
    // of the calls, except for the two of priority 1, which must keep theirs.
    ChannelSetDSP(stream, &NamedDSP, const_cast<char*>("last"), -999);
    ChannelSetDSP(stream, &NamedDSP, const_cast<char*>("equal 1"), 1);
    ChannelSetDSP(stream, &NamedDSP, const_cast<char*>("high"), 5);
    ChannelSetDSP(stream, &NamedDSP, const_cast<char*>("equal 2"), 1);
    // Priority 3 puts the effect after "high" and before the other three DSPs.
    const HFX fx = ChannelSetFX(stream, FX_BFX_VOLUME, 3);
    const TBfxVolume half{0, 0.5f};
    ASSERT_TRUE(FXSetParameters(fx, &half));
    Read(stream, 100, 1);
    EXPECT_EQ(g_order, (std::vector<std::string>{"high", "equal 1", "equal 2", "last"}));
    EXPECT_EQ(g_lastSeen, 0.4f) << "the last DSP sees the effect's output";
    StreamFree(stream);
}

TEST_F(FxTest, UnknownTypesBadParametersAndFreedChannelsFail) {
    const HSTREAM stream = Stream(std::vector<float>(100, 0.1f), 1);
    EXPECT_EQ(ChannelSetFX(stream, 0x12345, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    const HFX fx = ChannelSetFX(stream, FX_BFX_COMPRESSOR2, 0);
    // Only the ratio is out of range: 0.5 is below 1, while the other values also appear in the
    // tests above.
    const TBfxCompressor2 bad{0.0f, -15.0f, 0.5f, 10.0f, 50.0f, 0};
    EXPECT_FALSE(FXSetParameters(fx, &bad));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    // The effect is still attached when its channel is freed, so its handle must be refused
    // afterwards just like the channel's.
    StreamFree(stream);
    EXPECT_EQ(ChannelSetFX(stream, FX_BFX_VOLUME, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    EXPECT_FALSE(ChannelRemoveFX(stream, fx));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

} // namespace
} // namespace kestrova::sound

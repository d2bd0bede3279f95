// Level queries, the level DSP and DSP chains.
#include "sound/channel_levels.h"
#include "sound/sound.h"
#include "sound_test_support.h"

#include <cstring>

namespace kestrova::test {
namespace {

using namespace sound;

TEST(ChannelGetLevel, ALoopOverTheFileGivesOneLevelPer20MsThenTheEnd) {
    KESTROVA_REQUIRE_FIXTURES();
    const HSTREAM h = StreamCreateFile(AudioFixtures().File("src.wav"), STREAM_DECODE);
    int levels = 0;
    uint32_t level;
    // Each query on a decoding channel consumes the slice it measures, so the loop moves through
    // the file by itself and stops at the failure value. 75 slices of 20 ms are 1.5 s of audio.
    while ((level = ChannelGetLevel(h)) != LEVEL_FAILED) {
        ++levels;
        EXPECT_GT(level & 0xFFFF, 15000u); // the 0.5 sines peak near 16384
        EXPECT_LT(level & 0xFFFF, 17000u);
    }
    EXPECT_EQ(levels, 75);
    EXPECT_EQ(ErrorGetCode(), ERROR_ENDED);
    StreamFree(h);
}

// LevelsSuspended is global. Resetting it here also covers a test that an ASSERT ends early, which
// would otherwise leave the queries suspended for the tests after it.
struct TLevelsFixture : ::testing::Test {
    void TearDown() override { LevelsSuspended = false; }
};

TEST_F(TLevelsFixture, GetChannelLevelsScalesAFullScaleSliceByTheVolume) {
    KESTROVA_REQUIRE_FIXTURES();
    const std::string full = AudioFixtures().File("full.wav");
    const HSTREAM h = StreamCreateFile(full, STREAM_DECODE);
    EXPECT_EQ(ChannelGetLevel(h), 0x7FFF7FFFu);
    TLevelArray levels;
    ASSERT_TRUE(GetChannelLevels(h, false, levels, 0.0f));
    EXPECT_EQ(levels, (TLevelArray{1.0f, 1.0f}));
    // The volume is in decibels: 10^(-6 / 20) is about 0.501, applied to a slice that peaks at
    // full scale.
    ASSERT_TRUE(GetChannelLevels(h, false, levels, -6.0f));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0], 0.501, 0.001);
    EXPECT_NEAR(levels[1], 0.501, 0.001);

    LevelsSuspended = true;
    // A single odd value as a marker: a failed query must leave the caller's array as it was, in
    // size and content.
    levels = {0.25f};
    EXPECT_FALSE(GetChannelLevels(h, false, levels, 0.0f));
    EXPECT_EQ(levels, (TLevelArray{0.25f}));
    LevelsSuspended = false;
    StreamFree(h);
    EXPECT_FALSE(GetChannelLevels(h, false, levels, 0.0f)); // a freed handle fails the query
    EXPECT_EQ(levels, (TLevelArray{0.25f}));
}

TEST(ChannelGetLevel, AMonoChannelReportsOneValueOnBothSides) {
    KESTROVA_REQUIRE_FIXTURES();
    const HSTREAM h = StreamCreateFile(AudioFixtures().File("mono48.wav"), STREAM_DECODE);
    const uint32_t level = ChannelGetLevel(h);
    EXPECT_EQ(level & 0xFFFF, level >> 16);
    EXPECT_GT(level & 0xFFFF, 15000u);
    StreamFree(h);
}

// Fills the block with the float that user points to, read again on every call, so a test can
// change the level between two queries. The length is in bytes, and returning all of it keeps the
// stream from ending.
uint32_t Constant(HSTREAM, void* buffer, uint32_t length, void* user) {
    const float value = *static_cast<float*>(user);
    auto* samples = static_cast<float*>(buffer);
    for (uint32_t i = 0; i < length / 4; ++i) samples[i] = value;
    return length;
}

TEST(ChannelGetLevel, AnOverloadIsCappedBelowTheFailureValue) {
    float value = 2.5f;
    const HSTREAM h = StreamCreate(44100, 2, STREAM_DECODE | SAMPLE_FLOAT, &Constant, &value);
    // 2.5 is beyond what 16 bits a side can hold. The cap of 0xFFFE on each side keeps an overload
    // from being read as LEVEL_FAILED.
    EXPECT_EQ(ChannelGetLevel(h), 0xFFFEFFFEu);
    // Full scale downwards must report the same level as full scale upwards, since the level is a
    // magnitude.
    value = -1.0f;
    EXPECT_EQ(ChannelGetLevel(h), 0x7FFF7FFFu);
    StreamFree(h);
}

// Stereo float blocks for a dummy stream.
std::vector<float> Block(std::initializer_list<float> samples) { return std::vector<float>(samples); }

TEST(AttachLevelDSP, KeepsThePeakOfEachChannelPerBlock) {
    const HSTREAM h = StreamCreate(44100, 2, STREAM_DECODE | SAMPLE_FLOAT, STREAMPROC_DUMMY, nullptr);
    TBassStreamingLevelData data;
    AttachLevelDSP(h, data, 0);
    ASSERT_NE(data.DSP, 0u);
    EXPECT_EQ(data.ChannelCount, 2);
    // Two frames, (0.1, -0.7) and (-0.4, 0.2): the left peaks at 0.4 and the right at 0.7, both
    // from negative samples. The dummy stream runs its DSPs over the block handed in.
    auto block = Block({0.1f, -0.7f, -0.4f, 0.2f});
    ASSERT_EQ(ChannelGetData(h, block.data(), 16), 16);
    EXPECT_FLOAT_EQ(data.Level(0), 0.4f);
    EXPECT_FLOAT_EQ(data.Level(1), 0.7f);
    EXPECT_EQ(block, Block({0.1f, -0.7f, -0.4f, 0.2f})); // the samples are not changed
    StreamFree(h);
}

TEST(LevelDSP, ABlockEndingInsideAFrameContinuesWithTheRightChannel) {
    TBassStreamingLevelData data;
    // LevelDSP is called directly here, without a stream, so the test itself sets the channel
    // count and the storage for the peaks.
    data.ChannelCount = 2;
    data.Levels = std::make_unique<std::atomic<float>[]>(2);
    float first[] = {0.5f, 0.25f, 0.3f}; // left, right, left
    LevelDSP(0, 0, first, sizeof first, &data);
    // Three samples are one and a half frames, so the next block has to begin with channel 1.
    EXPECT_EQ(data.NextChannel, 1);
    EXPECT_FLOAT_EQ(data.Level(0), 0.5f);
    EXPECT_FLOAT_EQ(data.Level(1), 0.25f);
    // Starting on the right, the samples go right, left, right: the right peaks at 0.9 and the
    // left at 0.1. If NextChannel were ignored, the two would be swapped.
    float second[] = {-0.9f, 0.1f, 0.2f}; // right, left, right
    LevelDSP(0, 0, second, sizeof second, &data);
    EXPECT_EQ(data.NextChannel, 0);
    EXPECT_FLOAT_EQ(data.Level(0), 0.1f); // the peaks of this block only
    EXPECT_FLOAT_EQ(data.Level(1), 0.9f);
}

TEST(AttachLevelDSP, SixteenBitStreamsGiveTheDSPTheSameFloatPeaks) {
    const HSTREAM f32 = StreamCreate(44100, 2, STREAM_DECODE | SAMPLE_FLOAT, STREAMPROC_DUMMY, nullptr);
    const HSTREAM s16 = StreamCreate(44100, 2, STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
    TBassStreamingLevelData a, b;
    AttachLevelDSP(f32, a, 0);
    AttachLevelDSP(s16, b, 0);
    // Divided by 32768 the frames are (0.5, -0.25) and (-1.0, 0.125), all exact in float, so both
    // streams must give identical peaks: 1.0 and 0.25. The most negative value also shows that the
    // magnitude isn't taken in 16 bits, where it would overflow.
    std::vector<int16_t> ints{16384, -8192, -32768, 4096};
    std::vector<float> floats;
    for (int16_t v : ints) floats.push_back(v / 32768.0f);
    ASSERT_EQ(ChannelGetData(f32, floats.data(), 16), 16);
    ASSERT_EQ(ChannelGetData(s16, ints.data(), 8), 8);
    EXPECT_EQ(a.Level(0), b.Level(0));
    EXPECT_EQ(a.Level(1), b.Level(1));
    EXPECT_FLOAT_EQ(b.Level(0), 1.0f);
    EXPECT_FLOAT_EQ(b.Level(1), 0.25f);
    EXPECT_EQ(ints, (std::vector<int16_t>{16384, -8192, -32768, 4096}));
    StreamFree(f32);
    StreamFree(s16);
}

TEST(AttachLevelDSP, ADecodingStreamGivesTheDSPTheSamePeaksInSixteenBitsAndFloat) {
    KESTROVA_REQUIRE_FIXTURES();
    const HSTREAM s16 = StreamCreateFile(AudioFixtures().File("a.flac"), STREAM_DECODE);
    const HSTREAM f32 = StreamCreateFile(AudioFixtures().File("a.flac"), STREAM_DECODE | SAMPLE_FLOAT);
    TBassStreamingLevelData a, b;
    AttachLevelDSP(s16, a, 0);
    AttachLevelDSP(f32, b, 0);
    // Sized for the larger format: 4096 stereo frames take 4 bytes each in 16 bits and 8 in float.
    // Both streams advance by the same frames, so the peaks of each round are comparable.
    std::vector<uint8_t> block(4096 * 8);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ChannelGetData(s16, block.data(), 4096 * 4), 4096 * 4);
        ASSERT_EQ(ChannelGetData(f32, block.data(), 4096 * 8), 4096 * 8);
        EXPECT_EQ(a.Level(0), b.Level(0)) << i;
        EXPECT_EQ(a.Level(1), b.Level(1)) << i;
    }
    EXPECT_GT(a.Level(0), 0.4f);
    StreamFree(s16);
    StreamFree(f32);
}

TEST(AttachLevelDSP, LevelsReadOnAnotherThreadWhileDecoding) {
    KESTROVA_REQUIRE_FIXTURES();
    const HSTREAM h = StreamCreateFile(AudioFixtures().File("src.wav"), STREAM_DECODE | SAMPLE_FLOAT);
    TBassStreamingLevelData data;
    AttachLevelDSP(h, data, 0);
    std::atomic<bool> done{false};
    // A plain float is enough: only the reader writes it, and the test reads it after the join.
    float highest = 0.0f;
    std::thread reader([&] {
        while (!done.load())
            for (int c = 0; c < data.ChannelCount; ++c) highest = std::max(highest, data.Level(c));
    });
    DecodeAll(h, 4096);
    done = true;
    reader.join();
    // The bound sits just above the sines' amplitude of 0.5, so any value read in the middle of an
    // update that isn't a real peak would show.
    EXPECT_LE(highest, 0.51f);
    EXPECT_NEAR(data.Level(0), 0.5f, 0.02f);
    StreamFree(h);
}

} // namespace
} // namespace kestrova::test

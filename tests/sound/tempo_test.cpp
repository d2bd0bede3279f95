// Tempo streams: a faster tempo shortens the sound, pitch moves the frequency at an unchanged
// length, positions and syncs stay in source frames, a change while reading leaves no gap, and
// FX_FREESOURCE frees the source with the tempo stream.
#include "graph_test_support.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::sound {
namespace {

using test::TSyncRecorder;

constexpr uint32_t kRate = 44100;

class TempoTest : public ::testing::Test {
protected:
    HSTREAM Tempo(double frequency, int64_t frames, uint32_t flags = FX_FREESOURCE) {
        const std::string file = m_folder.File("tone" + std::to_string(m_files++) + ".wav");
        test::WriteFloatWav(file, kRate, 1, test::Tone(frequency, 0.5f, kRate, 1, frames));
        m_source = StreamCreateFile(file, STREAM_DECODE | SAMPLE_FLOAT);
        const HSTREAM tempo = FX_TempoCreate(m_source, STREAM_DECODE | SAMPLE_FLOAT | flags);
        EXPECT_NE(tempo, 0u) << ErrorGetCode();
        return tempo;
    }
    // Reads the stream to its end in blocks; the frames.
    static std::vector<float> ReadAll(HSTREAM stream, const std::function<void(size_t)>& afterBlock = {}) {
        std::vector<float> all;
        std::vector<float> block(4410);
        for (size_t n = 0;; ++n) {
            const int32_t bytes = ChannelGetData(stream, block.data(), static_cast<uint32_t>(block.size() * 4));
            if (bytes <= 0) break;
            all.insert(all.end(), block.begin(), block.begin() + bytes / 4);
            if (afterBlock) afterBlock(all.size());
        }
        return all;
    }
    // Hz by rising zero crossings over frames [from, to).
    static double Frequency(const std::vector<float>& samples, size_t from, size_t to) {
        size_t first = 0, last = 0, count = 0;
        for (size_t i = from + 1; i < to; ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
                if (count++ == 0) first = i;
                last = i;
            }
        return (count - 1) * static_cast<double>(kRate) / static_cast<double>(last - first);
    }

    test::TTempFolder m_folder;
    int m_files = 0;
    HSTREAM m_source = 0;
};

TEST_F(TempoTest, TenPercentFasterPlaysTenSecondsInNinePointZeroNineAndKeepsSourceTime) {
    const HSTREAM tempo = Tempo(440.0, 10 * kRate);
    ASSERT_TRUE(ChannelSetAttribute(tempo, ATTRIB_TEMPO, 10.0f));
    float value = 0.0f;
    ASSERT_TRUE(ChannelGetAttribute(tempo, ATTRIB_TEMPO, value));
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(ChannelGetLength(tempo, POS_BYTE), 10u * kRate * 4) << "the length is the source's";
    TSyncRecorder recorder;
    const HSYNC at5 = ChannelSetSync(tempo, SYNC_POS, 5u * kRate * 4, &TSyncRecorder::Proc, &recorder);
    size_t firedAfter = 0;
    const std::vector<float> out = ReadAll(tempo, [&](size_t read) {
        if (!firedAfter && recorder.CountOf(at5) == 1) firedAfter = read;
    });
    EXPECT_NEAR(static_cast<double>(out.size()) / kRate, 10.0 / 1.1, 0.020);
    EXPECT_NEAR(static_cast<double>(firedAfter) / kRate, 5.0 / 1.1, 0.1) << "the sync is at 5 s of the source";
    EXPECT_EQ(ChannelGetPosition(tempo, POS_BYTE), 10u * kRate * 4);
    StreamFree(tempo);
}

TEST_F(TempoTest, TwoSemitonesUpMovesOneKilohertzTo1122HertzAtTheSameLength) {
    const HSTREAM tempo = Tempo(1000.0, 3 * kRate);
    ASSERT_TRUE(ChannelSetAttribute(tempo, ATTRIB_TEMPO_PITCH, 2.0f));
    const std::vector<float> out = ReadAll(tempo);
    EXPECT_NEAR(static_cast<double>(out.size()) / kRate, 3.0, 0.020);
    EXPECT_NEAR(Frequency(out, kRate / 2, 5 * kRate / 2), 1000.0 * std::pow(2.0, 2.0 / 12.0), 3.0);
    StreamFree(tempo);
}

TEST_F(TempoTest, AChangeWhileReadingLeavesNoGapAndASeekIsInSourceFrames) {
    const HSTREAM tempo = Tempo(440.0, 6 * kRate);
    bool changed = false;
    const std::vector<float> out = ReadAll(tempo, [&](size_t read) {
        if (!changed && read >= 2 * kRate) {
            changed = ChannelSetAttribute(tempo, ATTRIB_TEMPO, 20.0f) && ChannelSetAttribute(tempo, ATTRIB_TEMPO_PITCH, -3.0f);
        }
    });
    ASSERT_TRUE(changed);
    size_t run = 0, longest = 0;
    for (size_t i = 0; i + kRate / 10 < out.size(); ++i) { // the last block may fade out
        run = out[i] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 4u) << "no run of zero samples";
    ASSERT_TRUE(ChannelSetPosition(tempo, 3u * kRate * 4, POS_BYTE));
    EXPECT_EQ(ChannelGetPosition(tempo, POS_BYTE), 3u * kRate * 4);
    std::vector<float> block(kRate);
    ASSERT_GT(ChannelGetData(tempo, block.data(), kRate * 4), 0);
    EXPECT_NEAR(static_cast<double>(ChannelGetPosition(tempo, POS_BYTE) / 4) / kRate, 3.0 + 1.2, 0.05);
    StreamFree(tempo);
}

TEST_F(TempoTest, FreeSourceFreesTheDecoderWithTheTempoStreamAndPlayedSourcesAreRefused) {
    const HSTREAM tempo = Tempo(440.0, kRate);
    const HSTREAM source = m_source;
    ASSERT_TRUE(StreamFree(tempo));
    EXPECT_EQ(ChannelIsActive(source), ACTIVE_STOPPED);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE) << "the decoder went with the tempo stream";

    const HSTREAM kept = Tempo(440.0, kRate, 0);
    ASSERT_TRUE(StreamFree(kept));
    EXPECT_TRUE(ChannelGetLength(m_source, POS_BYTE) != ~QWORD{0}) << "without FX_FREESOURCE the source stays";
    StreamFree(m_source);

    const HSTREAM played = StreamCreate(kRate, 1, 0, STREAMPROC_PUSH, nullptr);
    EXPECT_EQ(FX_TempoCreate(played, STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
    StreamFree(played);
    EXPECT_EQ(FX_TempoCreate(played, STREAM_DECODE), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

} // namespace
} // namespace kestrova::sound

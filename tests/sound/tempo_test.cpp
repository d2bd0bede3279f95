// Tempo streams: a faster tempo shortens the sound, pitch moves the frequency at an unchanged
// length, positions and syncs stay in source frames, a change while reading leaves no gap, and
// FX_FREESOURCE frees the source with the tempo stream.
#include "graph_test_support.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kestrova::sound {
namespace {

using test::TSyncRecorder;

class TempoTest : public ::testing::Test {
protected:
    HSTREAM Tempo(double frequency, int64_t frames, uint32_t flags = STREAM_DECODE | FX_FREESOURCE) {
        const std::string file = m_folder.File("tone" + std::to_string(m_files++) + ".wav");
        test::WriteFloatWav(file, kRate, 1, test::Tone(frequency, 0.5f, kRate, 1, frames));
        m_source = StreamCreateFile(file, STREAM_DECODE | SAMPLE_FLOAT);
        const HSTREAM tempo = FX_TempoCreate(m_source, SAMPLE_FLOAT | flags);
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
    // The longest run of zero samples in [from, to).
    static size_t LongestZeroRun(const std::vector<float>& samples, size_t from, size_t to) {
        size_t run = 0, longest = 0;
        for (size_t i = from; i < to; ++i) {
            run = samples[i] == 0.0f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }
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
    EXPECT_LT(LongestZeroRun(out, 0, out.size() - kRate / 10), 4u) << "no run of zero samples"; // the end may fade
    ASSERT_TRUE(ChannelSetPosition(tempo, 3u * kRate * 4, POS_BYTE));
    EXPECT_EQ(ChannelGetPosition(tempo, POS_BYTE), 3u * kRate * 4);
    std::vector<float> block(kRate);
    ASSERT_GT(ChannelGetData(tempo, block.data(), kRate * 4), 0);
    EXPECT_NEAR(static_cast<double>(ChannelGetPosition(tempo, POS_BYTE) / 4) / kRate, 3.0 + 1.2, 0.05);
    StreamFree(tempo);
}

// Played on an output, the change is rendered into a second buffer and taken over at a block end:
// the heard position runs 1.2 times faster well within a quarter of a second, there is no silence
// at the seam, and no source frame is lost or repeated (the rest of the source plays at 1.2x).
TEST_F(TempoTest, AChangeWhilePlayingIsHeardWithinAQuarterSecondWithoutAGap) {
    constexpr uint32_t kSlice = kRate / 100;
    auto output = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(output->Open(kRate, 2));
    SetCurrentOutput(output);
    const HSTREAM tempo = Tempo(440.0, 6 * kRate, FX_FREESOURCE);
    ASSERT_TRUE(ChannelPlay(tempo, false));
    std::vector<float> left;
    std::vector<int64_t> heard; // the heard source frame after each slice
    const auto render = [&](int slices) {
        for (int i = 0; i < slices && ChannelIsActive(tempo) == ACTIVE_PLAYING; ++i) {
            const std::vector<float> block = output->Render(kSlice);
            for (size_t f = 0; f < block.size() / 2; ++f) left.push_back(block[2 * f]);
            heard.push_back(static_cast<int64_t>(ChannelGetPosition(tempo, POS_BYTE) / 4));
        }
    };
    render(200);
    ASSERT_TRUE(ChannelUpdate(tempo, 0)); // a full read-ahead, as a sound card's steady pull keeps it
    const size_t changedAt = heard.size();
    ASSERT_TRUE(ChannelSetAttribute(tempo, ATTRIB_TEMPO, 20.0f));
    render(1000);
    ASSERT_EQ(ChannelIsActive(tempo), ACTIVE_STOPPED) << "the source has been played to its end";

    // The first slice from which on the heard position moves 1.2 slices a slice.
    size_t faster = 0;
    for (size_t i = changedAt; i + 10 < heard.size() && faster == 0; ++i) {
        const double rate = static_cast<double>(heard[i + 10] - heard[i]) / (10.0 * kSlice);
        if (std::abs(rate - 1.2) < 0.02) faster = i;
    }
    ASSERT_GT(faster, 0u) << "the new tempo is never heard";
    // The old buffer alone holds about 250 ms; the second one takes over about 100 ms ahead.
    EXPECT_LE((faster - changedAt) * kSlice, kRate * 15 / 100) << "heard before the old buffer has run out";
    EXPECT_NEAR(static_cast<double>(heard[changedAt - 1]) / kRate, 2.0, 0.02) << "the old tempo until then";
    EXPECT_NEAR(Frequency(left, left.size() - kRate, left.size() - kRate / 5), 440.0, 3.0) << "the same pitch";
    EXPECT_LT(LongestZeroRun(left, kSlice, left.size() - kRate / 10), 4u) << "no run of zero samples";
    size_t end = left.size();
    while (end > 0 && left[end - 1] == 0.0f) --end;
    const double switchedOutput = static_cast<double>((faster + 1) * kSlice) / kRate;
    const double switchedSource = static_cast<double>(heard[faster]) / kRate;
    EXPECT_NEAR(static_cast<double>(end) / kRate, switchedOutput + (6.0 - switchedSource) / 1.2, 0.03);
    EXPECT_EQ(ChannelGetPosition(tempo, POS_BYTE), 6u * kRate * 4);
    StreamFree(tempo);
    SetCurrentOutput(nullptr);
}

TEST_F(TempoTest, FreeSourceFreesTheDecoderWithTheTempoStreamAndPlayedSourcesAreRefused) {
    const HSTREAM tempo = Tempo(440.0, kRate);
    const HSTREAM source = m_source;
    ASSERT_TRUE(StreamFree(tempo));
    EXPECT_EQ(ChannelIsActive(source), ACTIVE_STOPPED);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE) << "the decoder went with the tempo stream";

    const HSTREAM kept = Tempo(440.0, kRate, STREAM_DECODE);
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

// The peak analyzer over real files: levels and exact values of a float WAV the test writes,
// the work order of its worker, and the zoom that frees finer levels.
#include "peak_analyzer_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class BassPeakAnalyzerTest : public TPeakAnalyzerFixture {};

// A request never waits for decoding: it answers at once with what is there, here zeros, and
// orders the missing chunk. The caller asks again after the notification.
TEST_F(BassPeakAnalyzerTest, TheFirstRequestOrdersChunkZeroAndTheSecondGetsTheExactPeaks) {
    auto item = NewPeakItem(WriteRamp(), 10.0);
    auto analyzer = NewAnalyzer(item);
    bool exact = true;
    TSingleArray first = Values(analyzer, 0, 409.6, 4096, &exact);
    EXPECT_FALSE(exact);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(DataReadyCount(), 1);
    EXPECT_TRUE(analyzer->HasChunk(0, 0));
    EXPECT_EQ(analyzer->GetState(), pasReady);

    const TSingleArray second = Values(analyzer, 0, 409.6, 4096, &exact);
    EXPECT_TRUE(exact);
    // S = Ceil((3528000 div 4) / 4096) = 216 interleaved samples per value.
    const TPeakData expected = BruteForcePeaks(RampSamples(), 0, 216);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(second[i], expected[i]) << i;
    EXPECT_EQ(second[kPeakSpike / 216], 0.95f) << "the spike lands in its run";
    // 882000 samples in runs of 216 fill 4083 runs and leave 72 samples for run 4083. Run 4084
    // would start at sample 882144, past the end, so it and those after it stay zero.
    for (size_t i = 4084; i < 4096; ++i) EXPECT_EQ(second[i], 0.0f) << "beyond the data: " << i;
    EXPECT_GT(second[4083], 0.8f);
    // Nothing more was ordered.
    EXPECT_EQ(DataReadyCount(), 1);
}

TEST_F(BassPeakAnalyzerTest, CoarseRequestsDivideTheSumOfTheirLevelValuesByRatio) {
    auto item = NewPeakItem(WriteRamp(), 10.0);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 10, 100);
    Notifications();
    bool exact = false;
    const TSingleArray data = Values(analyzer, 0, 10, 100, &exact); // N 100: level 0, Ratio 41
    EXPECT_TRUE(exact);
    EXPECT_EQ(analyzer->KeptLevels(), 1);
    const TPeakData level0 = BruteForcePeaks(RampSamples(), 0, 216);
    // Value i starts at p = trunc(i * 40.96) and takes 41 level values. Value 0 covers 0 to 40 and
    // value 1 covers 40 to 80, so neighbours can share one; value 99 covers 4055 to 4095, the last
    // one there is.
    for (int64_t i = 0; i < 100; ++i) {
        const int64_t p = static_cast<int64_t>(std::trunc(static_cast<long double>(i) / 100 * 4096));
        long double sum = 0;
        for (int64_t j = p; j <= std::min<int64_t>(p + 40, 4095); ++j) sum += level0[static_cast<size_t>(j)];
        ASSERT_FLOAT_EQ(data[static_cast<size_t>(i)], static_cast<float>(sum / 41)) << i;
    }
}

TEST_F(BassPeakAnalyzerTest, OneValueMoreThanALevelHoldsTakesTheNextLevelAndItsPairsServeTheCoarserOne) {
    auto item = NewPeakItem(WriteRamp(), 10.0);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 409.7, 4097); // N 4097: level 1, V 8192, Ratio 2
    // Both chunks of level 1 are ordered by this one request, and a single notification reports
    // them.
    EXPECT_EQ(DataReadyCount(), 1);
    EXPECT_TRUE(analyzer->HasChunk(1, 0));
    EXPECT_TRUE(analyzer->HasChunk(1, 1));
    EXPECT_FALSE(analyzer->HasChunk(0, 0));
    // Each half of the file: S = Ceil((1764000 div 4) / 4096) = 108.
    const std::vector<float>& samples = RampSamples();
    TPeakData halves[2] = {BruteForcePeaks(samples, 0, 108), BruteForcePeaks(samples, 441000, 108)};
    // Looks up a level-1 value across both chunks: position 5000 is value 904 of the second half.
    auto level1 = [&](int64_t p) { return halves[p / 4096][static_cast<size_t>(p % 4096)]; };
    bool exact = false;
    const TSingleArray fine = Values(analyzer, 0, 409.7, 4097, &exact);
    EXPECT_TRUE(exact);
    // Value 2048 lands on p 4095, so its pair is the last value of chunk 0 and the first of chunk
    // 1. Value 2049 lands on 4096 and lies wholly in chunk 1.
    for (int64_t i : {0, 1, 1000, 2048, 2049, 4000, 4090}) {
        const int64_t p = static_cast<int64_t>(std::trunc(static_cast<long double>(i) / 4097 * 8192));
        EXPECT_FLOAT_EQ(fine[static_cast<size_t>(i)], (level1(p) + level1(p + 1)) / 2) << i;
    }
    // Level 0 was never computed: its values are the exact means of level-1 pairs.
    const TSingleArray coarse = Values(analyzer, 0, 409.6, 4096, &exact);
    EXPECT_TRUE(exact);
    // Each value is the mean of two peaks over 108 samples, which can be lower than the peak over
    // the same 216 samples that a decoded level 0 would hold.
    for (int64_t p = 0; p < 4096; ++p)
        ASSERT_EQ(coarse[static_cast<size_t>(p)], (level1(2 * p) + level1(2 * p + 1)) / 2) << p;
    EXPECT_FALSE(analyzer->HasChunk(0, 0));
    EXPECT_EQ(DataReadyCount(), 1);
}

// While the finer chunk is missing, the coarser level stands in for it and the answer is marked as
// not exact. Only the chunk in view is ordered, not the whole level.
TEST_F(BassPeakAnalyzerTest, AFinerRequestShowsTheCoarserLevelAndOrdersItsChunks) {
    auto item = NewPeakItem(WriteRamp(), 10.0);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 409.6, 4096);
    Notifications();
    const TSingleArray level0 = Values(analyzer, 0, 409.6, 4096);
    bool exact = true;
    // N 10000: level 2, Ratio 2; 100 values from 5.0 s lie in chunk 2.
    const TSingleArray data = Values(analyzer, 5.0, 1000, 100, &exact);
    EXPECT_FALSE(exact);
    for (int64_t i = 0; i < 100; ++i) {
        // Value 5000 maps to level-2 position 8192, where chunk 2 begins. One level-0 value stands
        // for four level-2 positions: 8193 and 8194 both read level0[2048], while 8195 and 8196
        // read 2048 and 2049.
        const int64_t p = static_cast<int64_t>(std::trunc(static_cast<long double>(5000 + i) / 10000 * 16384));
        const float expected = static_cast<float>(
            (static_cast<long double>(level0[static_cast<size_t>(p / 4)]) + level0[static_cast<size_t>((p + 1) / 4)]) / 2);
        ASSERT_EQ(data[static_cast<size_t>(i)], expected) << i;
    }
    EXPECT_EQ(DataReadyCount(), 2);
    EXPECT_TRUE(analyzer->HasChunk(2, 2));
    for (int64_t c : {0, 1, 3}) EXPECT_FALSE(analyzer->HasChunk(2, c)) << c;
    Values(analyzer, 5.0, 1000, 100, &exact);
    EXPECT_TRUE(exact);
}

TEST_F(BassPeakAnalyzerTest, AnEmptyItemAsksForNothing) {
    auto item = NewPeakItem(WriteRamp(), 0.0);
    auto analyzer = NewAnalyzer(item);
    // The array is filled with 7 to show that GetData leaves it untouched when the duration is
    // zero, yet reports the answer as exact.
    TSingleArray data(50, 7.0f);
    EXPECT_TRUE(analyzer->GetData(0, 409.6, data));
    EXPECT_EQ(data, TSingleArray(50, 7.0f));
    EXPECT_EQ(DataReadyCount(), 0);
    EXPECT_EQ(analyzer->KeptLevels(), 0);
    EXPECT_EQ(item->Opens.load(), 0);
    EXPECT_EQ(analyzer->GetState(), pasUninitialized);
}

TEST_F(BassPeakAnalyzerTest, ValuesBeforeTheStartReadAsPositionZero) {
    auto item = NewPeakItem(WriteRamp(), 10.0);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 409.6, 4096);
    Notifications();
    const TSingleArray level0 = Values(analyzer, 0, 409.6, 4096);
    bool exact = false;
    const TSingleArray shifted = Values(analyzer, -2.0, 409.6, 1000, &exact); // Start -819
    EXPECT_TRUE(exact);
    // Value i stands for position i - 819. Positions below zero are held at 0, and value 819 is
    // position 0 itself, so the loop includes it; value 999 is position 180.
    for (size_t i = 0; i <= 819; ++i) ASSERT_EQ(shifted[i], level0[0]) << i;
    EXPECT_EQ(shifted[820], level0[1]);
    EXPECT_EQ(shifted[999], level0[180]);
}

// A request keeps its own level and the next finer one, so a small zoom step back and forth needs
// no decoding. Anything finer is freed and has to be ordered again.
TEST_F(BassPeakAnalyzerTest, ZoomingBackFreesTheFinerLevelsAndZoomingInDecodesThemAgain) {
    auto item = NewPeakItem(WriteRamp(), 10.0);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 10000, 400); // N 100000: level 5
    Notifications();
    EXPECT_TRUE(analyzer->HasChunk(5, 0));
    EXPECT_EQ(analyzer->KeptLevels(), 6);
    // The worker asks the cache before it decodes a chunk, so the reads of a level count how often
    // its chunks were taken up.
    EXPECT_EQ(ReadsOfLevel(5).size(), 1u);
    Values(analyzer, 0, 500, 400); // N 5000: level 1
    Notifications();
    EXPECT_EQ(analyzer->KeptLevels(), 3) << "levels 3 to 5 are freed";
    EXPECT_FALSE(analyzer->HasChunk(5, 0));
    bool exact = true;
    Values(analyzer, 0, 10000, 400, &exact);
    EXPECT_FALSE(exact);
    Notifications();
    EXPECT_EQ(ReadsOfLevel(5).size(), 2u) << "the chunk is decoded again";
    for (const auto& write : cache->Writes()) EXPECT_NE(write.Level, 5) << "0.3 s chunks stay out of the cache";
    Values(analyzer, 0, 10000, 400, &exact);
    EXPECT_TRUE(exact);
    EXPECT_EQ(item->Opens.load(), 1) << "the stream is opened once";
}

TEST_F(BassPeakAnalyzerTest, TheItemTakesTheDecodedDuration) {
    // The item claims 3 s, but the file holds 441000 frames at 44100 a second, which is exactly 10
    // s.
    auto item = NewPeakItem(WriteRamp(), 3.0);
    auto analyzer = NewAnalyzer(item);
    Values(analyzer, 0, 409.6, 100);
    Notifications();
    EXPECT_DOUBLE_EQ(item->GetDuration(), 10.0);
}

// No peaks are requested here: the worker thread already runs once the analyzer is set up.
TEST_F(BassPeakAnalyzerTest, TheWorkerIsNamedAfterTheFile) {
    const std::string path = WriteRamp();
    auto item = NewPeakItem(path, 10.0);
    auto analyzer = NewAnalyzer(item);
    EXPECT_EQ(analyzer->Worker().Name(), "PeakAnalyzerWorkerThread " + path);
    // The kernel keeps the first 15 characters.
    auto threadNames = [] {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            names += ReadBytes(entry.path().string() + "/comm");
        return names;
    };
    // The thread names itself when it starts running.
    EXPECT_TRUE(WaitUntil([&] { return threadNames().find("PeakAnalyzerWor\n") != std::string::npos; }))
        << threadNames();
}

} // namespace
} // namespace kestrova::test

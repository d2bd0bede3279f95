// The peak analyzer's arithmetic without a stream: which level serves a request, how the levels
// are kept, exact values from finer levels and approximations from coarser ones, and the curve
// a request reads.
#include "audio/peak_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace kestrova::test {
namespace {

// A block whose values tell level, chunk and position apart.
TPeakData PeakPyramidBlock(int32_t level, int64_t chunk) {
    TPeakData data{};
    // The parts don't run into each other: the position adds at most 4095 / 1e6 = 0.004095, less
    // than the 0.01 between chunks, and the first ten chunks stay below the 0.1 between levels.
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<float>(level * 0.1 + chunk * 0.01 + static_cast<double>(k) / 1e6);
    return data;
}

// One request and the answer expected of ChoosePeakLevel: n values over the whole duration, the
// first one wanted at start, and a level of v positions of which each value takes ratio.
struct TPeakLevelCase {
    TTimeValue duration;
    TTimeValue offset;
    double resolution;
    int64_t n, start;
    int32_t level;
    int64_t v, ratio;
};

TEST(PeakPyramidTest, ARequestChoosesTheCoarsestLevelThatServesIt) {
    // Level M has 4096 * 2^M positions, and the first level with at least n of them is chosen.
    // 4096 values fit level 0, one more needs level 1. At 100 values, 4096 / 100 = 40.96 gives
    // ratio 41. In the last row the extra 0.001 adds 0.6 over 600 s, which takes n to 131073, just
    // past level 5's 131072 positions. A negative offset gives a negative start: -2 * 409.6 is cut
    // to -819.
    const TPeakLevelCase cases[] = {
        {10, 0, 409.6, 4096, 0, 0, 4096, 1},
        {10, 0, 409.7, 4097, 0, 1, 8192, 2},
        {10, 0, 10, 100, 0, 0, 4096, 41},
        {10, -2.0, 409.6, 4096, -819, 0, 4096, 1},
        {10, 1.5, 1000, 10000, 1500, 2, 16384, 2},
        {600, 0, 4096.0 * 32 / 600 + 0.001, 4096 * 32 + 1, 0, 6, 4096 * 64, 2},
    };
    for (const TPeakLevelCase& c : cases) {
        const TPeakRequest r = ChoosePeakLevel(c.duration, c.offset, c.resolution);
        EXPECT_EQ(r.N, c.n) << c.resolution;
        EXPECT_EQ(r.Start, c.start) << c.resolution;
        EXPECT_EQ(r.Level, c.level) << c.resolution;
        EXPECT_EQ(r.V, c.v) << c.resolution;
        EXPECT_EQ(r.Ratio, c.ratio) << c.resolution;
    }
}

TEST(PeakPyramidTest, NothingIsAskedOfAnEmptyUnknownOrAbsurdRequest) {
    // N 0 is the answer for "nothing to do". NaN needs its own case because it compares false with
    // every number, so a plain test for <= 0 lets it through.
    for (const auto& [duration, resolution] : {std::pair{0.0, 409.6}, std::pair{-1.0, 409.6},
                                              std::pair{10.0, 0.0}, std::pair{10.0, -5.0},
                                              std::pair{10.0, std::nan("")}}) {
        EXPECT_EQ(ChoosePeakLevel(duration, 0, resolution).N, 0) << duration << " " << resolution;
    }
    // A resolution beyond every level repeats values of the finest level instead of failing.
    const TPeakRequest huge = ChoosePeakLevel(3600, 0, 1e12);
    // 3.6e15 values are wanted, but level 24 has only 4096 * 2^24, about 6.9e10, positions; the
    // ratio stays at 1 instead of falling to 0.
    EXPECT_EQ(huge.Level, 24);
    EXPECT_EQ(huge.Ratio, 1);
}

TEST(PeakPyramidTest, EnsureLevelKeepsOneFinerLevelAtMost) {
    struct Step {
        int32_t ensure;
        int32_t kept;
    };
    // One pyramid goes through all the steps, so each count depends on the one before: ensuring 4
    // after 5 keeps level 5 as the finer one, while ensuring 3 next drops it.
    TPeakPyramid levels;
    for (const Step& s : {Step{0, 1}, Step{5, 6}, Step{4, 6}, Step{3, 5}, Step{1, 3}, Step{2, 3}, Step{0, 2}}) {
        levels.EnsureLevel(s.ensure);
        EXPECT_EQ(levels.LevelCount(), s.kept) << "after EnsureLevel(" << s.ensure << ")";
    }
    // New levels hold 2^M empty entries, and the chunks of dropped levels go with them.
    levels.EnsureLevel(3);
    // Chunk 7 is the last of level 3's eight; asking for chunk 8 is answered with false.
    levels.SetChunkValues(3, 7, PeakPyramidBlock(3, 7));
    EXPECT_TRUE(levels.HasChunk(3, 7));
    EXPECT_FALSE(levels.HasChunk(3, 8));
    // Levels 0 to 2 remain, so level 3 goes, and ensuring it again brings back an empty one.
    levels.EnsureLevel(1);
    EXPECT_FALSE(levels.HasChunk(3, 7));
    levels.EnsureLevel(3);
    EXPECT_FALSE(levels.HasChunk(3, 7));
}

TEST(PeakPyramidTest, ComputationNeverReplacesAChunkButTheCacheDoes) {
    TPeakPyramid levels;
    levels.EnsureLevel(1);
    EXPECT_TRUE(levels.StoreChunk(1, 1, std::make_unique<TPeakData>(PeakPyramidBlock(1, 1))));
    // The refused block has different values, so the comparison below would show an overwrite.
    EXPECT_FALSE(levels.StoreChunk(1, 1, std::make_unique<TPeakData>(PeakPyramidBlock(9, 9))));
    EXPECT_EQ(*levels.Chunk(1, 1), PeakPyramidBlock(1, 1));
    levels.SetChunkValues(1, 1, PeakPyramidBlock(7, 7));
    EXPECT_EQ(*levels.Chunk(1, 1), PeakPyramidBlock(7, 7));
    // The cache creates levels it names, and ignores chunks no level has.
    levels.SetChunkValues(4, 15, PeakPyramidBlock(4, 15));
    EXPECT_EQ(levels.LevelCount(), 5);
    // Level 2 has chunks 0 to 3 only. Level 60 must not be created either, as it would need 2^60
    // entries.
    levels.SetChunkValues(2, 4, PeakPyramidBlock(2, 4));
    levels.SetChunkValues(-1, 0, PeakPyramidBlock(0, 0));
    levels.SetChunkValues(60, 0, PeakPyramidBlock(0, 0));
    EXPECT_FALSE(levels.HasChunk(2, 4));
    EXPECT_EQ(levels.LevelCount(), 5);
}

TEST(PeakPyramidTest, AMissingChunkIsExactFromBothHalvesOfTheFinerLevel) {
    TPeakPyramid levels;
    levels.EnsureLevel(1);
    levels.SetChunkValues(1, 0, PeakPyramidBlock(1, 0));
    levels.SetChunkValues(1, 1, PeakPyramidBlock(1, 1));
    // Level 1 survives this as the one finer level, and level 0 has no chunk of its own, so its
    // values must come from level 1.
    levels.EnsureLevel(0);
    TPeakData values{};
    EXPECT_TRUE(levels.GetChunkValues(0, 0, values));
    for (int64_t p = 0; p < kPeakDataLength; ++p) {
        // Position p covers 2p and 2p + 1 one level finer, and both lie in the same chunk because
        // the chunk length is even. For p = 3000 they are 6000 and 6001, entries 1904 and 1905 of
        // chunk 1.
        const TPeakData& half = PeakPyramidBlock(1, (2 * p) / kPeakDataLength);
        const float expected = (half[static_cast<size_t>((2 * p) % kPeakDataLength)] +
                                half[static_cast<size_t>((2 * p + 1) % kPeakDataLength)]) /
                               2;
        ASSERT_EQ(values[static_cast<size_t>(p)], expected) << p;
    }
    // With one half missing the value is no longer exact.
    TPeakPyramid partial;
    partial.EnsureLevel(1);
    partial.SetChunkValues(1, 0, PeakPyramidBlock(1, 0));
    partial.EnsureLevel(0);
    float value = -1;
    EXPECT_TRUE(partial.GetExactValue(0, 10, value));
    EXPECT_FALSE(partial.GetExactValue(0, 3000, value));
    // The failed call has replaced the value left by the successful one with 0.
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(partial.GetChunkValues(0, 0, values));
}

TEST(PeakPyramidTest, AMissingChunkIsApproximatedFromTheCoarserLevels) {
    TPeakPyramid levels;
    levels.EnsureLevel(0);
    levels.SetChunkValues(0, 0, PeakPyramidBlock(0, 0));
    // Growing keeps the level 0 chunk. Level 1 is empty, so the search goes up two levels and
    // position p reads entry p / 4.
    levels.EnsureLevel(2);
    TPeakData values{};
    for (int64_t chunk = 0; chunk < 4; ++chunk) {
        EXPECT_FALSE(levels.GetChunkValues(2, chunk, values));
        // The odd step makes p fall on all four remainders of the division by 4.
        for (int64_t k = 0; k < kPeakDataLength; k += 511) {
            const int64_t p = chunk * kPeakDataLength + k;
            EXPECT_EQ(values[static_cast<size_t>(k)], PeakPyramidBlock(0, 0)[static_cast<size_t>(p / 4)]) << p;
        }
    }
    // Nothing at any coarser level reads 0.
    TPeakPyramid empty;
    empty.EnsureLevel(1);
    EXPECT_EQ(empty.GetApproxValue(0, 5), 0.0f);
    EXPECT_EQ(empty.GetApproxValue(-1, 5), 0.0f);
}

// The curve over the level-0 chunk k -> k + 1 (the position plus one).
class PeakCurveTest : public ::testing::Test {
protected:
    // Runs FillPeakCurve with a fetch that supplies the numbered values and reports them as exact
    // or not, as the test chooses.
    bool Fill(const TPeakRequest& request, TSingleArray& data, bool exact) {
        return FillPeakCurve(
            request, data,
            [&](int64_t chunk, TPeakData& values) {
                ++fetches;
                for (size_t k = 0; k < values.size(); ++k)
                    values[k] = static_cast<float>(chunk * kPeakDataLength + static_cast<int64_t>(k) + 1);
                return exact;
            },
            orders);
    }
    // One flag for each chunk of the request's level, true where a fetched chunk was not exact and
    // has to be computed.
    std::vector<bool> orders;
    int fetches = 0;
};

TEST_F(PeakCurveTest, EachValueIsTheMeanOfItsRatioPositionsDividedByRatio) {
    const TPeakRequest request = ChoosePeakLevel(10, 0, 10); // N 100, Ratio 41
    TSingleArray data(100, -1.0f);
    EXPECT_TRUE(Fill(request, data, true));
    for (int64_t i = 0; i < 100; ++i) {
        // For i = 1 this is 40.96 cut to 40, so positions 40 to 80 with values 41 to 81 are
        // averaged to 61.
        const int64_t p = static_cast<int64_t>(std::trunc(static_cast<long double>(i) / 100 * 4096));
        const int64_t last = std::min<int64_t>(p + 40, 4095);
        double sum = 0;
        for (int64_t j = p; j <= last; ++j) sum += static_cast<double>(j + 1);
        ASSERT_FLOAT_EQ(data[static_cast<size_t>(i)], static_cast<float>(sum / 41)) << i;
    }
    // All 100 values lie in chunk 0, which is fetched once and not again for each value.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(orders, std::vector<bool>{false});
}

TEST_F(PeakCurveTest, BeforeTheStartReadsPositionZeroAndBeyondTheEndNothing) {
    const TPeakRequest request = ChoosePeakLevel(10, -2.0, 409.6); // Start -819, Ratio 1
    TSingleArray data(4096 + 900, -1.0f);
    EXPECT_FALSE(Fill(request, data, false));
    // Index i stands for position i - 819, so indices 0 to 818 are before the start and 819 is
    // position 0 itself, whose value is 1.
    for (size_t i = 0; i <= 819; ++i) ASSERT_EQ(data[i], 1.0f) << i;
    EXPECT_EQ(data[820], 2.0f);
    EXPECT_EQ(data[819 + 4095], 4096.0f);
    // Position 4096 is the first past the end; the 0 must have been written, since the array was
    // filled with -1.
    EXPECT_EQ(data[819 + 4096], 0.0f);
    EXPECT_EQ(data.back(), 0.0f);
    EXPECT_EQ(orders, std::vector<bool>{true});
}

TEST_F(PeakCurveTest, OnlyTheChunksTheRequestTouchesAreOrdered) {
    const TPeakRequest request = ChoosePeakLevel(10, 5.0, 1000); // level 2, from position 8192
    TSingleArray data(100, 0.0f);
    EXPECT_FALSE(Fill(request, data, false));
    // The 100 values reach only to position 8354, inside chunk 2, which spans 8192 to 12287; the
    // level's other three chunks stay unordered.
    EXPECT_EQ(orders, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(data[0], static_cast<float>((8193.0 + 8194.0) / 2));
}

} // namespace
} // namespace kestrova::test

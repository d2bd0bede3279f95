// The render path's per-block parts against the plain per-frame rules they stand for: an
// envelope's gains for a block, the peaks of a block and a stereo channel added into its pair.
// Each block form must give exactly what the per-frame form gives, at every block edge.
#include "sound/graph/mixer_input.h"
#include "sound/graph/routing.h"
#include "sound/internal/level_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestrova::sound::internal {
namespace {

// Fills a block with GainsFrom and compares it exactly with GainAt for the same frames. Ten starts
// and five lengths per case put block edges just before, on and just after nodes, as 9, 10 and 11
// do around the node at 10.
TEST(MixerBlockParts, EnvelopeGainsOfABlockAreThoseOfEachFrame) {
    struct TBlockEnvelopeCase {
        const char* name;
        std::vector<int64_t> positions;
        std::vector<float> gains;
    };
    // In the jump case two nodes share position 120, with gains 0.2 and 0.9, and the starts 119,
    // 120 and 121 lie around it. An envelope without nodes must also agree in both forms.
    const TBlockEnvelopeCase cases[] = {
        {"no nodes", {}, {}},
        {"one node", {100}, {0.5f}},
        {"a fade", {50, 300}, {1.0f, 0.0f}},
        {"a jump at one position", {0, 120, 120, 400}, {1.0f, 0.2f, 0.9f, 0.3f}},
        {"several nodes in one block", {10, 11, 13, 40, 41, 200}, {0.0f, 1.0f, 0.25f, 0.75f, 0.1f, 1.0f}},
        {"first node late", {1000, 1200}, {0.3f, 0.6f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEnvelope envelope;
        envelope.positions = c.positions;
        envelope.gains = c.gains;
        for (int64_t from : {0, 1, 9, 10, 11, 119, 120, 121, 299, 500})
            for (int64_t count : {1, 2, 7, 64, 333}) {
                // The nodes' gains lie between 0 and 1, so a frame that GainsFrom leaves at -1
                // fails the comparison.
                std::vector<float> block(static_cast<size_t>(count), -1.0f);
                envelope.GainsFrom(from, count, block.data());
                for (int64_t k = 0; k < count; ++k)
                    ASSERT_EQ(block[static_cast<size_t>(k)], envelope.GainAt(from + k))
                        << "frame " << from + k << " of the block from " << from;
            }
    }
}

TEST(MixerBlockParts, PeaksOfABlockAreTheLargestMagnitudesPerSide) {
    for (uint32_t channels : {1u, 2u, 3u, 6u})
        for (int64_t frames : {0, 1, 3, 4, 5, 17, 1024}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            std::vector<float> samples(static_cast<size_t>(frames * channels));
            // Every fifth sample is scaled by -1.5, so large values can be negative: sample 5 is
            // about 0.80 * -1.5 = -1.2. A peak taken without the magnitude would miss it.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = std::sin(static_cast<float>(i) * 1.7f) * (i % 5 == 0 ? -1.5f : 0.7f);
            float expected[2] = {0.125f, 0.0f}; // what came before the block stays when larger
            for (int64_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < channels; ++c) {
                    // Even channels count for the left side and odd ones for the right, so of six
                    // channels 0, 2 and 4 share side 0.
                    float& side = expected[channels == 1 ? 0 : c % 2];
                    side = std::max(side, std::fabs(samples[static_cast<size_t>(f * channels + c)]));
                }
            // Mono reports its one peak on both sides, even for a block of no frames: the second
            // side then becomes 0.125.
            if (channels == 1) expected[1] = expected[0];
            float peaks[2] = {0.125f, 0.0f};
            AccumulatePeaks(samples.data(), frames, channels, peaks);
            EXPECT_EQ(peaks[0], expected[0]);
            EXPECT_EQ(peaks[1], expected[1]);
        }
}

TEST(MixerBlockParts, AStereoChannelIsAddedIntoItsPairFrameByFrame) {
    constexpr int64_t kFrames = 37;
    std::vector<float> in(kFrames * 2), gains(kFrames);
    for (int64_t f = 0; f < kFrames; ++f) {
        in[static_cast<size_t>(2 * f)] = 0.01f * static_cast<float>(f);
        in[static_cast<size_t>(2 * f + 1)] = -0.02f * static_cast<float>(f);
        gains[static_cast<size_t>(f)] = 1.0f - 0.02f * static_cast<float>(f);
    }
    // A pair may lie partly or wholly outside the output. With three channels and base 2 only the
    // left side lands; with base 4 nothing may be written.
    for (uint32_t outChannels : {2u, 3u, 6u})
        for (uint32_t base : {0u, 2u, 4u})
            for (bool withGains : {false, true}) {
                SCOPED_TRACE(testing::Message() << outChannels << " out, pair at " << base << (withGains ? ", gains" : ""));
                // Starting from 0.5 shows that the channel is added to what is there and does not
                // replace it.
                std::vector<float> out(static_cast<size_t>(kFrames * outChannels), 0.5f);
                std::vector<float> expected = out;
                for (int64_t f = 0; f < kFrames; ++f) {
                    // The comparison is exact, so the order of the float operations counts: volume
                    // times envelope gain first, then the sample.
                    const float g = withGains ? 0.8f * gains[static_cast<size_t>(f)] : 0.8f;
                    for (uint32_t c = 0; c < 2 && base + c < outChannels; ++c)
                        expected[static_cast<size_t>(f * outChannels + base + c)] += in[static_cast<size_t>(f * 2 + c)] * g;
                }
                TRoute route;
                route.base = base;
                MixRouted(in.data(), 2, kFrames, out.data(), outChannels, route, 0.8f, withGains ? gains.data() : nullptr);
                EXPECT_EQ(out, expected);
            }
}

} // namespace
} // namespace kestrova::sound::internal

// Effects changed on an on-air channel: the render path runs whichever chain is published, so
// adding and removing a DSP while a tone renders never costs a block.
#include "graph_test_support.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace kestrova::sound {
namespace {

// 441 frames hold exactly ten periods of 1000 Hz at 44100 Hz, so every block's RMS is the tone's.
constexpr uint32_t kSwapBlock = 441;
constexpr double kSwapTone = 1000.0;
constexpr float kSwapAmplitude = 0.5f;
// One minute of tone is the most the test may use; the render loop stops short of it.
constexpr int64_t kSwapFrames = 60 * kRate;
constexpr int kSwapChanges = 1000;

// Leaves the samples alone, so any change in level comes from swapping the chain and not from the
// effect.
void PassThroughDSP(HDSP, HSTREAM, void*, uint32_t, void*) {}

TEST(DSPSwapTest, AnEffectAddedAndRemovedOnAirNeverSilencesABlock) {
    test::TTempFolder folder;
    const std::string file = folder.File("tone.wav");
    test::WriteFloatWav(file, kRate, 2, test::Tone(kSwapTone, kSwapAmplitude, kRate, 2, kSwapFrames));
    auto output = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(output->Open(kRate, 2));
    SetCurrentOutput(output);
    const HSTREAM stream = StreamCreateFile(file, SAMPLE_FLOAT);
    ASSERT_NE(stream, 0u) << ErrorGetCode();
    ASSERT_TRUE(ChannelPlay(stream, false));

    std::atomic<bool> rendering{false};
    std::atomic<bool> changed{false};
    std::thread changer([&] {
        while (!rendering.load()) std::this_thread::yield();
        // Starts after the first block has been rendered, so the changes meet a running render.
        // The yields give the renderer a chance to see the chain both with and without the DSP.
        for (int i = 0; i < kSwapChanges; ++i) {
            const HDSP dsp = ChannelSetDSP(stream, &PassThroughDSP, nullptr, 0);
            std::this_thread::yield();
            ChannelRemoveDSP(stream, dsp);
            std::this_thread::yield();
        }
        changed.store(true);
    });

    // The RMS of a sine is its amplitude over the square root of two, here about 0.354.
    const double expected = kSwapAmplitude / std::sqrt(2.0);
    int64_t rendered = 0;
    int64_t outOfBounds = 0;
    double lowest = expected;
    // Stops before the last of the tone, since a block running past the end would be partly silent
    // and look like a dropped one.
    while (!changed.load() && rendered + kSwapBlock < kSwapFrames) {
        const std::vector<float> block = output->Render(kSwapBlock);
        rendering.store(true);
        rendered += kSwapBlock;
        double sum = 0;
        for (float sample : block) sum += static_cast<double>(sample) * sample;
        const double rms = std::sqrt(sum / static_cast<double>(block.size()));
        lowest = std::min(lowest, rms);
        // One percent is about 0.0035. A silent block has an RMS of 0 and lies far outside.
        if (std::abs(rms - expected) > 0.01 * expected) ++outOfBounds;
    }
    changer.join();
    // If the tone ran out first, the flag may still be set during the join. It tells that the
    // changer finished, while the bounds count covers the blocks rendered up to then.
    EXPECT_TRUE(changed.load()) << "the tone ran out before the changes were done";
    EXPECT_EQ(outOfBounds, 0) << "lowest block RMS " << lowest << " of " << expected << " over "
                              << rendered / kSwapBlock << " blocks";
    StreamFree(stream);
    SetCurrentOutput(nullptr);
}

} // namespace
} // namespace kestrova::sound

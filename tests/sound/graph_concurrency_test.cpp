// Control calls from three threads on a mixer that the silent output renders on its own thread:
// plugging, unplugging, positions, volumes, slides, matrices, envelopes, syncs and frees. The
// point is the ThreadSanitizer run: it must stay clean, and nothing may crash or deadlock.
#include "graph_test_support.h"
#include "sound/mixer.h"
#include "sound/output/silent_output.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::sound {
namespace {

float Half(int64_t, uint32_t, double) { return 0.5f; }
void Ignore(HSYNC, HSTREAM, uint32_t, void*) {}

TEST(GraphConcurrencyTest, ControlCallsFromThreeThreadsWhileTheSilentOutputRenders) {
    TManualClock clock;
    SetClock(&clock);
    auto output = std::make_shared<TSilentOutput>(clock);
    ASSERT_TRUE(output->Open(44100, 2));
    SetCurrentOutput(output);
    const HSTREAM mixer = Mixer_StreamCreate(44100, 2, SAMPLE_FLOAT | MIXER_NONSTOP);
    ASSERT_NE(mixer, 0u);
    ASSERT_TRUE(ChannelPlay(mixer, false));

    std::atomic<bool> done{false};
    auto control = [&](int seed) {
        for (int round = 0; round < 60; ++round) {
            test::TSignalStream input(round % 2 ? 48000 : 44100, 1 + (round + seed) % 2, 44100, Half);
            const HSTREAM h = input.Handle();
            Mixer_StreamAddChannel(mixer, h, round % 3 ? 0 : MIXER_MATRIX);
            ChannelSetAttribute(h, ATTRIB_VOL, 0.5f);
            ChannelSlideAttribute(h, ATTRIB_VOL, 0.0f, 20);
            Mixer_ChannelSetSync(h, SYNC_POS, 400, &Ignore, nullptr);
            const float matrix[4] = {1, 0, 0, 1};
            Mixer_ChannelSetMatrix(h, matrix);
            const TMixerNode nodes[] = {{0, 1.0f}, {4000, 0.5f}};
            Mixer_ChannelSetEnvelope(h, MIXER_ENV_VOL, nodes, 2);
            Mixer_ChannelGetPosition(h, POS_BYTE);
            Mixer_ChannelGetLevel(h);
            if (round % 2) Mixer_ChannelRemove(h);
            // The stream's destructor frees the rest while the render may still be reading them.
        }
    };
    std::thread a(control, 0), b(control, 1), c(control, 2);
    std::thread clockDriver([&] {
        while (!done.load()) {
            clock.Advance(10);
            output->WaitUntilCaughtUp();
        }
    });
    a.join();
    b.join();
    c.join();
    done.store(true);
    clockDriver.join();

    EXPECT_EQ(ChannelIsActive(mixer), ACTIVE_PLAYING);
    EXPECT_TRUE(StreamFree(mixer));
    SetCurrentOutput(nullptr);
    output.reset();
    SetClock(nullptr);
}

} // namespace
} // namespace kestrova::sound

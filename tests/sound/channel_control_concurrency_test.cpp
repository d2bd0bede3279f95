// Control calls from three threads while the silent output renders on its own thread: syncs set
// and removed, slides, effect parameters, positions, pushes and frees. Run under ThreadSanitizer
// this shows the hand-over to the render path free of races; here it must neither crash nor hang.
#include "graph_test_support.h"
#include "sound/graph/sync_dispatcher.h"
#include "sound/output/silent_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::sound {
namespace {

void CountSync(HSYNC, HSTREAM, uint32_t, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

TEST(ChannelControlConcurrencyTest, SyncsSlidesEffectsAndPushesFromThreeThreadsWhileTheSilentOutputRenders) {
    test::TTempFolder folder;
    test::WriteFloatWav(folder.File("tone.wav"), kRate, 2, test::Tone(440.0, 0.5f, kRate, 2, 2 * kRate));
    auto output = std::make_shared<TSilentOutput>(GetClock()); // the running clock: it renders by itself
    ASSERT_TRUE(output->Open(kRate, 2));
    SetCurrentOutput(output);
    const HSTREAM file = StreamCreateFile(folder.File("tone.wav"), SAMPLE_FLOAT);
    const HSTREAM push = StreamCreate(kRate, 2, SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    ASSERT_TRUE(file && push);
    ASSERT_TRUE(ChannelPlay(file, false));
    ASSERT_TRUE(ChannelPlay(push, false));
    std::atomic<int> fired{0};
    const HFX fx = ChannelSetFX(file, FX_BFX_COMPRESSOR2, 0);

    std::thread syncs([&] {
        for (int i = 0; i < 200; ++i) {
            const HSYNC sync = ChannelSetSync(file, SYNC_POS, static_cast<QWORD>(i % 50) * 4410 * 8, &CountSync, &fired);
            const HSYNC slide = ChannelSetSync(file, SYNC_SLIDE | SYNC_ONETIME, 0, &CountSync, &fired);
            std::this_thread::yield();
            ChannelRemoveSync(file, sync);
            if (i % 2) ChannelRemoveSync(file, slide);
        }
    });
    std::thread attributes([&] {
        for (int i = 0; i < 200; ++i) {
            ChannelSlideAttribute(file, ATTRIB_VOL, (i % 10) / 10.0f, i % 3 * 5);
            ChannelIsSliding(file, ATTRIB_VOL);
            ChannelSetAttribute(file, ATTRIB_VOL, 0.5f);
            const TBfxCompressor2 parameters{float(i % 6), -20.0f, 2.0f + i % 3, 5.0f, 40.0f, 0};
            FXSetParameters(fx, &parameters);
            if (i % 50 == 0) ChannelSetPosition(file, static_cast<QWORD>(i) * 800, POS_BYTE);
        }
    });
    std::thread pushes([&] {
        const std::vector<float> block = test::Tone(220.0, 0.3f, kRate, 2, 441);
        for (int i = 0; i < 200; ++i) {
            StreamPutData(push, block.data(), static_cast<uint32_t>(block.size() * 4));
            std::this_thread::yield();
        }
    });
    syncs.join();
    attributes.join();
    pushes.join();
    EXPECT_TRUE(StreamFree(file));
    EXPECT_TRUE(StreamFree(push));
    internal::TSyncDispatcher::Instance().WaitIdle();
    SetCurrentOutput(nullptr);
}

} // namespace
} // namespace kestrova::sound

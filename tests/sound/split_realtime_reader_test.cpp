// A real-time reader of a splitter (the encoder's local output) against readers on ordinary
// threads (the encoder's connections) taking the same ring at the same time.

#include "sound/mixer.h"
#include "sound/realtime_thread.h"
#include "sound/sound.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace kestrova::sound {
namespace {

// Distinct for 30000 frames, the same on both channels.
float SplitRtRamp(int64_t frame, uint32_t, double) { return static_cast<float>(frame % 30000 + 1) / 32768.0f; }

int64_t SplitRtFrameOf(float value) { return std::lround(value * 32768.0f) - 1; }

constexpr uint32_t kSplitRtRate = 44100;
constexpr int64_t kSplitRtBlock = 1024;

TEST(SplitRealtimeReaderTest, TheRealTimeReaderGetsEveryBlockWhileEightOthersCopyFromTheRing) {
    constexpr int64_t total = 10 * 60 * kSplitRtRate; // ten minutes
    test::TSignalStream source(kSplitRtRate, 2, total, SplitRtRamp);
    const HSTREAM output = Split_StreamCreate(source.Handle(), STREAM_DECODE | SAMPLE_FLOAT, nullptr);
    ASSERT_NE(output, 0u);
    std::vector<HSTREAM> others;
    for (int i = 0; i < 8; ++i) {
        others.push_back(Split_StreamCreate(source.Handle(), STREAM_DECODE | SAMPLE_FLOAT, nullptr));
        ASSERT_NE(others.back(), 0u);
    }
    std::atomic<bool> done{false};
    std::atomic<int64_t> otherFrames{0};
    std::atomic<int64_t> otherWrong{0};
    std::vector<std::thread> readers;
    for (HSTREAM other : others)
        readers.emplace_back([&, other] {
            std::vector<float> block(static_cast<size_t>(kSplitRtBlock) * 2);
            while (!done.load()) {
                // Only what the ring already holds, as a connection takes it while the output runs.
                if (ChannelGetData(other, nullptr, DATA_AVAILABLE) < static_cast<int32_t>(kSplitRtBlock * 8)) {
                    std::this_thread::yield();
                    continue;
                }
                const int32_t got = ChannelGetData(other, block.data(), static_cast<uint32_t>(block.size() * 4));
                // Such a reader falls behind the fast one here and jumps now and then; what it copies
                // in one read is consecutive frames all the same, never a torn mixture.
                for (int32_t i = 1; i < got / 8; ++i)
                    if (SplitRtFrameOf(block[static_cast<size_t>(i) * 2]) !=
                        (SplitRtFrameOf(block[static_cast<size_t>(i - 1) * 2]) + 1) % 30000)
                        otherWrong.fetch_add(1);
                otherFrames.fetch_add(got / 8);
            }
        });
    int64_t gaps = 0, wrong = 0, frame = 0;
    std::thread render([&] {
        MarkCurrentThreadRealTime();
        std::vector<float> block(static_cast<size_t>(kSplitRtBlock) * 2);
        while (frame < total) {
            const int32_t got = ChannelGetData(output, block.data(), static_cast<uint32_t>(block.size() * 4));
            const int64_t frames = got < 0 ? 0 : got / 8;
            if (frames < std::min(kSplitRtBlock, total - frame)) ++gaps;
            for (int64_t i = 0; i < frames; ++i, ++frame)
                if (block[static_cast<size_t>(i) * 2] != SplitRtRamp(frame, 0, 0)) ++wrong;
            if (got < 0) break;
        }
    });
    render.join();
    done.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(frame, total);
    EXPECT_EQ(gaps, 0) << "blocks the real-time reader got short";
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(otherFrames.load(), 0) << "the other readers read along";
    EXPECT_EQ(otherWrong.load(), 0);
    for (HSTREAM other : others) StreamFree(other);
    StreamFree(output);
}

} // namespace
} // namespace kestrova::sound

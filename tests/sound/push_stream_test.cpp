// Push streams: data out in the order put, the queue DATA_AVAILABLE reports, overflow dropping
// the oldest, and stalls of a played push stream that runs dry and is refilled.
#include "graph_test_support.h"
#include "sound/graph/push_stream.h"
#include "sound/internal/handle_table.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace kestrova::sound {
namespace {

using test::TSyncRecorder;

// Both sides of a frame carry the same mark, numbered from first, so a comparison shows which
// frames came out as well as how many.
std::vector<float> Marks(int64_t first, int64_t frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int64_t f = 0; f < frames; ++f) samples[f * 2] = samples[f * 2 + 1] = test::FrameMark(first + f);
    return samples;
}

// Byte length and flags share one argument, so the length must stay clear of the flag bits. 1000
// stereo float frames are 2000 samples, or 8000 bytes.
int32_t Put(HSTREAM stream, const std::vector<float>& samples, uint32_t flags = 0) {
    return StreamPutData(stream, samples.data(), static_cast<uint32_t>(samples.size() * 4) | flags);
}

TEST(PushStreamTest, DataComesOutInTheOrderPutAndTheQueueIsReported) {
    const HSTREAM stream = StreamCreate(kRate, 2, STREAM_DECODE | SAMPLE_FLOAT | STREAM_RESTRATE, STREAMPROC_PUSH, nullptr);
    ASSERT_NE(stream, 0u) << ErrorGetCode();
    EXPECT_EQ(ChannelGetData(stream, nullptr, DATA_AVAILABLE), 0);
    EXPECT_EQ(Put(stream, Marks(0, 1000)), 8000);
    // The return value is the whole queue after the put, not the bytes just added: 8000 + 4000 =
    // 12000.
    EXPECT_EQ(Put(stream, Marks(1000, 500)), 12000);
    EXPECT_EQ(ChannelGetData(stream, nullptr, DATA_AVAILABLE), 12000);

    std::vector<float> got(1200 * 2);
    // The read crosses the seam between the puts, taking 1000 frames from the first and 200 from
    // the second, which leaves 300 queued.
    ASSERT_EQ(ChannelGetData(stream, got.data(), 1200 * 8), 1200 * 8);
    EXPECT_EQ(got, Marks(0, 1200));
    EXPECT_EQ(ChannelGetData(stream, nullptr, DATA_AVAILABLE), 300 * 8);
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING);

    // 16-bit streams take 16-bit data.
    const HSTREAM pcm = StreamCreate(kRate, 1, STREAM_DECODE, STREAMPROC_PUSH, nullptr);
    const int16_t samples[3] = {100, -200, 300};
    EXPECT_EQ(StreamPutData(pcm, samples, sizeof samples), 6);
    int16_t back[3] = {};
    ASSERT_EQ(ChannelGetData(pcm, back, sizeof back), 6);
    EXPECT_EQ(std::memcmp(samples, back, sizeof back), 0);
    StreamFree(pcm);
    StreamFree(stream);
}

TEST(PushStreamTest, PositionZeroEmptiesTheQueueSoReadingGoesOnAtTheNewestData) {
    const HSTREAM stream = StreamCreate(kRate, 2, STREAM_DECODE | SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    Put(stream, Marks(0, 3 * kRate));
    std::vector<float> got(100 * 2);
    ASSERT_EQ(ChannelGetData(stream, got.data(), 100 * 8), 100 * 8);
    // Byte 8 is the second frame, as a stereo float frame takes 8 bytes. Even such a small move is
    // refused.
    EXPECT_FALSE(ChannelSetPosition(stream, 8, POS_BYTE)) << "only the start can be set";
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    ASSERT_TRUE(ChannelSetPosition(stream, 0, POS_BYTE));
    EXPECT_EQ(ChannelGetData(stream, nullptr, DATA_AVAILABLE), 0);
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), 0u);
    // These marks start beyond the three seconds queued earlier, so any leftover frame would fail
    // the comparison.
    Put(stream, Marks(5 * kRate, 100));
    ASSERT_EQ(ChannelGetData(stream, got.data(), 100 * 8), 100 * 8);
    EXPECT_EQ(got, Marks(5 * kRate, 100)) << "the data put after the set, nothing older";
    StreamFree(stream);
}

TEST(PushStreamTest, AnOverflowDropsTheOldestDataAndCountsIt) {
    const HSTREAM stream = StreamCreate(kRate, 2, STREAM_DECODE | SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    // Eleven puts of one second each exceed the 10 s limit by exactly one put, so second 0 is what
    // must go.
    for (int second = 0; second < 11; ++second) Put(stream, Marks(second * kRate, kRate));
    EXPECT_EQ(ChannelGetData(stream, nullptr, DATA_AVAILABLE), 10 * kRate * 8) << "10 s are kept";
    // The drop count is read from the channel object behind the handle. The raw pointer owns
    // nothing, so it must not be used after StreamFree.
    auto* push = dynamic_cast<internal::TPushChannel*>(internal::FindHandle(stream).get());
    ASSERT_NE(push, nullptr);
    // Dropped counts samples, neither frames nor bytes: one second of stereo is kRate * 2.
    EXPECT_EQ(push->Dropped(), kRate * 2u);
    std::vector<float> got(100 * 2);
    ASSERT_EQ(ChannelGetData(stream, got.data(), 800), 800);
    EXPECT_EQ(got, Marks(kRate, 100)) << "the first second went";
    StreamFree(stream);
}

// On an output with a latency, the stall, the resume and the end are told when heard: one
// latency after the read that found them, on a sync-dispatch thread.
TEST(PushStreamTest, APlayedPushStreamStallsWhenDryAndResumesWhenRefilled) {
    constexpr int64_t kLatency = 1000;
    auto output = std::make_shared<TOfflineOutput>();
    ASSERT_TRUE(output->Open(kRate, 2));
    output->SetLatencyFrames(kLatency);
    SetCurrentOutput(output);
    TSyncRecorder recorder;
    const HSTREAM stream = StreamCreate(kRate, 2, SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    // The syncs hold the recorder's address, so the recorder has to outlive the stream.
    const HSYNC stall = ChannelSetSync(stream, SYNC_STALL, 0, &TSyncRecorder::Proc, &recorder);
    const HSYNC end = ChannelSetSync(stream, SYNC_END, 0, &TSyncRecorder::Proc, &recorder);
    Put(stream, Marks(0, 2000));
    ASSERT_TRUE(ChannelPlay(stream, false));

    // The data ends at output frame 2000 and 1000 frames of silence follow. The state turns to
    // stalled as soon as the read runs dry, while the sync waits for 2000 + 1000 = 3000.
    std::vector<float> out = output->Render(2000 + kLatency);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4000), Marks(0, 2000));
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STALLED);
    EXPECT_TRUE(recorder.Calls().empty()) << "the stall at frame 2000 is not heard yet";
    // This renders output frame 3000 itself, the first one at which the stall is heard.
    output->Render(1);
    auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sync, stall);
    EXPECT_EQ(calls[0].data, 0u) << "stalled";

    // The end flag travels with the last data: the 1000 frames still play in full, and running dry
    // afterwards counts as the end instead of a second stall.
    Put(stream, Marks(2000, 1000), STREAMPROC_END);
    out = output->Render(1000); // the resume is read at output frame 3001
    EXPECT_EQ(out, Marks(2000, 1000)) << "the stream goes on with what came";
    EXPECT_EQ(recorder.Calls().size(), 1u) << "the resume is not heard yet";
    output->Render(1); // the end is read at output frame 4001
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING) << "it plays on until its end is heard";
    // The total is now 4002 frames, just past 3001 + 1000 = 4001, so the resume is told.
    EXPECT_EQ(recorder.Calls().size(), 2u);
    // The end falls due at 4001 + 1000 = 5001. This call brings the total to 5001 frames, numbered
    // 0 to 5000, so one more is needed.
    output->Render(kLatency - 1);
    EXPECT_EQ(recorder.Calls().size(), 2u) << "the end is not heard yet";
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING);
    output->Render(1);
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STOPPED);
    calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].sync, stall);
    EXPECT_EQ(calls[1].data, 1u) << "resumed";
    EXPECT_EQ(calls[2].sync, end);
    for (const auto& call : calls) EXPECT_NE(call.thread, std::this_thread::get_id()) << "on a sync-dispatch thread";
    StreamFree(stream);
    SetCurrentOutput(nullptr);
}

TEST(PushStreamTest, OtherStreamsAndFreedHandlesRefuseData) {
    const HSTREAM dummy = StreamCreate(kRate, 2, STREAM_DECODE, STREAMPROC_DUMMY, nullptr);
    const float sample[2] = {};
    // Failure is -1, since a successful put returns a byte count. The error code tells a live
    // stream of another kind from a freed handle.
    EXPECT_EQ(StreamPutData(dummy, sample, 8), -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_NOTAVAIL);
    StreamFree(dummy);
    EXPECT_EQ(StreamPutData(dummy, sample, 8), -1);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

} // namespace
} // namespace kestrova::sound

// Syncs: position, end and one-time syncs on decoding and played channels, heard against
// consumed timing on an output with latency, removal, and the dispatch threads.
#include "graph_test_support.h"
#include "sound_test_support.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::sound {
namespace {

using test::TSyncRecorder;

// Three seconds, so that syncs at two seconds plus a tenth of a second of latency still lie inside
// the file.
constexpr int64_t kFrames = 3 * kRate;

// Every test gets a file whose frames carry marks, an offline output and a recorder that notes
// each call's sync, channel and thread. Decoding channels are driven by Consume and played ones by
// Render, both to the exact frame, so a test can check the counts just before and just after a
// sync is due.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFloatWav(File(), kRate, 2, test::MarkedFrames(2, kFrames));
        m_output = std::make_shared<TOfflineOutput>();
        ASSERT_TRUE(m_output->Open(kRate, 2));
        SetCurrentOutput(m_output);
    }
    void TearDown() override { SetCurrentOutput(nullptr); }
    std::string File() const { return m_folder.File("marks.wav"); }
    HSTREAM Open(uint32_t flags) {
        const HSTREAM stream = StreamCreateFile(File(), flags | SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u) << ErrorGetCode();
        return stream;
    }
    // Two channels of 4-byte floats make 8 bytes a frame, so Bytes(1000) is 8000. This holds
    // because Open always adds SAMPLE_FLOAT.
    static QWORD Bytes(int64_t frames) { return static_cast<QWORD>(frames) * 8; }
    // Reads frames frames of a decoding channel.
    static void Consume(HSTREAM stream, int64_t frames) {
        std::vector<float> buffer(static_cast<size_t>(frames) * 2);
        // Demands a full read, so it may only be used for frames that are still left. A failed
        // ASSERT leaves this helper, not the test that called it.
        ASSERT_EQ(ChannelGetData(stream, buffer.data(), static_cast<uint32_t>(Bytes(frames))), Bytes(frames));
    }

    test::TTempFolder m_folder;
    std::shared_ptr<TOfflineOutput> m_output;
    TSyncRecorder m_recorder;
};

TEST_F(SyncTest, PositionSyncsOnADecodingChannelFireWhenTheirFrameIsConsumed) {
    const HSTREAM stream = Open(STREAM_DECODE);
    const HSYNC atZero = ChannelSetSync(stream, SYNC_POS, 0, &TSyncRecorder::Proc, &m_recorder);
    const HSYNC at1000 = ChannelSetSync(stream, SYNC_POS, Bytes(1000), &TSyncRecorder::Proc, &m_recorder);
    const HSYNC removed = ChannelSetSync(stream, SYNC_POS, Bytes(1500), &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(atZero && at1000 && removed);

    Consume(stream, 1);
    EXPECT_EQ(m_recorder.CountOf(atZero), 1u) << "a sync at 0 fires with the first frame";
    // Frames 0 to 999 are now consumed and the position is 1000, but frame 1000 itself comes only
    // with the next read.
    Consume(stream, 999);
    EXPECT_EQ(m_recorder.CountOf(at1000), 0u) << "frame 1000 not consumed yet";
    ASSERT_TRUE(ChannelRemoveSync(stream, removed));
    EXPECT_FALSE(ChannelRemoveSync(stream, removed));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    Consume(stream, 1);
    EXPECT_EQ(m_recorder.CountOf(at1000), 1u);
    // Reads frames 1001 to 2000 and so passes 1500, where the removed sync was.
    Consume(stream, 1000);
    EXPECT_EQ(m_recorder.CountOf(removed), 0u) << "a removed sync never fires";

    // Going back makes the position pass the sync again.
    ASSERT_TRUE(ChannelSetPosition(stream, Bytes(900), POS_BYTE));
    // Reads frames 900 to 1099, which takes in frame 1000 a second time.
    Consume(stream, 200);
    EXPECT_EQ(m_recorder.CountOf(at1000), 2u);
    for (const auto& call : m_recorder.Calls()) EXPECT_EQ(call.channel, stream);
    StreamFree(stream);
}

TEST_F(SyncTest, EndFiresOnceAtTheLastFrameAndOneTimeSyncsOnlyOnce) {
    const HSTREAM stream = Open(STREAM_DECODE);
    const HSYNC end = ChannelSetSync(stream, SYNC_END, 0, &TSyncRecorder::Proc, &m_recorder);
    const HSYNC once = ChannelSetSync(stream, SYNC_POS | SYNC_ONETIME, Bytes(10), &TSyncRecorder::Proc, &m_recorder);
    // Takes exactly the whole file. Nothing is left, but no read has come back empty yet.
    Consume(stream, kFrames);
    EXPECT_EQ(m_recorder.CountOf(end), 0u) << "the end is told when a read finds nothing more";
    float frame[2];
    EXPECT_EQ(ChannelGetData(stream, frame, 8), -1);
    // The repeated read at the end must not tell the end again.
    EXPECT_EQ(ChannelGetData(stream, frame, 8), -1);
    EXPECT_EQ(m_recorder.CountOf(end), 1u);
    EXPECT_EQ(m_recorder.CountOf(once), 1u);

    ASSERT_TRUE(ChannelSetPosition(stream, 0, POS_BYTE));
    // Passes frame 10 and the end once more. The end sync counts up, while the one-time sync no
    // longer exists.
    test::DecodeAll(stream);
    EXPECT_EQ(m_recorder.CountOf(end), 2u) << "each end is told once";
    EXPECT_EQ(m_recorder.CountOf(once), 1u) << "a one-time sync is gone after it fired";
    EXPECT_FALSE(ChannelRemoveSync(stream, once));
    StreamFree(stream);
}

TEST_F(SyncTest, OnAPlayedChannelSyncsFireWhenHeardAndMixtimeOnesWhenRendered) {
    // With a latency of a tenth of a second, a frame is heard only after that much more has been
    // rendered. The sync on frame 2 * kRate therefore needs 2 * kRate + 1 rendered frames at mix
    // time, and kRate / 10 more to be heard.
    m_output->SetLatencyFrames(kRate / 10);
    const HSTREAM stream = Open(0);
    const HSYNC heard = ChannelSetSync(stream, SYNC_POS, Bytes(2 * kRate), &TSyncRecorder::Proc, &m_recorder);
    const HSYNC mixtime =
        ChannelSetSync(stream, SYNC_POS | SYNC_MIXTIME, Bytes(2 * kRate), &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelPlay(stream, false));

    m_output->Render(2 * kRate);
    EXPECT_EQ(m_recorder.CountOf(mixtime), 0u);
    m_output->Render(1);
    EXPECT_EQ(m_recorder.CountOf(mixtime), 1u) << "consumed with the render of its frame";
    // Brings the total to exactly 2.1 * kRate frames, so the last frame heard is the one before
    // the sync.
    m_output->Render(kRate / 10 - 1);
    EXPECT_EQ(m_recorder.CountOf(heard), 0u) << "2.1 s not rendered yet";
    m_output->Render(1);
    EXPECT_EQ(m_recorder.CountOf(heard), 1u) << "heard once the render passed 2.1 s";
    StreamFree(stream);
}

TEST_F(SyncTest, APositionSetWhilePlayingIsHeardAfterOneLatency) {
    const int64_t latency = kRate / 10;
    m_output->SetLatencyFrames(latency);
    const HSTREAM stream = Open(0);
    const HSYNC after = ChannelSetSync(stream, SYNC_POS, Bytes(2 * kRate + 100), &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelPlay(stream, false));
    m_output->Render(kRate);
    ASSERT_TRUE(ChannelSetPosition(stream, Bytes(2 * kRate), POS_BYTE));
    // The render starts at the new position at once, while the reported position follows what is
    // heard.
    const std::vector<float> out = m_output->Render(200);
    EXPECT_EQ(out[0], test::FrameMark(2 * kRate)) << "rendered at once";
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), Bytes(2 * kRate)) << "the old frames are still being heard";
    // Now one full latency has been rendered since the set: the old frames have been heard, and
    // frame 2 * kRate is the next one.
    m_output->Render(static_cast<uint32_t>(latency) - 200);
    EXPECT_EQ(m_recorder.CountOf(after), 0u);
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), Bytes(2 * kRate));
    // 150 new frames are heard, which passes the sync 100 frames after the new position.
    m_output->Render(150);
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), Bytes(2 * kRate + 150)) << "heard one latency after the set";
    EXPECT_EQ(m_recorder.CountOf(after), 1u);
    StreamFree(stream);
}

TEST_F(SyncTest, AChannelsProceduresRunOffTheRenderThreadInFrameOrder) {
    const HSTREAM stream = Open(0);
    std::vector<HSYNC> syncs;
    // Set out of order on purpose, so that calls in the order of setting would not match the order
    // expected below.
    for (int64_t frame : {40000, 100, 70000, 5000, 20000})
        syncs.push_back(ChannelSetSync(stream, SYNC_POS, Bytes(frame), &TSyncRecorder::Proc, &m_recorder));
    const HSYNC end = ChannelSetSync(stream, SYNC_END, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(ChannelPlay(stream, false));
    // One render covers all five positions and runs past the end, so the order has to come from
    // the frames and not from separate calls.
    m_output->Render(kFrames + 2048);
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STOPPED);

    const auto calls = m_recorder.Calls();
    // Five positions and the end. The loop below indexes the expected order by call, so a
    // different count must stop the test here.
    ASSERT_EQ(calls.size(), 6u);
    const std::vector<HSYNC> order = {syncs[1], syncs[3], syncs[4], syncs[0], syncs[2], end};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].sync, order[i]) << i;
        // The test thread itself calls Render and is thus the render thread.
        EXPECT_NE(calls[i].thread, std::this_thread::get_id());
    }
    StreamFree(stream);
}

TEST_F(SyncTest, MisuseAndFreedChannelsAnswerTheirErrors) {
    const HSTREAM stream = Open(STREAM_DECODE);
    EXPECT_EQ(ChannelSetSync(stream, SYNC_POS, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    EXPECT_EQ(ChannelSetSync(stream, 99, 0, &TSyncRecorder::Proc, &m_recorder), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    // Set while the channel lives, so that the removal below uses a handle that was once valid and
    // went with its stream.
    const HSYNC sync = ChannelSetSync(stream, SYNC_POS, 0, &TSyncRecorder::Proc, &m_recorder);
    ASSERT_TRUE(StreamFree(stream));
    EXPECT_EQ(ChannelSetSync(stream, SYNC_POS, 0, &TSyncRecorder::Proc, &m_recorder), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    EXPECT_FALSE(ChannelRemoveSync(stream, sync));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

} // namespace
} // namespace kestrova::sound

// The cue-mode loop: an inline jump sync that sets its channel back repeats the same 100 ms
// sample-exactly while the position stays inside the loop; and ChannelUpdate buffers a channel
// before its render.
#include "graph_test_support.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::sound {
namespace {

constexpr int64_t kLoopStart = kRate;
// A tenth of a second: 4410 frames at 44100 Hz.
constexpr int64_t kLoopFrames = kRate / 10;

struct TLoop {
    QWORD startBytes;
    int jumps = 0;
};

// Called by the sync at the loop's end. With an inline jump the position set here must decide the
// very next frame, so the sound goes on from the loop start without a gap.
void JumpBack(HSYNC, HSTREAM channel, uint32_t, void* user) {
    auto& loop = *static_cast<TLoop*>(user);
    ++loop.jumps;
    ChannelSetPosition(channel, loop.startBytes, POS_BYTE);
}

class CueLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFloatWav(m_folder.File("marks.wav"), kRate, 2, test::MarkedFrames(2, 3 * kRate));
        m_output = std::make_shared<TOfflineOutput>();
        ASSERT_TRUE(m_output->Open(kRate, 2));
        // The output is made current before the stream is created, because a stream without
        // STREAM_DECODE is one to be played.
        SetCurrentOutput(m_output);
        m_stream = StreamCreateFile(m_folder.File("marks.wav"), SAMPLE_FLOAT);
        ASSERT_NE(m_stream, 0u);
    }
    void TearDown() override {
        StreamFree(m_stream);
        SetCurrentOutput(nullptr);
    }
    test::TTempFolder m_folder;
    std::shared_ptr<TOfflineOutput> m_output;
    HSTREAM m_stream = 0;
};

TEST_F(CueLoopTest, AnInlineJumpRepeatsTheHundredMillisecondsSampleExactly) {
    TLoop loop{static_cast<QWORD>(kLoopStart) * 8};
    // Positions are in bytes, 8 for a frame of two floats. The sync stands on the first frame
    // after the loop, which must not be heard.
    const HSYNC sync = ChannelSetSync(m_stream, SYNC_POS | SYNC_MIXTIME | SYNC_INLINE_JUMP,
                                      static_cast<QWORD>(kLoopStart + kLoopFrames) * 8, &JumpBack, &loop);
    ASSERT_NE(sync, 0u);
    ASSERT_TRUE(ChannelSetPosition(m_stream, loop.startBytes, POS_BYTE));
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    for (int block = 0; block < 20; ++block) {
        const std::vector<float> out = m_output->Render(1000);
        for (int64_t f = 0; f < 1000; ++f) {
            // 1000-frame blocks do not divide the loop, so the jumps fall inside blocks. At 44100
            // Hz the first comes in block 4 at frame 410: 4410 % 4410 is 0, and the expected mark
            // is that of kLoopStart again.
            const int64_t expected = kLoopStart + (block * 1000 + f) % kLoopFrames;
            ASSERT_EQ(out[f * 2], test::FrameMark(expected)) << "block " << block << " frame " << f;
            ASSERT_EQ(out[f * 2 + 1], test::FrameMark(expected)) << "block " << block << " frame " << f;
        }
        const QWORD position = ChannelGetPosition(m_stream, POS_BYTE) / 8;
        EXPECT_GE(position, static_cast<QWORD>(kLoopStart));
        EXPECT_LE(position, static_cast<QWORD>(kLoopStart + kLoopFrames));
    }
    // 20000 frames hold four whole loops of 4410, with jumps after 4410, 8820, 13230 and 17640
    // frames.
    EXPECT_EQ(loop.jumps, 20000 / kLoopFrames);

    // Off again: the sound runs on past the loop's end.
    ASSERT_TRUE(ChannelRemoveSync(m_stream, sync));
    m_output->Render(static_cast<uint32_t>(kLoopFrames));
    // The render above began 2360 frames into the loop. Another 4410 reach 6770, past the loop's
    // end, which is possible only without the jump.
    EXPECT_GT(ChannelGetPosition(m_stream, POS_BYTE) / 8, static_cast<QWORD>(kLoopStart + kLoopFrames));
}

TEST_F(CueLoopTest, ChannelUpdateBuffersAPlayedChannelAndRefusesDecodingOnes) {
    ASSERT_TRUE(ChannelUpdate(m_stream, 0));
    // At least half a second must be buffered, though ChannelPlay was not called and nothing was
    // rendered.
    EXPECT_GE(ChannelGetData(m_stream, nullptr, DATA_AVAILABLE), static_cast<int32_t>(kRate / 2 * 8));
    const HSTREAM decoding = StreamCreateFile(m_folder.File("marks.wav"), STREAM_DECODE);
    EXPECT_FALSE(ChannelUpdate(decoding, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
    StreamFree(decoding);
    // The same number again after its free: the dead handle is now the reason, no longer the
    // decoding flag.
    EXPECT_FALSE(ChannelUpdate(decoding, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

} // namespace
} // namespace kestrova::sound

// Channels played on the offline output: play, pause, stop and their states, the heard position,
// the volume attribute, misuse and freed handles.
#include "graph_test_support.h"
#include "core/gain.h"
#include "sound/output/offline_output.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace kestrova::sound {
namespace {

// The file is longer than two ramp periods, so values repeat from frames 20000 and 40000. A check
// over consecutive frames still catches a skipped or repeated one.
constexpr int64_t kFrames = 44100;

// The sample the ramp fixture holds at frame: distinct for 20000 frames, so a wrong frame shows.
int16_t RampValue(int64_t frame) { return static_cast<int16_t>(frame % 20000 + 1); }
// Dividing by 32768, a power of two, is exact in a float, so tests may compare with equality.
// Frame 0 gives 1/32768 rather than 0, which keeps the ramp's start distinct from silence.
float Heard(int64_t frame) { return static_cast<float>(RampValue(frame)) / 32768.0f; }

// A mono 16-bit WAV file holding the ramp.
void WriteRampWav(const std::string& path) {
    std::string data(static_cast<size_t>(kFrames) * 2, '\0');
    for (int64_t i = 0; i < kFrames; ++i) {
        const int16_t v = RampValue(i);
        std::memcpy(&data[static_cast<size_t>(i) * 2], &v, 2);
    }
    // Both helpers copy the integer's bytes as they lie in memory, so the header relies on a
    // little-endian host, the byte order of WAV.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of format chunk and 8 of data
    // header make 36, plus 88200 bytes of samples.
    const std::string header = "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) +
                               u16(1) + u16(1) + u32(kRate) + u32(kRate * 2) + u16(2) + u16(16) + "data" +
                               u32(static_cast<uint32_t>(data.size()));
    test::WriteBytes(path, header + data);
}

class PlaybackTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, then with m_stream
    // possibly still 0.
    void SetUp() override {
        WriteRampWav(m_folder.File("ramp.wav"));
        m_output = std::make_shared<TOfflineOutput>();
        ASSERT_TRUE(m_output->Open(kRate, 2));
        SetCurrentOutput(m_output);
        m_stream = StreamCreateFile(m_folder.File("ramp.wav"), 0);
        ASSERT_NE(m_stream, 0u) << ErrorGetCode();
    }
    // The misuse test has already freed the stream and cleared the output when this runs, so both
    // calls must tolerate being repeated; the results are ignored.
    void TearDown() override {
        StreamFree(m_stream);
        SetCurrentOutput(nullptr);
    }

    // Expects the left and right of rendered to hold the ramp from frame first on, for count frames.
    static void ExpectRamp(const std::vector<float>& rendered, size_t at, int64_t first, int64_t count) {
        // Rendered data is interleaved stereo, so frame n sits at indexes 2n and 2n + 1, and at
        // counts frames, not samples. The mono file must reach both sides at full level. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        for (int64_t i = 0; i < count; ++i) {
            ASSERT_EQ(rendered[(at + i) * 2], Heard(first + i)) << "frame " << i;
            ASSERT_EQ(rendered[(at + i) * 2 + 1], Heard(first + i)) << "frame " << i;
        }
    }
    static float Peak(const std::vector<float>& rendered) {
        float peak = 0.0f;
        for (float v : rendered) peak = std::max(peak, std::fabs(v));
        return peak;
    }

    test::TTempFolder m_folder;
    std::shared_ptr<TOfflineOutput> m_output;
    HSTREAM m_stream = 0;
};

TEST_F(PlaybackTest, PauseAndResumeContinueAtTheSameFrameAndRestartBeginsAtZero) {
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_STOPPED);
    EXPECT_TRUE(m_output->Render(100) == std::vector<float>(200, 0.0f)) << "nothing plays before ChannelPlay";

    ASSERT_TRUE(ChannelPlay(m_stream, false));
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_PLAYING);
    ExpectRamp(m_output->Render(1000), 0, 0, 1000);

    ASSERT_TRUE(ChannelPause(m_stream));
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_PAUSED);
    EXPECT_EQ(Peak(m_output->Render(500)), 0.0f);
    EXPECT_FALSE(ChannelPause(m_stream));
    EXPECT_EQ(ErrorGetCode(), ERROR_NOPLAY);

    ASSERT_TRUE(ChannelPlay(m_stream, false));
    // The 500 silent frames took nothing from the stream, so playing resumes at frame 1000, right
    // after the 0 to 999 rendered before the pause.
    ExpectRamp(m_output->Render(1000), 0, 1000, 1000);

    ASSERT_TRUE(ChannelStop(m_stream));
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_STOPPED);
    EXPECT_EQ(Peak(m_output->Render(500)), 0.0f);
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    // Stopping keeps the position as pausing does: without the restart flag, play goes on at frame
    // 2000.
    ExpectRamp(m_output->Render(500), 0, 2000, 500);

    // The restart flag also works on a channel that is already playing: reading had reached frame
    // 2500 and goes back to 0.
    ASSERT_TRUE(ChannelPlay(m_stream, true));
    ExpectRamp(m_output->Render(2500), 0, 0, 2500);
}

TEST_F(PlaybackTest, TheLastFrameEndsTheChannelAndSilenceFollows) {
    // Byte positions count in the file's own format, 2 bytes per mono 16-bit frame, so frame 43800
    // is byte 87600.
    ASSERT_TRUE(ChannelSetPosition(m_stream, static_cast<QWORD>(kFrames - 300) * 2, POS_BYTE));
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    const std::vector<float> rendered = m_output->Render(1000);
    ExpectRamp(rendered, 0, kFrames - 300, 300);
    // The 300 remaining frames fill 600 interleaved samples; the other 700 frames of the block
    // must be zeros.
    EXPECT_EQ(Peak(std::vector<float>(rendered.begin() + 600, rendered.end())), 0.0f);
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_STOPPED);
    EXPECT_EQ(ChannelGetPosition(m_stream, POS_BYTE), static_cast<QWORD>(kFrames) * 2);
}

TEST_F(PlaybackTest, ThePositionIsTheHeardOneBehindTheOutputLatency) {
    m_output->SetLatencyFrames(4410);
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    m_output->Render(1000);
    // 1000 rendered frames less 4410 of latency would be negative, so the position is held at 0.
    EXPECT_EQ(ChannelGetPosition(m_stream, POS_BYTE), 0u) << "nothing heard yet";
    m_output->Render(9000);
    EXPECT_EQ(ChannelGetPosition(m_stream, POS_BYTE), static_cast<QWORD>(10000 - 4410) * 2);

    ASSERT_TRUE(ChannelSetPosition(m_stream, 30000 * 2, POS_BYTE));
    // A newly set position is reported at once, with no latency subtracted, although nothing has
    // been rendered from it yet.
    EXPECT_EQ(ChannelGetPosition(m_stream, POS_BYTE), 30000u * 2);
    ExpectRamp(m_output->Render(100), 0, 30000, 100);
}

TEST_F(PlaybackTest, VolumeScalesTheChannelAndMinus999DecibelsSilences) {
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    const float full = Peak(m_output->Render(4000));
    ASSERT_TRUE(ChannelSetAttribute(m_stream, ATTRIB_VOL, 0.5f));
    float volume = 0.0f;
    ASSERT_TRUE(ChannelGetAttribute(m_stream, ATTRIB_VOL, volume));
    EXPECT_EQ(volume, 0.5f);
    ASSERT_TRUE(ChannelPlay(m_stream, true)); // the same frames again
    const float half = Peak(m_output->Render(4000));
    // Both peaks come from frame 3999, so their ratio is the volume alone: 20 * log10(0.5) is
    // about -6.02 dB.
    EXPECT_NEAR(20.0 * std::log10(half / full), -6.02, 0.01);

    ASSERT_TRUE(ChannelSetAttribute(m_stream, ATTRIB_VOL, static_cast<float>(DBToLinear(-999))));
    // The peak must be exactly zero, not merely tiny, and a silenced channel still counts as
    // playing.
    EXPECT_EQ(Peak(m_output->Render(4000)), 0.0f);
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_PLAYING);
}

// The ramp's peak over a block is its last frame's value, so the level names the block it measured.
TEST_F(PlaybackTest, TheLevelIsTheBlockHeardNowBeforeTheVolumeAndTakesNothing) {
    // The level packs one side's peak into each 16-bit half, and multiplying by 0x10001 copies the
    // mono value into both: frame 1499 holds 1500, giving 0x05DC05DC.
    const auto level = [](int64_t frame) { return static_cast<uint32_t>(RampValue(frame)) * 0x10001u; };
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    ASSERT_TRUE(ChannelSetAttribute(m_stream, ATTRIB_VOL, 0.5f));
    m_output->Render(1000);
    m_output->Render(500);
    const QWORD position = ChannelGetPosition(m_stream, POS_BYTE);
    EXPECT_EQ(ChannelGetLevel(m_stream), level(1499)) << "the last block, before the volume";
    EXPECT_EQ(ChannelGetLevel(m_stream), level(1499)) << "asking again changes nothing";
    EXPECT_EQ(ChannelGetPosition(m_stream, POS_BYTE), position) << "the query takes no data";
    m_output->SetLatencyFrames(500);
    // 1500 rendered frames less 500 of latency put the heard point at 1000, the end of the first
    // block, whose peak is frame 999.
    EXPECT_EQ(ChannelGetLevel(m_stream), level(999)) << "the output still holds the last 500 frames";
    m_output->SetLatencyFrames(0);
    ASSERT_TRUE(ChannelPause(m_stream));
    m_output->Render(500);
    EXPECT_EQ(ChannelGetLevel(m_stream), 0u) << "a paused channel is not heard";
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    m_output->Render(300);
    // The pause consumed no frames, so this block covers 1500 to 1799.
    EXPECT_EQ(ChannelGetLevel(m_stream), level(1799));
}

TEST_F(PlaybackTest, MisuseAndFreedHandlesAnswerTheirErrors) {
    const HSTREAM decoding = StreamCreateFile(m_folder.File("ramp.wav"), STREAM_DECODE);
    ASSERT_NE(decoding, 0u);
    EXPECT_FALSE(ChannelPlay(decoding, false));
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
    EXPECT_FALSE(ChannelSetAttribute(m_stream, 12345, 1.0f));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    StreamFree(decoding);

    // Freeing a playing channel stops it at the next block; its handle then answers 5.
    ASSERT_TRUE(ChannelPlay(m_stream, false));
    m_output->Render(512);
    ASSERT_TRUE(StreamFree(m_stream));
    EXPECT_EQ(Peak(m_output->Render(512)), 0.0f);
    for (bool ok : {ChannelPlay(m_stream, false), ChannelPause(m_stream), ChannelStop(m_stream),
                    ChannelSetAttribute(m_stream, ATTRIB_VOL, 1.0f)}) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    }

    SetCurrentOutput(nullptr);
    const HSTREAM orphan = StreamCreateFile(m_folder.File("ramp.wav"), 0);
    // The handle is live here, so the expected error is about the absent output, not ERROR_HANDLE.
    EXPECT_FALSE(ChannelPlay(orphan, false));
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
    StreamFree(orphan);
}

} // namespace
} // namespace kestrova::sound

// A channel playing on a sink when the tests' private sound server is killed by its PID: it
// stalls at once (SYNC_STALL 0, ChannelIsActive STALLED); a server back on the same socket within
// the grace takes it on where it was (SYNC_STALL 1, heard again, no end), one that stays away
// longer ends it (stopped, SYNC_END), and the channel plays again once the server is back.

#include "graph_test_support.h"
#include "sound/device.h"
#include "sound/pulse/pulse_connection.h"
#include "sound/sound.h"
#include "sound/sound_graph.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kestrova::sound {
namespace {

using test::TMonitorRecording;
using test::TPulseTestServer;
using TServerReturnClock = std::chrono::steady_clock;

struct TServerReturnSyncs {
    std::atomic<int> stalled{0};
    std::atomic<int> resumed{0};
    std::atomic<int> ended{0};
    std::atomic<int64_t> endedAtMs{0};
};

void ServerReturnStallProc(HSYNC, HSTREAM, uint32_t data, void* user) {
    auto* syncs = static_cast<TServerReturnSyncs*>(user);
    (data == 0 ? syncs->stalled : syncs->resumed).fetch_add(1);
}

void ServerReturnEndProc(HSYNC, HSTREAM, uint32_t, void* user) {
    auto* syncs = static_cast<TServerReturnSyncs*>(user);
    syncs->endedAtMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                               TServerReturnClock::now().time_since_epoch())
                               .count());
    syncs->ended.fetch_add(1);
}

class SoundServerReturnTest : public ::testing::Test {
protected:
    void SetUp() override { SetPlaybackDeviceNameStore(std::make_shared<TMemoryDeviceNameStore>()); }
    void TearDown() override {
        pulse::TPulseConnection::Instance().SetGraceForTest(pulse::kServerGrace);
        if (m_stream) StreamFree(m_stream);
        for (uint32_t device = 1; device <= 8; ++device)
            if (SetDevice(device)) Free();
        SetDevice(0);
        SetPlaybackDeviceNameStore(nullptr);
        TPulseTestServer& server = TPulseTestServer::Instance();
        if (server.Pid() > 0 && server.Pactl("info") != 0) server.Restart();
        // The next test meets a connection that is up again.
        test::WaitUntil([] { return !pulse::TPulseConnection::Instance().Down(); }, 15000);
    }

    // A 10 s tone at 0.5 on the stereo sink, playing, with its stall and end syncs.
    void PlayTone() {
        const std::string path = folder.File("tone.wav");
        test::WriteFloatWav(path, 44100, 2, test::Tone(1000, 0.5f, 44100, 2, 441000));
        TDeviceInfo info;
        int32_t stereo = -1;
        for (uint32_t n = 1; GetDeviceInfo(n, info); ++n)
            if (info.driver == "kestrova_stereo") stereo = static_cast<int32_t>(n);
        ASSERT_GT(stereo, 0);
        ASSERT_TRUE(Init(stereo, 44100, 0));
        m_stream = StreamCreateFile(path, SAMPLE_FLOAT);
        ASSERT_NE(m_stream, 0u);
        ASSERT_NE(ChannelSetSync(m_stream, SYNC_STALL, 0, &ServerReturnStallProc, &syncs), 0u);
        ASSERT_NE(ChannelSetSync(m_stream, SYNC_END, 0, &ServerReturnEndProc, &syncs), 0u);
        ASSERT_TRUE(ChannelPlay(m_stream, false));
        ASSERT_TRUE(test::WaitUntil([this] { return ChannelGetPosition(m_stream, POS_BYTE) > 0; }));
    }

    // The peak of the tone on the stereo sink's monitor over about half a second.
    double HeardPeak() {
        TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("monitor.raw"));
        if (!recording.Start()) return -1;
        if (!recording.RecordFor(0.5)) return -1;
        return test::MeasureTone(recording.Stop(), 2, 44100, 0).peak;
    }

    test::TTempFolder folder;
    TServerReturnSyncs syncs;
    HSTREAM m_stream = 0;
};

TEST_F(SoundServerReturnTest, AServerBackWithinTheGraceTakesTheChannelOnWhereItWas) {
    KESTROVA_REQUIRE_PULSE();
    TPulseTestServer& server = TPulseTestServer::Instance();
    // Long enough for a server that a busy machine starts slowly to be back within it.
    pulse::TPulseConnection::Instance().SetGraceForTest(std::chrono::seconds(20));
    ASSERT_NO_FATAL_FAILURE(PlayTone());
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(test::WaitUntil([this] { return syncs.stalled.load() == 1; }, 5000)) << "no stall was told";
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_STALLED);
    const QWORD stalledAt = ChannelGetPosition(m_stream, POS_BYTE);
    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(test::WaitUntil([this] { return syncs.resumed.load() == 1; }, 5000)) << "the channel never resumed";
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_PLAYING);
    EXPECT_NEAR(HeardPeak(), 0.5, 0.005);
    EXPECT_GT(ChannelGetPosition(m_stream, POS_BYTE), stalledAt);
    EXPECT_EQ(syncs.ended.load(), 0) << "a server back within the grace ends nothing";
    EXPECT_EQ(syncs.stalled.load(), 1);
}

TEST_F(SoundServerReturnTest, AServerAwayBeyondTheGraceEndsTheChannelWhichPlaysAgainOnceItIsBack) {
    KESTROVA_REQUIRE_PULSE();
    TPulseTestServer& server = TPulseTestServer::Instance();
    ASSERT_NO_FATAL_FAILURE(PlayTone());
    const TServerReturnClock::time_point killed = TServerReturnClock::now();
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(test::WaitUntil([this] { return syncs.ended.load() == 1; }, 6000)) << "the channel never ended";
    const double endedAfter =
        (syncs.endedAtMs.load() -
         std::chrono::duration_cast<std::chrono::milliseconds>(killed.time_since_epoch()).count()) /
        1000.0;
    std::printf("ended %.3f s after the server was killed\n", endedAfter);
    const double grace = std::chrono::duration<double>(pulse::kServerGrace).count();
    EXPECT_GE(endedAfter, grace - 0.1);
    EXPECT_LE(endedAfter, grace + 0.5);
    EXPECT_EQ(syncs.stalled.load(), 1) << "stalled before it ended";
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_STOPPED);

    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(test::WaitUntil([] { return !pulse::TPulseConnection::Instance().Down(); }, 15000));
    EXPECT_EQ(syncs.resumed.load(), 0) << "an ended channel does not resume by itself";
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_STOPPED);
    ASSERT_TRUE(ChannelPlay(m_stream, true));
    EXPECT_EQ(ChannelIsActive(m_stream), ACTIVE_PLAYING);
    EXPECT_NEAR(HeardPeak(), 0.5, 0.005) << "played on a stream of the new connection";
}

} // namespace
} // namespace kestrova::sound

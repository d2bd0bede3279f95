// Automation when the sound server goes away: an instance started as the program starts it plays
// a playlist on card 1 of the tests' private server, the test kills that server by its PID and
// starts a new one on the same socket. The on-air item must end within the grace, the loss and
// the return are logged once each, and the next item is heard on the new server on the same
// device without a restart. And an instance started while no server runs finds the cards once
// one appears.

#include "core/contracts/audio_device_list.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "heard_playout_fixture.h"
#include "sound/pulse/pulse_connection.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kestrova::test {
namespace {

using TLossClock = std::chrono::steady_clock;

constexpr uint32_t kLossRate = 44100;
constexpr double kLossAmplitude = 0.25;
constexpr double kLossLongTone = 440;
constexpr double kLossNextTone = 1000;
// Long enough to be heard on the new server even when the recorder starts late on a busy
// machine (the item plays as soon as the server is back).
constexpr double kLossNextSeconds = 3.0;
// Played once the cards have come, into a recording that already runs.
constexpr double kLossAppearedSeconds = 1.5;

double LossSecondsBetween(TLossClock::time_point from, TLossClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class SoundServerLossTest : public THeardPlayoutFixture {
protected:
    void TearDown() override {
        THeardPlayoutFixture::TearDown();
        // The other tests of this program play on the server: one that a failed check left dead
        // comes back.
        TPulseTestServer& server = TPulseTestServer::Instance();
        if (server.Pid() > 0 && server.Pactl("info") != 0) server.Restart();
    }

    // A stereo tone at amplitude 0.25 as a WAV file.
    std::string MakeTone(double frequency, double seconds) {
        const std::string file = folder.File("tone" + std::to_string(int(frequency)) + ".wav");
        const std::string command = "sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(file) + " synth " +
                                    std::to_string(seconds) + " sine " + std::to_string(frequency) + " vol " +
                                    std::to_string(kLossAmplitude) + " 2>&1";
        EXPECT_EQ(RunTool(command).exitCode, 0) << command;
        return file;
    }

    void AddItem(const std::string& file, const std::string& title) {
        TRef<IPlaylistItem> item = FileItem(file, title);
        ASSERT_TRUE(item) << file;
        control->Add(IBaseList::TItem(item.get()));
    }

    // The player that plays the item of that title on air now, or -1.
    int32_t PlayerOnAir(const std::string& title) {
        for (int32_t player = 0; player < control->GetPlayerCount(); ++player) {
            TOrdinaryPlayerControl& playerControl = control->GetPlayer(player);
            const TPlayerState state = playerControl.GetState();
            if ((state == psPlaying || state == psFading) && playerControl.GetItem() &&
                playerControl.GetItem()->GetTitle() == title)
                return player;
        }
        return -1;
    }

    // System log entries of that category beginning with start.
    int32_t LogCount(TLogCategory category, const std::string& start) {
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        int32_t count = 0;
        for (int32_t i = 0; i < entries->GetCount(); ++i) {
            TRef<ILogEntry> entry = entries->GetItem(i);
            if (entry->GetCategory() == category && entry->GetMessage().rfind(start, 0) == 0) ++count;
        }
        return count;
    }

    std::vector<std::string> PlaybackDeviceIDs() {
        std::vector<std::string> ids;
        TRef<IPlaybackDeviceList> list = instance->GetPlaybackDevices();
        for (int32_t i = 0; i < list->GetCount(); ++i) ids.push_back(list->GetAudioDevice(i)->GetID());
        return ids;
    }
};

struct TLossModeRow {
    const char* mode; // "Mode" of card 1
    const char* name;
};

// The direct device ends the item's own channel; the pair's mixer waits for the server and ends
// the sources it mixed.
class SoundServerLossModesTest : public SoundServerLossTest, public ::testing::WithParamInterface<TLossModeRow> {};

TEST_P(SoundServerLossModesTest, OnAirItemEndsWithinTheGraceAndTheNextIsHeardOnTheNewServer) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOLS("sox", "parecord");
    TPulseTestServer& server = TPulseTestServer::Instance();
    const std::string longTone = MakeTone(kLossLongTone, 20.0);
    const std::string nextTone = MakeTone(kLossNextTone, kLossNextSeconds);
    StartInstance(GetParam().mode);
    MakeControl();
    ASSERT_NO_FATAL_FAILURE(AddItem(longTone, "1"));
    ASSERT_NO_FATAL_FAILURE(AddItem(nextTone, "2"));
    for (int32_t player = 0; player < 2; ++player)
        ASSERT_EQ(control->GetPlayer(player).GetPlaybackDevice()->GetID(), "BASS:1:0");

    control->SetAutomation(true);
    const TLossClock::time_point start = TLossClock::now();
    control->AutomationPlay();
    ASSERT_TRUE(WaitUntil([&] { return PlayerOnAir("1") >= 0; }, 5000)) << "the 20 s tone never went on air";

    // It plays a while before the server goes.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1500));
    const TLossClock::time_point killed = TLossClock::now();
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitUntil([&] { return PlayerOnAir("1") < 0; }, 10000)) << "the on-air item never ended";
    const double endAfter = LossSecondsBetween(killed, TLossClock::now());
    std::printf("%s: the on-air item ended %.3f s after the server was killed\n", GetParam().name, endAfter);
    EXPECT_LE(endAfter, std::chrono::duration<double>(sound::pulse::kServerGrace).count() + 0.5);

    // The next item starts while the server is away: it waits for it.
    ASSERT_TRUE(WaitUntil([&] { return PlayerOnAir("2") >= 0; }, 3000)) << "the next item did not start";
    const TLossClock::time_point nextStarted = TLossClock::now();
    const int32_t nextPlayer = PlayerOnAir("2");

    // The next item waits a second for the server to come back.
    std::this_thread::sleep_until(nextStarted + std::chrono::seconds(1));
    ASSERT_TRUE(server.Restart());
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("monitor.raw"));
    ASSERT_TRUE(recording.Start());
    const TLossClock::time_point recordingStarted = TLossClock::now();
    const bool emptied = WaitUntilEmpty(std::chrono::seconds(30));
    // The end is reported when the item's end is heard: let the rest reach the sink.
    ASSERT_TRUE(recording.RecordFor(0.7));
    const std::vector<float> samples = recording.Stop();
    ASSERT_TRUE(emptied) << "the playlist never ran empty";

    const TToneSpan span =
        MeasureToneSpan(ToneAmplitudes(samples, 2, kLossRate, 0, kLossNextTone), kLossAmplitude / 4);
    ASSERT_TRUE(span.heard) << "the next item was never heard on the new server";
    const double heardAfter = LossSecondsBetween(nextStarted, recordingStarted) + span.onsetSeconds;
    std::printf("%s: the next item was heard %.3f s after its start (%.3f s into the recording), for %.3f s, "
                "%zu silent windows\n",
                GetParam().name, heardAfter, span.onsetSeconds, span.Seconds(), span.missingWindows);
    EXPECT_NEAR(span.level, kLossAmplitude, 0.02);
    // The item may have begun before the recorder, which starts on the new server too: its start
    // and length tell only when the recording heard its onset. One heard from the recording's
    // first window played no later than a busy machine let the recorder listen.
    if (span.onsetSeconds > 0.05) {
        EXPECT_LE(heardAfter, 5.0);
        EXPECT_NEAR(span.Seconds(), kLossNextSeconds, 0.1) << "heard whole, from its start";
    }
    EXPECT_EQ(span.missingWindows, 0u);
    EXPECT_EQ(control->GetPlayer(nextPlayer).GetPlaybackDevice()->GetID(), "BASS:1:0");
    EXPECT_EQ(LogCount(lcError, "PulseAudio connection lost"), 1);
    EXPECT_EQ(LogCount(lcInfo, "PulseAudio connection restored"), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoundServerLossModesTest,
                         ::testing::Values(TLossModeRow{"", "HardwareMixing"},
                                           TLossModeRow{"SoftwareMixing", "SoftwareMixing"}),
                         [](const ::testing::TestParamInfo<TLossModeRow>& row) { return std::string(row.param.name); });

TEST_F(SoundServerLossTest, StartedWithoutServerListsTheCardsWhenOneAppears) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOLS("sox", "parecord");
    TPulseTestServer& server = TPulseTestServer::Instance();
    const std::string tone = MakeTone(kLossNextTone, kLossAppearedSeconds);
    ASSERT_TRUE(server.Kill());
    StartInstance("");
    EXPECT_EQ(PlaybackDeviceIDs(), std::vector<std::string>{"NOAUDIO"});
    EXPECT_EQ(LogCount(lcWarning, "No sound server: "), 1);
    MakeControl();
    EXPECT_EQ(control->GetPlayer(0).GetPlaybackDevice()->GetID(), "NOAUDIO");

    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::string> ids = PlaybackDeviceIDs();
            return std::find(ids.begin(), ids.end(), "BASS:1:0") != ids.end();
        },
        20000))
        << "the cards never came";
    // The players take the card they are assigned to.
    ASSERT_TRUE(WaitUntil([&] { return control->GetPlayer(0).GetPlaybackDevice()->GetID() == "BASS:1:0"; }, 5000));
    EXPECT_EQ(LogCount(lcInfo, "PulseAudio connection restored"), 1);

    ASSERT_NO_FATAL_FAILURE(AddItem(tone, "1"));
    control->SetAutomation(true);
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("monitor.raw"));
    ASSERT_TRUE(recording.Start());
    control->AutomationPlay();
    const bool emptied = WaitUntilEmpty(std::chrono::seconds(30));
    ASSERT_TRUE(recording.RecordFor(0.7));
    const std::vector<float> samples = recording.Stop();
    ASSERT_TRUE(emptied) << "the playlist never ran empty";
    const TToneSpan span = MeasureToneSpan(ToneAmplitudes(samples, 2, kLossRate, 0, kLossNextTone), kLossAmplitude / 4);
    ASSERT_TRUE(span.heard) << "the item was not heard on the card that appeared";
    EXPECT_NEAR(span.Seconds(), kLossAppearedSeconds, 0.05);
}

} // namespace
} // namespace kestrova::test

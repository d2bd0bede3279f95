// Automation over an item whose start cannot reach its sink, heard on the test sound server: three
// tone items in one playlist, the second on a player whose output refuses it (the sink unloaded
// after the item was loaded, or a stream the layer's test switch refuses). The second must be
// skipped with one warning that names it and the layer's error, never shown playing, and the
// third heard right after the first. The silent device has no sink, so nothing refuses it there:
// its row checks that its item still plays through.

#include "core/base_message.h"
#include "core/contracts/factory.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/kestrova_instance.h"
#include "core/message_queue.h"
#include "headless_playout_instance.h"
#include "playout/playback_control.h"
#include "sound/bass_errors.h"
#include "sound/graph/playback.h"
#include "sound/sound.h"
#include "support/pulse_test_server.h"
#include "support/test_files.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

constexpr uint32_t kFailedStartRate = 44100;
constexpr double kFailedStartItemSeconds = 1.5;
constexpr double kFailedStartAmplitude = 0.25;
constexpr double kFailedStartTones[] = {440, 1000, 2200};

enum class TStartFailure {
    SinkUnloaded,        // the second player's sink is unloaded once its item is loaded
    StreamRefused,       // the layer refuses the second item's stream once it is loaded
    MixerStreamRefused,  // the layer refuses the second player's mixer until the second item's load
    None,                // nothing refuses
};

struct TFailedStartRow {
    const char* name;
    const char* mode;          // "Mode" of the cards
    const char* secondPlayer;  // the second player's device
    TStartFailure failure;
};

class FailedStartPlayoutTest : public ::testing::TestWithParam<TFailedStartRow> {
protected:
    void TearDown() override {
        sound::internal::RefuseSinkStreams(0, 0);
        for (auto& queue : m_playerQueues) queue.second->RemoveObserver(queue.first->Handle());
        if (control) {
            control->SetAutomation(false);
            if (m_queue) control->RemoveObserver(m_queue->Handle());
        }
        control = nullptr;
        m_playerQueues.clear();
        m_queue.reset();
        EndHeadlessPlayoutInstance(instance);
        if (m_sinkUnloaded) {
            TPulseTestServer::Instance().ReloadSink("kestrova_six");
            TPulseTestServer::Instance().RestoreSinkOrder();
        }
    }

    std::string MakeTone(double frequency) {
        const std::string file = folder.File(Format("start%d.wav", static_cast<int>(frequency)));
        const std::string command = "sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(file) + " synth " +
                                    std::to_string(kFailedStartItemSeconds) + " sine " + std::to_string(frequency) +
                                    " vol " + std::to_string(kFailedStartAmplitude) + " 2>&1";
        EXPECT_EQ(RunTool(command).exitCode, 0) << command;
        return file;
    }

    void StartInstance(const TFailedStartRow& row, int32_t playerCount) {
        const std::string root = folder.File("root");
        std::filesystem::create_directories(root + "/config");
        WriteBytes(root + "/config/devices.ini",
                   std::string("[Playback]\nPlayer0_0=BASS:1:0\nPlayer0_1=") + row.secondPlayer + "\n");
        WriteBytes(root + "/config/bass.ini", std::string("[Device 1]\nName=kestrova_stereo\nMode=") + row.mode +
                                                  "\n[Device 2]\nName=kestrova_six\nMode=" + row.mode + "\n");
        // Played items stay in the list, so that what became of the second can be read; the
        // player count is the row's, so a test can add the second player later.
        std::string playlist = Format("[Playlist0]\nCleanUpHistory=0\nPlayerCount=%d\n", playerCount);
        if (row.failure == TStartFailure::MixerStreamRefused) playlist += "PrebufferCount=0\n";
        WriteBytes(root + "/config/Kestrova.ini", playlist);
        instance = StartHeadlessPlayoutInstance(root);
        const TInstanceRef inst(instance.get());
        control = New<TPlaybackControl>(inst, 0);
        m_queue = std::make_unique<TDefaultMessageQueue>(inst, nullptr);
        m_queue->SetOnMessage([this](const TMessageRef& m) {
            if (m->GetMessageType() != "PLAYBACKCONTROL_PLAYLISTEMPTY") return;
            std::lock_guard guard(m_lock);
            m_empty = true;
            m_changed.notify_all();
        });
        control->AddObserver(m_queue->Handle());
    }

    // Records the items the players start and the states the second player takes.
    void ObservePlayer(int32_t index) {
        auto queue = std::make_unique<TDefaultMessageQueue>(TInstanceRef(instance.get()), nullptr);
        queue->SetOnMessage([this, index](const TMessageRef& m) {
            std::lock_guard guard(m_lock);
            if (m->GetMessageType() == "PLAYERCONTROL_START" && m->GetDataCount() >= 4) {
                if (TRef<IPlaylistItem> item = m->GetData(3).AsIntf<IPlaylistItem>())
                    m_started.push_back(item->GetTitle());
            } else if (m->GetMessageType() == "PLAYERCONTROL_STATECHANGE" && index == 1 && m->GetDataCount() >= 5) {
                m_secondStates.push_back(static_cast<TPlayerState>(m->GetData(4).AsInteger()));
            }
        });
        TOrdinaryPlayerControl& player = control->GetPlayer(index);
        player.AddObserver(queue->Handle());
        m_playerQueues.emplace_back(std::move(queue), &player);
    }

    void AddItems() {
        for (size_t i = 0; i < std::size(kFailedStartTones); ++i) {
            TRef<IPlaylistItem> item(instance->GetFactory()
                                         ->CreateFilePlaylistItem(MakeTone(kFailedStartTones[i]),
                                                                  TFileImportTasks{fitDuration})
                                         .get());
            ASSERT_TRUE(item);
            item->SetTitle(std::to_string(i + 1));
            control->Add(IBaseList::TItem(item.get()));
        }
    }

    // Returns once the messages posted so far were delivered.
    void WaitForDispatcher() {
        std::atomic<bool> delivered{false};
        TDefaultMessageQueue barrier(TInstanceRef(instance.get()), nullptr);
        barrier.SetOnMessage([&](const TMessageRef&) { delivered = true; });
        instance->GetMessageDispatcher()->PostMessage(barrier.Handle(), NewMessage("FAILEDSTART_BARRIER", 0));
        ASSERT_TRUE(::kestrova::test::WaitUntil([&] { return delivered.load(); }, 5000));
    }

    bool WaitUntilEmpty(std::chrono::seconds timeout) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, timeout, [this] { return m_empty; });
    }

    bool SecondPlayerHoldsItem(const std::string& title) {
        TOrdinaryPlayerControl& player = control->GetPlayer(1);
        TRef<IPlaylistItem> item = player.GetItem();
        return player.GetState() == psLoaded && item && item->GetTitle() == title;
    }

    // The system log's entries of a category.
    std::vector<std::string> LogEntries(TLogCategory category) {
        std::vector<std::string> texts;
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        for (int32_t i = 0; entries && i < entries->GetCount(); ++i)
            if (TRef<ILogEntry> entry = entries->GetItem(i); entry && entry->GetCategory() == category)
                texts.push_back(entry->GetMessage());
        return texts;
    }

    std::vector<std::string> Started() {
        std::lock_guard guard(m_lock);
        return m_started;
    }
    std::vector<TPlayerState> SecondStates() {
        std::lock_guard guard(m_lock);
        return m_secondStates;
    }

    TTempFolder folder;
    TRef<TKestrovaInstance> instance;
    TRef<TPlaybackControl> control;
    bool m_sinkUnloaded = false;

private:
    std::unique_ptr<TDefaultMessageQueue> m_queue;
    std::vector<std::pair<std::unique_ptr<TDefaultMessageQueue>, TOrdinaryPlayerControl*>> m_playerQueues;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_empty = false;
    std::vector<std::string> m_started;
    std::vector<TPlayerState> m_secondStates;
};

TEST_P(FailedStartPlayoutTest, TheSecondIsSkippedWithOneWarningAndTheThirdFollowsTheFirst) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOLS("sox", "parecord");
    const TFailedStartRow& row = GetParam();
    const bool fails = row.failure != TStartFailure::None;
    const std::string layerError = "BASS_ChannelPlay: " + BassErrorText(sound::ERROR_INIT);

    if (row.failure == TStartFailure::MixerStreamRefused) {
        // The pair mixer starts with its first holder, the second player, which is made while the
        // sink refuses its streams: the player keeps no hold, and each load tries the mixer anew.
        StartInstance(row, 1);
        sound::internal::RefuseSinkStreams(1, 1000);
        control->SetPlayerCount(2);
        WaitForDispatcher(); // the players take their devices again on the configuration's change
        const std::vector<std::string> errors = LogEntries(lcError);
        EXPECT_GE(std::count(errors.begin(), errors.end(), std::string(row.secondPlayer) + ": " + layerError), 1)
            << "the second player's mixer was not refused when it was made";
        // The sink refuses once more, for the second item's load, and then takes streams again.
        sound::internal::RefuseSinkStreams(1, 1);
    } else {
        StartInstance(row, 2);
    }
    ObservePlayer(0);
    ObservePlayer(1);
    // In automation from the start, so that the players load the items as they come.
    control->SetAutomation(true);
    ASSERT_NO_FATAL_FAILURE(AddItems());
    TMonitorRecording recording("kestrova_stereo", 2, "front-left,front-right", folder.File("monitor.raw"));
    ASSERT_TRUE(recording.Start());
    control->AutomationPlay();

    if (row.failure == TStartFailure::SinkUnloaded || row.failure == TStartFailure::StreamRefused) {
        ASSERT_TRUE(::kestrova::test::WaitUntil([&] { return SecondPlayerHoldsItem("2"); }, 5000)) << "the second item was not loaded";
        if (row.failure == TStartFailure::SinkUnloaded) {
            m_sinkUnloaded = true;
            ASSERT_EQ(TPulseTestServer::Instance().Pactl(
                          "unload-module $(PULSE_SERVER='" + TPulseTestServer::Instance().Server() +
                          "' pactl list short modules | awk '/sink_name=kestrova_six[ \\t]/{print $1}')"),
                      0);
        } else {
            sound::internal::RefuseSinkStreams(1, 1);
        }
    }
    const bool emptied = WaitUntilEmpty(std::chrono::seconds(30));
    // The end is told when the last item's end is mixed: let the rest reach the sink.
    ASSERT_TRUE(recording.RecordFor(0.7));
    const std::vector<float> samples = recording.Stop();
    ASSERT_TRUE(emptied) << "the playlist never ran empty: automation waits on the second item, its player in state "
                         << static_cast<int>(control->GetPlayer(1).GetState()) << " (psPlaying is "
                         << static_cast<int>(psPlaying) << ")";

    // The second item was never shown playing, and the player showed the error instead.
    const std::vector<std::string> started = Started();
    const std::vector<std::string> expectedStarts =
        fails ? std::vector<std::string>{"1", "3"} : std::vector<std::string>{"1", "2", "3"};
    EXPECT_EQ(started, expectedStarts);
    const std::vector<TPlayerState> states = SecondStates();
    EXPECT_EQ(std::count(states.begin(), states.end(), psError), fails ? 1 : 0);

    // One warning names the item and the layer's error.
    const std::vector<std::string> warnings = LogEntries(lcWarning);
    const std::string skipped = Format("Skipping erroneous item \"%s\": %s", "2", layerError);
    size_t naming = 0;
    for (const std::string& warning : warnings) naming += warning.find("\"2\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(naming, fails ? 1u : 0u);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), skipped), fails ? 1 : 0);

    // Marked as automation marks an item it could not play: passed over, never started.
    TRef<IActivePlaylistItemMetadata> second = control->GetActivePlaylistItemMetadata(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetState(), pisHistory);
    EXPECT_EQ(second->GetStatusFlags().Contains(pisfWasStarted), !fails);

    std::vector<TToneSpan> spans;
    for (size_t i = 0; i < std::size(kFailedStartTones); ++i) {
        if (i == 1) continue; // the second is never heard on the stereo sink
        const TToneSpan span = MeasureToneSpan(
            ToneAmplitudes(samples, 2, kFailedStartRate, 0, kFailedStartTones[i]), kFailedStartAmplitude / 4);
        SCOPED_TRACE(Format("%d Hz", static_cast<int>(kFailedStartTones[i])));
        ASSERT_TRUE(span.heard);
        EXPECT_NEAR(span.level, kFailedStartAmplitude, 0.02);
        // Whole, also the third on a pair mixer made only for it: the mixer, let go of as the
        // item ends, plays out what it holds before its stream goes.
        EXPECT_NEAR(span.Seconds(), kFailedStartItemSeconds, 0.05);
        spans.push_back(span);
    }
    const TToneSpan second2 =
        MeasureToneSpan(ToneAmplitudes(samples, 2, kFailedStartRate, 0, kFailedStartTones[1]), kFailedStartAmplitude / 4);
    EXPECT_FALSE(second2.heard);
    const double gap = spans[1].onsetSeconds - spans[0].endSeconds;
    std::printf("%s: first ends at %.3f s, third starts at %.3f s: gap %.3f s\n", row.name, spans[0].endSeconds,
                spans[1].onsetSeconds, gap);
    if (fails) {
        EXPECT_GE(gap, -0.02);
        EXPECT_LT(gap, 1.0);
    } else {
        // The second plays its whole length on the silent device between them.
        EXPECT_NEAR(gap, kFailedStartItemSeconds, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StartFailures, FailedStartPlayoutTest,
    ::testing::Values(TFailedStartRow{"DirectSinkUnloaded", "", "BASS:2:0", TStartFailure::SinkUnloaded},
                      TFailedStartRow{"DirectStreamRefused", "", "BASS:1:1", TStartFailure::StreamRefused},
                      TFailedStartRow{"PairMixerStreamRefused", "SoftwareMixing", "BASS:1:1",
                                      TStartFailure::MixerStreamRefused},
                      TFailedStartRow{"SilentDevice", "", "NOAUDIO", TStartFailure::None}),
    [](const ::testing::TestParamInfo<TFailedStartRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace kestrova::test

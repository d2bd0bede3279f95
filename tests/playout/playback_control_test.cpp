// A playout playlist's players, settings, playback states and the automation switch.

#include "core/base_message.h"
#include "support/playback_control_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

namespace kestrova::test {
namespace {

using PlaybackControlTest = PlaybackControlFixture;

TEST_F(PlaybackControlTest, DefaultPlayersAndSettings) {
    quietPasses = false;
    TPlaybackControl& playlist = Make();
    ASSERT_EQ(playlist.GetPlayerCount(), 2);
    EXPECT_EQ(playlist.GetPlayer(0).GetCaption(), "A");
    EXPECT_EQ(playlist.GetPlayer(1).GetCaption(), "B");
    EXPECT_EQ(playlist.GetPlayer(0).GetCommandID(), "PLAYER 1-1");
    EXPECT_EQ(playlist.GetPlayer(1).GetCommandID(), "PLAYER 1-2");
    EXPECT_EQ(playlist.GetOptions().Bits(), 0x3CDu);
    EXPECT_EQ(playlist.GetPrebufferCount(), 5);
    EXPECT_EQ(playlist.GetMaxHistoryCount(), 0);
    // An index past the last player and a negative one both throw instead of being clamped.
    EXPECT_THROW(playlist.GetPlayer(5), ERangeError);
    EXPECT_THROW(playlist.GetPlayer(-1), ERangeError);
}

TEST_F(PlaybackControlTest, PlayerCountFromSettingsAndShrinking) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPlayerCount=3\nPrebufferCount=0\n");
    ASSERT_EQ(playlist.GetPlayerCount(), 3);
    EXPECT_EQ(deviceConfig->GetPlaybackDevice("Player0_2").get(), static_cast<IPlaybackDevice*>(device.get()));
    ASSERT_GT(NodesStartingWith("Player0_2"), 0);
    // Taken before shrinking, to show that removing players 1 and 2 leaves the nodes of player 0
    // alone.
    const int kept = NodesStartingWith("Player0_0");
    playlist.AddObserver(observer->Handle());
    ClearPosted();
    playlist.SetPlayerCount(1);
    EXPECT_EQ(playlist.GetPlayerCount(), 1);
    EXPECT_THROW(playlist.GetPlayer(1), ERangeError);
    // Several change messages may be posted, and one may carry further bits, so a single message
    // with the players bit set is enough.
    bool changed = false;
    for (const auto& posted : Posted())
        if (posted.type == "PLAYLIST_CHANGE" && !posted.data.empty())
            changed = changed || (posted.data[0].AsInteger() & TPlaybackControl::kPlayersChanged);
    EXPECT_TRUE(changed);
    EXPECT_EQ(NodesStartingWith("Player0_1"), 0);
    EXPECT_EQ(NodesStartingWith("Player0_2"), 0);
    EXPECT_EQ(NodesStartingWith("Player0_0"), kept);
}

// The loader's build asks for the playlist's lock while another thread removes its player with
// that lock held. If the removal waited for the loader before letting go of the lock, neither
// could go on.
TEST_F(PlaybackControlTest, ShrinkingWhileARemovedPlayerLoadsFreesItOutsideTheLock) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(1);
    std::atomic<bool> building{false};
    std::atomic<bool> release{false};
    // A build that needs the playlist's lock, as one reading its item's list does.
    device->OnBuild = [&, build = device->OnBuild](const TDeviceCall& call) {
        // Tells the test that the loader is inside the build. It is then held there until the
        // shrinking thread has the lock.
        building = true;
        while (!release) std::this_thread::yield();
        // Takes the playlist's lock, which the bracket of the shrinking thread holds by now.
        playlist.GetCount();
        return build(call);
    };
    playlist.GetPlayer(1).LoadItem(items[0], true);
    while (!building) std::this_thread::yield();
    auto shrink = std::async(std::launch::async, [&] {
        // The caller's own bracket is still open while the player count changes.
        TUpdateBracket bracket(&playlist);
        // Set only after the bracket is open. Released earlier, the build could get through
        // GetCount before the lock was taken, and the test would prove nothing.
        release = true;
        playlist.SetPlayerCount(1);
    });
    if (shrink.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The two threads wait for each other for good: nothing would end this test.
        std::fputs("SetPlayerCount deadlocked with the removed player's loader\n", stderr);
        // Leaves without running destructors: the future from std::async would wait in its
        // destructor for a thread that never ends.
        std::_Exit(1);
    }
    shrink.get();
    EXPECT_EQ(playlist.GetPlayerCount(), 1);
    EXPECT_EQ(NodesStartingWith("Player0_1"), 0);
    EXPECT_EQ(device->CallCount(), 1u);
}

TEST_F(PlaybackControlTest, BracketOnPlaylistKeepsPlayerGettersOut) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    TOrdinaryPlayerControl& player = playlist.GetPlayer(0);
    // Declared outside the bracket because the reader must outlive it: it is created while the
    // lock is held and finishes after the release.
    std::optional<TBlockedReader> reader;
    {
        TUpdateBracket bracket(&playlist);
        // Reading a player's state has to wait for the playlist's bracket, since both are guarded
        // together. A caller can therefore change several players without a reader seeing them
        // half changed.
        reader.emplace([&] { player.GetState(); });
        EXPECT_TRUE(reader->StillWaiting());
    }
    EXPECT_TRUE(reader->Finish());
}

TEST_F(PlaybackControlTest, ItemPlaybackStates) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(2);
    // The starting values differ from the expected ones, so the checks prove that all three are
    // written even for an item in no player, which yields pbsNone, -1 and -1.0.
    TPlaybackState state = pbsPlaying;
    int32_t player = 7;
    TTimeValue position = 7;
    playlist.GetItemPlaybackState(0, state, player, position);
    EXPECT_EQ(state, pbsNone);
    EXPECT_EQ(player, -1);
    EXPECT_EQ(position, -1.0);

    TOrdinaryPlayerControl& a = LoadInto(1, items[0]);
    playlist.GetItemPlaybackState(0, state, player, position);
    EXPECT_EQ(state, pbsBuffered);
    EXPECT_EQ(player, 1);

    struct TCase {
        TPlayerState player;
        TPlaybackState expected;
    };
    // Loaded and stopped both count as buffered. An item whose player is still loading has no
    // playback state yet, although it already belongs to that player.
    for (const TCase& c : std::vector<TCase>{{psLoaded, pbsBuffered}, {psStopped, pbsBuffered},
                                             {psPlaying, pbsPlaying}, {psPaused, pbsPaused},
                                             {psFading, pbsFading}, {psEOF, pbsEOF},
                                             {psError, pbsError}, {psLoading, pbsNone}}) {
        // The state is set directly, so each mapping is checked without playing the item to that
        // point.
        a.SetState(c.player);
        playlist.GetItemPlaybackState(0, state, player, position);
        EXPECT_EQ(state, c.expected) << int(c.player);
    }
}

TEST_F(PlaybackControlTest, PlayerTimesOfPlayingAndLoadedItems) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(2);
    LoadInto(0, items[0]);
    LoadInto(1, items[1]);
    playlist.GetPlayer(0).Start();
    Advance(2000);
    bool active = true;
    // The -5 marks show which values a call leaves untouched.
    TTimeValue position = -5, startPosition = -5;
    TDateTime startTime(-5.0);
    // Item 1 is loaded but not started: the call reports it as inactive and leaves the position as
    // it was, so callers must look at the active flag first.
    playlist.GetPlayerTimes(1, active, position, startPosition, startTime);
    EXPECT_FALSE(active);
    EXPECT_EQ(position, -5.0);
    // Item 0 was started from its beginning and the clock moved on 2000 ms, hence a position near
    // 2.0 s and a start position of 0.
    playlist.GetPlayerTimes(0, active, position, startPosition, startTime);
    EXPECT_TRUE(active);
    EXPECT_NEAR(position, 2.0, 0.1);
    EXPECT_EQ(startPosition, 0.0);
    EXPECT_GT(startTime.Value, 0.0);
}

TEST_F(PlaybackControlTest, AutomationSwitch) {
    TPlaybackControl& playlist = Make("[Playlist0]\nAllowAutomation=off\nPrebufferCount=0\n");
    // Without plcoAllowAutomation the request is ignored without an exception, and automation
    // stays off.
    playlist.SetAutomation(true);
    EXPECT_FALSE(playlist.GetAutomation());
    playlist.SetOptions(playlist.GetOptions() | TPlaybackControlOptions{plcoAllowAutomation});
    auto items = AddItems(3);
    LoadInto(0, items[0]);
    TOrdinaryPlayerControl& b = LoadInto(1, items[1]);
    b.Start();
    // Automation would load the emptied player again.
    playlist.GetPlayer(0).SetOptions(playlist.GetPlayer(0).GetOptions() - TPlayerControlOptions{poUseInAutomation});
    // Lets the work set off by loading and starting settle before the observer is added, so that
    // its messages are not taken for those of the switch.
    clock.WaitUntilSettled();
    playlist.AddObserver(observer->Handle());
    ClearPosted();
    playlist.SetAutomation(true);
    EXPECT_TRUE(playlist.GetAutomation());
    EXPECT_TRUE(playlist.GetAutomationPlaying());
    // Switching on empties the player that was loaded but not playing. The playing one goes on
    // untouched, gets automatic fade-out and makes automation count as playing at once.
    EXPECT_EQ(playlist.GetPlayer(0).GetState(), psEmpty);
    EXPECT_EQ(b.GetState(), psPlaying);
    EXPECT_TRUE(b.GetAutoFadeOut());
    auto data = DataOf("PLAYBACKCONTROL_AUTOMATIONON");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0][0].AsInteger(), 0);
}

TEST_F(PlaybackControlTest, AutomationSwitchClearsFinishedAndFailedPlayers) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(2);
    TRef<IPlaylistItem> failing = FailingOn(*device);
    playlist.Add(IBaseList::TItem(failing.get()));
    TOrdinaryPlayerControl& a = LoadInto(0, items[0]);
    a.Start();
    // Long enough for the item to play to its end, which the next line makes sure of.
    Advance(31000);
    ASSERT_EQ(a.GetState(), psEOF);
    TOrdinaryPlayerControl& b = LoadInto(1, failing);
    ASSERT_EQ(b.GetState(), psError);
    // Automation would load the emptied players again.
    for (TOrdinaryPlayerControl* player : {&a, &b})
        player->SetOptions(player->GetOptions() - TPlayerControlOptions{poUseInAutomation});
    playlist.SetAutomation(true);
    clock.WaitUntilSettled();
    // One player had finished and the other had failed, so nothing is left that automation could
    // count as playing.
    EXPECT_FALSE(playlist.GetAutomationPlaying());
    for (TOrdinaryPlayerControl* player : {&a, &b}) {
        EXPECT_EQ(player->GetState(), psEmpty);
        EXPECT_TRUE(player->GetAutoFadeOut());
    }
    // The finished item and the failed one both become history. Item 1, which was in no player,
    // stays to be played.
    EXPECT_EQ(StateOf(0), pisHistory);
    EXPECT_EQ(StateOf(1), pisNormal);
    EXPECT_EQ(StateOf(2), pisHistory);
    std::vector<std::string> warnings;
    for (const auto& entry : instance->Logger().Entries())
        if (entry.message.starts_with("Skipping")) warnings.push_back(entry.message);
    // The whole list is compared, so the finished item must not be reported as skipped: just the
    // failed one is, along with its error.
    EXPECT_EQ(warnings, std::vector<std::string>{"Skipping erroneous item \"" + failing->GetSummary() +
                                                 "\": cannot open X"});
}

TEST_F(PlaybackControlTest, AutomationSwitchEndsPreListeningUnlessIndependent) {
    // Pre-listening a playing player needs poIndependentPFL; taking the option away afterwards
    // leaves a PFL that only the switch ends.
    for (bool independent : {false, true}) {
        SCOPED_TRACE(independent ? "independent" : "option taken away");
        TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
        auto items = AddItems(1);
        TOrdinaryPlayerControl& a = LoadInto(0, items[0]);
        // Must come before SetPFL, as pre-listening to a playing player is not possible without
        // it.
        a.SetOptions(a.GetOptions() | TPlayerControlOptions{poIndependentPFL});
        a.Start();
        a.SetPFL(true);
        ASSERT_TRUE(a.GetPFL());
        if (!independent) a.SetOptions(a.GetOptions() - TPlayerControlOptions{poIndependentPFL});
        playlist.SetAutomation(true);
        clock.WaitUntilSettled();
        // Whatever happens to the pre-listening, the switch must not interrupt the playout of the
        // item.
        EXPECT_EQ(a.GetState(), psPlaying);
        EXPECT_EQ(a.GetPFL(), independent);
    }
}

TEST_F(PlaybackControlTest, SinglePlayerAutomationChoosesTheNextPlayer) {
    // The playing player with the most left to play, else the first one used in automation.
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\n"
                                      "AutomationSinglePlayer=on\n[Player0_0]\nUseInAutomation=off\n");
    playlist.SetAutomation(true);
    // Nothing plays yet, so the first player used in automation is chosen: player 0 is excluded by
    // its settings, which leaves player 1.
    EXPECT_EQ(playlist.GetNextPlayer(), 1);
    EXPECT_FALSE(playlist.GetAutomationPlaying());
    // Off again, so that the test and not automation decides which item goes into which player.
    playlist.SetAutomation(false);
    auto items = AddItems(2);
    LoadInto(0, items[0]).Start();
    LoadInto(2, items[1]);
    Advance(10000);
    playlist.GetPlayer(2).Start();
    // Player 0 has now played for 10 + 5 = 15 s and player 2 for 5 s, so player 2 has more left
    // and is chosen over the one that started first.
    Advance(5000);
    playlist.SetAutomation(true);
    EXPECT_EQ(playlist.GetNextPlayer(), 2);
    EXPECT_TRUE(playlist.GetAutomationPlaying());
}

TEST_F(PlaybackControlTest, PreListeningPlayersChangesRunNoRoutine) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    clock.WaitUntilSettled();
    const int32_t before = playlist.GetUpdateState();
    // Posts a player's change as if it came from a player of the given type, which is the
    // message's first value.
    auto post = [&](TPlayerType type) {
        Inst()->GetMessageDispatcher()->PostMessage(
            playlist.GetMessageHandle(),
            NewMessage("PLAYERCONTROL_CHANGE", 0,
                       {TVariant(static_cast<uint8_t>(type)), TVariant(0), TVariant(0)}));
    };
    // One queue keeps the order: once the second has run, so has the first.
    post(ptPFLPlayer);
    // The ordinary player's change does run the routine, and so marks the point where the earlier
    // message has been handled too.
    post(ptOrdinaryPlayer);
    EXPECT_TRUE(Eventually([&] { return playlist.GetUpdateState() != before; }));
    clock.WaitUntilSettled();
    // Exactly one step on from the state before: had the pre-listening player's change run the
    // routine as well, there would be two.
    EXPECT_EQ(playlist.GetUpdateState(), NextUpdateState(before));
}

TEST_F(PlaybackControlTest, NextPlayerIsTheLoadedOneWithTheLowestIndex) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\n");
    auto items = AddItems(3);
    {
        // Holds both loads together, so the playlist does not choose a next player when just one
        // of them is loaded.
        TUpdateBracket bracket(&playlist);
        // The later item goes into the lower player. Player 2 must win because its item stands at
        // index 1 and that of player 0 at index 2: the position in the playlist decides, not the
        // player's number.
        playlist.GetPlayer(0).LoadItem(items[2], false);
        playlist.GetPlayer(2).LoadItem(items[1], false);
    }
    // The players' changes reach the playlist through its message thread.
    EXPECT_TRUE(Eventually([&] { return playlist.GetPlayer(2).GetIsNext(); }));
    EXPECT_FALSE(playlist.GetPlayer(0).GetIsNext());
    // Player 1 holds no item, so it cannot be next.
    EXPECT_FALSE(playlist.GetPlayer(1).GetIsNext());
}

} // namespace
} // namespace kestrova::test

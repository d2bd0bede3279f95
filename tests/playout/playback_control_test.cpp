// A playout playlist's players, settings, playback states and the automation switch.

#include "playback_control_fixture.h"

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

using PlaybackControlTest = PlaybackControlFixture;

TEST_F(PlaybackControlTest, DefaultPlayersAndSettings) {
    TPlaybackControl& playlist = Make();
    ASSERT_EQ(playlist.GetPlayerCount(), 2);
    EXPECT_EQ(playlist.GetPlayer(0).GetCaption(), "A");
    EXPECT_EQ(playlist.GetPlayer(1).GetCaption(), "B");
    EXPECT_EQ(playlist.GetPlayer(0).GetCommandID(), "PLAYER 1-1");
    EXPECT_EQ(playlist.GetPlayer(1).GetCommandID(), "PLAYER 1-2");
    EXPECT_EQ(playlist.GetOptions().Bits(), 0x3CDu);
    EXPECT_EQ(playlist.GetPrebufferCount(), 5);
    EXPECT_EQ(playlist.GetMaxHistoryCount(), 0);
    EXPECT_THROW(playlist.GetPlayer(5), ERangeError);
    EXPECT_THROW(playlist.GetPlayer(-1), ERangeError);
}

TEST_F(PlaybackControlTest, PlayerCountFromSettingsAndShrinking) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPlayerCount=3\nPrebufferCount=0\n");
    ASSERT_EQ(playlist.GetPlayerCount(), 3);
    EXPECT_EQ(deviceConfig->GetPlaybackDevice("Player0_2").get(), static_cast<IPlaybackDevice*>(device.get()));
    playlist.AddObserver(observer->Handle());
    ClearPosted();
    playlist.SetPlayerCount(1);
    EXPECT_EQ(playlist.GetPlayerCount(), 1);
    EXPECT_THROW(playlist.GetPlayer(1), ERangeError);
    bool changed = false;
    for (const auto& posted : Posted())
        if (posted.type == "PLAYLIST_CHANGE" && !posted.data.empty())
            changed = changed || (posted.data[0].AsInteger() & TPlaybackControl::kPlayersChanged);
    EXPECT_TRUE(changed);
    int nodes = 0;
    for (int32_t i = 0; i < deviceConfig->GetNodeCount(); ++i) {
        TAudioDeviceType type;
        std::string id, defaultID, path;
        TGUID filter;
        deviceConfig->GetNode(i, type, id, defaultID, path, filter);
        nodes += id.starts_with("Player0_1") || id.starts_with("Player0_2");
    }
    EXPECT_EQ(nodes, 0);
}

TEST_F(PlaybackControlTest, BracketOnPlaylistKeepsPlayerGettersOut) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    TOrdinaryPlayerControl& player = playlist.GetPlayer(0);
    std::atomic<bool> read{false};
    std::thread reader;
    {
        TUpdateBracket bracket(&playlist);
        reader = std::thread([&] {
            player.GetState();
            read = true;
        });
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
        EXPECT_FALSE(read);
    }
    reader.join();
    EXPECT_TRUE(read);
}

TEST_F(PlaybackControlTest, ItemPlaybackStates) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(2);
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
    for (const TCase& c : std::vector<TCase>{{psLoaded, pbsBuffered}, {psStopped, pbsBuffered},
                                             {psPlaying, pbsPlaying}, {psPaused, pbsPaused},
                                             {psFading, pbsFading}, {psEOF, pbsEOF},
                                             {psError, pbsError}, {psLoading, pbsNone}}) {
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
    TTimeValue position = -5, startPosition = -5;
    TDateTime startTime(-5.0);
    playlist.GetPlayerTimes(1, active, position, startPosition, startTime);
    EXPECT_FALSE(active);
    EXPECT_EQ(position, -5.0);
    playlist.GetPlayerTimes(0, active, position, startPosition, startTime);
    EXPECT_TRUE(active);
    EXPECT_NEAR(position, 2.0, 0.1);
    EXPECT_EQ(startPosition, 0.0);
    EXPECT_GT(startTime.Value, 0.0);
}

TEST_F(PlaybackControlTest, AutomationSwitch) {
    TPlaybackControl& playlist = Make("[Playlist0]\nAllowAutomation=off\nPrebufferCount=0\n");
    playlist.SetAutomation(true);
    EXPECT_FALSE(playlist.GetAutomation());
    playlist.SetOptions(playlist.GetOptions() | TPlaybackControlOptions{plcoAllowAutomation});
    auto items = AddItems(3);
    LoadInto(0, items[0]);
    TOrdinaryPlayerControl& b = LoadInto(1, items[1]);
    b.Start();
    clock.WaitUntilSettled();
    playlist.AddObserver(observer->Handle());
    ClearPosted();
    playlist.SetAutomation(true);
    EXPECT_TRUE(playlist.GetAutomation());
    EXPECT_TRUE(playlist.GetAutomationPlaying());
    EXPECT_EQ(playlist.GetPlayer(0).GetState(), psEmpty);
    EXPECT_EQ(b.GetState(), psPlaying);
    EXPECT_TRUE(b.GetAutoFadeOut());
    auto data = DataOf("PLAYBACKCONTROL_AUTOMATIONON");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0][0].AsInteger(), 0);
}

TEST_F(PlaybackControlTest, NextPlayerIsTheLoadedOneWithTheLowestIndex) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\n");
    auto items = AddItems(3);
    {
        TUpdateBracket bracket(&playlist);
        playlist.GetPlayer(0).LoadItem(items[2], false);
        playlist.GetPlayer(2).LoadItem(items[1], false);
    }
    // The players' changes reach the playlist through its message thread.
    EXPECT_TRUE(Eventually([&] { return playlist.GetPlayer(2).GetIsNext(); }));
    EXPECT_FALSE(playlist.GetPlayer(0).GetIsNext());
    EXPECT_FALSE(playlist.GetPlayer(1).GetIsNext());
}

} // namespace
} // namespace kestrova::test

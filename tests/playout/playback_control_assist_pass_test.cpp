// Assist mode: idle players fill themselves, players at their end, paused or stopped react as
// their options say, link chains play through one player, and non-playable items are cleared.

#include "automation_fixture.h"

namespace kestrova::test {
namespace {

// Runs a playlist in assist mode and checks which items its players hold, and in which state, as
// the clock moves on. A test passes its settings to MakeAutomation, appends items, and either
// waits for the players to load themselves or, with AutoLoad off, loads them by hand. Loading does
// not run on the manual clock, so loads are polled for with Eventually, while RunTo moves to
// points in time. Where a test builds several playlists, it drops the control and settles the
// clock before making the next.
class PlaybackControlAssistPassTest : public AutomationFixture {
protected:
    TOrdinaryPlayerControl& Player(int32_t index) { return control->GetPlayer(index); }
    std::string TitleIn(int32_t player) {
        TRef<IPlaylistItem> item = Player(player).GetItem();
        return item ? item->GetTitle() : "";
    }
    // The titles in player order, where an empty player keeps its place: three players with only
    // the first one filled give "1,,".
    std::string Loaded() {
        std::string result;
        for (int32_t i = 0; i < control->GetPlayerCount(); ++i) result += (i ? "," : "") + TitleIn(i);
        return result;
    }
    bool LoadedBecomes(const std::string& expected) {
        return Eventually([&] { return Loaded() == expected; });
    }
    void SetPlayerOptions(int32_t index, TPlayerControlOptions options) { Player(index).SetOptions(options); }
};

TEST_F(PlaybackControlAssistPassTest, IdlePlayersFillThemselvesOneLoadPerPass) {
    MakeAutomation("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\n", false);
    AppendItems(4);
    EXPECT_TRUE(LoadedBecomes("1,2,3")) << Loaded();
    // Only one at a time with poAutoLoadSingle.
    control = nullptr;
    clock.WaitUntilSettled();
    MakeAutomation("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\n"
                   "[Player0_0]\nAutoLoadSingle=on\n[Player0_1]\nAutoLoadSingle=on\n[Player0_2]\nAutoLoadSingle=on\n",
                   false);
    AppendItems(4);
    EXPECT_TRUE(LoadedBecomes("1,,")) << Loaded();
    // The poll above succeeds at the first match, even if another load were to follow. Letting
    // time pass and looking again shows that the other two players stay empty.
    RunTo(1000);
    EXPECT_EQ(Loaded(), "1,,");
}

TEST_F(PlaybackControlAssistPassTest, LinkChainPlaysThroughOnePlayer) {
    MakeAutomation("[Playlist0]\nPrebufferCount=0\nCleanUpHistory=off\n", false);
    std::vector<TRef<IPlaylistItem>> items{Item("1"), Item("2"), Item("3")};
    // The link is set on the item that leads on to the next, so 1 and 2 carry it and 3 ends the
    // chain.
    items[0]->SetOptions({pioLinked});
    items[1]->SetOptions({pioLinked});
    for (const auto& item : items) Append(item);
    ASSERT_TRUE(LoadedBecomes("1,")) << Loaded();
    RunTo(500);
    EXPECT_EQ(Loaded(), "1,"); // the linked items' followers wait for the chain
    // The player holds its item at once, but its source is built off the clock.
    ASSERT_TRUE(Eventually([&] { return Player(0).GetState() == psLoaded; }));
    t0 = clock.TickCount64(); // before the start, whose post the message thread may note at once
    Player(0).Start();
    // Shortly before the hand-over at 28000 ms, when the player must still hold the first item.
    RunTo(27900);
    EXPECT_EQ(TitleIn(0), "1");
    // The hand-over loads B off the clock: the clock waits at B's start for the load.
    RunTo(28000, 10);
    EXPECT_TRUE(Eventually([&] { return TitleIn(0) == "2" && Player(0).GetState() == psPlaying; })) << TitleIn(0);
    RunTo(28100, 10);
    EXPECT_EQ(TitleIn(0), "2");
    EXPECT_EQ(Player(0).GetState(), psPlaying);
    // Item 1 counts as history from the hand-over on, although its end is still sounding.
    EXPECT_EQ(StateOf(0), pisHistory);
    EXPECT_EQ(StateOf(1), pisPlaying);
    EXPECT_EQ(control->Liquidator().Controls().size(), 1u); // item 1 sounds on
    RunTo(30100);
    // By now the first item has played out, and the control that the liquidator kept for the
    // overlap is gone.
    EXPECT_EQ(control->Liquidator().Controls().size(), 0u);
    RunTo(56000, 10);
    EXPECT_TRUE(Eventually([&] { return TitleIn(0) == "3" && Player(0).GetState() == psPlaying; })) << TitleIn(0);
    RunTo(56100, 10);
    EXPECT_EQ(TitleIn(0), "3");
    // Each item starts 28000 ms after the one before it, which puts the third at 56000.
    EXPECT_EQ(Starts(), (std::vector<std::string>{"1@0/0", "2@28000/0", "3@56000/0"}));
}

TEST_F(PlaybackControlAssistPassTest, NothingIsHandedOnWhileTheSuccessorIsBusyElsewhere) {
    MakeAutomation("[Playlist0]\nPrebufferCount=0\nCleanUpHistory=off\n"
                   "[Player0_0]\nAutoLoad=off\n[Player0_1]\nAutoLoad=off\n",
                   false);
    // AutoLoad is off for both players, so nothing moves an item except the test's own loads and
    // the link under test.
    auto items = AppendItems(2);
    items[0]->SetOptions({pioLinked});
    LoadInto(0, items[0]);
    LoadInto(1, items[1]);
    // The successor is started in the other player first, so it is already taken when player 0
    // comes to the point of handing over.
    Player(1).DoStart();
    Player(0).Start();
    // Past 28000 ms, where the chain in the test above goes on to its next item; here both players
    // must keep what they have.
    RunTo(28100, 10);
    EXPECT_EQ(TitleIn(0), "1");
    EXPECT_EQ(TitleIn(1), "2");
    RunTo(30100);
    // At its end the player closes as without a link.
    EXPECT_EQ(Player(0).GetState(), psEmpty);
    EXPECT_EQ(StateOf(0), pisHistory);
}

TEST_F(PlaybackControlAssistPassTest, LinkingAndUnlinkingReloadsThePlayersInOrder) {
    MakeAutomation("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\n", false);
    auto items = AppendItems(3);
    ASSERT_TRUE(LoadedBecomes("1,2,3")) << Loaded();
    // A player still loading is not unloaded; the test links once all are loaded.
    ASSERT_TRUE(Eventually([&] {
        for (int32_t i = 0; i < 3; ++i)
            if (Player(i).GetState() != psLoaded) return false;
        return true;
    }));
    // Links the second item to the third. The third will then play through player 1, so player 2
    // has to give it up, and player 1 is set to fade out by itself.
    items[1]->SetOptions({pioLinked});
    EXPECT_TRUE(LoadedBecomes("1,2,")) << Loaded();
    EXPECT_TRUE(Player(1).GetAutoFadeOut());
    EXPECT_FALSE(Player(0).GetAutoFadeOut());
    EXPECT_TRUE(FlagsOf(2).Contains(pisfInLinkChain));
    // Taking the link away must undo all of it: the third item returns to player 2, and its chain
    // flag and the fade-out are cleared.
    items[1]->SetOptions({});
    EXPECT_TRUE(LoadedBecomes("1,2,3")) << Loaded();
    EXPECT_FALSE(Player(1).GetAutoFadeOut());
    EXPECT_FALSE(FlagsOf(2).Contains(pisfInLinkChain));
}

TEST_F(PlaybackControlAssistPassTest, PlayersAtTheirEndByOptions) {
    struct TCase {
        const char* name;
        TPlayerControlOptions options;
        TPlayerState expected;
        TPlaylistItemState itemState;
    };
    // With both options the player unloads and the item goes to the history. With the stop alone
    // it is loaded again from the start, and with neither it stays at its end; in both of these
    // the item still counts as playing.
    for (const TCase& c : std::vector<TCase>{
             {"unload", {poAutoUnloadEOF, poAutoStopOnEOF}, psEmpty, pisHistory},
             {"rewind", {poAutoStopOnEOF}, psLoaded, pisPlaying},
             {"neither", {}, psEOF, pisPlaying},
         }) {
        SCOPED_TRACE(c.name);
        MakeAutomation("[Playlist0]\nPrebufferCount=0\nPlayerCount=1\nCleanUpHistory=off\n", false);
        SetPlayerOptions(0, c.options);
        auto items = AppendItems(1);
        LoadInto(0, items[0]).Start();
        // Beyond the end of the item, so that the player has had time to react to it.
        RunTo(31000);
        EXPECT_EQ(Player(0).GetState(), c.expected);
        EXPECT_EQ(StateOf(0), c.itemState);
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

TEST_F(PlaybackControlAssistPassTest, PausedAndStoppedPlayers) {
    struct TCase {
        const char* name;
        TPlayerControlOptions options;
        bool stop;           // stopped, else paused
        bool otherPlays;     // another player plays ahead of its start-next point
        TPlayerState expected;
    };
    // The rows with a pause differ from the first in one point each: without poAutoUnloadSTOP the
    // player rewinds instead of closing, and without another playing player or without
    // poAutoReleasePause it stays paused.
    for (const TCase& c : std::vector<TCase>{
             {"paused, released and closed", {poAutoReleasePause, poAutoUnloadSTOP}, false, true, psEmpty},
             {"paused, released and rewound", {poAutoReleasePause}, false, true, psLoaded},
             {"paused alone stays", {poAutoReleasePause, poAutoUnloadSTOP}, false, false, psPaused},
             {"paused without the option stays", {poAutoUnloadSTOP}, false, true, psPaused},
             {"stopped and closed", {poAutoUnloadSTOP}, true, false, psEmpty},
             {"stopped and rewound", {}, true, false, psLoaded},
         }) {
        SCOPED_TRACE(c.name);
        MakeAutomation("[Playlist0]\nPrebufferCount=0\nCleanUpHistory=off\n"
                       "[Player0_0]\nAutoLoad=off\n[Player0_1]\nAutoLoad=off\n",
                       false);
        SetPlayerOptions(0, c.options);
        auto items = AppendItems(2);
        LoadInto(0, items[0]).Start();
        RunTo(5000);
        if (c.stop) Player(0).DoStop();
        else Player(0).Pause();
        // The pause or stop is dealt with before the other player starts, so the two cannot be
        // taken in the wrong order.
        clock.WaitUntilSettled();
        if (c.otherPlays) {
            LoadInto(1, items[1]).Start();
            clock.WaitUntilSettled();
        }
        // One more second for the reaction. The other player is then about a second into its item
        // and far from its start-next point.
        RunTo(6000);
        EXPECT_EQ(Player(0).GetState(), c.expected);
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

// Only items ahead of the first playable one are cleared, so "after" stays normal in both runs,
// and "kept" stays because of its own option. CleanUpHistory is off so that cleared items remain
// in the list and the indexes below keep their meaning.
TEST_F(PlaybackControlAssistPassTest, NonPlayablesBeforeTheNextItemGoToTheHistory) {
    for (bool cleanUp : {true, false}) {
        SCOPED_TRACE(cleanUp ? "with the option" : "without");
        MakeAutomation(std::string("[Playlist0]\nPrebufferCount=0\nCleanUpHistory=off\nCleanUpNonPlayables=") +
                           (cleanUp ? "on" : "off") + "\n[Player0_0]\nAutoLoad=off\n[Player0_1]\nAutoLoad=off\n",
                       false);
        Append(Kind<TDummyPlaylistItem>("a"));
        TRef<IPlaylistItem> kept = Kind<TDummyPlaylistItem>("kept");
        kept->SetOptions({pioDontMoveToHistory});
        Append(kept);
        Append(Kind<TBreakPlaylistItem>("b"));
        Append(Item("1"));
        Append(Kind<TDummyPlaylistItem>("after"));
        // No player is loaded or started here; the clearing has to come from the playlist's own
        // pass.
        clock.WaitUntilSettled();
        EXPECT_EQ(StateOf(0), cleanUp ? pisHistory : pisNormal);
        EXPECT_EQ(StateOf(1), pisNormal);
        EXPECT_EQ(StateOf(2), cleanUp ? pisHistory : pisNormal);
        EXPECT_EQ(StateOf(3), pisNormal);
        EXPECT_EQ(StateOf(4), pisNormal);
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

} // namespace
} // namespace kestrova::test

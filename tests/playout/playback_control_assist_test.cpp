// The operator's operations of a playout playlist: starting the next player, swapping players,
// loading on demand while the build runs, the history operations, and deletion next to a linked
// item.

#include "support/playback_control_fixture.h"

namespace kestrova::test {
namespace {

class PlaybackControlAssistTest : public PlaybackControlFixture {
protected:
    void SetUp() override {
        PlaybackControlFixture::SetUp();
        Make("[Playlist0]\nPrebufferCount=0\nPlayerCount=3\nUseRecycleBin=off\n");
    }

    TOrdinaryPlayerControl& Player(int32_t index) { return control->GetPlayer(index); }
    // Empties the players and the list, so a table's next row starts afresh.
    void Reset() {
        for (int32_t i = 0; i < control->GetPlayerCount(); ++i) Player(i).Unload();
        control->Clear();
        clock.WaitUntilSettled();
    }
    std::string TitleIn(int32_t player) {
        TRef<IPlaylistItem> item = Player(player).GetItem();
        return item ? item->GetTitle() : "";
    }
};

TEST_F(PlaybackControlAssistTest, AssistNextStartsTheLowestLoadedItemAndFadesThePlayingOnes) {
    auto items = AddItems(4);
    // Nothing loaded: nothing starts.
    control->AssistNext();
    clock.WaitUntilSettled();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Player(i).GetState(), psEmpty);

    LoadInto(2, items[0]).Start();
    LoadInto(0, items[2]);
    LoadInto(1, items[1]);
    clock.WaitUntilSettled();
    control->AssistNext();
    clock.WaitUntilSettled();
    EXPECT_EQ(Player(1).GetState(), psPlaying);
    EXPECT_EQ(StateOf(1), pisPlaying); // started through the command path
    EXPECT_EQ(Player(2).GetState(), psFading);
    EXPECT_EQ(Player(0).GetState(), psLoaded);
}

TEST_F(PlaybackControlAssistTest, SwapPlayers) {
    struct TCase {
        const char* name;
        int first;   // item index player 0 holds, -1 for none
        int second;  // the same for player 1
        int playing; // the player that plays, -1 for none
        const char* expectedFirst;
        const char* expectedSecond;
    };
    for (const TCase& c : std::vector<TCase>{{"both loaded", 0, 1, -1, "2", "1"},
                                             {"first empty", -1, 1, -1, "2", ""},
                                             {"second empty", 0, -1, -1, "", "1"},
                                             {"first plays", 0, 1, 0, "1", "2"},
                                             {"second plays", 0, 1, 1, "1", "2"}}) {
        SCOPED_TRACE(c.name);
        Reset();
        auto items = AddItems(2);
        if (c.first >= 0) LoadInto(0, items[static_cast<size_t>(c.first)]);
        if (c.second >= 0) LoadInto(1, items[static_cast<size_t>(c.second)]);
        if (c.playing >= 0) Player(c.playing).Start();
        clock.WaitUntilSettled();
        control->SwapPlayers(0, 1);
        clock.WaitUntilSettled();
        EXPECT_EQ(TitleIn(0), c.expectedFirst);
        EXPECT_EQ(TitleIn(1), c.expectedSecond);
        if (c.playing >= 0) {
            EXPECT_EQ(Player(c.playing).GetState(), psPlaying);
        }
    }
    // Invalid or equal indexes change nothing.
    Reset();
    auto items = AddItems(1);
    LoadInto(0, items[0]);
    control->SwapPlayers(0, 0);
    control->SwapPlayers(0, 7);
    control->SwapPlayers(-1, 0);
    EXPECT_EQ(TitleIn(0), "1");
}

TEST_F(PlaybackControlAssistTest, AsynchronousAutoLoadAnswersWhileTheBuildRuns) {
    auto items = AddItems(2);
    device->BuildMilliseconds = 1000;
    EXPECT_TRUE(control->PlayerAutoLoad(0, true));
    WaitForBuildCall(*device);
    EXPECT_EQ(Player(0).GetState(), psLoading);
    EXPECT_FALSE(control->PlayerAutoLoad(0, true)); // not empty
    Advance(1000, 100);
    EXPECT_TRUE(Eventually([&] { return Player(0).GetState() == psLoaded; }));
    EXPECT_EQ(Player(0).GetItem().get(), items[0].get());
    EXPECT_EQ(device->CallCount(), 1u);
}

TEST_F(PlaybackControlAssistTest, MoveToHistory) {
    auto items = AddItems(3);
    LoadInto(0, items[0]).Start();
    LoadInto(1, items[1]);
    clock.WaitUntilSettled();
    // A playing item refuses to leave.
    control->MoveToHistory(items[0]);
    EXPECT_EQ(StateOf(0), pisPlaying);
    EXPECT_EQ(Player(0).GetState(), psPlaying);
    // A loaded one goes, and its player lets go of it.
    control->MoveToHistory(items[1]);
    EXPECT_EQ(StateOf(1), pisHistory);
    EXPECT_EQ(Player(1).GetState(), psEmpty);
    // Not in the playlist: nothing.
    control->MoveToHistory(Silence(30));
    EXPECT_EQ(StateOf(2), pisNormal);
}

TEST_F(PlaybackControlAssistTest, RecycleFromHistoryUnloadsThePreloadedPlayersFromItsIndex) {
    auto items = AddItems(4);
    MetadataOf(1)->SetState(pisHistory);
    LoadInto(0, items[0]);
    LoadInto(1, items[2]);
    LoadInto(2, items[3]);
    for (int32_t i = 0; i < 2; ++i) Preloading(Player(i));
    Player(2).SetOptions(Player(2).GetOptions() - TPlayerControlOptions{poAutoLoad});
    control->RecycleFromHistory(items[1]);
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOf(1), pisNormal);
    EXPECT_EQ(Player(0).GetState(), psLoaded); // before the item
    EXPECT_EQ(Player(1).GetState(), psEmpty);  // preloaded after it
    EXPECT_EQ(Player(2).GetState(), psLoaded); // not used for preloading
    // An item that is not history is left alone.
    control->RecycleFromHistory(items[0]);
    EXPECT_EQ(Player(0).GetState(), psLoaded);
}

TEST_F(PlaybackControlAssistTest, SkipToOffersEveryEarlierItemToTheDeletionHook) {
    auto items = AddItems(5);
    LoadInto(0, items[1]).Start();
    LoadInto(1, items[2]);
    clock.WaitUntilSettled();
    control->SkipTo(Silence(30)); // not in the playlist
    EXPECT_EQ(StateOf(0), pisNormal);
    control->SkipTo(items[3]);
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOf(0), pisHistory);
    EXPECT_EQ(StateOf(1), pisPlaying); // playing: refused
    EXPECT_EQ(StateOf(2), pisHistory);
    EXPECT_EQ(Player(1).GetState(), psEmpty);
    EXPECT_EQ(StateOf(3), pisNormal);
    EXPECT_EQ(StateOf(4), pisNormal);
}

TEST_F(PlaybackControlAssistTest, DeletingTheItemAfterALinkedOne) {
    // Assist mode: the item after the deleted one now follows the linked item and plays
    // through the linked item's player, so the player that preloaded it lets go. Automation
    // leaves the players to its routine.
    for (bool automation : {false, true}) {
        SCOPED_TRACE(automation ? "automation" : "assist");
        Reset();
        control->SetAutomation(automation);
        auto items = AddItems(4);
        items[0]->SetOptions(items[0]->GetOptions() | TPlaylistItemOptions{pioLinked});
        LoadInto(0, items[2]);
        LoadInto(1, items[3]);
        EXPECT_TRUE(control->Delete(1));
        clock.WaitUntilSettled();
        EXPECT_EQ(Player(0).GetState(), automation ? psLoaded : psEmpty);
        EXPECT_EQ(Player(1).GetState(), psLoaded);
    }
}

TEST_F(PlaybackControlAssistTest, DeletedMetadataOutlivesThePlaylistInEitherMode) {
    for (bool automation : {false, true}) {
        SCOPED_TRACE(automation ? "automation" : "assist");
        Make("[Playlist0]\nPrebufferCount=0\nUseRecycleBin=off\n");
        control->SetAutomation(automation);
        AddItems(2);
        TRef<IActivePlaylistItemMetadata> kept = MetadataOf(0);
        EXPECT_TRUE(control->Delete(0));
        clock.WaitUntilSettled();
        control = nullptr;
        clock.WaitUntilSettled();
        // Reports to no list any more: under the sanitizers a freed owner would show here.
        kept->SetState(pisHistory);
        EXPECT_EQ(kept->GetState(), pisHistory);
    }
}

} // namespace
} // namespace kestrova::test

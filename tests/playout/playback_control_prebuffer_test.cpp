// The prebuffer thread of a playout playlist: which items it builds, where, and what becomes of
// a build that fails or whose item changed meanwhile.

#include "support/playback_control_fixture.h"
#include "playlist/break_playlist_item.h"

namespace kestrova::test {
namespace {

using PlaybackControlPrebufferTest = PlaybackControlFixture;

// The device's call count is checked beside the items, so a build that was made and then thrown
// away would fail this test too.
TEST_F(PlaybackControlPrebufferTest, NothingWithCountZero) {
    Make("[Playlist0]\nPrebufferCount=0\n");
    AddItems(3);
    LetPrebufferRun();
    EXPECT_EQ(PrebufferedCount(), 0);
    EXPECT_EQ(device->CallCount(), 0u);
}

TEST_F(PlaybackControlPrebufferTest, FirstFivePlayableItemsOnPlayerZerosDevice) {
    // Player 1 gets a device of its own, so the call counts of the two devices tell whose device
    // the builds were made on.
    deviceConfig->SetSingleAssignment(adtPlayback, "Player0_1", "TEST:2");
    Make();
    // Seven items stand against the default count of 5, so the last two must stay unbuilt.
    AddItems(7);
    // Builds run off the clock.
    EXPECT_TRUE(Eventually([&] { LetPrebufferRun(1); return PrebufferedCount() == 5; }));
    // Runs the thread again once the goal is reached: a sixth build would show in both counts
    // below.
    LetPrebufferRun();
    EXPECT_EQ(PrebufferedCount(), 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_NE(control->GetSourceControl(i), nullptr) << i;
    EXPECT_EQ(device->CallCount(), 5u);
    EXPECT_EQ(pflDevice->CallCount(), 0u);
}

TEST_F(PlaybackControlPrebufferTest, OnTheNextPlayersDeviceInAutomation) {
    deviceConfig->SetSingleAssignment(adtPlayback, "Player0_1", "TEST:2");
    // The count starts at 0 so that nothing is built before the players are set up. With player 0
    // kept out of automation, player 1 is the next player.
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\nAutomationSinglePlayer=on\n"
                                      "[Player0_0]\nUseInAutomation=off\n");
    playlist.SetAutomation(true);
    ASSERT_EQ(playlist.GetNextPlayer(), 1);
    // Automation would load the items into it.
    playlist.GetPlayer(1).SetOptions(playlist.GetPlayer(1).GetOptions() - TPlayerControlOptions{poUseInAutomation});
    AddItems(2);
    // Only now may the thread build, and both items must come from the device assigned to player
    // 1.
    playlist.SetPrebufferCount(5);
    EXPECT_TRUE(Eventually([&] { LetPrebufferRun(1); return PrebufferedCount() == 2; }));
    EXPECT_EQ(pflDevice->CallCount(), 2u);
    EXPECT_EQ(device->CallCount(), 0u);
}

TEST_F(PlaybackControlPrebufferTest, StoredControlAnnouncesTheItemsChange) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(2);
    playlist.AddObserver(observer->Handle());
    ClearPosted();
    // The observer is in place and earlier messages are cleared before the count goes up, so what
    // is collected below stems from the build.
    playlist.SetPrebufferCount(1);
    EXPECT_TRUE(Eventually([&] { LetPrebufferRun(1); return PrebufferedCount() == 1; }));
    const int64_t id = Supports<IObservable>(items[0])->GetObjectID();
    std::vector<uint32_t> flags;
    for (const auto& data : DataOf("PLAYLIST_ITEMCHANGE"))
        if (data.size() >= 2 && data[0].AsInt64() == id) flags.push_back(data[1].AsLongWord());
    // A message's first value is the item's object ID and its second the change flags. Exactly one
    // message may name the built item.
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0], TBasePlaybackControl::kItemRebuilt);
}

TEST_F(PlaybackControlPrebufferTest, PassesOverWhatItMayNotBuildAndReleasesHistory) {
    TPlaybackControl& playlist = Make("[Playlist0]\nPrebufferCount=0\n");
    auto items = AddItems(4);
    items[0]->SetOptions(items[0]->GetOptions() | TPlaylistItemOptions{pioNoPrebuffering});
    // The break moves the later items down by one: items[1] is now at index 2, items[2] at 3 and
    // items[3] at 4.
    playlist.Insert(1, IBaseList::TItem(New<TBreakPlaylistItem>(Inst()).get()));
    LoadInto(0, items[1]);
    playlist.SetPrebufferCount(5);
    // The count would allow five, but three of the five entries are passed over, so the thread
    // stops at two.
    EXPECT_TRUE(Eventually([&] { LetPrebufferRun(1); return PrebufferedCount() == 2; }));
    EXPECT_EQ(playlist.GetSourceControl(0), nullptr); // no prebuffering
    EXPECT_EQ(playlist.GetSourceControl(1), nullptr); // break
    EXPECT_EQ(playlist.GetSourceControl(2), nullptr); // in a player
    EXPECT_NE(playlist.GetSourceControl(3), nullptr);
    EXPECT_NE(playlist.GetSourceControl(4), nullptr);
    // An entry that turns into history gives up the source control it already had, on a later run
    // of the thread.
    MetadataOf(4)->SetState(pisHistory);
    EXPECT_TRUE(Eventually([&] { LetPrebufferRun(1); return !playlist.GetSourceControl(4); }));
}

TEST_F(PlaybackControlPrebufferTest, FailedBuildWarnsOnceAndMarksTheItem) {
    Make("[Playlist0]\nPrebufferCount=0\n");
    TRef<IPlaylistItem> failing = FailingOn(*device);
    failing->SetDuration(30);
    control->Add(IBaseList::TItem(failing.get()));
    control->SetPrebufferCount(5);
    EXPECT_TRUE(Eventually([&] { LetPrebufferRun(1); return FlagsOf(0).Contains(pisfPrebufferError); }));
    // Twenty more runs give the thread ample chance to try again. The error flag must hold it
    // back, so the device still counts one call and the log one warning.
    LetPrebufferRun(20);
    EXPECT_FALSE(FlagsOf(0).Contains(pisfPrebuffering));
    EXPECT_EQ(device->CallCount(), 1u);
    int warnings = 0;
    for (const auto& entry : instance->Logger().Entries())
        warnings += entry.message == "Error prebuffering item \"X\": cannot open X";
    EXPECT_EQ(warnings, 1);
}

TEST_F(PlaybackControlPrebufferTest, BuildUnderWayIsMarkedAndDroppedWhenTheItemChanged) {
    enum TChange { cHistory, cDeleted, cGivenControl };
    for (TChange change : {cHistory, cDeleted, cGivenControl}) {
        SCOPED_TRACE(int(change));
        Make("[Playlist0]\nPrebufferCount=0\n");
        auto items = AddItems(1);
        TRef<IActivePlaylistItemMetadata> metadata = MetadataOf(0);
        // The device keeps counting across the three rounds, so each round waits for one call more
        // than it found.
        const size_t calls = device->CallCount();
        // Stretches the build over clock time, so that the change below falls while it is under
        // way.
        device->BuildMilliseconds = 1000;
        control->SetPrebufferCount(1);
        Advance(100, 100);
        WaitForBuildCall(*device, calls + 1);
        EXPECT_TRUE(metadata->GetStatusFlags().Contains(pisfPrebuffering));
        device->BuildMilliseconds = 0;
        // Stays null unless the item is given a control of its own. The last check thus expects no
        // control after the first two changes and exactly the given one after the third, never the
        // late build's result.
        TRef<ISourceControl> own;
        if (change == cHistory) metadata->SetState(pisHistory);
        // The metadata reference taken above outlives the deletion, so the flags and state of the
        // removed entry can still be read.
        if (change == cDeleted) control->Delete(0);
        if (change == cGivenControl) {
            own = TRef<ISourceControl>(Control<TOnAirSourceControl>(items[0]).get());
            metadata->SetSourceControl(own);
        }
        // Moves the clock past the build's 1000 ms, so that the build ends and its result meets
        // the changed item.
        Advance(1000, 100);
        EXPECT_TRUE(Eventually([&] { return !metadata->GetStatusFlags().Contains(pisfPrebuffering); }));
        LetPrebufferRun();
        EXPECT_EQ(metadata->GetState(), change == cHistory ? pisHistory : pisNormal);
        EXPECT_EQ(metadata->GetSourceControl().get(), own.get());
        device->BuildMilliseconds = 0;
    }
}

} // namespace
} // namespace kestrova::test

// A playout playlist playing by itself: items started back to back at their start-next points,
// items no player plays, erroneous items, running empty, jumps and the automation operations,
// all on the manual clock.

#include "automation_fixture.h"

namespace kestrova::test {
namespace {

using PlaybackControlAutomationTest = AutomationFixture;

// Each item starts 28 s after the one before, at its start-next point, so the starts fall at 0,
// 28000 and 56000 and the last item is over before 90000. An entry of Starts() reads
// title@milliseconds/player, and the players take turns: 0, 1, 0.
TEST_F(PlaybackControlAutomationTest, ItemsPlayBackToBackAndBecomeHistory) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\n");
    auto items = AppendItems(3);
    LetPrebufferRun(3);
    // Taken once the prebuffering has run, so that the first start counts as 0 and the times below
    // are distances from the play.
    t0 = clock.TickCount64();
    control->AutomationPlay();
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOf(0), pisPlaying);
    RunTo(27900);
    EXPECT_EQ(StateOf(1), pisNormal);
    RunTo(28000, 10);
    EXPECT_EQ(StateOf(1), pisPlaying);
    // The two items overlap: item 1 still has 2 s left at 28000 and becomes history only after its
    // end at 30000.
    RunTo(30100, 10);
    EXPECT_EQ(StateOf(0), pisHistory);
    RunTo(55900);
    EXPECT_EQ(StateOf(2), pisNormal);
    RunTo(56000, 10);
    RunTo(90000);
    EXPECT_EQ(Starts(), (std::vector<std::string>{"1@0/0", "2@28000/1", "3@56000/0"}));
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(StateOf(i), pisHistory) << i;
    // Item 3 was prebuffered while 1 and 2 played and loaded with that control.
    int builds = 0;
    // A call may carry no item, hence the check before its title is read. A second build of item 3
    // would mean that the prebuffered control did not serve the load.
    for (const auto& call : device->Calls) builds += call.Item && call.Item->GetTitle() == "3";
    EXPECT_EQ(builds, 1);
}

TEST_F(PlaybackControlAutomationTest, HistoryCleanUpKeepsMaxHistoryCountAndFillsTheRecycleBin) {
    // CleanUpHistory is not switched off here as it is in the other tests, which look items up by
    // index and need the finished ones to stay. With a limit of 1, items 1 and 2 leave the list
    // and item 3 remains.
    MakeAutomation("[Playlist0]\nMaxHistoryCount=1\nPrebufferCount=0\n");
    AppendItems(3);
    control->AutomationPlay();
    RunTo(90000);
    EXPECT_EQ(Titles(), "3");
    ASSERT_EQ(bin->GetCount(), 2);
    // Newest first: each removal went to the top.
    EXPECT_EQ(bin->GetItem(0)->GetTitle(), "2");
    EXPECT_EQ(bin->GetItem(1)->GetTitle(), "1");
}

TEST_F(PlaybackControlAutomationTest, NoOverlapWaitsForTheEndOfThePrevious) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
    auto items = AppendItems(2);
    items[1]->SetOptions({pioNoOverlap});
    control->AutomationPlay();
    // The start-next point at 28000 has passed by now, so an item without pioNoOverlap would
    // already be playing.
    RunTo(29900);
    EXPECT_EQ(StateOf(1), pisNormal);
    RunTo(30200, 10);
    auto starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    const TTimedPost second = PostsOf("PLAYERCONTROL_START")[1];
    EXPECT_GE(second.at, 30000);
    EXPECT_LE(second.at, 30020);
}

TEST_F(PlaybackControlAutomationTest, ItemsNoPlayerPlays) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
    // The break, the command and the dummy stand between two audible items. None of them takes a
    // player, so Starts() may show items 1 and 2 only.
    Append(Item("1"));
    TRef<IPlaylistItem> pause = Append(Kind<TBreakPlaylistItem>("break"));
    AddCountAction(pause->GetStartActions(), "break start");
    AddCountAction(pause->GetStopActions(), "break stop");
    TRef<IPlaylistItem> command = Append(Kind<TCommandPlaylistItem>("command"));
    Supports<ICommandPlaylistItem>(command)->SetCommand("ON AIR");
    TRef<IPlaylistItem> dummy = Append(Kind<TDummyPlaylistItem>("dummy"));
    Append(Item("2"));
    remotes->AddObserver(observer->Handle());

    control->AutomationPlay();
    RunTo(27900);
    EXPECT_TRUE(control->GetAutomationPlaying());
    RunTo(28100, 10);
    // The break halts the automation at item 1's start-next point.
    EXPECT_FALSE(control->GetAutomationPlaying());
    EXPECT_EQ(StateOfItem(pause), pisHistory);
    EXPECT_EQ(TActionJournal::Titles(), (std::vector<std::string>{"break start", "break stop"}));
    for (const auto& run : TActionJournal::Runs()) {
        EXPECT_EQ(run.playlist, 0);
        EXPECT_EQ(run.timeOffset, 0);
        EXPECT_EQ(run.thread, kInstanceMessageThread);
    }
    EXPECT_EQ(StateOfItem(command), pisNormal);
    // Twelve seconds after the break nothing more has started: a halted automation waits for the
    // next play.
    RunTo(40000);
    EXPECT_EQ(Starts().size(), 1u);

    // Play again: the command goes to the remote controller, the dummy to the history, and item
    // 2 starts in the same run.
    control->AutomationPlay();
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOfItem(command), pisHistory);
    EXPECT_EQ(StateOfItem(dummy), pisHistory);
    // The dummy lies directly after the command, so two further on is item 2.
    EXPECT_EQ(StateOf(IndexOf(command) + 2), pisPlaying);
    auto executed = DataOf("EXECUTE");
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0][0].AsString(), "ON AIR");
    ASSERT_EQ(Starts().size(), 2u);
    // The command and the dummy cost no time: item 2 starts at the very moment of the second play.
    EXPECT_EQ(PostsOf("PLAYERCONTROL_START")[1].at, 40000);
    remotes->RemoveObserver(observer->Handle());
}

TEST_F(PlaybackControlAutomationTest, ErroneousAndSkippedItemsArePassedOver) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
    // This item cannot be opened and the next one is marked to be skipped. Both go to history
    // without a start, and the third plays at once.
    TRef<IPlaylistItem> failing = Append(FailingOn(*device));
    TRef<IPlaylistItem> skipped = Append(Item("skipped"));
    skipped->SetOptions({pioSkipInAutomation});
    TRef<IPlaylistItem> good = Append(Item("good"));
    control->AutomationPlay();
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOfItem(failing), pisHistory);
    EXPECT_EQ(StateOfItem(skipped), pisHistory);
    EXPECT_EQ(StateOfItem(good), pisPlaying);
    EXPECT_EQ(LogCount(lcWarning, "Skipping erroneous item \"X\": cannot open X"), 1);
    ASSERT_EQ(Starts().size(), 1u);
    EXPECT_TRUE(Starts()[0].starts_with("good@0/")) << Starts()[0];
}

TEST_F(PlaybackControlAutomationTest, AnItemThatCannotStartIsSkippedAtOnceWithOneWarning) {
    // The failure is tied to starting, not to building, so it shows only at 28000, when the
    // automation needs a replacement at once.
    device->FailingStartTitles["2"] = "BASS_ChannelPlay: refused";
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\n");
    auto items = AppendItems(3);
    LetPrebufferRun(3);
    t0 = clock.TickCount64();
    control->AutomationPlay();
    clock.WaitUntilSettled();
    RunTo(28100, 10);
    // The third starts where the second was due, on the player the second left.
    EXPECT_EQ(Starts(), (std::vector<std::string>{"1@0/0", "3@28000/1"}));
    EXPECT_EQ(StateOfItem(items[1]), pisHistory);
    // History alone would also fit an item that had played; the absent flag tells that this one
    // did not start.
    EXPECT_FALSE(
        control->GetActivePlaylistItemMetadata(IndexOf(items[1]))->GetStatusFlags().Contains(pisfWasStarted));
    EXPECT_EQ(StateOfItem(items[2]), pisPlaying);
    EXPECT_EQ(LogCount(lcWarning, "Skipping erroneous item \"2\": BASS_ChannelPlay: refused"), 1);
    // Counts warnings of any wording that name item 2, so a second report phrased differently
    // would fail the test too.
    int naming = 0;
    for (const std::string& warning : Warnings()) naming += warning.find("\"2\"") != std::string::npos;
    EXPECT_EQ(naming, 1);
}

TEST_F(PlaybackControlAutomationTest, RunningEmptyIsReportedOnceUntilAnInsert) {
    WriteActionList(folder.File("config/PlaylistEmptyActions.kva"), "empty");
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
    Append(Item("1"));
    control->AutomationPlay();
    RunTo(60000);
    EXPECT_EQ(LogCount(lcWarning, "Playlist 0 ran empty."), 1);
    auto empty = PostsOf("PLAYBACKCONTROL_PLAYLISTEMPTY");
    ASSERT_EQ(empty.size(), 1u);
    // Item 1 is the last one, so its start-next point at 28000 is the earliest moment at which a
    // follower is missed.
    EXPECT_GE(empty[0].at, 28000);
    auto runs = TActionJournal::Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "empty");
    EXPECT_EQ(runs[0].playlist, 0);
    EXPECT_EQ(runs[0].timeOffset, 0);
    EXPECT_EQ(runs[0].thread, kInstanceMessageThread);

    // The automation is still on though the list ran empty, so the new item starts without another
    // play. It runs from 60000 to 90000, and as the insert has armed the report again, a second
    // one follows before 120000.
    TRef<IPlaylistItem> late = Append(Item("late"));
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOfItem(late), pisPlaying);
    RunTo(120000);
    EXPECT_EQ(LogCount(lcWarning, "Playlist 0 ran empty."), 2);
    EXPECT_EQ(PostsOf("PLAYBACKCONTROL_PLAYLISTEMPTY").size(), 2u);
    EXPECT_EQ(TActionJournal::Runs().size(), 2u);
}

TEST_F(PlaybackControlAutomationTest, Jumps) {
    for (bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "soft" : "hard");
        MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
        auto items = AppendItems(5); // A..E are 1..5
        control->AutomationPlay();
        RunTo(28100);
        ASSERT_EQ(StateOf(1), pisPlaying); // B
        // B has played for 7 s and its start-next point lies at 56000. A hard jump starts E now
        // and fades B; a soft one lets B go on and starts E at 56000.
        RunTo(35000);
        // The starts are counted first so that the jump can be seen to add E alone: C and D go to
        // history unplayed.
        const size_t before = Starts().size();
        if (soft) control->AutomationJumpSoft(items[4]);
        else control->AutomationJump(items[4]);
        clock.WaitUntilSettled();
        EXPECT_EQ(StateOf(2), pisHistory);
        EXPECT_EQ(StateOf(3), pisHistory);
        const int32_t b = control->GetPlayerOfItem(items[1]);
        ASSERT_GE(b, 0);
        if (soft) {
            EXPECT_EQ(control->GetPlayer(b).GetState(), psPlaying);
            EXPECT_EQ(StateOf(4), pisNormal);
            RunTo(56100, 10);
            EXPECT_EQ(StateOf(4), pisPlaying);
            auto starts = PostsOf("PLAYERCONTROL_START");
            EXPECT_GE(starts.back().at, 56000);
            EXPECT_LE(starts.back().at, 56010);
        } else {
            EXPECT_EQ(control->GetPlayer(b).GetState(), psFading);
            EXPECT_EQ(StateOf(4), pisPlaying);
            EXPECT_EQ(PostsOf("PLAYERCONTROL_START").back().at, 35000);
        }
        EXPECT_EQ(Starts().size(), before + (soft ? 1 : 1));
        // Not of this playlist.
        EXPECT_THROW(control->AutomationJump(Item("stranger")), Exception);
        // Outside automation the same call with a foreign item returns without an exception.
        control->SetAutomation(false);
        clock.WaitUntilSettled();
        EXPECT_NO_THROW(control->AutomationJump(Item("stranger")));
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

TEST_F(PlaybackControlAutomationTest, StopNextAndBreak) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
    auto items = AppendItems(4);
    control->AutomationPlay();
    RunTo(10000);
    control->AutomationStop();
    clock.WaitUntilSettled();
    EXPECT_FALSE(control->GetAutomationPlaying());
    EXPECT_EQ(control->GetPlayer(0).GetState(), psFading);
    RunTo(20000);
    EXPECT_EQ(StateOf(1), pisNormal);

    // Next also works from a halt: it turns the automation on again and starts item 2 at 20000.
    control->AutomationNext();
    clock.WaitUntilSettled();
    EXPECT_TRUE(control->GetAutomationPlaying());
    EXPECT_EQ(StateOf(1), pisPlaying);
    RunTo(25000);
    // Item 2 would hand over at 48000; this second call cuts it short after 5 s and starts item 3
    // at 25000.
    control->AutomationNext();
    clock.WaitUntilSettled();
    EXPECT_EQ(StateOf(2), pisPlaying);
    EXPECT_EQ(PostsOf("PLAYERCONTROL_START").back().at, 25000);

    control->AutomationBreak();
    clock.WaitUntilSettled();
    EXPECT_FALSE(control->GetAutomationPlaying());
    const int32_t playing = control->GetPlayerOfItem(items[2]);
    EXPECT_EQ(control->GetPlayer(playing).GetState(), psPlaying); // no fade
    // Item 3 began at 25000 and ends at 55000. Its start-next point at 53000 passes without a
    // start because the break has halted the automation.
    RunTo(60000);
    EXPECT_EQ(StateOf(2), pisHistory); // played to its end
    EXPECT_EQ(StateOf(3), pisNormal);
}

TEST_F(PlaybackControlAutomationTest, FadeOutAllFadesThePlayingPlayersAndTheLiquidator) {
    MakeAutomation("[Playlist0]\nCleanUpHistory=off\nPrebufferCount=0\n");
    auto items = AppendItems(2);
    items[1]->SetOptions({pioFadeOutAll});
    // Plays outside the players, held by the liquidator, and is long enough to sound still when
    // item 2 starts at 28000.
    control->PlayItemDetached(Item("detached", 120, -1), Device());
    control->AutomationPlay();
    RunTo(28100, 10);
    EXPECT_EQ(StateOf(1), pisPlaying);
    EXPECT_EQ(control->GetPlayer(0).GetState(), psFading);
    auto kept = control->Liquidator().Controls();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->GetState(), scsFading);
}

TEST_F(PlaybackControlAutomationTest, SinglePlayerPlaysThroughNextPlayerAndTheLiquidator) {
    MakeAutomation("[Playlist0]\nAutomationSinglePlayer=on\nCleanUpHistory=off\nPrebufferCount=0\n");
    auto items = AppendItems(3);
    control->AutomationPlay();
    RunTo(28100, 10);
    // With a single player the next item goes back to player 0, so item 1's control has to make
    // room: it moves to the liquidator and item 2 loads into the same player.
    EXPECT_EQ(control->GetNextPlayer(), 0);
    EXPECT_EQ(control->GetPlayer(1).GetState(), psEmpty);
    EXPECT_EQ(control->GetPlayerOfItem(items[1]), 0);
    // Item 1 sounds on through the liquidator until its end.
    EXPECT_EQ(control->Liquidator().Controls().size(), 1u);
    RunTo(30100);
    EXPECT_EQ(control->Liquidator().Controls().size(), 0u);
    RunTo(56100, 10);
    EXPECT_EQ(Starts(), (std::vector<std::string>{"1@0/0", "2@28000/0", "3@56000/0"}));
}

} // namespace
} // namespace kestrova::test

// Player commands and open requests as a playout playlist carries them out, and the operator's
// operations and list hooks.

#include "core/exceptions.h"
#include "support/playback_control_fixture.h"
#include "playlist/break_playlist_item.h"

namespace kestrova::test {
namespace {

class PlaybackControlCommandsTest : public PlaybackControlFixture {
protected:
    void SetUp() override {
        PlaybackControlFixture::SetUp();
        // A grace period of 10 s: the stop test below stops 3 s and 12 s after the start, once on
        // each side of it.
        Make("[Playlist0]\nPrebufferCount=0\nGracePeriod=10\n");
    }
};

TEST_F(PlaybackControlCommandsTest, StartMarksTheItemStarted) {
    auto items = AddItems(2);
    TOrdinaryPlayerControl& a = LoadInto(0, items[0]);
    // Start takes the command path, which marks the playlist item as well: its state,
    // pisfWasStarted and its start time. Settling leaves the clock where it is, so the start time
    // equals the present one exactly.
    a.Start();
    clock.WaitUntilSettled();
    EXPECT_EQ(a.GetState(), psPlaying);
    EXPECT_EQ(StateOf(0), pisPlaying);
    EXPECT_TRUE(FlagsOf(0).Contains(pisfWasStarted));
    EXPECT_EQ(MetadataOf(0)->GetStartTime(sttStarted).Value, instance->FakeNow().Value);
    a.Pause();
    clock.WaitUntilSettled();
    EXPECT_EQ(a.GetState(), psPaused);
    // The pause takes the item out of pisPlaying, although the player keeps holding it.
    EXPECT_EQ(StateOf(0), pisNormal);
}

TEST_F(PlaybackControlCommandsTest, StartOnEmptyPlayerLoadsOnDemand) {
    AddItems(2);
    TOrdinaryPlayerControl& a = control->GetPlayer(0);
    // Player 0 is empty, so Start has nothing to play; this option lets it load the next suitable
    // item, here the first in the list, and go on to start it.
    a.SetOptions(a.GetOptions() | TPlayerControlOptions{poAutoLoadOnDemand});
    a.Start();
    clock.WaitUntilSettled();
    EXPECT_EQ(a.GetState(), psPlaying);
    EXPECT_EQ(a.GetItem().get(), control->GetItem(0).get());
}

TEST_F(PlaybackControlCommandsTest, StopByGracePeriodAndFadeOnStop) {
    struct TCase {
        int64_t afterStartMs;
        bool fadeOnStop;
        TPlayerState expected;
    };
    // Within the grace period the start was a false one: the item stays ready at its Cue In.
    for (const TCase& c : std::vector<TCase>{{3000, false, psLoaded},
                                             {3000, true, psLoaded},
                                             // stopped; the assist pass rewinds a stopped player
                                             {12000, false, psLoaded},
                                             {12000, true, psFading}}) {
        SCOPED_TRACE(testing::Message() << c.afterStartMs << " ms, fade " << c.fadeOnStop);
        // The row before leaves its item in player 0. Emptying both player and list makes the new
        // item index 0 again, which StateOf(0) relies on.
        control->GetPlayer(0).Unload();
        control->Clear();
        auto items = AddItems(1);
        if (c.fadeOnStop) items[0]->SetOptions(items[0]->GetOptions() | TPlaylistItemOptions{pioFadeOnStop});
        TOrdinaryPlayerControl& a = LoadInto(0, items[0]);
        a.Start();
        Advance(c.afterStartMs);
        a.Stop();
        clock.WaitUntilSettled();
        // At 3 s pioFadeOnStop makes no difference; only past the grace period does it choose
        // between a fade and a plain stop.
        EXPECT_EQ(a.GetState(), c.expected);
        EXPECT_EQ(a.GetItem().get(), items[0].get());
        EXPECT_EQ(StateOf(0), pisPlaying); // the playlist state is the routine's
        if (c.expected == psLoaded) {
            EXPECT_NEAR(a.GetPosition(), 0.0, 0.01);
        }
    }
}

TEST_F(PlaybackControlCommandsTest, StartWhilePreListening) {
    // Without poAutoPFLOff a pre-listening player does not start; with it PFL goes off first.
    for (bool autoPFLOff : {false, true}) {
        SCOPED_TRACE(autoPFLOff ? "AutoPFLOff" : "plain");
        control->GetPlayer(0).Unload();
        control->Clear();
        auto items = AddItems(1);
        TOrdinaryPlayerControl& a = LoadInto(0, items[0]);
        TPlayerControlOptions options = a.GetOptions();
        if (autoPFLOff) options.Include(poAutoPFLOff);
        a.SetOptions(options);
        a.SetPFL(true);
        ASSERT_TRUE(a.GetPFL());
        a.Start();
        clock.WaitUntilSettled();
        // Without the option the start is refused and changes neither PFL nor the loaded state;
        // with it PFL ends and the player plays.
        EXPECT_EQ(a.GetPFL(), !autoPFLOff);
        EXPECT_EQ(a.GetState(), autoPFLOff ? psPlaying : psLoaded);
    }
}

TEST_F(PlaybackControlCommandsTest, CloseSendsToHistoryByOptions) {
    struct TCase {
        TPlayerState state;
        TPlayerControlOptions added;
        TPlayerControlOptions removed;
        bool history;
    };
    const TPlayerControlOptions none;
    // poHistoryOnClose is set from the beginning: a paused item goes to history with nothing added
    // and stays out once the option is removed. A merely loaded item needs poHistoryOnCloseLoaded.
    // A playing player refuses to close, so its item stays put even with that option.
    for (const TCase& c : std::vector<TCase>{{psLoaded, none, none, false},
                                             {psLoaded, {poHistoryOnCloseLoaded}, none, true},
                                             {psPaused, none, none, true},
                                             {psPaused, none, {poHistoryOnClose}, false},
                                             {psEOF, none, none, true},
                                             {psError, none, none, true},
                                             {psPlaying, {poHistoryOnCloseLoaded}, none, false}}) {
        SCOPED_TRACE(int(c.state));
        TOrdinaryPlayerControl& a = control->GetPlayer(0);
        a.Unload();
        control->Clear();
        // psError comes from an item that fails to open and is added by hand; the other states
        // start from a playable one.
        TRef<IPlaylistItem> item = c.state == psError ? FailingOn(*device) : AddItems(1)[0];
        if (c.state == psError) control->Add(IBaseList::TItem(item.get()));
        a.SetOptions((a.GetOptions() | c.added) - c.removed);
        LoadInto(0, item);
        if (c.state != psLoaded && c.state != psError) a.Start();
        if (c.state == psPaused) a.Pause();
        if (c.state == psStopped) {
            Advance(12000);
            a.DoStop();
        }
        if (c.state == psEOF) Advance(31000);
        clock.WaitUntilSettled();
        ASSERT_EQ(a.GetState(), c.state);
        a.Close();
        clock.WaitUntilSettled();
        EXPECT_EQ(a.GetState(), c.state == psPlaying ? psPlaying : psEmpty);
        EXPECT_EQ(StateOf(0) == pisHistory, c.history);
        // The rows share player 0, so each puts back the options it changed; otherwise the removed
        // poHistoryOnClose would still be missing in the psEOF row.
        a.SetOptions((a.GetOptions() | c.removed) - c.added);
    }
}

TEST_F(PlaybackControlCommandsTest, AutomationIgnoresOperatorCommands) {
    auto items = AddItems(2);
    TOrdinaryPlayerControl& a = control->GetPlayer(0);
    TOrdinaryPlayerControl& b = control->GetPlayer(1);
    control->SetAutomation(true);
    // LoadItem and DoStart act on the player directly and so still work under automation. They set
    // up one loaded and one playing player for the commands to leave untouched.
    a.LoadItem(items[0], false);
    b.LoadItem(items[1], false);
    clock.WaitUntilSettled();
    b.DoStart();
    clock.WaitUntilSettled();
    for (TPlayerCommand command : {pcStart, pcPause, pcStop, pcFadeOut, pcClose}) {
        SCOPED_TRACE(int(command));
        a.ExecutePlayerCommand(command);
        b.ExecutePlayerCommand(command);
        clock.WaitUntilSettled();
        EXPECT_EQ(a.GetState(), psLoaded);
        EXPECT_EQ(b.GetState(), psPlaying);
    }
    // DoPause again goes past the command check, so that the pcReset after it meets a paused
    // player and can be seen to do nothing.
    b.DoPause();
    b.ExecutePlayerCommand(pcReset);
    EXPECT_EQ(b.GetState(), psPaused);
    // Nothing may be opened while the playlist plays itself.
    EXPECT_THROW(a.Open(items[1], nullptr), EMessage);
    EXPECT_THROW(a.Open(Silence(30), nullptr), EMessage);
}

TEST_F(PlaybackControlCommandsTest, PreListeningInAutomationNeedsIndependentPFL) {
    auto items = AddItems(1);
    TOrdinaryPlayerControl& a = control->GetPlayer(0);
    control->SetAutomation(true);
    a.LoadItem(items[0], false);
    clock.WaitUntilSettled();
    // Ignored like the other commands until poIndependentPFL is set; then PFL can be switched both
    // on and off while the playlist plays itself.
    a.ExecutePlayerCommand(pcPFLOn);
    EXPECT_FALSE(a.GetPFL());
    a.SetOptions(a.GetOptions() | TPlayerControlOptions{poIndependentPFL});
    a.ExecutePlayerCommand(pcPFLOn);
    EXPECT_TRUE(a.GetPFL());
    a.ExecutePlayerCommand(pcPFLOff);
    EXPECT_FALSE(a.GetPFL());
}

TEST_F(PlaybackControlCommandsTest, OpeningItems) {
    auto items = AddItems(2);
    TOrdinaryPlayerControl& a = control->GetPlayer(0);
    TOrdinaryPlayerControl& b = control->GetPlayer(1);
    // From elsewhere: a copy goes in at the next index.
    TRef<IPlaylistItem> foreign = Silence(30);
    foreign->SetTitle("foreign");
    a.Open(foreign, nullptr);
    // Open may finish loading later, so the test waits for the state. No item is history or loaded
    // yet, so the next index was 0: the copy goes to the top and the two items move to 1 and 2.
    EXPECT_TRUE(Eventually([&] { return a.GetState() == psLoaded; }));
    ASSERT_EQ(control->GetCount(), 3);
    EXPECT_EQ(control->GetItem(0)->GetTitle(), "foreign");
    EXPECT_NE(control->GetItem(0).get(), foreign.get());
    // Held by another loaded player: it moves over.
    b.Open(control->GetItem(0), nullptr);
    EXPECT_TRUE(Eventually([&] { return b.GetState() == psLoaded; }));
    EXPECT_EQ(a.GetState(), psEmpty);
    // Linked chain members are refused.
    MetadataOf(1)->SetStatusFlags(FlagsOf(1) | TPlaylistItemStatusFlags{pisfInLinkChain});
    // The flag alone decides: nothing here was really linked to this item, yet it may not be
    // opened.
    EXPECT_THROW(a.Open(control->GetItem(1), nullptr), EMessage);
    // Onto a playing player.
    b.Start();
    clock.WaitUntilSettled();
    // The item at index 2 carries no chain flag, so the refusal comes from the playing player.
    EXPECT_THROW(b.Open(control->GetItem(2), nullptr), EMessage);
}

TEST_F(PlaybackControlCommandsTest, NextIndex) {
    auto items = AddItems(6);
    MetadataOf(0)->SetState(pisHistory);
    MetadataOf(1)->SetState(pisHistory);
    EXPECT_EQ(control->GetNextIndex(), 2);
    // Index 2 is the first item after the history. Loading index 3 makes player 1 the next one and
    // its item the answer; once that item plays, the answer is the index after it, 4.
    LoadInto(1, items[3]);
    EXPECT_TRUE(Eventually([&] { return control->GetPlayer(1).GetIsNext(); }));
    EXPECT_EQ(control->GetNextIndex(), 3);
    control->GetPlayer(1).Start();
    EXPECT_TRUE(Eventually([&] { return !control->GetPlayer(1).GetIsNext(); }));
    EXPECT_EQ(control->GetNextIndex(), 4);
}

TEST_F(PlaybackControlCommandsTest, PlayItemDetached) {
    EXPECT_THROW(control->PlayItemDetached(TRef<IPlaylistItem>(New<TBreakPlaylistItem>(Inst()).get()),
                                           Device()),
                 Exception);
    auto items = AddItems(1);
    control->PlayItemDetached(items[0], Device());
    clock.WaitUntilSettled();
    // Detached playback takes no player and leaves the playlist state alone, although the item
    // belongs to this list.
    EXPECT_EQ(control->GetPlayer(0).GetState(), psEmpty);
    EXPECT_EQ(StateOf(0), pisNormal);
    control->ReleaseBackgroundSources();
}

TEST_F(PlaybackControlCommandsTest, DeletingHeldItems) {
    auto items = AddItems(3);
    TOrdinaryPlayerControl& a = LoadInto(0, items[0]);
    TOrdinaryPlayerControl& b = LoadInto(1, items[1]);
    a.Start();
    clock.WaitUntilSettled();
    // A playing item blocks its deletion and Delete returns false; a merely loaded one goes, and
    // its player is emptied.
    EXPECT_FALSE(control->Delete(0));
    EXPECT_EQ(control->GetCount(), 3);
    EXPECT_TRUE(control->Delete(1));
    EXPECT_EQ(b.GetState(), psEmpty);
    EXPECT_EQ(control->GetCount(), 2);
}

} // namespace
} // namespace kestrova::test

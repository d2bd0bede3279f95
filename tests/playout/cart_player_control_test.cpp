// One pad of a wall of 3 x 1: its stack, the command table in and out of PFL mode, closing,
// refusals, device nodes, the EOF warning, remote commands and the "CartSlot" form.

#include "cart_wall_fixture.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "playlist/break_playlist_item.h"

namespace kestrova::test {
namespace {

// Each test starts on a wall built without settings. Tests that need other settings, or a clean
// pad per case, call MakeWall() again and take their pads from Pad() anew after it. Pad() counts
// from 0, while remote commands and captions count from 1.
class CartPlayerControlTest : public CartWallFixture {
protected:
    void SetUp() override {
        CartWallFixture::SetUp();
        MakeWall();
    }
};

// The pad is loaded but not running, so nothing on air needs keeping: both A and B go, and N is
// loaded at index 0.
TEST_F(CartPlayerControlTest, OpenOnAnIdlePadReplacesTheStack) {
    TCartPlayerControl& pad = Pad(0);
    Fill(pad, {"A", "B"});
    pad.Open(Cart("N"), nullptr);
    EXPECT_EQ(StackTitles(pad), (std::vector<std::string>{"N"}));
    EXPECT_TRUE(Loaded(pad, 0));
    EXPECT_EQ(LoadedTitle(pad), "N");
}

// A running pad cannot give up its current item. Open therefore keeps A, drops the waiting B and
// puts N behind A, so N comes next without an interruption.
TEST_F(CartPlayerControlTest, OpenOnAPlayingPadQueuesTheItem) {
    TCartPlayerControl& pad = Pad(0);
    Fill(pad, {"A", "B"});
    Play(pad);
    pad.Open(Cart("N"), nullptr);
    EXPECT_EQ(StackTitles(pad), (std::vector<std::string>{"A", "N"}));
    EXPECT_EQ(pad.GetState(), psPlaying);
    // 3500 ms is past the end of A. The stack then moves from index 0 to index 1, which is N and
    // no longer B.
    Advance(3500); // "A" ends
    EXPECT_TRUE(Loaded(pad, 1));
    EXPECT_EQ(LoadedTitle(pad), "N");
}

// The stack is a ring that keeps its items: the end of A loads B, the end of B loads C, and the
// end of C goes back to A at index 0.
TEST_F(CartPlayerControlTest, EachEndLoadsTheNextItem) {
    TCartPlayerControl& pad = Pad(0);
    Fill(pad, {"A", "B", "C"});
    for (const char* expected : {"B", "C", "A"}) {
        Play(pad);
        ASSERT_EQ(pad.GetState(), psPlaying);
        Advance(3500);
        // The next item may arrive some time after the end, so this polls. State and title are
        // tested in one condition, and a failure ends the test, because the next round plays what
        // was loaded here.
        ASSERT_TRUE(Eventually([&] { return pad.GetState() == psLoaded && LoadedTitle(pad) == expected; }))
            << expected;
    }
}

// Two ways of stopping that differ in the stack. STOP keeps index 0 and goes back to the start of
// A, so the same cart can be fired again; START/STOP on a playing pad stops it and loads index 1.
TEST_F(CartPlayerControlTest, StopWordRewindsAndStartStopMovesOn) {
    TCartPlayerControl& pad = Pad(0);
    Fill(pad, {"A", "B", "C"});
    Play(pad);
    Advance(1000);
    remotes->ExecuteCommand("CARTWALL 1 STOP");
    clock.WaitUntilSettled();
    EXPECT_EQ(pad.GetState(), psLoaded);
    EXPECT_EQ(LoadedTitle(pad), "A");
    EXPECT_NEAR(pad.GetPosition(), 0.0, 0.01);
    Play(pad);
    remotes->ExecuteCommand("CARTWALL 1 START/STOP");
    EXPECT_TRUE(Loaded(pad, 1));
}

TEST_F(CartPlayerControlTest, NextAndPrevious) {
    TCartPlayerControl& single = Pad(0);
    Fill(single, {"A"});
    // With a single item the step wraps onto itself, so the index stays 0 and the pad stays
    // loaded.
    single.ExecutePlayerCommand(pcNext);
    EXPECT_EQ(single.GetStackIndex(), 0);
    EXPECT_EQ(single.GetState(), psLoaded);

    TCartPlayerControl& pad = Pad(1);
    Fill(pad, {"A", "B", "C"});
    // Going back from index 0 wraps to the last item, index 2. The following pcNext wraps the
    // other way, from 2 to 0.
    pad.ExecutePlayerCommand(pcPrevious);
    EXPECT_EQ(LoadedTitle(pad), "C"); // synchronously
    pad.ExecutePlayerCommand(pcNext);
    EXPECT_EQ(LoadedTitle(pad), "A");
    // Nothing loaded: inside one bracket, before the pad loads its first item by itself.
    for (auto [command, expected] : {std::pair{pcNext, "A"}, std::pair{pcPrevious, "C"}}) {
        // Moves from A to B, so that a remembered position would show. Counting from B, pcNext
        // would give C and pcPrevious A; with the index lost, pcNext has to give the first item,
        // A, and pcPrevious the last, C.
        pad.ExecutePlayerCommand(pcNext); // away from the first
        TUpdateBracket bracket(&pad);
        pad.Unload();
        // An index of -1 means that no item of the stack is loaded, although the stack still holds
        // all three.
        ASSERT_EQ(pad.GetStackIndex(), -1);
        pad.ExecutePlayerCommand(command);
        EXPECT_EQ(LoadedTitle(pad), expected);
    }
}

// Runs each command from a prepared state on a fresh wall and compares state, PFL, stack index and
// the posted start and stop messages. The same commands appear with PFL mode off and on, because
// the mode turns a start into pre-listening.
TEST_F(CartPlayerControlTest, CommandTable) {
    // How the pad is prepared. stPreListening is no player state of its own: the pad is loaded
    // with its PFL switched on, which is why ending it gives psLoaded with pfl false.
    enum TStart { stLoaded, stPlaying, stPaused, stPreListening };
    struct TCase {
        TPlayerCommand command;
        bool pflMode;
        TStart start;
        // Expected after the command, as are all the fields below.
        TPlayerState state;
        bool pfl;
        int32_t stackIndex; // of [X, Y], X loaded first
        // Messages posted by the command alone, not by the preparation. Pausing counts as a stop,
        // so pcPauseStop on a playing pad expects 1, but on a paused pad 0, since that pad has
        // already stopped.
        int starts;
        int stops;
    };
    // Read the rows in pairs. pcStart on a loaded pad gives psPlaying and one start with PFL mode
    // off, but psLoaded with pfl true and no start with it on. pcStop and pcReset stay on X at
    // index 0, while pcStartStop on a playing pad and pcPauseStop on a paused one move on to Y at
    // index 1. With two items, pcPrevious from index 0 also ends at 1, by wrapping. A fade posts
    // no stop here, as the pad is still psFading.
    const std::vector<TCase> cases = {
        // PFL mode off
        {pcStart, false, stLoaded, psPlaying, false, 0, 1, 0},
        {pcPause, false, stPlaying, psPaused, false, 0, 0, 1},
        {pcStop, false, stPlaying, psLoaded, false, 0, 0, 1},
        {pcFadeOut, false, stPlaying, psFading, false, 0, 0, 0},
        {pcStartPause, false, stPlaying, psPaused, false, 0, 0, 1},
        {pcStartPause, false, stLoaded, psPlaying, false, 0, 1, 0},
        {pcPauseStop, false, stPlaying, psPaused, false, 0, 0, 1},
        {pcPauseStop, false, stPaused, psLoaded, false, 1, 0, 0},
        {pcStartPauseStop, false, stLoaded, psPlaying, false, 0, 1, 0},
        {pcStartPauseStop, false, stPlaying, psPaused, false, 0, 0, 1},
        {pcStartPauseStop, false, stPaused, psPlaying, false, 0, 1, 0},
        {pcStartStop, false, stPlaying, psLoaded, false, 1, 0, 1},
        {pcStartStop, false, stLoaded, psPlaying, false, 0, 1, 0},
        {pcStartFadeOut, false, stPlaying, psFading, false, 0, 0, 0},
        {pcStartFadeOut, false, stLoaded, psPlaying, false, 0, 1, 0},
        {pcPFLOn, false, stLoaded, psLoaded, true, 0, 0, 0},
        {pcPFLOff, false, stPreListening, psLoaded, false, 0, 0, 0},
        {pcPFLOnOff, false, stLoaded, psLoaded, true, 0, 0, 0},
        {pcReset, false, stPaused, psLoaded, false, 0, 0, 0},
        {pcClose, false, stLoaded, psEmpty, false, -1, 0, 0},
        {pcNext, false, stLoaded, psLoaded, false, 1, 0, 0},
        {pcPrevious, false, stLoaded, psLoaded, false, 1, 0, 0},
        // PFL mode on
        {pcStart, true, stLoaded, psLoaded, true, 0, 0, 0},
        {pcPause, true, stPlaying, psPaused, false, 0, 0, 1},
        {pcStop, true, stPreListening, psLoaded, false, 0, 0, 0},
        {pcFadeOut, true, stPlaying, psFading, false, 0, 0, 0},
        {pcStartPause, true, stLoaded, psLoaded, true, 0, 0, 0},
        {pcPauseStop, true, stPreListening, psLoaded, false, 0, 0, 0},
        {pcStartPauseStop, true, stPreListening, psLoaded, false, 0, 0, 0},
        {pcStartStop, true, stLoaded, psLoaded, true, 0, 0, 0},
        {pcStartFadeOut, true, stPreListening, psLoaded, false, 0, 0, 0},
        {pcPFLOn, true, stLoaded, psLoaded, true, 0, 0, 0},
        {pcPFLOff, true, stPreListening, psLoaded, false, 0, 0, 0},
        {pcPFLOnOff, true, stPreListening, psLoaded, false, 0, 0, 0},
        {pcReset, true, stPaused, psLoaded, false, 0, 0, 0},
        {pcClose, true, stLoaded, psEmpty, false, -1, 0, 0},
        {pcNext, true, stLoaded, psLoaded, false, 1, 0, 0},
        {pcPrevious, true, stLoaded, psLoaded, false, 1, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << PlayerCommandCaption(c.command) << (c.pflMode ? " in PFL mode" : "")
                                        << ", from " << int(c.start));
        MakeWall();
        TCartPlayerControl& pad = Pad(0);
        Fill(pad, {"X", "Y"});
        // A pad can only be paused out of playing, so stPaused goes through DoStart() as well.
        if (c.start == stPlaying || c.start == stPaused) pad.DoStart();
        if (c.start == stPaused) pad.DoPause();
        if (c.start == stPreListening) pad.SwitchPFL(true);
        // The mode is switched after the preparation, so the pad reaches its start state in the
        // same way in both halves of the table.
        pad.SetPFLMode(c.pflMode);
        // Drops the messages of the preparation. Without this a row from stPaused would also count
        // the start and the pause that led there.
        ClearPosted();
        pad.ExecutePlayerCommand(c.command);
        // Commands that move the stack can finish later than the call. State and index are polled
        // together, because psLoaded alone may already hold before the index has moved.
        EXPECT_TRUE(Eventually([&] { return pad.GetState() == c.state && pad.GetStackIndex() == c.stackIndex; }))
            << "state " << int(pad.GetState()) << ", stack index " << pad.GetStackIndex();
        EXPECT_EQ(pad.GetPFL(), c.pfl);
        EXPECT_EQ(CountOf("PLAYERCONTROL_START"), c.starts);
        EXPECT_EQ(CountOf("PLAYERCONTROL_STOP"), c.stops);
    }
}

// Closing an idle pad empties its stack and clears its triggers. Closing a playing pad only
// removes what waits behind the current item: of C and D, C stays and plays on, and the triggers
// stay with it.
TEST_F(CartPlayerControlTest, CloseClearsTheTriggersOnlyOfAnIdlePad) {
    TCartPlayerControl& idle = Pad(0);
    TCartPlayerControl& playing = Pad(1);
    Fill(idle, {"A", "B"});
    Fill(playing, {"C", "D"});
    for (TCartPlayerControl* pad : {&idle, &playing}) {
        pad->SetStartTrigger(2, true);
        pad->SetStopTrigger(2, true); // pad 3 stays empty: the wall's sweep changes nothing
        pad->SetFadeTrigger(2, true);
    }
    Play(playing);
    idle.ExecutePlayerCommand(pcClose);
    playing.ExecutePlayerCommand(pcClose);
    clock.WaitUntilSettled();
    EXPECT_TRUE(StackTitles(idle).empty());
    EXPECT_EQ(idle.GetState(), psEmpty);
    EXPECT_FALSE(idle.GetStartTrigger(2) || idle.GetStopTrigger(2) || idle.GetFadeTrigger(2));
    EXPECT_EQ(StackTitles(playing), (std::vector<std::string>{"C"}));
    EXPECT_EQ(playing.GetState(), psPlaying);
    EXPECT_TRUE(playing.GetStartTrigger(2) && playing.GetStopTrigger(2) && playing.GetFadeTrigger(2));
}

// Each refused call must throw and leave the pad as it was: A is still the only item after the
// failed Add, and still loaded after the failed SetStackIndex.
TEST_F(CartPlayerControlTest, Refusals) {
    TCartPlayerControl& pad = Pad(0);
    Fill(pad, {"A"});
    // A break is a playlist item, so it passes as an argument, but it cannot be played, and the
    // stack turns it down.
    TRef<IPlaylistItem> notPlayable(New<TBreakPlaylistItem>(Inst()).get());
    try {
        pad.GetStack()->Add(IBaseList::TItem(notPlayable.get()));
        ADD_FAILURE() << "no error";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "Item is not playable.");
    }
    EXPECT_EQ(StackTitles(pad), (std::vector<std::string>{"A"}));
    // The nearest values outside the valid range 0 to 2 of a wall with three pads.
    for (int32_t index : {-1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(pad.GetStartTrigger(index), ERangeError);
        EXPECT_THROW(pad.GetStopTrigger(index), ERangeError);
        EXPECT_THROW(pad.GetFadeTrigger(index), ERangeError);
        EXPECT_THROW(pad.SetStartTrigger(index, true), ERangeError);
        EXPECT_THROW(pad.SetStopTrigger(index, true), ERangeError);
        EXPECT_THROW(pad.SetFadeTrigger(index, true), ERangeError);
    }
    // The stack holds one item, so index 1 is one past its end.
    EXPECT_THROW(pad.SetStackIndex(1), EListError);
    EXPECT_EQ(LoadedTitle(pad), "A");
}

// Each pad has one node for playback and one for PFL. They fall back in steps: Cartwall0 to
// Cartwall, and Cartwall to Default. The number in the ID counts from 0 and the one in the path
// from 1, so Cartwall2 is shown as Player 3.
TEST_F(CartPlayerControlTest, DeviceNodes) {
    struct TNode {
        std::string defaultID, path;
    };
    // Searches the nodes by ID and returns copies of the two strings, or nothing if no node has
    // that ID. The presence of a node is asserted first where a missing one would otherwise be
    // dereferenced.
    auto node = [&](const std::string& id) -> std::optional<TNode> {
        for (int32_t i = 0; i < deviceConfig->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string nodeID, defaultID, path;
            TGUID filter;
            deviceConfig->GetNode(i, type, nodeID, defaultID, path, filter);
            if (nodeID == id) return TNode{defaultID, path};
        }
        return std::nullopt;
    };
    ASSERT_TRUE(node("Cartwall0"));
    EXPECT_EQ(node("Cartwall0")->defaultID, "Cartwall");
    EXPECT_EQ(node("Cartwall0")->path, "Cartwall\\Player 1\\Playback");
    ASSERT_TRUE(node("Cartwall0_PFL"));
    EXPECT_EQ(node("Cartwall0_PFL")->defaultID, "Cartwall_PFL");
    EXPECT_EQ(node("Cartwall0_PFL")->path, "Cartwall\\Player 1\\PFL");
    EXPECT_EQ(node("Cartwall2")->path, "Cartwall\\Player 3\\Playback");
    EXPECT_EQ(node("Cartwall")->defaultID, "Default");
    EXPECT_EQ(node("Cartwall_PFL")->defaultID, "Default");

    // A pad without an assignment of its own plays on the wall's device.
    deviceConfig->SetSingleAssignment(adtPlayback, "Cartwall", "TEST:2");
    clock.WaitUntilSettled();
    ASSERT_TRUE(Pad(0).GetPlaybackDevice());
    EXPECT_EQ(Pad(0).GetPlaybackDevice()->GetID(), "TEST:2");

    clock.WaitUntilSettled();
    // Releasing the wall has to take its nodes out of the configuration. The prefix test below
    // covers the pads' nodes as well as the two of the wall itself.
    wall = nullptr;
    clock.WaitUntilSettled();
    for (int32_t i = 0; i < deviceConfig->GetNodeCount(); ++i) {
        TAudioDeviceType type;
        std::string nodeID, defaultID, path;
        TGUID filter;
        deviceConfig->GetNode(i, type, nodeID, defaultID, path, filter);
        EXPECT_FALSE(nodeID.starts_with("Cartwall")) << nodeID;
    }
}

// A missing entry and an explicit 0 both give 0, and a value such as 5 reaches every pad of the
// wall.
TEST_F(CartPlayerControlTest, EOFWarningSetting) {
    for (const auto& [settings, seconds] :
         std::vector<std::pair<std::string, TTimeValue>>{{"", 0}, {"[Cartwall]\nEOFWarning=0\n", 0},
                                                        {"[Cartwall]\nEOFWarning=5\n", 5}}) {
        SCOPED_TRACE(settings);
        MakeWall(settings);
        for (int32_t i = 0; i < wall->GetPlayerCount(); ++i) EXPECT_EQ(Pad(i).GetEOFWarning(), seconds);
    }
}

// Uses the second pad so that the two ways of counting can be told apart: the command ID and
// caption say 2, the device ID says 1.
TEST_F(CartPlayerControlTest, SetUp) {
    TCartPlayerControl& pad = Pad(1);
    EXPECT_EQ(pad.GetCommandID(), "CARTWALL 2");
    EXPECT_EQ(pad.GetCaption(), "2");
    EXPECT_EQ(pad.GetPlayerType(), ptCartPlayer);
    EXPECT_EQ(pad.GetPlaybackControlIndex(), -1);
    EXPECT_EQ(pad.GetDeviceConfigID(), "Cartwall1");
    EXPECT_EQ(pad.GetRuntimeOptions(), TCartPlayerControl::kRuntimeOptions);
    // The pad's stack can be recognised by this interface. A list made from it by CreateEmpty()
    // must not have it, or it would be taken for the stack of a pad.
    EXPECT_TRUE(Supports<ICartPlayerControlPlaylist>(pad.GetStack()));
    // Copies of the stack are plain playlists.
    EXPECT_FALSE(Supports<ICartPlayerControlPlaylist>(pad.GetStack()->CreateEmpty()));
}

// The number in the command counts from 1, so CARTWALL 2 is Pad(1). Options are set per pad: loop
// audio goes on for Pad(1) and stays off for Pad(0). AutoLoad is not accepted by a pad, so
// poAutoLoad stays off in spite of the ON.
TEST_F(CartPlayerControlTest, RemoteCommandsReachTheirPad) {
    Fill(Pad(1), {"A"});
    Fill(Pad(0), {"B"});
    remotes->ExecuteCommand("CARTWALL 2 START");
    remotes->ExecuteCommand("CARTWALL 2 OPTION LOOPAUDIO ON");
    remotes->ExecuteCommand("CARTWALL 1 OPTION AutoLoad ON");
    clock.WaitUntilSettled();
    EXPECT_EQ(Pad(1).GetState(), psPlaying);
    EXPECT_TRUE(Pad(1).GetOptions().Contains(poLoopAudio));
    EXPECT_EQ(Pad(0).GetState(), psLoaded);
    EXPECT_FALSE(Pad(0).GetOptions().Contains(poAutoLoad));
    EXPECT_FALSE(Pad(0).GetOptions().Contains(poLoopAudio));
}

} // namespace
} // namespace kestrova::test

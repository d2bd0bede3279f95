// The cart wall: its size and options from the settings, the options it gives its pads, the
// commands for the whole wall, the triggers between pads and the two options it decides on.

#include "cart_wall_fixture.h"
#include "core/exceptions.h"
#include "core/gain.h"

#include <filesystem>

namespace kestrova::test {
namespace {

// Counts the entries of /proc/self/task, where Linux lists one per thread. It covers all threads
// of the test process and not only those of the wall, so only a comparison of two counts says
// anything.
size_t CartWallThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Builds a default wall for each test and drives it as a remote control would, or directly through
// its methods. What the wall does to its pads is then read from the pads.
class CartWallControlTest : public CartWallFixture {
protected:
    void SetUp() override {
        CartWallFixture::SetUp();
        MakeWall();
    }
    // Waits until the clock has settled, so that loads and state changes set off by the command
    // are done before the test looks at the pads.
    void Send(const std::string& text) {
        remotes->ExecuteCommand(text);
        clock.WaitUntilSettled();
    }
};

TEST_F(CartWallControlTest, DefaultsWithoutSettings) {
    EXPECT_EQ(wall->GetPlayerCountX(), 3);
    EXPECT_EQ(wall->GetPlayerCountY(), 1);
    EXPECT_EQ(wall->GetPlayerCount(), 3);
    EXPECT_EQ(wall->GetOptions(), TCartWallControl::kDefaultOptions);
    // Of the wall's default options only logging has a counterpart on the pads, so poLogging is
    // all they have.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Pad(i).GetOptions(), TPlayerControlOptions{poLogging}) << i;
    try {
        // Valid indexes are 0 to 2, so 3 is the first one refused. The message names the index
        // that was asked for.
        wall->GetPlayer(3);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "CartWall.PlayerControl: index out of bounds (3)");
    }
}

// The size is the product of both counts, 4 x 2 = 8, and it also sets the range of the triggers:
// index 7 is the last valid one and 8 throws.
TEST_F(CartWallControlTest, SizeFromSettings) {
    MakeWall("[Cartwall]\nPlayerCountX=4\nPlayerCountY=2\n");
    EXPECT_EQ(wall->GetPlayerCount(), 8);
    EXPECT_EQ(Pad(7).GetCommandID(), "CARTWALL 8");
    EXPECT_NO_THROW(Pad(7).SetStartTrigger(7, true)); // the triggers reach every pad of the wall
    EXPECT_THROW(Pad(7).SetStartTrigger(8, true), ERangeError);
    try {
        wall->GetPlayer(8);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "CartWall.PlayerControl: index out of bounds (8)");
    }
    // A negative count gives a wall without pads, and not a count of -2 x 1 = -2.
    MakeWall("[Cartwall]\nPlayerCountX=-2\n");
    EXPECT_EQ(wall->GetPlayerCount(), 0);
}

// SetOptions() on the wall translates its options and replaces the complete set of each pad.
// cwcoSaveWithDesktop is passed along each time as an option that concerns the wall alone and must
// not show up on a pad.
TEST_F(CartWallControlTest, OptionsGoToEveryPad) {
    const std::vector<std::pair<TCartwallControlOption, TPlayerControlOption>> rows = {
        {cwcoLogging, poLogging},           {cwcoIndependentPFL, poIndependentPFL},
        {cwcoIndependentPFLEndMon, poIndependentPFLEndMon}, {cwcoAutoPFLOff, poAutoPFLOff},
        {cwcoAutoFadeOut, poAutoFadeOut},   {cwcoResetLoop, poResetLoop},
        {cwcoResetHook, poResetHook}};
    for (const auto& [option, playerOption] : rows) {
        SCOPED_TRACE(int(option));
        // Switches on two options that the wall does not hand out. They must be gone after the
        // call, which shows that the pads' sets are replaced and not merged.
        for (int32_t i = 0; i < 3; ++i)
            Pad(i).SetOptions(Pad(i).GetOptions() | TPlayerControlOptions{poLoopAudio, poHookMode});
        wall->SetOptions(TCartwallControlOptions{option, cwcoSaveWithDesktop});
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Pad(i).GetOptions(), TPlayerControlOptions{playerOption}) << i;
            EXPECT_EQ(Pad(i).GetAutoFadeOut(), playerOption == poAutoFadeOut) << i;
        }
    }
    // Read from the settings as well.
    MakeWall("[Cartwall]\nLogging=off\nAutoPFLOff=on\n");
    EXPECT_EQ(wall->GetOptions(), (TCartwallControlOptions{cwcoSaveWithTemplate, cwcoKeepOpen, cwcoAutoPFLOff}));
    EXPECT_EQ(Pad(2).GetOptions(), TPlayerControlOptions{poAutoPFLOff});
}

// Both commands leave a fading pad alone. They differ on the others: STOP ALL stops the playing
// pad and leaves the loaded one loaded, CLOSE ALL empties the loaded pad and does not touch the
// playing one.
TEST_F(CartWallControlTest, StopAllAndCloseAll) {
    for (const std::string command : {"CARTWALL STOP ALL", "CARTWALL CLOSE ALL"}) {
        SCOPED_TRACE(command);
        MakeWall();
        Fill(Pad(0), {"A", "B"});
        Fill(Pad(1), {"C"});
        Fill(Pad(2), {"D"});
        Play(Pad(0));
        Play(Pad(1));
        Pad(1).FadeOut();
        clock.WaitUntilSettled();
        // The fade must have begun before the command is sent, otherwise the pad would be treated
        // as a playing one.
        ASSERT_EQ(Pad(1).GetState(), psFading);
        Send(command);
        if (command == "CARTWALL STOP ALL") {
            EXPECT_TRUE(Loaded(Pad(0), 1)); // stopped, and its stack moved on
            EXPECT_EQ(Pad(1).GetState(), psFading);
            EXPECT_EQ(Pad(2).GetState(), psLoaded);
        } else {
            EXPECT_EQ(Pad(0).GetState(), psPlaying);
            // Unlike pcClose on a single playing pad, which drops the waiting items, CLOSE ALL
            // leaves B in the stack.
            EXPECT_EQ(StackTitles(Pad(0)), (std::vector<std::string>{"A", "B"})); // not closed at all
            EXPECT_EQ(Pad(1).GetState(), psFading);
            EXPECT_EQ(StackTitles(Pad(1)), (std::vector<std::string>{"C"}));
            EXPECT_EQ(Pad(2).GetState(), psEmpty);
            EXPECT_TRUE(StackTitles(Pad(2)).empty());
        }
    }
}

// The wall's mode is passed on to every pad, and switching it off also ends pre-listening on a pad
// that had begun before the mode came on.
TEST_F(CartWallControlTest, PFLModeOnAndOff) {
    Fill(Pad(1), {"A"});
    Pad(1).SwitchPFL(true);
    ASSERT_TRUE(Pad(1).GetPFL());
    Send("CARTWALL PFL ON/OFF");
    EXPECT_TRUE(wall->GetPFLMode());
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Pad(i).GetPFLMode()) << i;
    Send("CARTWALL PFL ON/OFF");
    EXPECT_FALSE(wall->GetPFLMode());
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(Pad(i).GetPFLMode()) << i;
    EXPECT_FALSE(Pad(1).GetPFL());
    Send("CARTWALL PFL ON");
    EXPECT_TRUE(Pad(2).GetPFLMode());
    Send("CARTWALL PFL OFF");
    EXPECT_FALSE(Pad(2).GetPFLMode());
}

// A percentage works on the linear gain and a plain number is in dB. 50% is 20 x log10(0.5) =
// -6.02 dB. A signed percentage is added to the current gain: from -6.0206 dB, which is 0.5, +10%
// gives 0.6 or about -4.44 dB. -60% would give -0.1, below silence, and ends at -999 dB. Text that
// is no number, such as 3,5 or 1/2, changes nothing.
TEST_F(CartWallControlTest, VolumeForAllPads) {
    struct TCase {
        std::string text;
        float before;
        float expected;
    };
    const std::vector<TCase> cases = {
        {"CARTWALL VOLUME 50%", 0, -6.02f},
        {"CARTWALL VOLUME +10%", -6.0206f, static_cast<float>(LinearToDB(0.6))},
        {"CARTWALL VOLUME -60%", -6.0206f, -999.0f},
        {"CARTWALL VOLUME -10.5", 0, -10.5f},
        {"CARTWALL VOLUME 3,5", 0, 0},
        {"CARTWALL VOLUME 1/2", 0, 0},
        {"CARTWALL 1 VOLUME 50%", -3, -3}, // a pad's own command: pads 2 and 3 keep theirs
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        for (int32_t i = 0; i < 3; ++i) Pad(i).SetVolume(c.before);
        Send(c.text);
        // Pad(0) is left out because the last row addresses it by its own command; the row is
        // there to show that the other two do not follow.
        for (int32_t i = 1; i < 3; ++i) EXPECT_NEAR(Pad(i).GetVolume(), c.expected, 0.01) << i;
    }
}

// A start trigger fires a loaded pad but does not resume a paused one, so a pad the operator has
// paused does not go on air by itself.
TEST_F(CartWallControlTest, StartTriggerStartsOnlyLoadedPads) {
    Fill(Pad(0), {"A"});
    Fill(Pad(1), {"B"});
    Fill(Pad(2), {"C"});
    Play(Pad(2));
    Pad(2).DoPause();
    Pad(0).SetStartTrigger(1, true);
    Pad(0).SetStartTrigger(2, true);
    Pad(0).Start();
    clock.WaitUntilSettled();
    EXPECT_EQ(Pad(1).GetState(), psPlaying);
    EXPECT_EQ(Pad(2).GetState(), psPaused);
}

// A stop trigger works like START/STOP: the target stops and its stack moves from B to C at index
// 1. It also ends a running fade, which STOP ALL does not. A fade trigger leaves the stack at
// index 0, and a pad that is already fading just goes on fading.
TEST_F(CartWallControlTest, StopAndFadeTriggers) {
    struct TCase {
        bool stop; // else fade
        bool fading;
        TPlayerState expected;
        int32_t stackIndex;
    };
    for (const TCase& c : std::vector<TCase>{{true, false, psLoaded, 1},
                                             {true, true, psLoaded, 1},
                                             {false, false, psFading, 0},
                                             {false, true, psFading, 0}}) {
        SCOPED_TRACE(testing::Message() << (c.stop ? "stop" : "fade") << (c.fading ? " a fading pad" : ""));
        MakeWall();
        Fill(Pad(0), {"A"});
        Fill(Pad(1), {"B", "C"});
        Play(Pad(1));
        if (c.fading) Pad(1).FadeOut();
        if (c.stop) Pad(0).SetStopTrigger(1, true);
        else Pad(0).SetFadeTrigger(1, true);
        // Triggers act when their own pad starts, so Pad(0) needs an item although only Pad(1) is
        // examined.
        Pad(0).Start();
        EXPECT_TRUE(Eventually([&] { return Pad(1).GetState() == c.expected && Pad(1).GetStackIndex() == c.stackIndex; }))
            << int(Pad(1).GetState());
    }
    // A fade trigger leaves a paused pad alone.
    MakeWall();
    Fill(Pad(0), {"A"});
    Fill(Pad(1), {"B"});
    Play(Pad(1));
    Pad(1).DoPause();
    Pad(0).SetFadeTrigger(1, true);
    Pad(0).Start();
    clock.WaitUntilSettled();
    EXPECT_EQ(Pad(1).GetState(), psPaused);
}

// A start that comes from a trigger follows the PFL mode of the wall: Pad(1) begins to pre-listen
// and stays psLoaded instead of going on air.
TEST_F(CartWallControlTest, TriggeredStartPreListensInPFLMode) {
    Fill(Pad(0), {"A"});
    Fill(Pad(1), {"B"});
    Pad(0).SetStartTrigger(1, true);
    Pad(0).DoStart(); // on air: the wall's PFL mode does not reach what the operator started
    clock.WaitUntilSettled();
    // Both pads are stopped and reset, since the trigger needs a loaded target for the second
    // start.
    Pad(0).DoStop();
    Pad(0).DoReset();
    Pad(1).DoStop();
    Pad(1).DoReset();
    clock.WaitUntilSettled();
    wall->SetPFLMode(true);
    Pad(0).DoStart();
    clock.WaitUntilSettled();
    EXPECT_TRUE(Pad(1).GetPFL());
    EXPECT_EQ(Pad(1).GetState(), psLoaded);
}

// Without the option, START on a pre-listening pad has no effect: it stays loaded and its PFL
// stays on. With it, the PFL is switched off and the pad plays.
TEST_F(CartWallControlTest, AutoPFLOffLetsAPreListeningPadStart) {
    for (bool autoPFLOff : {false, true}) {
        SCOPED_TRACE(autoPFLOff);
        MakeWall();
        // SetOptions() replaces the whole set, so the option under test is added to a copy of the
        // defaults.
        TCartwallControlOptions options = TCartWallControl::kDefaultOptions;
        if (autoPFLOff) options.Include(cwcoAutoPFLOff);
        wall->SetOptions(options);
        Fill(Pad(0), {"A"});
        Pad(0).SwitchPFL(true);
        Send("CARTWALL 1 START");
        EXPECT_EQ(Pad(0).GetState(), autoPFLOff ? psPlaying : psLoaded);
        EXPECT_EQ(Pad(0).GetPFL(), !autoPFLOff);
    }
}

// The option decides whether a fade-out marker in the item is acted on during playback or passed
// over.
TEST_F(CartWallControlTest, AutoFadeOutFadesAtTheMarker) {
    for (bool autoFadeOut : {false, true}) {
        SCOPED_TRACE(autoFadeOut);
        MakeWall();
        TCartwallControlOptions options = TCartWallControl::kDefaultOptions;
        if (autoFadeOut) options.Include(cwcoAutoFadeOut);
        wall->SetOptions(options);
        TRef<IPlaylistItem> item = Silence(10, {{ptFadeOut, 2.0}});
        Pad(0).GetStack()->Add(IBaseList::TItem(item.get()));
        ASSERT_TRUE(Loaded(Pad(0), 0));
        Play(Pad(0));
        // 3 s is past the marker at 2 s and far from the end at 10 s, so a pad that ignores the
        // marker is still psPlaying.
        Advance(3000);
        EXPECT_EQ(Pad(0).GetState(), autoFadeOut ? psFading : psPlaying);
    }
}

// Releases the wall while two pads play and a third may still be loading, and expects the thread
// count to fall back.
TEST_F(CartWallControlTest, ReleasingPlayingPadsLeavesNoThread) {
    MakeWall();
    // Taken with the wall already built and its pads empty, so threads started for playing and
    // loading come on top of this number.
    const size_t threadsBefore = CartWallThreadCount();
    Fill(Pad(0), {"A", "B"});
    Fill(Pad(1), {"C"});
    Play(Pad(0));
    Play(Pad(1));
    // A load on its loader thread while the wall goes.
    Pad(2).GetStack()->Add(IBaseList::TItem(Cart("D").get()));
    // There is no wait after the Add, so the release can meet a load in progress. The wait below
    // gives the threads time to end before they are counted.
    wall = nullptr;
    clock.WaitUntilSettled();
    // Not an exact match, since threads that belonged to the wall itself were in the first count
    // and may be gone now.
    EXPECT_LE(CartWallThreadCount(), threadsBefore);
}

} // namespace
} // namespace kestrova::test

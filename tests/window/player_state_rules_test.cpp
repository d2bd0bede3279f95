// The player panel's state rules alone: state texts, colours, the EOF warning flash, the
// buttons' active and enabled sets and the cycle of the display modes.

#include "window/player_state_rules.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// Checks the functions that turn facts about a player into state text, colour, flash phase, button
// sets and display mode, with no window, playlist or clock. Most tests walk a table: each row
// fills a fresh TPlayerStateFacts or passes its values straight to the rule, and names itself when
// it fails. The colours built here differ for each state, so a colour taken from the wrong state
// cannot pass by chance.
TPlayerStateColors StateRuleColors() {
    TPlayerStateColors colors{};
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = static_cast<TColor>(0x100 + i); // each state its own colour
    return colors;
}

TEST(PlayerStateRules, StateTextsFollowStatePFLNextHookAndCueIn) {
    struct TCase {
        TPlayerState state;
        bool pfl, next, hook, cueable;
        TTimeValue cueIn;
        const char* text;
    };
    // In the loaded state the words follow a fixed order: PFL, NEXT, then HOOK or CUE. HOOK
    // displaces CUE even with a cue-in of 2, and CUE needs both cueable and a cue-in above 0. The
    // trailing spaces are part of the expected text; fixed words such as "ON AIR" and "PAUSE" have
    // none.
    const TCase cases[] = {
        {psEmpty, false, false, false, false, 0, ""},
        {psLoading, false, false, false, false, 0, "LOADING"},
        {psLoaded, false, true, false, true, 2, "NEXT CUE "},
        {psLoaded, false, false, false, true, 2, "CUE "},
        {psLoaded, false, false, false, false, 2, ""},
        {psLoaded, false, true, false, true, 0, "NEXT "},
        {psLoaded, false, false, true, true, 2, "HOOK "},
        {psLoaded, false, true, true, true, 0, "NEXT HOOK "},
        {psPlaying, false, false, false, true, 0, "ON AIR"},
        {psPlaying, false, false, true, true, 0, "HOOK ON AIR"},
        {psFading, false, false, false, true, 0, "FADE"},
        {psEOF, false, false, false, true, 0, "EOF"},
        {psError, false, false, false, true, 0, "ERROR"},
        {psPaused, false, false, false, true, 0, "PAUSE"},
        {psStopped, false, false, false, true, 0, ""},
        {psPaused, true, false, false, true, 0, "PFL PAUSE"},
        {psLoaded, true, true, false, true, 2, "PFL NEXT CUE "},
        {psEmpty, true, false, false, false, 0, "PFL "},
    };
    for (const auto& c : cases) {
        TPlayerStateFacts facts;
        facts.state = c.state;
        facts.pfl = c.pfl;
        facts.isNext = c.next;
        facts.hookMode = c.hook;
        facts.cueable = c.cueable;
        facts.cueIn = c.cueIn;
        EXPECT_EQ(PlayerStateText(facts), c.text) << c.text;
    }
}

TEST(PlayerStateRules, ColoursTakeItemNextAndPFLInThatOrder) {
    const TPlayerStateColors colors = StateRuleColors();
    // Lies far outside the values from 0x100 upwards that StateRuleColors gives out, so it cannot
    // be mistaken for a state's colour.
    constexpr TColor kItemColour = 0xABCDEF;
    struct TCase {
        const char* name;
        TPlayerState state;
        bool pfl, next, coloured, itemOption;
        TColor colour;
    };
    // PFL wins over everything, then comes the item's colour, then next, then the plain state. The
    // item's colour needs both the option and the coloured flag, and a playing player keeps its
    // state colour even when both are set.
    const TCase cases[] = {
        {"playing", psPlaying, false, false, true, true, colors[psPlaying]},
        {"loaded, item colour", psLoaded, false, true, true, true, kItemColour},
        {"paused, item colour", psPaused, false, false, true, true, kItemColour},
        {"loaded without the option", psLoaded, false, false, true, false, colors[psLoaded]},
        {"loaded next without the option", psLoaded, false, true, true, false, colors[psNext]},
        {"loaded next, uncoloured item", psLoaded, false, true, false, true, colors[psNext]},
        {"PFL over the item colour", psLoaded, true, false, true, true, colors[psPFL]},
        {"PFL over playing", psPlaying, true, false, false, false, colors[psPFL]},
    };
    for (const auto& c : cases) {
        TPlayerStateFacts facts;
        facts.state = c.state;
        facts.pfl = c.pfl;
        facts.isNext = c.next;
        facts.itemColored = c.coloured;
        // Set in every row, even for uncoloured items, so that the flag and not the value decides.
        facts.itemColor = kItemColour;
        const TPlayerOptions options = c.itemOption ? TPlayerOptions{poItemColor} : TPlayerOptions{};
        EXPECT_EQ(PlayerStateColor(colors, options, facts), c.colour) << c.name;
    }
    TPlayerStateFacts next;
    next.state = psLoaded;
    next.isNext = true;
    EXPECT_EQ(PlayerDisplayState(next), psNext);
    // The player stays next while PFL is added to the same facts, so this shows which of the two
    // wins.
    next.pfl = true;
    EXPECT_EQ(PlayerDisplayState(next), psPFL);
}

TEST(PlayerStateRules, TheFlashShowsInEvenHalfSecondsOfTheWarningOnly) {
    // A 30 s item with a 10 s warning: from 20 s on, half seconds 40, 42 ... flash.
    struct TCase {
        TTimeValue position;
        bool flash;
    };
    // The phase is the position times two, rounded down: 25.4 gives 50, which is even and flashes,
    // while 25.5 gives 51 and does not. The start is excluded: 20.0 falls in half second 40 but
    // shows no flash yet, whereas 20.1 does.
    const TCase cases[] = {{19.9, false}, {20.0, false}, {20.1, true}, {20.6, false},
                           {25.0, true},  {25.4, true},  {25.5, false}, {25.99, false},
                           {26.0, true},  {29.9, false}};
    for (const auto& c : cases)
        EXPECT_EQ(PlayerFlashPhase(c.position, 30, 10), c.flash) << c.position;
}

TEST(PlayerStateRules, ButtonSetsFollowStatePFLAndIndependentPFL) {
    using B = TPlayerButtons;
    // Shared by the loaded and paused rows, and by PFL with an independent PFL, where the main
    // player stays fully usable.
    const B loadedSet{btnStart, btnStop, btnPause, btnFadeOut, btnClose, btnPFL, btnLoop, btnHook,
                      btnReset};
    struct TCase {
        const char* name;
        TPlayerState state;
        bool pfl, independent;
        B enabled, active;
    };
    // While playing or fading, Close and Reset are off, and PFL is on only if it is independent.
    // Dependent PFL takes the transport buttons away and leaves PFL as the one active button;
    // independent PFL leaves Stop active beside it.
    const TCase cases[] = {
        {"empty", psEmpty, false, false, B{}, B{}},
        {"loaded", psLoaded, false, false, loadedSet, B{btnStop}},
        {"playing", psPlaying, false, false, B{btnStart, btnStop, btnPause, btnFadeOut, btnLoop, btnHook},
         B{btnStart}},
        {"playing, independent PFL", psPlaying, false, true,
         B{btnStart, btnStop, btnPause, btnFadeOut, btnPFL, btnLoop, btnHook}, B{btnStart}},
        {"fading", psFading, false, false, B{btnStart, btnStop, btnPause, btnFadeOut, btnLoop, btnHook},
         B{btnFadeOut}},
        {"paused", psPaused, false, false, loadedSet, B{btnPause}},
        {"error", psError, false, false, B{btnClose}, B{}},
        {"loaded in PFL", psLoaded, true, false, B{btnClose, btnPFL, btnLoop, btnHook}, B{btnPFL}},
        {"loaded in PFL, independent", psLoaded, true, true, loadedSet, B{btnStop, btnPFL}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerEnabledButtons(c.state, c.pfl, c.independent).Bits(), c.enabled.Bits())
            << c.name;
        // The options are empty here, so Loop and Hook cannot be active in any row; the checks
        // after the loop cover them.
        EXPECT_EQ(PlayerActiveButtons(c.state, c.pfl, c.independent, {}).Bits(), c.active.Bits())
            << c.name;
    }
    // Both options stay set throughout, so only the state decides: a loaded player shows Loop and
    // Hook as active, an empty or failed one does not.
    const TPlayerControlOptions loopAndHook{poLoopAudio, poHookMode};
    EXPECT_TRUE(PlayerActiveButtons(psLoaded, false, false, loopAndHook).Contains(btnLoop));
    EXPECT_TRUE(PlayerActiveButtons(psLoaded, false, false, loopAndHook).Contains(btnHook));
    EXPECT_FALSE(PlayerActiveButtons(psEmpty, false, false, loopAndHook).Contains(btnLoop));
    EXPECT_FALSE(PlayerActiveButtons(psError, false, false, loopAndHook).Contains(btnHook));
}

TEST(PlayerStateRules, TimeClicksCycleTheDisplayModes) {
    EXPECT_EQ(NextPlayerDisplayMode(dmElapsed), dmBoth);
    EXPECT_EQ(NextPlayerDisplayMode(dmBoth), dmRemain);
    EXPECT_EQ(NextPlayerDisplayMode(dmRemain), dmElapsed);
    // Backtime is not part of the cycle. A click leaves it for Remain, and no click leads back to
    // it.
    EXPECT_EQ(NextPlayerDisplayMode(dmBacktime), dmRemain);
}

} // namespace
} // namespace kestrova::test

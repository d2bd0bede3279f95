// Playing a player: the state table, what each command posts, the source's events, the EOF
// warning, the options handed to the source controls and the toggle commands.

#include "core/enum_names.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "support/player_fixture.h"

namespace kestrova::test {
namespace {

// The player is driven through its Do methods and the manual clock, and the tests compare its
// state, the posted messages and the options of its source controls. PlayerIn is the common way
// in: it loads an item with markers, takes the player to a state and clears the posts, so a test
// sees just what its own calls caused. Start, SetPFL and ExecutePlayerCommand go through the
// owner's OnCommand instead, and the last tests cover that path. A loop that needs a fresh player
// clears the players at the end of each pass.
class PlayerPlayTest : public PlayerFixture {
protected:
    // A fresh player brought into state on a 10 s item (cue-in at 2, hook-in at 4).
    TTestPlayerControl& PlayerIn(TPlayerState state) {
        TTestPlayerControl& player = LoadedPlayer(Silence(10, {{ptCueIn, 2}, {ptHookIn, 4}}));
        // Paused, EOF and stopped are all reached through playing, so the start comes first for
        // them.
        if (state != psLoaded) player.DoStart();
        Advance(1000);
        if (state == psPaused) player.DoPause();
        // From the cue-in at 2 the item has 8 s to play; 1 s has passed already, so 10 more go
        // beyond its end.
        if (state == psEOF) Advance(10000);
        if (state == psStopped) player.DoStop();
        clock.WaitUntilSettled();
        // The steps above lead to psLoaded, psPlaying, psPaused, psEOF or psStopped; a request for
        // another state fails here.
        EXPECT_EQ(player.GetState(), state);
        ClearPosted();
        return player;
    }
};

TEST_F(PlayerPlayTest, SettersReplaceTheFlagsCollectedAndTheOthersAdd) {
    struct TCase {
        const char* name;
        std::function<void(TTestPlayerControl&)> changes;
        int64_t flags;
    };
    // Order decides the flags: SetVolume replaces what was collected with 0x2, so an earlier
    // caption is lost, while SetCaption adds 0x1 to the 0x2 of an earlier volume and gives 0x3.
    const std::vector<TCase> cases = {
        {"caption, then volume", [](auto& p) { p.SetCaption("A"); p.SetVolume(-3); }, 0x2},
        {"volume, then caption", [](auto& p) { p.SetVolume(-4); p.SetCaption("B"); }, 0x3},
        {"options, then IsNext", [](auto& p) { p.SetOptions({}); p.SetIsNext(true); }, 0x9},
        {"colour, then EOF warning and auto fade",
         [](auto& p) { p.SetColor(0); p.SetEOFWarning(5); p.SetAutoFadeOut(true); }, 0x9},
    };
    TTestPlayerControl& player = NewPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPosted();
        {
            // Changes are collected while the bracket lives and posted as one CHANGE when it
            // closes, so the posts are read after this scope.
            TUpdateBracket bracket(&player);
            c.changes(player);
        }
        auto changes = DataOf("CHANGE");
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0][0].AsInt64(), c.flags);
        EXPECT_EQ(CountOf("PLAYERCONTROL_CHANGE"), 1);
        EXPECT_EQ(CountOf("LEVELINFO_CHANGE"), 0);
    }
}

TEST_F(PlayerPlayTest, StartPostsTheStartWithTheItem) {
    TTestPlayerControl& player = PlayerIn(psLoaded);
    ClearPosted();
    EXPECT_TRUE(player.DoStart());
    EXPECT_EQ(player.GetState(), psPlaying);
    auto starts = DataOf("PLAYERCONTROL_START");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].size(), 4u);
    EXPECT_EQ(starts[0][0].AsInteger(), ptOrdinaryPlayer);
    EXPECT_EQ(starts[0][2].AsInteger(), 0);
    EXPECT_EQ(starts[0][3].AsInterface().get(), static_cast<IInterface*>(player.GetItem().get()));
}

TEST_F(PlayerPlayTest, AStartTheOutputRefusesShowsTheErrorAndPostsNoStart) {
    TRef<IPlaylistItem> item = Silence(10);
    item->SetTitle("Refused");
    // The title is refused at the start, not at the build, so the load still succeeds.
    device->FailingStartTitles["Refused"] = "BASS_ChannelPlay: refused";
    TTestPlayerControl& player = LoadedPlayer(item);
    ASSERT_EQ(player.GetState(), psLoaded);
    ClearPosted();
    // The refusal comes back as false and a psError state, not as an exception.
    EXPECT_FALSE(player.DoStart());
    EXPECT_EQ(player.GetState(), psError);
    EXPECT_EQ(player.GetErrorMessage(), "BASS_ChannelPlay: refused");
    EXPECT_EQ(CountOf("PLAYERCONTROL_START"), 0);
    auto changes = DataOf("PLAYERCONTROL_STATECHANGE");
    // One state change, straight from psLoaded to psError: the player does not pass through
    // psPlaying on the way.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0][3].AsInteger(), psLoaded);
    EXPECT_EQ(changes[0][4].AsInteger(), psError);
    // The control stays with the player after the failure, but it is not running.
    EXPECT_EQ(player.GetOnAirSourceControl()->GetState(), scsStopped);
    // As after a failed load, the player takes a new item.
    player.LoadItem(Silence(10), false);
    clock.WaitUntilSettled();
    EXPECT_EQ(player.GetState(), psLoaded);
    EXPECT_TRUE(player.DoStart());
    EXPECT_EQ(player.GetState(), psPlaying);
}

TEST_F(PlayerPlayTest, CommandsOutsideTheirStatesDoNothing) {
    struct TCase {
        TPlayerState from;
        std::function<bool(TTestPlayerControl&)> call;
        const char* name;
    };
    // At EOF and after a stop the player has to be reset before it can start again. A refused
    // command returns false and posts nothing at all.
    const std::vector<TCase> cases = {
        {psEOF, [](auto& p) { return p.DoStart(); }, "start at EOF"},
        {psStopped, [](auto& p) { return p.DoStart(); }, "start when stopped"},
        {psLoaded, [](auto& p) { return p.DoPause(); }, "pause when loaded"},
        {psPaused, [](auto& p) { return p.DoPause(); }, "pause when paused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestPlayerControl& player = PlayerIn(c.from);
        EXPECT_FALSE(c.call(player));
        EXPECT_EQ(player.GetState(), c.from);
        EXPECT_TRUE(PlayerPosts().empty());
        players.clear();
    }
}

TEST_F(PlayerPlayTest, PausingPostsTheTimePlayed) {
    TTestPlayerControl& player = LoadedPlayer();
    player.DoStart();
    Advance(12000);
    ClearPosted();
    EXPECT_TRUE(player.DoPause());
    EXPECT_EQ(player.GetState(), psPaused);
    auto stops = DataOf("PLAYERCONTROL_STOP");
    ASSERT_EQ(stops.size(), 1u);
    ASSERT_EQ(stops[0].size(), 5u);
    // A pause also posts PLAYERCONTROL_STOP, with the seconds played as fourth value and the item
    // as fifth.
    EXPECT_DOUBLE_EQ(stops[0][3].AsDouble(), 12.0);
    EXPECT_EQ(stops[0][4].AsInterface().get(), static_cast<IInterface*>(player.GetItem().get()));
}

TEST_F(PlayerPlayTest, StoppingPostsOnlyWhatWasOnAir) {
    // From these states the player is already off air, so stopping it posts no second
    // PLAYERCONTROL_STOP. The one from the pause or the end was cleared by PlayerIn.
    for (TPlayerState from : {psPaused, psEOF}) {
        SCOPED_TRACE(PlayerStateToStr(from));
        TTestPlayerControl& player = PlayerIn(from);
        player.DoStop();
        EXPECT_EQ(player.GetState(), psStopped);
        EXPECT_EQ(CountOf("PLAYERCONTROL_STOP"), 0);
        players.clear();
    }
    TTestPlayerControl& player = PlayerIn(psPlaying);
    Advance(2000);
    player.DoStop();
    EXPECT_EQ(player.GetState(), psStopped);
    EXPECT_DOUBLE_EQ(player.GetPosition(), 2.0); // back at the cue-in
    auto stops = DataOf("PLAYERCONTROL_STOP");
    ASSERT_EQ(stops.size(), 1u);
    // 1 s played in PlayerIn and 2 s here. The value is time on air, not the position in the item,
    // which would be 5.
    EXPECT_DOUBLE_EQ(stops[0][3].AsDouble(), 3.0);
}

TEST_F(PlayerPlayTest, ResetRewindsToTheCueInOrInHookModeTheHookIn) {
    for (bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "hook mode" : "normal");
        TTestPlayerControl& player = PlayerIn(psEOF);
        // Set after the item has ended: the mode applies to the next start, not to the one
        // PlayerIn made.
        if (hook) player.SetOptions(player.GetOptions() | TPlayerControlOptions{poHookMode});
        player.DoReset();
        EXPECT_EQ(player.GetState(), psLoaded);
        EXPECT_TRUE(player.DoStart());
        EXPECT_EQ(player.GetState(), psPlaying);
        // The hook-in lies at 4 and the cue-in at 2, so the start position shows which marker was
        // used.
        EXPECT_DOUBLE_EQ(player.GetOnAirSourceControl()->GetStartPosition(), hook ? 4.0 : 2.0);
        EXPECT_EQ(player.GetHookMode(), hook);
        players.clear();
    }
}

TEST_F(PlayerPlayTest, FadingAndTheSourceEvents) {
    TTestPlayerControl& fading = PlayerIn(psPlaying);
    fading.DoFadeOut();
    EXPECT_EQ(fading.GetState(), psFading);
    players.clear();

    // An automatic fade at the fade-out marker.
    TTestPlayerControl& player = PlayingPlayer(Silence(180, {{ptFadeOut, 20}, {ptStartNext, 10}}));
    player.SetAutoFadeOut(true);
    EXPECT_FALSE(player.IsAfterStartNext());
    ClearPosted();
    // 11 s is past the start-next marker at 10 but before the fade-out at 20, so the fade cannot
    // be the cause of the change.
    Advance(11000);
    EXPECT_TRUE(player.IsAfterStartNext());
    // Passing the marker posts a CHANGE with all 32 bits set. The cast to uint32_t makes the test
    // hold whether the value arrives as -1 or as 0xFFFFFFFF.
    bool allBits = false;
    for (const auto& posted : Posted())
        if (posted.type == "CHANGE" && static_cast<uint32_t>(posted.data[0].AsInt64()) == 0xFFFFFFFFu)
            allBits = true;
    EXPECT_TRUE(allBits);
    // 21 s in all, just past the fade-out marker, with the fade still running.
    Advance(10000);
    EXPECT_EQ(player.GetState(), psFading);
}

TEST_F(PlayerPlayTest, TheEndOfTheItemPostsTheStopAndEOF) {
    TTestPlayerControl& player = PlayingPlayer(Silence(30));
    player.SetEOFWarning(10);
    ClearPosted();
    // The warning is due at 30 - 10 = 20 s, so 21 s passes it once and leaves the item playing.
    Advance(21000);
    EXPECT_EQ(CountOf("PLAYERCONTROL_EOFWARNING"), 1);
    auto warning = DataOf("PLAYERCONTROL_EOFWARNING");
    EXPECT_EQ(warning[0].size(), 3u);
    // 31 s in all, beyond the end. The item ending by itself posts the same stop message as a
    // command does.
    Advance(10000);
    EXPECT_EQ(player.GetState(), psEOF);
    auto stops = DataOf("PLAYERCONTROL_STOP");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NEAR(stops[0][3].AsDouble(), 30.0, 0.5);
}

TEST_F(PlayerPlayTest, AChangeOfTheItemIsPosted) {
    TTestPlayerControl& player = LoadedPlayer();
    ClearPosted();
    player.GetItem()->SetTitle("Changed");
    // The player observes its loaded item, so a change made directly on the item is passed on
    // once.
    EXPECT_EQ(CountOf("PLAYERCONTROL_ITEMCHANGE"), 1);
}

TEST_F(PlayerPlayTest, AfterTheEOFWarning) {
    TTestPlayerControl& none = NewPlayer();
    // Without an item there is no end to measure from, and the answer is false.
    EXPECT_FALSE(none.IsAfterEOFWarning());
    players.clear();

    TRef<IPlaylistItem> stream(New<TInfiniteStreamPlaylistItem>(Inst()).get());
    TTestPlayerControl& streaming = PlayingPlayer(stream);
    Advance(200000);
    EXPECT_FALSE(streaming.IsAfterEOFWarning()); // not cueable: no end to warn of
    players.clear();

    TTestPlayerControl& player = PlayingPlayer(Silence(180));
    player.SetEOFWarning(10);
    // The warning begins at 180 - 10 = 170 s: 169 s is before it, and 171 s after the next step.
    Advance(169000);
    EXPECT_FALSE(player.IsAfterEOFWarning());
    Advance(2000);
    EXPECT_TRUE(player.IsAfterEOFWarning());
}

TEST_F(PlayerPlayTest, VolumeAndOptionsReachTheSourceControls) {
    TTestPlayerControl& player = LoadedPlayer();
    // Asking for the control creates it without switching PFL on, so both controls exist when the
    // settings change.
    TRef<ISourceControl> pfl = player.GetPFLSourceControl();
    TRef<ISourceControl> onAir = player.GetOnAirSourceControl();
    player.SetVolume(-6);
    EXPECT_FLOAT_EQ(onAir->GetVolume(), -6);
    EXPECT_FLOAT_EQ(pfl->GetVolume(), -6);

    // An option set on the control itself, which later changes to the player's options must leave
    // alone.
    pfl->SetOptions({scoAutoRewind});
    player.SetOptions({poHookMode, poLoopAudio});
    player.SetAutoFadeOut(true);
    EXPECT_TRUE(onAir->GetOptions().Contains(scoHookMode));
    EXPECT_TRUE(onAir->GetOptions().Contains(scoLoop));
    EXPECT_TRUE(onAir->GetOptions().Contains(scoAutoFadeOut));
    EXPECT_FALSE(onAir->GetOptions().Contains(scoLogging));
    EXPECT_TRUE(onAir->GetOptions().Contains(scoAutoCueOut)); // untouched
    // The whole set is compared: hook mode and loop reach the PFL control, but the automatic fade
    // set above does not.
    EXPECT_EQ(pfl->GetOptions(), (TSourceControlOptions{scoAutoRewind, scoHookMode, scoLoop}));

    // SetOptions replaces the player's set, so hook mode and loop are withdrawn from both
    // controls.
    player.SetOptions({poLogging});
    player.SetAutoFadeOut(false);
    EXPECT_FALSE(onAir->GetOptions().Contains(scoHookMode));
    EXPECT_FALSE(onAir->GetOptions().Contains(scoLoop));
    EXPECT_FALSE(onAir->GetOptions().Contains(scoAutoFadeOut));
    EXPECT_TRUE(onAir->GetOptions().Contains(scoLogging));
    // Logging is handed to the on-air control but not to PFL, which is back to its own option.
    EXPECT_EQ(pfl->GetOptions(), (TSourceControlOptions{scoAutoRewind}));
}

TEST_F(PlayerPlayTest, HookModeOfTheLastStart) {
    TTestPlayerControl& player = LoadedPlayer();
    player.SetOptions({poHookMode});
    // Before a start, the answer follows the option.
    EXPECT_TRUE(player.GetHookMode());
    player.DoStart();
    player.SetOptions({});
    EXPECT_TRUE(player.GetHookMode()); // started in hook mode
    // The running control keeps hook mode too, whereas a control that is loaded but not started
    // loses it with the option.
    EXPECT_TRUE(player.GetOnAirSourceControl()->GetOptions().Contains(scoHookMode));
}

TEST_F(PlayerPlayTest, UnloadResetsLoopAndHookOnlyWhenAsked) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "keep");
        TTestPlayerControl& player = LoadedPlayer();
        TPlayerControlOptions options{poLoopAudio, poHookMode};
        // Loop and hook mode survive an unload by default; poResetLoop and poResetHook ask for
        // them to be cleared with the item.
        if (reset) options = options | TPlayerControlOptions{poResetLoop, poResetHook};
        player.SetOptions(options);
        player.Unload();
        EXPECT_EQ(player.GetState(), psEmpty);
        EXPECT_FALSE(player.GetItem());
        EXPECT_EQ(player.GetOptions().Contains(poLoopAudio), !reset);
        EXPECT_EQ(player.GetOptions().Contains(poHookMode), !reset);
        players.clear();
    }
}

TEST_F(PlayerPlayTest, ToggleCommandsFollowTheState) {
    struct TCase {
        TPlayerCommand command;
        std::vector<TPlayerState> states;
        TPlayerCommand passed;
    };
    // The same word can pass on different commands: pcStartPauseStop starts from loaded or paused,
    // pauses while playing and stops at EOF. pcStartPause at EOF still passes pcPause, and
    // pcStartStop during a fade passes pcStart. Plain commands such as pcNext go through
    // unchanged.
    const std::vector<TCase> cases = {
        {pcStartPause, {psPlaying, psEOF}, pcPause},
        {pcStartPause, {psLoaded, psPaused}, pcStart},
        {pcPauseStop, {psPlaying}, pcPause},
        {pcPauseStop, {psPaused}, pcStop},
        {pcStartPauseStop, {psEmpty, psLoaded, psPaused}, pcStart},
        {pcStartPauseStop, {psPlaying}, pcPause},
        {pcStartPauseStop, {psEOF}, pcStop},
        {pcStartStop, {psPlaying, psEOF, psError, psPaused}, pcStop},
        {pcStartStop, {psLoaded, psFading}, pcStart},
        {pcStartFadeOut, {psPlaying, psEOF, psError, psPaused}, pcFadeOut},
        {pcStartFadeOut, {psLoaded}, pcStart},
        {pcStart, {psLoaded}, pcStart},
        {pcNext, {psLoaded}, pcNext},
    };
    for (const auto& c : cases)
        for (TPlayerState state : c.states) {
            SCOPED_TRACE(PlayerCommandCaption(c.command) + " in " + PlayerStateToStr(state));
            TTestPlayerControl& player = NewPlayer();
            // The command is recorded without being carried out, so the state set below needs no
            // item or source behind it.
            player.CarryOut = false;
            player.SetState(state); // the toggles read nothing but the state
            player.ExecutePlayerCommand(c.command);
            EXPECT_EQ(player.Commands, std::vector<TPlayerCommand>{c.passed});
            players.clear();
        }
}

TEST_F(PlayerPlayTest, PFLToggleAndNoOwner) {
    TTestPlayerControl& player = LoadedPlayer();
    player.ExecutePlayerCommand(pcPFLOnOff);
    EXPECT_TRUE(player.GetPFL());
    player.ExecutePlayerCommand(pcPFLOnOff);
    EXPECT_FALSE(player.GetPFL());
    // Switching on rewinds the item through the owner.
    EXPECT_EQ(player.Commands, (std::vector<TPlayerCommand>{pcPFLOn, pcReset, pcPFLOff}));

    // ExecutePlayerCommand, SetPFL and Start only ask the owner. With no owner to answer, all
    // three have no effect and post nothing, although the player is loaded and could start.
    player.OnCommand = nullptr;
    ClearPosted();
    player.ExecutePlayerCommand(pcStartPause);
    player.SetPFL(true);
    player.Start();
    EXPECT_EQ(player.GetState(), psLoaded);
    EXPECT_FALSE(player.GetPFL());
    EXPECT_TRUE(PlayerPosts().empty());
}

} // namespace
} // namespace kestrova::test

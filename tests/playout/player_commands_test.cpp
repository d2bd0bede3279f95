// Remote command texts addressed to players: the volume forms, which player a text reaches,
// the command words and the option switches.

#include "core/enum_names.h"
#include "support/player_fixture.h"

#include <cmath>

namespace kestrova::test {
namespace {

using PlayerCommandsTest = PlayerFixture;

// Texts go into a fixture player and the tests read back what became of them: the volume in dB,
// the commands recorded in Commands, or the option set. Most texts go straight to one player
// through ExecuteCommand; the addressing test sends them through the remote controller, so several
// players hear the same text. Where a command's effect is of no interest, CarryOut is switched off
// first and the recorded list is compared instead.
TEST_F(PlayerCommandsTest, VolumeForms) {
    struct TCase {
        std::string text;
        float before;
        float expected;
    };
    // No accepted form in the table yields -3, so a rejected text that still wrote a volume would
    // show up.
    const float unchanged = -3.0f;
    const std::string digits308(308, '9'); // just below the largest double
    const std::string digits400(400, '9'); // beyond it
    // Unsigned percentages are absolute, signed ones relative: 50% is 20*log10(0.5) = -6.02 dB,
    // while +10% from 0 dB is a factor of 1.1, or 0.83 dB. With explicit ends, 3/4/dB/-40/0 gives
    // -40 + 0.75*40 = -10. In the digits308 rows both ends fit a double, but the span between
    // them, about 2e308, does not.
    const std::vector<TCase> cases = {
        {"PLAYER 1-1 VOLUME 50%", 0, -6.02f},
        {"PLAYER 1-1 VOLUME 0%", 0, -999.0f},
        {"PLAYER 1-1 VOLUME 100%", -10, 0.0f},
        {"PLAYER 1-1 VOLUME +10%", 0, 0.83f},
        {"PLAYER 1-1 VOLUME -10%", 0, -0.92f},
        {"PLAYER 1-1 VOLUME -150%", 0, -999.0f},
        {"PLAYER 1-1 VOLUME -6.5", 0, -6.5f},
        {"PLAYER 1-1 VOLUME -6,5", unchanged, unchanged},
        {"PLAYER 1-1 VOLUME 1/2", 0, -20.0f},
        {"PLAYER 1-1 VOLUME 1/0", unchanged, unchanged},
        {"PLAYER 1-1 VOLUME 1/0/dB", unchanged, unchanged},
        {"PLAYER 1-1 VOLUME 3/4/dB/-40/0", 0, -10.0f},
        {"PLAYER 1-1 VOLUME 3/4/dB", 0, -15.0f},
        {"PLAYER 1-1 VOLUME 1/2/%", 0, -6.02f},
        {"PLAYER 1-1 VOLUME 3/4/dB/-40/0 extra", 0, -10.0f},
        // Numbers no volume can be made of leave it as it was.
        {"PLAYER 1-1 VOLUME 644444444444444444444444444444444444440", unchanged, unchanged},
        {"PLAYER 1-1 VOLUME " + digits400, unchanged, unchanged},
        {"PLAYER 1-1 VOLUME 1/2/dB/-" + digits308 + "/" + digits308, unchanged, unchanged},
        {"PLAYER 1-1 VOLUME 0/1/dB/-" + digits308 + "/" + digits308, unchanged, unchanged},
        {"PLAYER 1-1 VOLUME " + digits400 + "/" + digits400, unchanged, unchanged},
        {"PLAYER 1-1 VOLUME +" + digits400 + "%", unchanged, unchanged},
        {"PLAYER 1-1 VOLUME " + digits400 + "%", unchanged, unchanged},
    };
    TTestPlayerControl& player = NewPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One player serves all rows, so the volume is set anew; the signed percentages also need
        // this starting point.
        player.SetVolume(c.before);
        player.ExecuteCommand(c.text);
        EXPECT_NEAR(player.GetVolume(), c.expected, 0.01);
    }
}

TEST_F(PlayerCommandsTest, TextsReachOnlyTheirPlayer) {
    TTestPlayerControl& first = NewPlayer(0);
    TTestPlayerControl& tenth = NewPlayer(9);
    first.CarryOut = tenth.CarryOut = false;
    // Indexes count from 0 and texts from 1, so index 9 answers to 1-10. As 1-1 is the beginning
    // of 1-10, matching by prefix would reach the wrong player. Command words are case-sensitive,
    // and PLAYER must begin the text.
    const std::vector<std::pair<const char*, std::pair<size_t, size_t>>> cases = {
        {"PLAYER 1-1 START", {1, 0}},  {"PLAYER 1-10 START", {0, 1}},
        {"PLAYER 1-1 start", {0, 0}},  {"XPLAYER 1-1 START", {0, 0}},
    };
    for (const auto& [text, counts] : cases) {
        SCOPED_TRACE(text);
        first.Commands.clear();
        tenth.Commands.clear();
        remotes->ExecuteCommand(text); // as every player hears it
        // Delivery through the remote controller may still be under way, so the counts are read
        // after things have settled.
        clock.WaitUntilSettled();
        EXPECT_EQ(first.Commands.size(), counts.first);
        EXPECT_EQ(tenth.Commands.size(), counts.second);
    }
}

TEST_F(PlayerCommandsTest, EveryCommandWordReachesThePlayer) {
    TTestPlayerControl& player = NewPlayer();
    player.CarryOut = false;
    // The toggles resolve by state. From psLoaded the start toggles become pcStart, and
    // pcPauseStop becomes pcStop.
    player.SetState(psLoaded);
    for (size_t i = pcStart; i < EnumCount<TPlayerCommand>(); ++i) {
        auto command = static_cast<TPlayerCommand>(i);
        SCOPED_TRACE(PlayerCommandCaption(command));
        player.Commands.clear();
        // PFL has to be off for pcPFLOnOff to resolve to pcPFLOn, as expected below.
        player.SetPFL(false);
        player.ExecuteCommand("PLAYER 1-1 " + PlayerCommandCaption(command));
        ASSERT_EQ(player.Commands.size(), 1u);
        // The toggles arrive resolved; what matters is which word was recognised.
        TPlayerCommand expected = command;
        if (command == pcStartPause || command == pcStartPauseStop || command == pcStartStop ||
            command == pcStartFadeOut || command == pcPFLOnOff)
            expected = command == pcPFLOnOff ? pcPFLOn : pcStart;
        if (command == pcPauseStop) expected = pcStop;
        EXPECT_EQ(player.Commands[0], expected);
    }
}

TEST_F(PlayerCommandsTest, OptionSwitches) {
    TTestPlayerControl& player = NewPlayer();
    // The runtime options are those a text may switch; all are allowed here, so the first part
    // tests just names and switch words.
    player.SetRuntimeOptions(AllEnumValues<TPlayerControlOption>());
    player.SetOptions({});
    player.ExecuteCommand("PLAYER 1-1 OPTION hookmode ON");
    EXPECT_TRUE(player.GetOptions().Contains(poHookMode));
    // ON/OFF inverts the current value: on becomes off here, and the same text turns it on again
    // below. Option names, unlike command words, ignore case.
    player.ExecuteCommand("PLAYER 1-1 OPTION HookMode ON/OFF");
    EXPECT_FALSE(player.GetOptions().Contains(poHookMode));
    player.ExecuteCommand("PLAYER 1-1 OPTION HookMode ON/OFF");
    EXPECT_TRUE(player.GetOptions().Contains(poHookMode));
    player.ExecuteCommand("PLAYER 1-1 OPTION HookMode OFF");
    EXPECT_FALSE(player.GetOptions().Contains(poHookMode));
    player.ExecuteCommand("PLAYER 1-1 OPTION Nope ON");
    EXPECT_EQ(player.GetOptions(), TPlayerControlOptions{});

    // With a narrower runtime set, AutoLoad is a known name but not permitted, so its text changes
    // nothing, while LoopAudio still works.
    player.SetRuntimeOptions({poLoopAudio, poHookMode, poResetLoop, poResetHook});
    player.ExecuteCommand("PLAYER 1-1 OPTION AutoLoad ON");
    EXPECT_EQ(player.GetOptions(), TPlayerControlOptions{});
    player.ExecuteCommand("PLAYER 1-1 OPTION LoopAudio ON");
    EXPECT_EQ(player.GetOptions(), TPlayerControlOptions{poLoopAudio});
}

} // namespace
} // namespace kestrova::test

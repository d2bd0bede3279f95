// The player countdown tool window over a real playback engine: the six countdown types on a
// playing item of the test device, on the manual clock.

#include "tool_window_fixture.h"

#include "window/toolwindows/player_countdown_tool_window_form.h"

#include <map>

namespace kestrova::test {
namespace {

class PlayerCountdownWindowTest : public ToolWindowFixture {
protected:
    // A window per countdown type (and EOF twice: with and without the warning after the end).
    void MakeWindows() {
        for (const char* type : {"Remain", "Elapsed", "Duration", "Ramp", "Outro", "EOF"})
            AddWindow(type, std::string("CountdownType=") + type + "\n");
        AddWindow("EOF-off", "CountdownType=EOF\nEOFWarningAfterEffectiveEnd=off\n");
    }
    void AddWindow(const std::string& name, const std::string& settings) {
        auto& window = WindowOf<TPlayerCountdownToolWindowForm>("Type=PlayerCountdown\nAutoHide=on\n" +
                                                                settings);
        window.timUpdate->stop();
        window.WindowShown = true;
        windows[name] = &window;
    }
    std::string Text(const std::string& name) {
        windows.at(name)->TimerTick();
        return windows.at(name)->Text();
    }

    // A 180 s item with cue-in 2 s, ramp 20 s, outro 170 s and fade-out 175 s (the effective
    // end) playing in the first player, whose EOF warning is 10 s.
    TOrdinaryPlayerControl& PlayMarkedItem() {
        TGlobalOptions options = instance->GetOptions();
        options.Include(goFadeOutEffectiveEnd);
        instance->SetOptions(options);
        MakeEngine(EngineSettings(1));
        TRef<IPlaylistItem> item = Titled("marked", 180);
        item->SetCuePosition(ptCueIn, 2);
        item->SetCuePosition(ptRamp1, 20);
        item->SetCuePosition(ptOutro, 170);
        item->SetCuePosition(ptFadeOut, 175);
        Playlist(0).Add(IBaseList::TItem(item.get()));
        TOrdinaryPlayerControl& player = Playlist(0).GetPlayer(0);
        player.SetEOFWarning(10);
        player.LoadItem(item, false);
        player.DoStart();
        Deliver();
        return player;
    }
    // Moves the clock until the player's source stands at seconds.
    void PlayTo(IPlayerControl& player, TTimeValue seconds) {
        const TTimeValue now = player.GetSource()->GetPosition();
        Advance(static_cast<int64_t>((seconds - now) * 1000 + 0.5), 500);
        Deliver();
        ASSERT_NEAR(player.GetSource()->GetPosition(), seconds, 0.01);
    }

    std::map<std::string, TPlayerCountdownToolWindowForm*> windows;
};

TEST_F(PlayerCountdownWindowTest, TheSixTypesOnAPlayingItem) {
    MakeWindows();
    for (const auto& [name, window] : windows) {
        EXPECT_EQ(Text(name), "") << name << ": without an engine";
        EXPECT_FALSE(window->isVisible()) << name;
    }
    TOrdinaryPlayerControl& player = PlayMarkedItem();
    struct TPlayerCountdownCase {
        TTimeValue position;
        std::string window;
        std::string text;
    };
    const std::vector<TPlayerCountdownCase> cases = {
        {12, "Remain", "02:43"},  {12, "Elapsed", "00:10"}, {12, "Duration", "02:53"},
        {12, "Ramp", "00:08"},    {12, "Outro", "02:38"},   {12, "EOF", ""},
        {160, "Outro", "00:10"},  {164, "EOF", ""},         {168, "EOF", "00:07"},
        {171, "Outro", ""},       {171, "Remain", "00:04"}, {177, "EOF", "EOF"},
        {177, "EOF-off", ""},     {177, "Remain", "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window + " at " + std::to_string(c.position));
        PlayTo(player, c.position);
        ASSERT_TRUE(player.GetState() == psPlaying || player.GetState() == psFading)
            << static_cast<int>(player.GetState());
        EXPECT_EQ(Text(c.window), c.text);
        EXPECT_EQ(windows.at(c.window)->isVisible(), !c.text.empty()) << "AutoHide";
    }
}

TEST_F(PlayerCountdownWindowTest, EverythingIsEmptyOnceThePlayerIsPaused) {
    MakeWindows();
    TOrdinaryPlayerControl& player = PlayMarkedItem();
    PlayTo(player, 12);
    EXPECT_EQ(Text("Ramp"), "00:08");
    PlayTo(player, 168);
    EXPECT_EQ(Text("EOF"), "00:07");
    ASSERT_TRUE(player.DoPause());
    Deliver();
    EXPECT_EQ(Text("Ramp"), "");
    EXPECT_EQ(Text("EOF"), "");
    // A paused player is no longer among the engine's active players: every type is empty,
    // and the windows hide with AutoHide.
    for (const auto& [name, window] : windows) {
        EXPECT_EQ(Text(name), "") << name;
        EXPECT_FALSE(window->isVisible()) << name;
    }
}

} // namespace
} // namespace kestrova::test

// What a playlist player panel shows of its real player: state text and colour, the EOF warning
// flash, the time in each display mode with ramps, PFL and hook mode, the time clicks, and the
// volume slider.

#include "player_panel_fixture.h"

#include "core/format_date_time.h"
#include "core/gain.h"
#include "core/time_text.h"
#include "gui/qt_text.h"
#include "gui/qt_colors.h"

#include <QLabel>
#include <QSlider>

namespace kestrova::test {
namespace {

// Checks what a player panel displays while a real player of the test playlist is loaded, started,
// paused, put in PFL or given another volume. Each test builds the world with MakePanelWorld,
// opens one panel, acts on the player or the panel and reads back text, colour, display mode or
// slider. Changes of the player reach the panel through message queues, so SettlePanels usually
// stands between an action and its check. Whatever depends on passing time also needs StepPanels
// to move the manual clock, and often Tick, because the fixture stops the panel's own timer.
constexpr TColor kPanelPlayingColour = 0x00FF00;
// TColor keeps blue in the high byte and red in the low one, the reverse of the skin's notation:
// #FFFF00 in the skin is 0x00FFFF here, and #008080 is 0x808000.
constexpr TColor kPanelNextColour = 0x00FFFF;
constexpr TColor kPanelPFLColour = 0xFF00FF;
constexpr TColor kPanelPausedColour = 0x808000;
constexpr TColor kPanelFlashColour = 0x0000FF;
constexpr TColor kPanelLoadedColour = 0x404040;

class PlayerPanelState : public PlayerPanelFixture {
protected:
    // The skin is written before a test opens its panel, and its values must match the constants
    // above once the byte order is turned round.
    void SetUp() override {
        PlayerPanelFixture::SetUp();
        WriteSkin("[Player]\nPlayingColor=#00FF00\nNextColor=#FFFF00\nPFLColor=#FF00FF\n"
                  "PausedColor=#008080\nFlashEOFColor=#FF0000\nLoadedColor=#404040\n");
    }
    // The panel's colour as painted.
    static TColor Painted(TBasePlayerForm& panel) {
        // Reads the palette's window colour and not pixels, so child widgets lying over the panel
        // cannot disturb the answer.
        return QColorToColor(panel.MainPanel()->palette().color(QPalette::Window));
    }
    // Replaces the item at index by a 180 s one with the given cue positions.
    void Item180(int32_t index, std::vector<std::pair<TCuePositionType, TTimeValue>> cues = {}) {
        // Deleting and inserting at the same index leaves the other items where they were. Call it
        // before loading the item, as the old one leaves the playlist.
        TRef<IPlaylistItem> item = Silence(180, std::move(cues));
        item->SetTitle("long");
        control->Delete(index);
        control->Insert(index, IBaseList::TItem(item.get()));
        SettlePanels();
    }
};

TEST_F(PlayerPanelState, StateTextAndColourFollowTheRealPlayer) {
    MakePanelWorld(3, "[Player0_1]\nEOFWarning=0\n");
    control->GetPlayer(1).SetColor(kPanelPlayingColour);
    // The cue-in of 2 s is what brings "CUE " into the text; at 0 a next player would show just
    // "NEXT ".
    Item180(0, {{ptCueIn, 2}});
    TOrdinaryPlayerForm& panel = Panel(1);
    EXPECT_EQ(panel.GetStateText(), "");

    TOrdinaryPlayerControl& player = Load(1, 0);
    ASSERT_EQ(player.GetState(), psLoaded);
    player.SetIsNext(true);
    SettlePanels();
    EXPECT_EQ(panel.GetStateText(), "NEXT CUE ");
    EXPECT_EQ(Painted(panel), kPanelNextColour);

    // Hook mode takes the place of the cue-in in the text, though the item still has one.
    player.SetOptions(player.GetOptions() | TPlayerControlOptions{poHookMode});
    SettlePanels();
    EXPECT_EQ(panel.GetStateText(), "NEXT HOOK ");
    player.SetOptions(player.GetOptions() - TPlayerControlOptions{poHookMode});
    SettlePanels();
    // The playlist decides which player is next; the panel follows it.
    const bool next = player.GetIsNext();
    EXPECT_EQ(panel.GetStateText(), next ? "NEXT CUE " : "CUE ");
    EXPECT_EQ(Painted(panel), next ? kPanelNextColour : kPanelLoadedColour);

    panel.ButtonClick(btnStart);
    SettlePanels();
    ASSERT_EQ(player.GetState(), psPlaying);
    EXPECT_EQ(panel.GetStateText(), "ON AIR");
    EXPECT_EQ(Painted(panel), kPanelPlayingColour) << "the skin's playing colour";

    panel.ButtonClick(btnPause);
    SettlePanels();
    ASSERT_EQ(player.GetState(), psPaused);
    EXPECT_EQ(panel.GetStateText(), "PAUSE");
    EXPECT_EQ(Painted(panel), kPanelPausedColour);

    player.ExecutePlayerCommand(pcPFLOn);
    SettlePanels();
    ASSERT_TRUE(player.GetPFL());
    // Only the prefix is compared, because the text of the state beneath follows it.
    EXPECT_TRUE(panel.GetStateText().starts_with("PFL ")) << panel.GetStateText();
    EXPECT_EQ(Painted(panel), kPanelPFLColour) << "PFL wins over every other colour";
    // PFL has to be off again, or its colour would hide the item colour tested next.
    player.ExecutePlayerCommand(pcPFLOff);
    SettlePanels();

    // With poItemColor a paused panel takes the item's own colour.
    ItemAt(0)->SetColor(0x123456);
    // The colour alone is not enough: an item that is not marked as coloured leaves the panel in
    // the colour of its state.
    ItemAt(0)->SetColored(true);
    panel.SetPlayerOptions(panel.PlayerOptions() | TPlayerOptions{poItemColor});
    panel.UpdateDisplay();
    EXPECT_EQ(Painted(panel), 0x123456u);
}

TEST_F(PlayerPanelState, TheEOFWarningFlashesEveryHalfSecondFromFiveSecondsBeforeTheEnd) {
    // With a 30 s item the warning of 10 s begins at 20 s, so the samples taken from 25 s on all
    // lie inside it.
    MakePanelWorld(2, "[Player0_0]\nEOFWarning=10\n");
    TOrdinaryPlayerForm& panel = Panel(0);
    ASSERT_TRUE(panel.PlayerOptions().Contains(poFlashEOFWarning));
    Play(0, 0);
    StepPanels(25000); // 5 s before the end of the 30 s item
    std::vector<TColor> seen;
    for (int half = 0; half < 4; ++half) {
        Tick();
        seen.push_back(Painted(panel));
        // One step is exactly one phase of the flash, so four samples cover two full periods.
        StepPanels(500);
    }
    const TColor playing = kPanelPlayingColour;
    // Two half seconds alternate, whichever of them the first tick met.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
    for (TColor colour : seen)
        EXPECT_TRUE(colour == kPanelFlashColour || colour == playing) << colour;

    // The position is now about 27 s, still within the warning, so the missing flash comes from
    // the removed option and not from the time.
    panel.SetPlayerOptions(panel.PlayerOptions() - TPlayerOptions{poFlashEOFWarning});
    Tick();
    EXPECT_EQ(Painted(panel), playing) << "no flash without the option";
}

TEST_F(PlayerPanelState, TimeTextsOfEachDisplayModeAtTwelveSeconds) {
    MakePanelWorld(2);
    // Without truncation the minutes keep their leading zero, as the expected "+00:12" requires.
    WriteGui("[Player0_0]\nTruncateTime=off\n");
    Item180(0);
    TOrdinaryPlayerForm& panel = Panel(0);
    Play(0, 0);
    StepPanels(12000);
    // 180 s less the 12 s played leaves 168 s, which is 2:48; the backtime is the manual clock's
    // time plus that rest.
    const TDateTime end = instance->FakeNow() + TimeValueToDateTime(168);
    struct TCase {
        TPlayerDisplayMode mode;
        std::string text;
    };
    const TCase cases[] = {{dmElapsed, "+00:12"},
                           {dmRemain, "-02:48"},
                           {dmBoth, "00:12 / 02:48"},
                           {dmBacktime, FormatDateTimeEx("hh:nn:ss", end)}};
    for (const auto& c : cases) {
        panel.SetDisplayMode(c.mode);
        EXPECT_EQ(panel.GetTimeText(), c.text) << PlayerDisplayModeToStr(c.mode);
    }
    // The backtime is repainted with every tick while the item plays.
    panel.SetDisplayMode(dmBacktime);
    StepPanels(1000);
    Tick();
    // One second later the clock has gained what the rest has lost, so the end time is unchanged.
    // The label is read here, not GetTimeText, to see what the tick really wrote.
    EXPECT_EQ(FromQString(panel.TimeLabel()->text()),
              FormatDateTimeEx("hh:nn:ss", instance->FakeNow() + TimeValueToDateTime(167)));
}

TEST_F(PlayerPanelState, RampsPFLAndHookModeChangeWhatTheTimeCounts) {
    MakePanelWorld(2);
    WriteGui("[Player0_0]\nTruncateTime=off\n");
    // At 12 s the ramp ending at 20 s has 8 s left, hence "R 08". At 22 s it is over and the time
    // counts to the end again: 180 - 22 = 158 s, or 2:38.
    Item180(0, {{ptRamp1, 20}, {ptHookIn, 30}, {ptHookOut, 100}});
    TOrdinaryPlayerForm& panel = Panel(0);
    TOrdinaryPlayerControl& player = Play(0, 0);
    StepPanels(12000);
    EXPECT_EQ(panel.GetTimeText(), "R 08") << "the ramp while playing";
    panel.SetPlayerOptions(panel.PlayerOptions() | TPlayerOptions{poTruncateTime});
    EXPECT_EQ(panel.GetTimeText(), "R 8") << "truncated";
    StepPanels(10000);
    panel.SetDisplayMode(dmRemain);
    EXPECT_EQ(panel.GetTimeText(), "-02:38") << "past the ramp";

    // In hook mode the end is the Hook Out.
    panel.ButtonClick(btnStop);
    SettlePanels();
    player.SetOptions(player.GetOptions() | TPlayerControlOptions{poHookMode});
    panel.ButtonClick(btnReset);
    SettlePanels();
    ASSERT_TRUE(player.GetHookMode());
    // The position is asked from the source and not assumed, so the check holds wherever the reset
    // has put it. The rest is counted to the Hook Out at 100 s.
    const TTimeValue position = player.GetOnAirSourceControl()->GetPosition();
    EXPECT_EQ(panel.GetTimeText(), "-" + FormatTimeValue("nn:ss", false, 100 - position));

    // In PFL the PFL source's duration is the end.
    player.SetOptions(player.GetOptions() - TPlayerControlOptions{poHookMode});
    // Takes the ramp away so that the time counts to the end of the PFL source and not to the
    // ramp.
    ItemAt(0)->SetCuePosition(ptRamp1, 0);
    player.ExecutePlayerCommand(pcPFLOn);
    SettlePanels();
    ASSERT_TRUE(player.GetPFL());
    TRef<IAudioSource> pfl = player.GetPFLSource();
    ASSERT_TRUE(pfl);
    // The minus sign belongs to dmRemain, which is still set from the earlier step.
    EXPECT_EQ(panel.GetTimeText(),
              "-" + FormatTimeValue("nn:ss", false, pfl->GetDuration() - pfl->GetPosition()));
}

TEST_F(PlayerPanelState, ClicksOnTheTimeCycleTheModesAndADoubleClickBacktimes) {
    MakePanelWorld(2);
    WriteGui("[Player0_0]\nDisplayMode=Elapsed\n");
    TOrdinaryPlayerForm& panel = Panel(0);
    Play(0, 0);
    StepPanels(2000);
    Tick();
    // repaint works at once, so the rectangle read next belongs to a time that has been painted.
    panel.StatusLine()->repaint();
    const QRect time = panel.TimeRect();
    ASSERT_FALSE(time.isEmpty()) << "the time is painted";
    std::vector<TPlayerDisplayMode> modes;
    for (int i = 0; i < 3; ++i) {
        Click(panel.StatusLine(), time.center());
        modes.push_back(panel.DisplayMode());
    }
    // Starting from Elapsed, three clicks go once round the cycle and end where they began.
    EXPECT_EQ(modes, (std::vector<TPlayerDisplayMode>{dmBoth, dmRemain, dmElapsed}));
    // Sent alone, without the single press a real mouse would deliver first, so no step of the
    // cycle comes before it.
    Press(panel.StatusLine(), time.center(), Qt::NoModifier, QEvent::MouseButtonDblClick);
    EXPECT_EQ(panel.DisplayMode(), dmBacktime);
    Click(panel.StatusLine(), time.center());
    EXPECT_EQ(panel.DisplayMode(), dmRemain);

    // With a click command a plain press runs it; Shift makes it a time click again.
    panel.SetClickCommand(pcStop);
    Click(panel.StatusLine(), time.center(), Qt::ShiftModifier);
    EXPECT_EQ(panel.DisplayMode(), dmElapsed);
    Click(panel.StatusLine(), time.center());
    SettlePanels();
    EXPECT_NE(control->GetPlayer(0).GetState(), psPlaying) << "the click command stopped it";
    // The mode stays as it was, so the plain click ran the command and did not also count as a
    // time click.
    EXPECT_EQ(panel.DisplayMode(), dmElapsed);
}

TEST_F(PlayerPanelState, TheVolumeSliderSetsTheGainAndFollowsOnlyVolumeChanges) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    TOrdinaryPlayerControl& player = control->GetPlayer(0);
    // The middle is the one position where the slider's direction makes no difference: half the
    // range is a linear gain of 0.5 either way.
    panel.VolumeSlider()->setValue(TBasePlayerForm::kVolumeSliderMax / 2);
    EXPECT_NEAR(player.GetVolume(), LinearToDB(0.5), 0.01);
    SettlePanels();
    // Taken after settling, so that updates still waiting from the slider move are not counted
    // later.
    const int updates = panel.DisplayUpdateCount();
    player.SetVolume(static_cast<float>(LinearToDB(0.25)));
    SettlePanels();
    // The slider runs against the gain: a gain of 0.25 stands at three quarters of the range,
    // because the value is the maximum times 1 - 0.25.
    EXPECT_EQ(panel.VolumeSlider()->value(), TBasePlayerForm::kVolumeSliderMax * 3 / 4);
    EXPECT_EQ(panel.DisplayUpdateCount(), updates) << "a volume change moves only the slider";
    // The counterpart: a change other than the volume does refresh the whole display, which shows
    // that the counter works.
    player.SetCaption("Renamed");
    SettlePanels();
    EXPECT_GT(panel.DisplayUpdateCount(), updates);
}

} // namespace
} // namespace kestrova::test

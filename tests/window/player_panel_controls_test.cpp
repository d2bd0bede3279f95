// How a playlist player panel is operated and laid out: its buttons on the real player, the XML
// layout and the height rule, the menus, the remote commands, the waveform and the dynamic title.

#include "player_panel_fixture.h"

#include "gui/qt_text.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/extra_pfl_hook.h"
#include "gui/waveform/waveform_display.h"
#include "gui/widgets/skinned_button.h"
#include "support/silent_sources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <filesystem>

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TPanelCueingModule)

namespace {

// Each test builds a world with MakePanelWorld, creates panels with Panel, acts through widgets,
// menus or remote commands, and then compares what the widgets show with the state of the real
// player. SettlePanels has to run between an action and its checks where the panel must catch up.
// Configuration, skin and layout files are written before the panel that is to use them is
// created.
class PlayerPanelControls : public PlayerPanelFixture {
protected:
    // The hooks are set through free functions and the tests install lambdas that capture their
    // own locals by reference. They are cleared before the base class takes the world down, so
    // that nothing can call into a finished test's stack and the next test starts without hooks.
    void TearDown() override {
        SetExtraPFLHooks({});
        SetEditPlaylistItemDialog(nullptr);
        PlayerPanelFixture::TearDown();
    }
    // Reads the state from the widgets, not from the player, so a panel that failed to refresh
    // shows up as a wrong set. Button gives null for a button that was never created, such as
    // Jump, and such a button counts as not enabled.
    static TPlayerButtons EnabledOnScreen(TBasePlayerForm& panel) {
        TPlayerButtons enabled;
        for (size_t i = 0; i < EnumCount<TPlayerButton>(); ++i)
            if (auto* button = panel.Button(static_cast<TPlayerButton>(i)); button && button->isEnabled())
                enabled.Include(static_cast<TPlayerButton>(i));
        return enabled;
    }
    static TPlayerButtons ActiveOnScreen(TBasePlayerForm& panel) {
        TPlayerButtons active;
        for (size_t i = 0; i < EnumCount<TPlayerButton>(); ++i)
            if (auto* button = panel.Button(static_cast<TPlayerButton>(i)); button && button->Active())
                active.Include(static_cast<TPlayerButton>(i));
        return active;
    }
    // Sends press and release separately, as a real click does, and then lets the panel settle so
    // that callers can check at once. The button must exist, because the pointer goes to QTest
    // unchecked.
    void PressButton(TBasePlayerForm& panel, TPlayerButton button) {
        QTest::mousePress(panel.Button(button), Qt::LeftButton);
        QTest::mouseRelease(panel.Button(button), Qt::LeftButton);
        SettlePanels();
    }
    // Collects from the whole log on each call, so the count grows during a test. To find a new
    // warning, a caller compares with the size it saw before.
    std::vector<std::string> Warnings() {
        std::vector<std::string> warnings;
        for (const auto& entry : instance->Logger().Entries())
            if (entry.category == lcWarning)
                warnings.push_back(entry.message);
        return warnings;
    }
    void WriteLayout(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder.Path() + "/config");
        WriteBytes(folder.Path() + "/config/" + name, text);
    }
    // Converts points to pixels at 72 points per inch with the screen's own resolution, so the
    // expected heights hold on any display. At 96 dpi, 48 points give 64 pixels and 80 points give
    // 106.67, rounded to 107.
    static int Pixels(int points) {
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        return static_cast<int>(std::lround(points * dpi / 72.0));
    }
};

TEST_F(PlayerPanelControls, ButtonsStandInTheirGroupsAndFollowTheRealPlayer) {
    MakePanelWorld(2);
    WriteGui("[Player0_0]\nShowPreviousButton=on\nShowNextButton=on\nShowJumpButton=on\n");
    TOrdinaryPlayerForm& panel = Panel(0, 600);
    // ShowJumpButton is switched on above, so the null pointer shows that the setting alone does
    // not bring the button into being.
    EXPECT_EQ(panel.Button(btnJump), nullptr) << "Jump is never created";
    auto x = [&](TPlayerButton button) { return panel.Button(button)->geometry().x(); };
    const TPlayerButton left[] = {btnPFL, btnLoop, btnHook, btnPrevious, btnNext};
    const TPlayerButton right[] = {btnClose, btnReset, btnStop, btnFadeOut, btnPause, btnStart};
    // Starts at 1 because each button is compared with its left neighbour. The strict comparison
    // also fails when two buttons share the same position.
    for (size_t i = 1; i < std::size(left); ++i)
        EXPECT_LT(x(left[i - 1]), x(left[i])) << i;
    for (size_t i = 1; i < std::size(right); ++i)
        EXPECT_LT(x(right[i - 1]), x(right[i])) << i;
    EXPECT_LT(x(btnNext), x(btnClose));
    // QRect::right() is the last pixel inside the rectangle, at most width - 1. In a row 600
    // pixels wide, 599 touches the edge and 596 still passes, so up to three free pixels are
    // accepted.
    EXPECT_GE(panel.Button(btnStart)->geometry().right(), panel.ButtonRow()->width() - 4);
    EXPECT_EQ(panel.Button(btnStart)->width(), panel.Button(btnStart)->height()) << "square";

    using B = TPlayerButtons;
    EXPECT_EQ(EnabledOnScreen(panel).Bits(), B{}.Bits()) << "empty";
    TOrdinaryPlayerControl& player = Load(0, 0);
    // Previous and Next are on screen but missing from this set: loading an item does not enable
    // them. Stop is the one active button, since the loaded player is not running yet.
    EXPECT_EQ(EnabledOnScreen(panel).Bits(),
              (B{btnStart, btnStop, btnPause, btnFadeOut, btnClose, btnPFL, btnLoop, btnHook,
                 btnReset})
                  .Bits());
    EXPECT_EQ(ActiveOnScreen(panel).Bits(), B{btnStop}.Bits());

    PressButton(panel, btnStart);
    EXPECT_EQ(player.GetState(), psPlaying);
    EXPECT_EQ(ActiveOnScreen(panel).Bits(), B{btnStart}.Bits());
    EXPECT_FALSE(panel.Button(btnClose)->isEnabled());
    // The Loop button toggles: the first press adds poLoopAudio to the player's options and the
    // second removes it, without stopping playback.
    PressButton(panel, btnLoop);
    EXPECT_TRUE(player.GetOptions().Contains(poLoopAudio));
    EXPECT_TRUE(panel.Button(btnLoop)->Active());
    PressButton(panel, btnLoop);
    EXPECT_FALSE(player.GetOptions().Contains(poLoopAudio));
    PressButton(panel, btnFadeOut);
    EXPECT_EQ(player.GetState(), psFading);
    EXPECT_TRUE(panel.Button(btnFadeOut)->Active());
}

TEST_F(PlayerPanelControls, NoButtonWorksWhileThePlaylistIsInAutomation) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    Load(0, 0);
    // Without this the later check for an empty set would prove nothing, because the buttons might
    // have been disabled all along.
    ASSERT_FALSE(EnabledOnScreen(panel).Empty());
    control->SetAutomation(true);
    SettlePanels();
    ASSERT_TRUE(control->GetAutomation());
    if (control->GetPlayer(0).GetState() == psEmpty)
        Load(0, 0); // the automation took the item back; the player holds one again
    // An empty player disables its buttons too. Requiring a loaded one makes sure that the empty
    // set below comes from the automation.
    ASSERT_EQ(control->GetPlayer(0).GetState(), psLoaded);
    EXPECT_TRUE(EnabledOnScreen(panel).Empty());
    control->SetAutomation(false);
    SettlePanels();
    // Leaving automation may also find the player empty, so an item is loaded again before the
    // buttons are expected to come back.
    if (control->GetPlayer(0).GetState() == psEmpty)
        Load(0, 0);
    EXPECT_FALSE(EnabledOnScreen(panel).Empty());
}

TEST_F(PlayerPanelControls, AnXMLLayoutPlacesThePartsAndGivesTheHeight) {
    MakePanelWorld(2);
    // Two ways of placing are mixed here: the title has absolute coordinates, while the Start
    // button is aligned right inside a container 40 pixels high at the bottom. With margins of 0
    // the button keeps exactly the 40 pixels checked below.
    WriteLayout("panel.xml",
                "<Layout Height=\"150\">"
                "<Object Name=\"Title\" Left=\"10\" Top=\"20\" Width=\"200\" Height=\"30\"/>"
                "<Container Align=\"Bottom\" Height=\"40\" Margin=\"0\">"
                "<Object Name=\"StartButton\" Align=\"Right\" Width=\"40\" Margin=\"0\"/>"
                "</Container></Layout>");
    WriteSkin("[Player]\nXMLLayout=panel.xml\n");
    TOrdinaryPlayerForm& panel = Panel(0);
    ASSERT_TRUE(panel.XMLLayoutLoaded());
    // The layout's own Height replaces the sum of the parts that the normal layout uses.
    EXPECT_EQ(CalcPlayerFormHeight(panel), 150);
    EXPECT_EQ(panel.TitleLabel()->geometry(), QRect(10, 20, 200, 30));
    EXPECT_TRUE(panel.TitleLabel()->isVisible());
    QWidget* start = panel.Button(btnStart);
    EXPECT_TRUE(start->isVisible());
    EXPECT_NE(start->parentWidget(), panel.ButtonRow()) << "placed in the layout's container";
    EXPECT_EQ(start->width(), 40);
    EXPECT_FALSE(panel.ButtonRow()->isVisible());
    EXPECT_FALSE(panel.ArtistLabel()->isVisible()) << "parts the layout does not name stay hidden";
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(PlayerPanelControls, MissingAndBrokenLayoutsWarnAndKeepTheNormalLayout) {
    MakePanelWorld(2);
    WriteLayout("broken.xml", "<Layout><Object Name=");
    // Number of warnings already accounted for. It goes from 0 to 1 with the missing file and from
    // 1 to 2 with the broken one, so each file must add exactly one warning.
    size_t seen = 0;
    for (const char* file : {"missing.xml", "broken.xml"}) {
        instance->GetConfig()->WriteString("skin", "Player", "XMLLayout", file);
        TOrdinaryPlayerForm& panel = Panel(0);
        EXPECT_FALSE(panel.XMLLayoutLoaded()) << file;
        const auto warnings = Warnings();
        // Has to be an ASSERT, since the lines below index warnings[seen] and would read past the
        // end if no warning had come.
        ASSERT_EQ(warnings.size(), seen + 1) << file;
        EXPECT_TRUE(warnings[seen].starts_with("Error loading XML layout for Player0_0: "))
            << warnings[seen];
        EXPECT_GT(warnings[seen].size(), std::string("Error loading XML layout for Player0_0: ").size())
            << "the error text follows";
        seen = warnings.size();
        EXPECT_TRUE(panel.ButtonRow()->isVisible()) << file;
        panels.clear();
    }
}

TEST_F(PlayerPanelControls, TheNormalHeightSumsThePartsAndTheLargestStatusFont) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& plain = Panel(0);
    const int base = CalcPlayerFormHeight(plain);
    // Nothing overlaps at that height.
    EXPECT_LE(plain.ArtistLabel()->mapTo(&plain, QPoint(0, plain.ArtistLabel()->height())).y(),
              plain.ProgressBar()->mapTo(&plain, QPoint(0, 0)).y());
    EXPECT_LE(plain.StatusLine()->mapTo(&plain, QPoint(0, plain.StatusLine()->height())).y(),
              plain.ButtonRow()->mapTo(&plain, QPoint(0, 0)).y());
    EXPECT_LE(plain.ButtonRow()->mapTo(&plain, QPoint(0, plain.ButtonRow()->height())).y(),
              plain.height());
    panels.clear();

    struct TCase {
        std::vector<std::pair<const char*, int>> skin;
        int growth;
    };
    // Growth is the new value minus the default: a 50 pixel button instead of 32 adds 18, and the
    // bar adds 18 for its height and 6 for its margin, 24 together. Both font cases count from 48
    // points, the largest status font by default, so raising just one of them is enough to raise
    // the line. At 96 dpi they add 43 and 29 pixels.
    const TCase cases[] = {
        {{{"ButtonSize", 50}}, 50 - 32},
        {{{"TimeFontSize", 80}}, Pixels(80) - Pixels(48)},
        {{{"PFLStateFontSize", 70}}, Pixels(70) - Pixels(48)},
        {{{"ProgressBarHeight", 30}, {"ProgressBarMargin", 10}}, 30 - 12 + 10 - 4},
    };
    IConfiguration& config = *instance->GetConfig();
    for (const auto& c : cases) {
        // Clears the keys of the previous case. Otherwise the growths would add up and no longer
        // match the single values in the table.
        config.EraseSection("skin", "Player");
        for (const auto& [key, value] : c.skin)
            config.WriteInteger("skin", "Player", key, value);
        TOrdinaryPlayerForm& panel = Panel(0);
        EXPECT_EQ(CalcPlayerFormHeight(panel), base + c.growth) << c.skin[0].first;
        panels.clear();
    }
    config.EraseSection("skin", "Player");
    // With the skin back at its defaults, hiding the bar must remove both its 12 pixels and its
    // margin of 4, 16 in all.
    config.WriteOnOff("gui", "Player0_0", "ProgressBarEnabled", false);
    EXPECT_EQ(CalcPlayerFormHeight(Panel(0)), base - 12 - 4) << "a hidden bar takes no room";
}

TEST_F(PlayerPanelControls, TheRuntimeMenusShowTheOptionSetsAndChangeThem) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    TOrdinaryPlayerControl& player = Load(0, 0);
    panel.PopupMenuPopup();
    EXPECT_FALSE(panel.PlayerControlOptionsMenu()->menuAction()->isVisible())
        << "only with the runtime feature";
    EXPECT_FALSE(panel.PFLAction()->isVisible()) << "no extra PFL window registered";

    instance->SetFeatures({kfRuntimePlayerOptions});
    // Visibility and check marks are brought up to date when the menu pops up, so it must pop up
    // again after the features change.
    panel.PopupMenuPopup();
    struct TCase {
        QMenu* menu;
        int entries;
        bool visible;
    };
    // The waveform menu has its entries but stays hidden; no cueing module is added in this test.
    const TCase cases[] = {{panel.PlayerControlOptionsMenu(), 21, true},
                           {panel.PlayerOptionsMenu(), 11, true},
                           {panel.ProgressBarOptionsMenu(), 4, true},
                           {panel.WaveformOptionsMenu(), 13, false},
                           {panel.PeakmeterOptionsMenu(), 2, true},
                           {panel.ItemTypesMenu(), 30, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.menu->actions().size(), c.entries) << FromQString(c.menu->title());
        EXPECT_EQ(c.menu->menuAction()->isVisible(), c.visible) << FromQString(c.menu->title());
    }
    // Finds an entry by the option value stored in the action's data, which makes the lookup
    // independent of captions and order. It returns null when the menu does not offer the option,
    // as with poDragging.
    auto entry = [](QMenu* menu, int value) {
        for (QAction* action : menu->actions())
            if (action->data().toInt() == value)
                return action;
        // The cast is needed because a lambda with a deduced return type must return the same type
        // everywhere, and a bare nullptr would not be a QAction pointer.
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_EQ(entry(panel.PlayerOptionsMenu(), poDragging), nullptr);
    EXPECT_TRUE(entry(panel.PlayerOptionsMenu(), poVolumeSlider)->isChecked());
    EXPECT_EQ(entry(panel.PlayerControlOptionsMenu(), poLogging)->isChecked(),
              player.GetOptions().Contains(poLogging));

    entry(panel.PlayerControlOptionsMenu(), poLoopAudio)->trigger();
    EXPECT_TRUE(player.GetOptions().Contains(poLoopAudio));
    // Remembers the state first, so the test only demands that the trigger flips it and does not
    // depend on the default item types.
    const bool music = player.GetAutoLoadItemTypes().Contains(pitMusic);
    entry(panel.ItemTypesMenu(), pitMusic)->trigger();
    EXPECT_NE(player.GetAutoLoadItemTypes().Contains(pitMusic), music);
    entry(panel.PlayerOptionsMenu(), poVolumeSlider)->trigger();
    EXPECT_FALSE(panel.PlayerOptions().Contains(poVolumeSlider));
    EXPECT_FALSE(panel.VolumeSlider()->isVisible());
    entry(panel.ProgressBarOptionsMenu(), pboEnabled)->trigger();
    EXPECT_FALSE(panel.ProgressBar()->isVisible());
    // The loop option was changed on the player through the menu; popping up again shows that the
    // check mark agrees with the player's options.
    panel.PopupMenuPopup();
    EXPECT_TRUE(entry(panel.PlayerControlOptionsMenu(), poLoopAudio)->isChecked());
}

TEST_F(PlayerPanelControls, PropertiesAndPFLReachTheirHooksForTheLoadedItem) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    std::vector<std::pair<IPlaylistItem*, bool>> dialogs;
    SetEditPlaylistItemDialog([&](QWidget*, const TInstanceRef&, const TRef<IPlaylistItem>& item,
                                  const TRef<IPlaylistItemMetadata>& metadata, bool) {
        dialogs.emplace_back(item.get(), metadata != nullptr);
        return 1;
    });
    std::vector<std::pair<IPlaylistItem*, bool>> shown;
    // Only the show hook is given. The other two, for closing and for asking whether a window is
    // open, stay empty because the menu action is only expected to show.
    SetExtraPFLHooks({[&](QWidget*, const TInstanceRef&, const TRef<IPlaylistItem>& item,
                          const TRef<IPlaylistItemMetadata>&,
                          bool fromEnd) { shown.emplace_back(item.get(), fromEnd); },
                      nullptr, nullptr});
    panel.PopupMenuPopup();
    EXPECT_TRUE(panel.PFLAction()->isVisible());
    EXPECT_FALSE(panel.PropertiesAction()->isEnabled()) << "no item";
    TOrdinaryPlayerControl& player = Load(0, 0);
    panel.PopupMenuPopup();
    ASSERT_TRUE(panel.PropertiesAction()->isEnabled());
    panel.PropertiesAction()->trigger();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, player.GetItem().get());
    EXPECT_FALSE(dialogs[0].second) << "without context";
    panel.PFLAction()->trigger();
    player.DoStart();
    SettlePanels();
    panel.PFLAction()->trigger();
    // The same action is triggered twice for the same item: while the player is merely loaded the
    // hook gets fromEnd false, and once it plays it gets true.
    EXPECT_EQ(shown, (std::vector<std::pair<IPlaylistItem*, bool>>{{player.GetItem().get(), false},
                                                                   {player.GetItem().get(), true}}));
}

TEST_F(PlayerPanelControls, CommandsSetGUIAndProgressBarOptionsOfTheirPanelOnly) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& first = Panel(0);
    TOrdinaryPlayerForm& second = Panel(1);
    auto titleOnTop = [&](TBasePlayerForm& panel) {
        return panel.TitleLabel()->geometry().top() < panel.ArtistLabel()->geometry().top();
    };
    ASSERT_TRUE(titleOnTop(first));
    const TPlayerOptions before = first.PlayerOptions();
    struct TCase {
        const char* command;
        bool titleOnTop;
        bool firstBar, secondBar;
    };
    // The rows run in order on the same panels, so each expects the state left by the row before.
    // SwapArtistTitle goes on, stays on after the unknown option, goes off by its lower case name
    // and is toggled on again. The second panel's bar is switched off and toggled back, while the
    // first panel's bar never changes.
    const TCase cases[] = {
        {"PLAYER 1-1 GUIOPTION SwapArtistTitle ON", false, true, true},
        {"PLAYER 1-1 GUIOPTION NoSuchOption ON", false, true, true},
        {"PLAYER 1-1 GUIOPTION swapartisttitle OFF", true, true, true},
        {"PLAYER 1-1 GUIOPTION SwapArtistTitle ON/OFF", false, true, true},
        {"PLAYER 1-2 PROGRESSBAR Enabled OFF", false, true, false},
        {"PLAYER 1-2 PROGRESSBAR Enabled ON/OFF", false, true, true},
        {"PLAYER 1-1 PROGRESSBAR Unknown OFF", false, true, true},
    };
    for (const auto& c : cases) {
        remotes->ExecuteCommand(c.command);
        SettlePanels();
        EXPECT_EQ(titleOnTop(first), c.titleOnTop) << c.command;
        EXPECT_TRUE(titleOnTop(second)) << c.command;
        EXPECT_EQ(first.ProgressBar()->isVisible(), c.firstBar) << c.command;
        EXPECT_EQ(second.ProgressBar()->isVisible(), c.secondBar) << c.command;
    }
    // The last toggle leaves poSwapArtistTitle on, so it is taken out of both sets before
    // comparing the rest.
    EXPECT_EQ((first.PlayerOptions() - TPlayerOptions{poSwapArtistTitle}).Bits(),
              (before - TPlayerOptions{poSwapArtistTitle}).Bits())
        << "no other option changed";
}

TEST_F(PlayerPanelControls, ExtraPFLCommandsReachTheHookOnlyWithTheFeatureAndAnItem) {
    MakePanelWorld(2);
    Panel(0);
    std::vector<std::string> calls;
    // Plays the part of the PFL window: the show hook sets it, the close hook clears it and the
    // third hook reports it. ON/OFF relies on that answer to choose between showing and closing.
    bool open = false;
    SetExtraPFLHooks(
        {[&](QWidget*, const TInstanceRef&, const TRef<IPlaylistItem>& item,
             const TRef<IPlaylistItemMetadata>& metadata, bool fromEnd) {
             calls.push_back("show " + item->GetTitle() + (fromEnd ? " end" : " start") +
                             (metadata ? " context" : ""));
             open = true;
         },
         [&](const TRef<IPlaylistItem>& item) {
             calls.push_back("close " + item->GetTitle());
             open = false;
         },
         [&](const TRef<IPlaylistItem>&) { return open; }});
    auto run = [&](const char* command) {
        remotes->ExecuteCommand(command);
        SettlePanels();
    };
    // The first attempt lacks the feature and the second has the feature but no item, so each
    // condition is tested while it is the one that blocks the command.
    run("PLAYER 1-1 EXTRAPFL ON");
    instance->SetFeatures({kfExtraPFL});
    run("PLAYER 1-1 EXTRAPFL ON");
    EXPECT_TRUE(calls.empty()) << "neither without the feature nor without an item";
    Load(0, 0);
    // ON shows from the start, and ON/OFF then finds the window open and closes it. The command
    // for player 1-2 leaves no trace, as only the first player was loaded. After the start, ON/OFF
    // shows again, now from the end, and OFF closes.
    run("PLAYER 1-1 EXTRAPFL ON");
    run("PLAYER 1-1 EXTRAPFL ON/OFF");
    run("PLAYER 1-2 EXTRAPFL ON");
    control->GetPlayer(0).DoStart();
    run("PLAYER 1-1 EXTRAPFL ON/OFF");
    run("PLAYER 1-1 EXTRAPFL OFF");
    EXPECT_EQ(calls, (std::vector<std::string>{"show 1 start context", "close 1",
                                               "show 1 end context", "close 1"}));
}

TEST_F(PlayerPanelControls, AWaveformShowsOnlyWithAGraphicalCueingModule) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& without = Panel(0);
    EXPECT_EQ(without.WaveformDisplay(), nullptr);
    EXPECT_FALSE(without.WaveformPanel()->isVisible());
    // The panel is dropped and built anew after the module has been added, so both halves of the
    // test look at a freshly made panel.
    panels.clear();

    AddCueingModule();
    TOrdinaryPlayerForm& panel = Panel(0);
    ASSERT_NE(panel.WaveformDisplay(), nullptr);
    EXPECT_TRUE(panel.WaveformPanel()->isVisible());
    EXPECT_EQ(panel.WaveformDisplay()->GetItem(), nullptr);
    TOrdinaryPlayerControl& player = Load(0, 0);
    EXPECT_EQ(panel.WaveformDisplay()->GetItem().get(), player.GetItem().get());
    // Removing woVisible does more than hide the panel: the display also lets go of its item,
    // although the player still holds it.
    panel.SetWaveformOptions(panel.WaveformOptions() - TWaveformOptions{woVisible});
    EXPECT_FALSE(panel.WaveformPanel()->isVisible());
    EXPECT_EQ(panel.WaveformDisplay()->GetItem(), nullptr);
}

TEST_F(PlayerPanelControls, AStreamsDynamicTitleShowsBeforeTheItemTitleAfterTheNextTick) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    TOrdinaryPlayerControl& player = Play(0, 0);
    EXPECT_EQ(FromQString(panel.TitleLabel()->text()), "1");
    // The dynamic title can only be set on the test's own source type. If the player used another
    // source, the cast would give null and the assertion below would stop the test before the
    // pointer is used.
    auto source = TRef<TTestSilenceSource>(
        dynamic_cast<TTestSilenceSource*>(player.GetOnAirSourceControl()->GetSource().get()));
    ASSERT_TRUE(source);
    source->SetDynamicTitle("Artist - Song");
    // Setting the title on the source does not reach the label by itself; the panel picks it up at
    // its next tick. The item's own title, here 1, then follows in brackets.
    EXPECT_EQ(FromQString(panel.TitleLabel()->text()), "1");
    Tick();
    EXPECT_EQ(FromQString(panel.TitleLabel()->text()), "Artist - Song [1]");
    EXPECT_EQ(panel.GetTitleText(), "Artist - Song [1]");
}

} // namespace
} // namespace kestrova::test

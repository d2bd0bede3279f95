/*
 * Exercises the reading and writing of option sets, display modes and colours against a real ini
 * file in a temporary folder. A test puts text into gui.ini or lets a writer fill it, then reads
 * it back through the configuration. The defaults passed to a reader show through where the file
 * has no key. Further tests cover captions, the mapping between check list rows and set members,
 * and colours, where a later section overrides an earlier one.
 */
#include "core/ini_file_configuration.h"
#include "core/strings_adapter.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "support/test_files.h"

#include <QListWidget>
#include <QPalette>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class OptionSetsTest : public ::testing::Test {
protected:
    void SetUp() override { config = TIniFileConfiguration::Create(folder.Path()); }
    // The file as written, after a flush.
    std::string File() {
        config->Flush();
        return ReadBytes(folder.File("gui.ini"));
    }
    // Replaces the whole file and opens a new configuration on it, so that the reads that follow
    // start from this text and not from values the old object holds.
    void Write(const std::string& text) {
        WriteBytes(folder.File("gui.ini"), text);
        config = TIniFileConfiguration::Create(folder.Path());
    }
    TTempFolder folder;
    TRef<IConfiguration> config;
};

TEST_F(OptionSetsTest, AMissingFileGivesTheDefaultAndWritingGivesEveryKey) {
    EXPECT_EQ(ReadMainFormOptions(*config, ccGUI, "MainWindow", kMainFormOptionsDefault),
              kMainFormOptionsDefault);
    WriteMainFormOptions(*config, ccGUI, "MainWindow", kMainFormOptionsDefault);
    // Members outside the set are written too, as off, so a written section has a line for each of
    // the seven options.
    EXPECT_EQ(File(), "[MainWindow]\nRememberPosition=on\nStatusBar=on\nSaveConfirmation=on\n"
                      "CloseConfirmation=on\nMinimizeToTray=off\nOpenSavePlaylist=off\n"
                      "SmallIcons=off\n\n");
}

TEST_F(OptionSetsTest, OnlyOnAndTrueReadAsOn) {
    // The comparison is exact: On and 1 count as off and even override a default of on, while true
    // and on count as on. CloseConfirmation has no key here and keeps its default.
    Write("[MainWindow]\nRememberPosition=On\nStatusBar=1\nSaveConfirmation=true\n"
          "MinimizeToTray=on\n");
    EXPECT_EQ(ReadMainFormOptions(*config, ccGUI, "MainWindow", kMainFormOptionsDefault),
              (TMainFormOptions{mfoSaveConfirmation, mfoCloseConfirmation, mfoMinimizeToTray}));
}

TEST_F(OptionSetsTest, MaskedWritesLeaveTheOtherKeysAlone) {
    Write("[Cartwall]\nShowJumpButton=on\n");
    // The first set is the mask of keys to write, the second holds their values. Fade-out is in
    // the mask but not in the empty value set, so it becomes off; jump is outside the mask and
    // stays on.
    WritePlayerButtons(*config, ccGUI, "Cartwall", kCartwallPlayerButtonsDefault, TPlayerButtons{});
    const std::string file = File();
    EXPECT_NE(file.find("ShowJumpButton=on"), std::string::npos);
    EXPECT_NE(file.find("ShowFadeOutButton=off"), std::string::npos);
    EXPECT_EQ(ReadPlayerButtons(*config, ccGUI, "Cartwall", {}), TPlayerButtons{btnJump});

    WritePlayerOptions(*config, ccGUI, "Player0_0", TPlayerOptions{poDragging},
                       TPlayerOptions{poDragging, poCueMode});
    EXPECT_EQ(ReadPlayerOptions(*config, ccGUI, "Player0_0", {}), TPlayerOptions{poDragging});
}

TEST_F(OptionSetsTest, PrefixedSetsReadPrefixedKeys) {
    // The prefix goes in front of the key name, so the same option is ProgressBarEnabled in a
    // player's section and plain Enabled in a section of its own. Ramp and split have no key in
    // either section and come from the defaults.
    Write("[Player0_0]\nProgressBarEnabled=off\nProgressBarNearestRamp=on\n"
          "[ProgressBar]\nEnabled=off\nAutoHide=on\n");
    EXPECT_EQ(ReadProgressBarOptions(*config, ccGUI, "Player0_0", "ProgressBar",
                                     kProgressBarOptionsDefault),
              (TProgressBarOptions{pboRamp, pboSplit, pboNearestRamp}));
    EXPECT_EQ(ReadProgressBarOptions(*config, ccGUI, "ProgressBar", "",
                                     kGlobalProgressBarOptionsDefault),
              (TProgressBarOptions{pboRamp, pboSplit, pboAutoHide, pboIgnoreCartwall}));
    WriteWaveformOptions(*config, ccGUI, "CueEditor", "Waveform", TWaveformOptions{woTimeline},
                         TWaveformOptions{woTimeline});
    EXPECT_NE(File().find("WaveformTimeline=on"), std::string::npos);
}

TEST_F(OptionSetsTest, TheDisplayModeMustMatchExactly) {
    // A text that matches no mode gives the default passed in, so remain yields dmElapsed. Both
    // reads pass dmElapsed, so dmBacktime in the second can come from the file alone.
    Write("[Player0_0]\nDisplayMode=remain\n[Player0_1]\nDisplayMode=Backtime\n");
    EXPECT_EQ(ReadPlayerDisplayMode(*config, ccGUI, "Player0_0", dmElapsed, "DisplayMode"),
              dmElapsed);
    EXPECT_EQ(ReadPlayerDisplayMode(*config, ccGUI, "Player0_1", dmElapsed, "DisplayMode"),
              dmBacktime);
    WritePlayerDisplayMode(*config, ccGUI, "Player0_2", "DisplayMode", dmBoth);
    EXPECT_EQ(ReadPlayerDisplayMode(*config, ccGUI, "Player0_2", kPlayerDisplayModeDefault,
                                    "DisplayMode"),
              dmBoth);
}

TEST_F(OptionSetsTest, NamesAndCaptions) {
    EXPECT_EQ(PlayerButtonToLowerStr(btnFadeOut), "fadeout");
    EXPECT_EQ(PlayerButtonKey(btnFadeOut), "ShowFadeOutButton");
    EXPECT_EQ(PlayerButtonCaption(btnJump), PlayerButtonCaption(btnNext));
    EXPECT_EQ(MainFormOptionToStr(mfoSmallIcons), "SmallIcons");
    EXPECT_EQ(PlaylistGUIOptionCaption(plgoUnderruns), "Show underruns as separate rows");
    // 9 is a known command and 10 is not; an unknown one gives the caller's fallback text, or an
    // empty string without one.
    EXPECT_EQ(TreeNavigationCommandToStr(9), "TOGGLE SELECT");
    EXPECT_EQ(TreeNavigationCommandToStr(10, "unchanged"), "unchanged");
    EXPECT_EQ(TreeNavigationCommandToStr(10), "");
    EXPECT_EQ(PlayerDisplayModeCaption(static_cast<TPlayerDisplayMode>(9), "kept"), "kept");
    EXPECT_EQ(PlaylistFontCategoryToStr(plfcWarning), "Warning");
    EXPECT_EQ(PlayerFontCategoryToStr(pfcState), "State");
    const std::string outOfRange[] = {
        MainFormOptionCaption(static_cast<TMainFormOption>(7)),
        PlaylistGUIOptionCaption(static_cast<TPlaylistGUIOption>(27)),
        ControlBarOptionCaption(static_cast<TControlBarOption>(7)),
        CartwallEmbeddedOptionCaption(static_cast<TCartwallEmbeddedOption>(3)),
        CartwallWindowOptionCaption(static_cast<TCartwallWindowOption>(3)),
        CartwallOptionCaption(static_cast<TCartwallOption>(4)),
        PlayerOptionCaption(static_cast<TPlayerOption>(12)),
        PlayerButtonCaption(static_cast<TPlayerButton>(12)),
        ProgressBarOptionCaption(static_cast<TProgressBarOption>(6)),
        WaveformOptionCaption(static_cast<TWaveformOption>(15)),
        CueEditorOptionCaption(static_cast<TCueEditorOption>(1)),
        PeakmeterOptionCaption(static_cast<TPeakmeterOption>(2)),
        BrowserOptionCaption(static_cast<TBrowserOption>(10)),
    };
    for (const std::string& caption : outOfRange)
        EXPECT_EQ(caption, "???");
    TRef<IStrings> formats = TStringsAdapter::Create();
    // An entry from before the call, which must be gone afterwards: filling replaces the list.
    formats->Add("old");
    FillTimeFormatList(*formats);
    EXPECT_EQ(formats->GetCommaText(), "hh:n!n:ss,hh:n!n:ss.u,hh:n!n:ss.zzz,hh:nn:ss,nn:s!s,nn:s!s.u");
}

TEST_F(OptionSetsTest, CheckListsHoldTheShownMembersInOrder) {
    QListWidget list;
    for (const char* caption : {"Start", "Stop", "Loop"})
        new QListWidgetItem(caption, &list);
    const TPlayerButtons shown{btnStart, btnStop, btnLoop};
    // Row i stands for the i-th member of shown, so the rows must be added in that order. Pause is
    // not in shown, has no row and is dropped: it is missing from the set read back below.
    SetPlayerButtonCheckList(TPlayerButtons{btnStop, btnLoop, btnPause}, shown, list);
    EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(2)->checkState(), Qt::Checked);
    list.item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(GetPlayerButtonCheckList(list, shown), TPlayerButtons{btnLoop});
}

TEST_F(OptionSetsTest, ProgressBarColoursCascadeKeyByKey) {
    Write("[ProgressBar]\nProgressBarRamp1Color=#FF0000\nProgressBarIdleColor=#00FF00\n"
          "[Player0_0]\nProgressBarRamp1Color=#0000FF\n");
    TProgressBarColors defaults;
    defaults.Outro = 0x123456;
    TProgressBarColors colors;
    // Each key is looked up on its own: Ramp1 is in both sections and the later one wins, Idle is
    // in the first alone and survives, and Outro is in neither and comes from defaults.
    ReadProgressBarColorsEx(*config, ccGUI, {"ProgressBar", "Player0_0"}, defaults, colors);
    EXPECT_EQ(colors.Ramp1, 0xFF0000); // "#0000FF": blue, red in the low byte
    EXPECT_EQ(colors.Idle, 0x00FF00);
    EXPECT_EQ(colors.Outro, 0x123456);
}

TEST_F(OptionSetsTest, ListColoursReadOverTheSections) {
    Write("[Skin]\nHotColor=#010203\nGridLineColor=#0A0B0C\n[Playlist]\nHotColor=#111111\n");
    TTreeColors colors;
    // No defaults are passed here; a colour without a key in the sections keeps the value it had
    // before the call.
    colors.TreeLineColor = 0x777777;
    ReadTreeColors(*config, ccGUI, {"Skin", "Playlist"}, colors);
    EXPECT_EQ(colors.HotColor, 0x111111);
    EXPECT_EQ(colors.GridLineColor, 0x0C0B0A);
    EXPECT_EQ(colors.TreeLineColor, 0x777777);
    colors.FocusedSelectionColor = 0x0000FF;
    QPalette palette;
    ApplyTreeColors(colors, palette);
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(255, 0, 0));
}

} // namespace
} // namespace kestrova::test

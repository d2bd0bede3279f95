// The configuration window over real INI files: a fresh save adds exactly the reviewed keys,
// keys the window does not show and records above the counts stay as they were, a second save
// and Cancel change nothing; the page tree, the engine information and the device nodes while
// editing; the password and the start-up error announcement.

#include "config_program_fixture.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/logger.h"
#include "gui/config/password_check.h"
#include "shell/config/page_tree.h"
#include "shell/system_log_viewer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <fstream>

namespace kestrova::test {
namespace {

// Opens the configuration window, edits it through its widgets and compares the INI files as sets
// of lines holding section, key and value. Most tests take a snapshot, save or close, and take the
// difference in one or both directions. Dialogs are answered from a queue that has to be filled
// before the step that opens them, in the order they appear. The tests that need a logger entry or
// a password start the instance first, while the others leave that to OpenForm.
class ConfigFormTest : public ConfigProgramFixture {
protected:
    // Answers the upgrade question of a first start with No.
    void AnswerUpgradeNo() { modals.Add(PressButton(1)); }

    // The keys of one section of a category, as "[section] key = value".
    std::set<std::string> SectionKeys(const std::string& category, const std::string& section) {
        std::set<std::string> keys;
        // The closing bracket belongs to the prefix, so asking for Player0_1 does not also bring
        // the keys of a Player0_10.
        for (const std::string& key : ConfigIniKeys(Ini(category)))
            if (key.rfind("[" + section + "] ", 0) == 0)
                keys.insert(key);
        return keys;
    }

    // True adds the tree path after the default, so the tests check where each node hangs as well.
    std::vector<std::string> DeviceNodeIDs() { return DeviceNodes("Player", true); }
};

TEST_F(ConfigFormTest, AFreshSaveAddsExactlyTheReviewedKeys) {
    AnswerUpgradeNo();
    OpenForm();
    // The question must be answered before the snapshot, or what the answer changes would count as
    // added by the save.
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    const std::set<std::string> before = AllKeys();
    SaveAndWait();
    const std::vector<std::string> added = ConfigKeyDifference(AllKeys(), before);
    std::ifstream golden(KESTROVA_SHELL_TEST_DATA "/config_fresh_save.keys");
    ASSERT_TRUE(golden.good()) << "the golden key list is missing";
    std::vector<std::string> expected;
    // Blank lines are skipped. The rest must stand in the order in which ConfigKeyDifference
    // returns the keys, because the vectors are compared element by element.
    for (std::string line; std::getline(golden, line);)
        if (!line.empty())
            expected.push_back(line);
    EXPECT_EQ(added, expected);
    if (added != expected) {
        // Leaves the real list in a file, ready to be compared with the golden one when keys were
        // changed on purpose.
        const std::string actualFile = KESTROVA_SCREENSHOT_DIR "/../config_fresh_save.keys.actual";
        std::ofstream actual(actualFile);
        for (const std::string& key : added)
            actual << key << "\n";
        ADD_FAILURE() << "the keys written are in " << actualFile;
    }
    // Per section, as reviewed.
    struct TSectionCount {
        const char* category;
        const char* section;
        size_t keys;
    };
    // These counts cover the whole section after the save and point to the section that differs. A
    // new key in a section listed here means changing both its number and the golden file.
    for (const TSectionCount& c : {TSectionCount{"Kestrova", "General", 1},
                                   TSectionCount{"Kestrova", "Playlist0", 14},
                                   TSectionCount{"gui", "Playlist0", 39},
                                   TSectionCount{"gui", "ControlBar0", 7},
                                   TSectionCount{"Kestrova", "Player0_0", 25},
                                   TSectionCount{"Kestrova", "Player0_1", 25},
                                   TSectionCount{"gui", "Player0_0", 44},
                                   TSectionCount{"gui", "Player0_1", 44},
                                   TSectionCount{"Kestrova", "Cartwall", 15},
                                   TSectionCount{"gui", "Cartwall", 59}})
        EXPECT_EQ(SectionKeys(c.category, c.section).size(), c.keys)
            << c.category << " [" << c.section << "]";
    // Players that have no name in the files are saved with letters, the second one as B.
    EXPECT_TRUE(SectionKeys("Kestrova", "Player0_1").count("[Player0_1] Name = B"));
    EXPECT_TRUE(SectionKeys("Kestrova", "Player0_0").count("[Player0_0] AutoLoadItemTypes = All"));
}

TEST_F(ConfigFormTest, KeysTheListsDoNotShowAndUnknownKeysStay) {
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    const std::string hidden = "[Player0_0]\nDragging=on\nShowJumpButton=on\nShowPreviousButton=on\n"
                               "ShowNextButton=on\nWaveformCueDataTest=on\nWaveformTitles=on\n"
                               "ProgressBarAutoHide=on\nProgressBarIgnoreCartwall=on\n"
                               "[Cartwall]\nShowJumpButton=on\n[Playlist0]\nFooBar=1\n";
    // The sections mix options the window leaves out with a key the program does not know, FooBar.
    WriteIni("gui", hidden);
    const std::set<std::string> before = ConfigIniKeys(Ini("gui"));
    OpenForm();
    SaveAndWait();
    const std::set<std::string> after = ConfigIniKeys(Ini("gui"));
    // Only this direction is checked, since the save may add keys. A changed value fails as well,
    // because the old line is then no longer found.
    for (const std::string& key : before)
        EXPECT_TRUE(after.count(key)) << key << " changed or went";
}

TEST_F(ConfigFormTest, LoweringCountsLeavesTheRecordsAboveThemAsTheyWere) {
    // Counts of three make Playlist2 and Player0_2 the last records. Lowering both counts to two
    // puts exactly these above the limit, and their values differ from each other's, so a mix-up
    // would show.
    WriteIni("Kestrova", "[General]\nPlaylistCount=3\n[Playlist0]\nPlayerCount=3\n"
                         "[Playlist2]\nPlayerCount=1\nMaxHistoryCount=7\n"
                         "[Player0_2]\nName=Third\nEOFWarning=4\n");
    WriteIni("gui", "[Playlist2]\nExtended=off\n[ControlBar2]\nVisible=off\n"
                    "[Player0_2]\nDisplayMode=Elapsed\nShowStopButton=off\n");
    // Reads the five sections afresh on each call, so the same lambda serves before and after the
    // save.
    const auto kept = [&] {
        return std::vector<std::set<std::string>>{
            SectionKeys("Kestrova", "Playlist2"), SectionKeys("gui", "Playlist2"),
            SectionKeys("gui", "ControlBar2"), SectionKeys("Kestrova", "Player0_2"),
            SectionKeys("gui", "Player0_2")};
    };
    const auto before = kept();
    TConfigForm& f = OpenForm();
    f.udPlaylistCount->setValue(2);
    // The player count on the page belongs to the selected playlist, so Playlist 1 has to be
    // chosen first.
    Select("Playlists\\Playlist 1");
    f.udPlayerCount->setValue(2);
    SaveAndWait();
    // Lowering a count hides the records but must not erase them.
    EXPECT_EQ(kept(), before);
    EXPECT_TRUE(SectionKeys("Kestrova", "General").count("[General] PlaylistCount = 2"));
    EXPECT_TRUE(SectionKeys("Kestrova", "Playlist0").count("[Playlist0] PlayerCount = 2"));
}

TEST_F(ConfigFormTest, ASecondSaveCancelAndClosingChangeNoKey) {
    AnswerUpgradeNo();
    OpenForm();
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    SaveAndWait();
    const std::set<std::string> saved = AllKeys();
    // An empty snapshot would make the comparisons below say nothing.
    ASSERT_FALSE(saved.empty());
    struct TEndCase {
        const char* name;
        std::function<void(TConfigForm&)> end;
    };
    for (const TEndCase& c :
         {TEndCase{"Save", [](TConfigForm& f) { f.btnSave->click(); }},
          TEndCase{"Cancel",
                   [](TConfigForm& f) {
                       // An edit is made first, so that a Cancel which saved anyway would leave a
                       // different PlaylistCount.
                       f.udPlaylistCount->setValue(4);
                       f.btnCancel->click();
                   }},
          TEndCase{"Close", [](TConfigForm& f) {
                       // Differs from the value in the Cancel case, so a stray write shows which
                       // of the two made it.
                       f.udPlaylistCount->setValue(5);
                       f.close();
                   }}}) {
        // Removes the window left by the previous step, so each case starts from the values in the
        // files.
        delete form.data();
        TConfigForm& f = OpenForm();
        c.end(f);
        Settle();
        // The window may be hidden or already deleted after its end, and the guarded pointer
        // allows for both.
        EXPECT_FALSE(form && form->isVisible()) << c.name;
        instance->GetConfig()->Flush();
        // One direction finds new or changed lines, the other lost ones; together they show that
        // the files are equal.
        EXPECT_EQ(ConfigKeyDifference(AllKeys(), saved), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(ConfigKeyDifference(saved, AllKeys()), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(ConfigFormTest, PageTreeGroupsDoNotSelectAndPlaylistNodesReloadTheirRecord) {
    WriteIni("Kestrova", "[General]\nPlaylistCount=2\n[Playlist0]\nMaxHistoryCount=11\n"
                         "[Playlist1]\nMaxHistoryCount=22\n");
    TConfigForm& f = OpenForm();
    Select("Playlists\\Playlist 1");
    EXPECT_EQ(f.pcConfig->currentIndex(), TConfigForm::kPlaylistPage);
    EXPECT_EQ(f.udPlaylistMaxHistoryCount->value(), 11);
    Select("Playlists\\Playlist 2");
    // Both playlist nodes share one page, so selecting the second must load its record in place of
    // the first: 11 becomes 22.
    EXPECT_EQ(f.udPlaylistMaxHistoryCount->value(), 22);
    EXPECT_EQ(f.lblPlaylistCaption->text().toStdString(), "Playlist 2");
    // A group node: its expansion toggles, the selection and the page stay.
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < f.tvMenu->topLevelItemCount(); ++i)
        if (f.tvMenu->topLevelItem(i)->text(0) == "Cartwall")
            group = f.tvMenu->topLevelItem(i);
    ASSERT_NE(group, nullptr) << "the cart wall pages make a group";
    // The group carries a special page number, as it has no page of its own to show.
    EXPECT_EQ(PageIndexOf(group), kGroupNodePage);
    const bool expanded = group->isExpanded();
    QTreeWidgetItem* shown = f.tvMenu->currentItem();
    // Item views receive their mouse events on the viewport, and visualItemRect is in its
    // coordinates.
    QTest::mouseClick(f.tvMenu->viewport(), Qt::LeftButton, {},
                      f.tvMenu->visualItemRect(group).center());
    Settle();
    // Clicking a group must leave the current item alone, or the page would no longer match the
    // tree.
    EXPECT_EQ(f.tvMenu->currentItem(), shown);
    EXPECT_NE(group->isExpanded(), expanded);
    EXPECT_EQ(f.pcConfig->currentIndex(), TConfigForm::kPlaylistPage);
    // Designed groups without pages are gone, the ones with pages stay.
    EXPECT_EQ(f.tvMenu->findItems("Custom Screen Objects", Qt::MatchExactly).size(), 0);
    EXPECT_EQ(f.tvMenu->findItems("Audio Devices", Qt::MatchExactly).size(), 1);
}

TEST_F(ConfigFormTest, EngineInformationAndDeviceNodesFollowTheEditedCounts) {
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    TConfigForm& f = OpenForm();
    // Going up to three and back to two checks that the engine information follows each edit
    // before a save.
    f.udPlaylistCount->setValue(3);
    EXPECT_EQ(instance->GetEngineInfo()->GetPlaybackControlCount(), 3);
    f.udPlaylistCount->setValue(2);
    Select("Playlists\\Playlist 1");
    f.udPlayerCount->setValue(3);
    EXPECT_EQ(instance->GetEngineInfo()->GetPlayerCount(0), 3);
    // Only the first playlist was edited, so the second still has two players.
    EXPECT_EQ(instance->GetEngineInfo()->GetPlayerCount(1), 2);
    // With 3 and 2 players there are 5 pairs. Each playback node falls back to Default and each
    // PFL node to the playback node of its own player, so PFL follows a device given to the
    // player.
    const std::vector<std::string> expected = {
        "Player0_0<Default>Playlist 1\\Player 1\\Playback",
        "Player0_0_PFL<Player0_0>Playlist 1\\Player 1\\PFL",
        "Player0_1<Default>Playlist 1\\Player 2\\Playback",
        "Player0_1_PFL<Player0_1>Playlist 1\\Player 2\\PFL",
        "Player0_2<Default>Playlist 1\\Player 3\\Playback",
        "Player0_2_PFL<Player0_2>Playlist 1\\Player 3\\PFL",
        "Player1_0<Default>Playlist 2\\Player 1\\Playback",
        "Player1_0_PFL<Player1_0>Playlist 2\\Player 1\\PFL",
        "Player1_1<Default>Playlist 2\\Player 2\\Playback",
        "Player1_1_PFL<Player1_1>Playlist 2\\Player 2\\PFL"};
    EXPECT_EQ(DeviceNodeIDs(), expected);
    // Playlist 1 is still selected, so its players are lowered before the second playlist goes
    // away.
    f.udPlayerCount->setValue(1);
    f.udPlaylistCount->setValue(1);
    EXPECT_EQ(DeviceNodeIDs(),
              (std::vector<std::string>{"Player0_0<Default>Playlist 1\\Player 1\\Playback",
                                        "Player0_0_PFL<Player0_0>Playlist 1\\Player 1\\PFL"}));
    delete form.data();
    EXPECT_EQ(instance->GetEngineInfo()->GetPlaybackControlCount(), 1)
        << "the instance answers from the configuration again";
}

// Types text into the password dialog and presses OK.
TModalAnswer ConfigFormTypePassword(const std::string& text) {
    // The text is captured by copy because the answer runs later, when the caller's string may be
    // gone.
    return [text](QWidget& modal) {
        auto* edit = modal.findChild<QLineEdit*>("edPassword");
        auto* ok = modal.findChild<QPushButton*>("btnOk");
        // Stops before the pointers are used if another dialog has come up.
        ASSERT_TRUE(edit && ok) << "not the password dialog";
        edit->setText(QString::fromStdString(text));
        ok->click();
    };
}

TEST_F(ConfigFormTest, TheConfigPasswordGuardsTheWindow) {
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    StartInstance();
    // Goes through the configuration, which needs a running instance; the password is not written
    // into the INI text by hand.
    instance->GetConfig()->WritePassword(ccPasswords, "Passwords", "Config", "s3cret");
    // Three dialogs in a row: the wrong password, the message about it, and the password dialog
    // again with the right one.
    modals.Add(ConfigFormTypePassword("wrong"));
    modals.Add(PressButton(0)); // "Invalid password. Try again."
    modals.Add(ConfigFormTypePassword("s3cret"));
    OpenForm();
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    Settle();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    ASSERT_GE(modals.Texts().size(), 2u);
    // The texts are kept in the order of the dialogs, so the message box is the second.
    EXPECT_NE(modals.Texts()[1].find("Invalid password"), std::string::npos);

    // The first window has passed its check, so a new one is needed to be asked again.
    delete form.data();
    modals.Add([](QWidget& modal) {
        auto* cancel = modal.findChild<QPushButton*>("btnCancel");
        ASSERT_TRUE(cancel);
        cancel->click();
    });
    OpenForm();
    ASSERT_TRUE(ProcessEventsUntil([&] { return modals.AllUsed(); }));
    // The window may close a little after its dialog, hence another wait.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !form || !form->isVisible(); }))
        << "a cancelled password closes the window";
}

TEST_F(ConfigFormTest, AnErrorAtStartIsAnnouncedWithTheLogViewer) {
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    StartInstance();
    // Logged before the window opens, because the announcement counts the errors present by then.
    instance->GetLogger()->SystemLog(lcError, "broken on purpose");
    // The first dialog is the announcement; its button 0 leads to the log viewer, the second.
    modals.Add(PressButton(0));
    modals.Add([](QWidget& modal) {
        EXPECT_NE(dynamic_cast<TSystemLogViewerForm*>(&modal), nullptr) << "not the log viewer";
        modal.close();
    });
    OpenForm();
    // Checked without waiting, so both dialogs must have come and gone by the time OpenForm
    // returns.
    ASSERT_TRUE(modals.AllUsed());
    ASSERT_GE(modals.Texts().size(), 1u);
    EXPECT_NE(modals.Texts()[0].find("1 error(s) occured during initialization."),
              std::string::npos);
}

} // namespace
} // namespace kestrova::test

// The player panels reach the item dialog through their extra PFL hooks: real panels of a real
// playout playlist on the test device and the manual clock, with the dialog registered as the
// program registers it, driven by the panels' remote commands.

#include "../window/player_panel_fixture.h"

#include "editors/edit_playlist_item_form.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/extra_pfl_hook.h"

namespace kestrova::test {
namespace {

// Adds the item dialog's registration to the panel fixture, so a remote command or panel action
// has a real window to open, and takes it out again after each test.
class ExtraPFLPanelTest : public PlayerPanelFixture {
protected:
    void SetUp() override {
        PlayerPanelFixture::SetUp();
        RegisterItemPropertiesDialog();
    }
    void TearDown() override {
        // Copied by value, because deleting a form can change the list the loop would otherwise be
        // walking.
        const std::vector<TEditPlaylistItemForm*> open = TEditPlaylistItemForm::OpenDialogs();
        for (TEditPlaylistItemForm* form : open)
            delete form;
        // The hooks are set through free functions, not on the fixture, so they are emptied here
        // to keep one test's registration from reaching the next.
        SetExtraPFLHooks({});
        SetEditPlaylistItemDialog({});
        SetItemPropertiesWindow({});
        PlayerPanelFixture::TearDown();
    }
    void Run(const std::string& command) {
        remotes->ExecuteCommand(command);
        SettlePanels();
        // Windows closed with deleteLater() stay alive until this event is delivered, and the
        // tests look for them right after a command.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ExtraPFLPanelTest, PlayerCommandsOpenAndCloseTheItemsExtraPFLWindow) {
    MakePanelWorld(3);
    Panel(0);
    Panel(1);
    instance->SetFeatures({kfExtraPFL});
    Load(0, 0);
    Load(1, 1);
    const TRef<IPlaylistItem> second = control->GetPlayer(1).GetItem();
    ASSERT_TRUE(second);
    // The command counts players from one and GetPlayer() from zero, so 1-2 means GetPlayer(1),
    // the player holding the second item.
    Run("PLAYER 1-2 EXTRAPFL ON");
    TEditPlaylistItemForm* pfl = TEditPlaylistItemForm::FindExtraPFL(second);
    ASSERT_TRUE(pfl);
    EXPECT_EQ(pfl->Mode(), TEditPlaylistItemForm::emExtraPFL);
    ASSERT_TRUE(pfl->SourceControl()) << "it pre-listens at once";
    EXPECT_EQ(pfl->SourceControl()->GetState(), scsPlaying);
    EXPECT_NEAR(pfl->SourceControl()->GetPosition(), 0.0, 0.01) << "a loaded item from its start";
    EXPECT_TRUE(IsExtraPFLOpen(second));

    // The operator's properties dialog of the same item is no extra PFL window.
    TEditPlaylistItemForm* properties =
        TEditPlaylistItemForm::ShowPlaylistItemProperties(nullptr, Inst(), second, nullptr);
    Run("PLAYER 1-1 EXTRAPFL OFF");
    EXPECT_TRUE(IsExtraPFLOpen(second)) << "player 1's command leaves player 2's item";
    Run("PLAYER 1-2 EXTRAPFL OFF");
    EXPECT_FALSE(IsExtraPFLOpen(second));
    // Comparing the whole list shows two things at once: the extra PFL window is gone, and the
    // properties dialog of the same item survived the command.
    const auto& open = TEditPlaylistItemForm::OpenDialogs();
    EXPECT_EQ(open, std::vector<TEditPlaylistItemForm*>{properties});

    // A playing item is pre-listened at its end.
    control->GetPlayer(0).DoStart();
    SettlePanels();
    Run("PLAYER 1-1 EXTRAPFL ON/OFF");
    TEditPlaylistItemForm* onAir = TEditPlaylistItemForm::FindExtraPFL(control->GetPlayer(0).GetItem());
    ASSERT_TRUE(onAir);
    ASSERT_TRUE(onAir->SourceControl());
    // Pre-listening starts ten seconds before the effective end, so an item ending at 30 s would
    // start at 20 s.
    EXPECT_NEAR(onAir->SourceControl()->GetPosition(),
                control->GetPlayer(0).GetItem()->GetEffectivePlaybackEnd() - 10.0, 0.01);
    // The same command opened the window above; with one already open it closes it.
    Run("PLAYER 1-1 EXTRAPFL ON/OFF");
    EXPECT_FALSE(TEditPlaylistItemForm::FindExtraPFL(control->GetPlayer(0).GetItem()));
}

TEST_F(ExtraPFLPanelTest, PropertiesOfAPanelOpenAWindowOfItsOwn) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    Load(0, 0);
    const TRef<IPlaylistItem> item = control->GetPlayer(0).GetItem();
    ASSERT_TRUE(item);
    panel.PropertiesAction()->trigger();
    SettlePanels();
    const auto& open = TEditPlaylistItemForm::OpenDialogs();
    ASSERT_EQ(open.size(), 1u);
    // Compares pointers, so the dialog must have been given the player's own item and not an equal
    // copy.
    EXPECT_EQ(open[0]->CallerItem().get(), item.get());
    EXPECT_EQ(open[0]->Mode(), TEditPlaylistItemForm::emProperties);
    EXPECT_TRUE(open[0]->isVisible());
    EXPECT_FALSE(open[0]->isModal()) << "the panel goes on meanwhile";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace kestrova::test

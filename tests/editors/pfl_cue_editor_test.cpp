// The cue editor a player panel opens while its player pre-listens: real panels of a real
// playout playlist on the test device and the manual clock, the text cue editor registered as the
// core GUI module registers it.

#include "../window/player_panel_fixture.h"

#include "core/contracts/configuration.h"
#include "editors/text_cue_editor_form.h"

namespace kestrova::test {
namespace {

class PFLCueEditorPanelTest : public PlayerPanelFixture {
protected:
    void SetUp() override {
        PlayerPanelFixture::SetUp();
        factory->RegisterClass(kCueEditorFormCategoryID, GetFormFactoryClass<TTextCueEditorForm>(), 0);
    }
    void SettleAndFree() {
        SettlePanels();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettlePanels();
    }
};

TEST_F(PFLCueEditorPanelTest, PFLOpensAStayOnTopEditorAndClosingItEndsPFL) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    TRef<IConfiguration> config = instance->GetConfig();
    ASSERT_TRUE(config);
    config->WriteInteger("preferences", "CueEditor", "Height", 333);
    Load(0, 0);
    IPlayerControl& player = control->GetPlayer(0);
    const std::string caption = GetItemCaption(player.GetItem());
    player.SetPFL(true);
    SettleAndFree();
    QPointer<TBaseCueEditorForm> editor = panel.PFLCueEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(editor->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(FromQString(editor->windowTitle()).starts_with("PFL ")) << FromQString(editor->windowTitle());
    EXPECT_NE(FromQString(editor->windowTitle()).find(caption), std::string::npos);
    EXPECT_EQ(editor->height(), 333);
    EXPECT_EQ(editor->HeldSourceControl().get(), player.GetPFLSourceControl().get());
    EXPECT_EQ(editor->Item().get(), player.GetItem().get());

    editor->resize(editor->width(), 280);
    editor->close();
    SettleAndFree();
    EXPECT_FALSE(player.GetPFL());
    EXPECT_FALSE(panel.PFLCueEditor());
    EXPECT_FALSE(editor) << "freed after its close, not inside it";
    EXPECT_EQ(config->ReadInteger("preferences", "CueEditor", "Height", -1), 280);

    // Switching PFL off from the player frees the editor too.
    player.SetPFL(true);
    SettleAndFree();
    editor = panel.PFLCueEditor();
    ASSERT_TRUE(editor);
    player.SetPFL(false);
    SettleAndFree();
    EXPECT_FALSE(editor);
}

TEST_F(PFLCueEditorPanelTest, NoEditorWithoutTheOption) {
    MakePanelWorld(2);
    TOrdinaryPlayerForm& panel = Panel(0);
    panel.SetPlayerOptions(panel.PlayerOptions() - TPlayerOptions{poCueEditor});
    Load(0, 0);
    control->GetPlayer(0).SetPFL(true);
    SettleAndFree();
    EXPECT_FALSE(panel.PFLCueEditor());
    control->GetPlayer(0).SetPFL(false);
    SettleAndFree();
}

} // namespace
} // namespace kestrova::test

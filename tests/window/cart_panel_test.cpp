// Cart pad panels over a real cart wall of 3 x 2 pads: state text with stack position and
// triggers, the PFL-mode colour and its skin keys, the trigger menus, "Open files", drops that
// replace the stack, and the stack editor.

#include "cart_panel_fixture.h"

#include "core/contracts/playlist_item_kinds.h"
#include "gui/message_dialog.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "../gui/gui_test_support.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace kestrova::test {
namespace {

// TColor holds red in the low byte: the skin's #0000FF, blue, is expected as 0xFF0000 further
// down. So 0x00FFFF is red plus green.
constexpr TColor kCartYellow = 0x00FFFF;

// Adds readers for what a panel shows, its painted colour and the texts and check marks of its
// menus, so that the tests compare plain values instead of widgets.
class CartPanelTest : public CartPanelFixture {
protected:
    // Reads the colour from the main panel's palette, converted to TColor. The colour test
    // compares it next to GetStateColor, so a colour that is worked out but never reaches the
    // widget is noticed.
    static TColor CartPainted(TBasePlayerForm& panel) {
        return QColorToColor(panel.MainPanel()->palette().color(QPalette::Window));
    }
    static std::vector<std::string> CartCaptions(QMenu* menu) {
        std::vector<std::string> captions;
        for (QAction* action : menu->actions()) captions.push_back(FromQString(action->text()));
        return captions;
    }
    static std::vector<std::string> CartChecked(QMenu* menu) {
        std::vector<std::string> checked;
        for (QAction* action : menu->actions())
            if (action->isChecked()) checked.push_back(FromQString(action->text()));
        return checked;
    }
    // Matches the whole caption and answers nullptr when no action has it. The tests trigger the
    // result directly, so they must ask for a caption the menu really holds.
    static QAction* CartEntry(QMenu* menu, const std::string& caption) {
        for (QAction* action : menu->actions())
            if (FromQString(action->text()) == caption) return action;
        return nullptr;
    }
};

// The position is a prefix of its own: a loaded stack of four reads "[1/4] " with the trailing
// space because the loaded state adds no word, while playing adds ON AIR. A stack of one shows no
// position, and its Previous and Next stay disabled. With four items those buttons are enabled
// while loaded but not while playing.
TEST_F(CartPanelTest, StateTextShowsStackPositionAndTriggers) {
    struct TCase {
        const char* name;
        int stackSize;
        bool startTrigger;
        bool next;
        bool play;
        const char* text;
        bool previousNext; // Previous and Next enabled
    } cases[] = {
        {"loaded stack of four", 4, false, false, false, "[1/4] ", true},
        {"loaded with a start trigger", 1, true, false, false, "TRIGGER", false},
        {"loaded next with a trigger", 1, true, true, false, "NEXT  TRIGGER", false},
        {"playing stack of four", 4, false, false, true, "[1/4] ON AIR", false},
        {"stack of one", 1, false, false, false, "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The panels are built on pads of the current wall, so they go before the next wall is
        // made.
        cartPanels.clear();
        MakeCartWorld();
        std::vector<std::string> titles;
        for (int i = 0; i < c.stackSize; ++i) titles.push_back("T" + std::to_string(i + 1));
        Fill(Pad(1), titles);
        // Trigger numbers count from 0 here, so 4 is the fifth trigger.
        if (c.startTrigger) Pad(1).SetStartTrigger(4, true);
        if (c.next) Pad(1).SetIsNext(true);
        if (c.play) Play(Pad(1));
        TCartPlayerForm& panel = CartPanel(1);
        SettleCartPanels();
        EXPECT_EQ(panel.GetStateText(), c.text);
        // Compares only whether the label is empty, not its wording; the exact text is checked
        // through GetStateText above.
        EXPECT_EQ(FromQString(panel.StateLabel()->text()).empty(), std::string(c.text).empty());
        EXPECT_EQ(panel.EnabledButtons().Contains(btnPrevious), c.previousNext);
        EXPECT_EQ(panel.EnabledButtons().Contains(btnNext), c.previousNext);
    }
}

// The cases run from no key, where yellow is the default, over a [Cartwall] key that colours both
// pads, to a [Cartwall_1] key that wins for the pad with index 1 only. In the last case pad 0
// still expects 0xFF0000 and pad 1 gets 0x00FF00.
TEST_F(CartPanelTest, PFLModeColourWithSkinKeysPerPad) {
    struct TCase {
        const char* skin;
        TColor pad0;
        TColor pad1;
    } cases[] = {
        {"", kCartYellow, kCartYellow},
        {"[Cartwall]\nPFLModeColor=#0000FF\n", 0xFF0000, 0xFF0000},
        {"[Cartwall]\nPFLModeColor=#0000FF\n[Cartwall_1]\nPFLModeColor=#00FF00\n", 0xFF0000,
         0x00FF00},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.skin);
        cartPanels.clear();
        // The loaded colour is a grey with three equal bytes, so it reads the same in the skin's
        // byte order and in TColor's. It also differs from the PFL colours of the cases, so the
        // switch to PFL mode shows.
        WriteCartSkin(std::string("[Player]\nLoadedColor=#404040\n") + c.skin);
        MakeCartWorld();
        Fill(Pad(0), {"A"});
        Fill(Pad(1), {"B"});
        TCartPlayerForm& first = CartPanel(0);
        TCartPlayerForm& second = CartPanel(1);
        EXPECT_EQ(first.GetStateColor(), 0x404040u) << "no PFL mode, the state's colour";
        wall->SetPFLMode(true);
        SettleCartPanels();
        EXPECT_EQ(first.GetStateColor(), c.pad0);
        EXPECT_EQ(second.GetStateColor(), c.pad1);
        EXPECT_EQ(CartPainted(first), c.pad0);
        EXPECT_EQ(CartPainted(second), c.pad1);
        wall->SetPFLMode(false);
    }
}

// PFL mode recolours a loaded pad, but one that is playing must not turn yellow. The skin makes
// the playing colour green, which cannot be mistaken for the PFL default; the check rules out that
// yellow rather than asking for an exact colour.
TEST_F(CartPanelTest, PlayingPadInPFLModeKeepsItsColour) {
    WriteCartSkin("[Player]\nPlayingColor=#00FF00\n");
    MakeCartWorld();
    Fill(Pad(0), {"A"});
    Play(Pad(0));
    TCartPlayerForm& panel = CartPanel(0);
    wall->SetPFLMode(true);
    SettleCartPanels();
    EXPECT_NE(panel.GetStateColor(), kCartYellow);
}

// The menus offer six triggers, as many as the 3 x 2 wall has pads. Captions count from 1 and the
// pad's trigger numbers from 0, so trigger 4 is START 5 and STOP 3 sets stop trigger 2.
// PopupMenuPopup is called before the check marks are read, after the pad's triggers have changed.
TEST_F(CartPanelTest, TriggerMenusFollowAndSetThePadsTriggers) {
    MakeCartWorld();
    Fill(Pad(0), {"A"});
    Pad(0).SetStartTrigger(4, true);
    TCartPlayerForm& panel = CartPanel(0);
    panel.PopupMenuPopup();
    EXPECT_EQ(CartCaptions(panel.StartTriggerMenu()),
              (std::vector<std::string>{"START 1", "START 2", "START 3", "START 4", "START 5",
                                        "START 6"}));
    EXPECT_EQ(CartCaptions(panel.StopTriggerMenu()).back(), "STOP 6");
    EXPECT_EQ(CartCaptions(panel.FadeTriggerMenu()).front(), "FADE 1");
    EXPECT_EQ(CartChecked(panel.StartTriggerMenu()), (std::vector<std::string>{"START 5"}));
    EXPECT_TRUE(panel.StartTriggerMenu()->menuAction()->isChecked());
    EXPECT_FALSE(panel.StopTriggerMenu()->menuAction()->isChecked());
    // The parent entry is checked as soon as one of its submenus is: here only the start menu has
    // a set trigger.
    EXPECT_TRUE(panel.TriggersMenu()->menuAction()->isChecked());

    CartEntry(panel.StopTriggerMenu(), "STOP 3")->trigger();
    EXPECT_TRUE(Pad(0).GetStopTrigger(2));
    // Guards against taking the caption's number as the index, which would set trigger 3.
    EXPECT_FALSE(Pad(0).GetStopTrigger(3));
    CartEntry(panel.StartTriggerMenu(), "START 5")->trigger(); // toggles it off
    EXPECT_FALSE(Pad(0).GetStartTrigger(4));
    panel.PopupMenuPopup();
    EXPECT_EQ(CartChecked(panel.StopTriggerMenu()), (std::vector<std::string>{"STOP 3"}));
    EXPECT_TRUE(panel.StopTriggerMenu()->menuAction()->isChecked());
    EXPECT_FALSE(panel.StartTriggerMenu()->menuAction()->isChecked());
    EXPECT_TRUE(panel.TriggersMenu()->menuAction()->isChecked());
    // The start trigger is off by now, so a stop trigger alone is enough for the TRIGGER text.
    EXPECT_EQ(panel.GetStateText(), "TRIGGER");

    CartEntry(panel.StopTriggerMenu(), "STOP 3")->trigger();
    panel.PopupMenuPopup();
    EXPECT_FALSE(panel.TriggersMenu()->menuAction()->isChecked());
}

// Walks one pad through empty, loaded, playing and paused. The menu is popped up again after each
// change, before the action's enabled state is read.
TEST_F(CartPanelTest, OpenFilesIsEnabledForClosedOrPausedPads) {
    MakeCartWorld();
    TCartPlayerForm& panel = CartPanel(0);
    panel.PopupMenuPopup();
    EXPECT_TRUE(panel.OpenFilesAction()->isEnabled()) << "empty";
    Fill(Pad(0), {"A"});
    SettleCartPanels();
    panel.PopupMenuPopup();
    EXPECT_FALSE(panel.OpenFilesAction()->isEnabled()) << "loaded";
    Play(Pad(0));
    SettleCartPanels();
    panel.PopupMenuPopup();
    EXPECT_FALSE(panel.OpenFilesAction()->isEnabled()) << "playing";
    Pad(0).ExecutePlayerCommand(pcPause);
    clock.WaitUntilSettled();
    // Stops here if the pause did not take effect, so that a failure below speaks of the menu and
    // not of the player.
    ASSERT_EQ(Pad(0).GetState(), psPaused);
    SettleCartPanels();
    panel.PopupMenuPopup();
    EXPECT_TRUE(panel.OpenFilesAction()->isEnabled()) << "paused";
}

// OpenFiles is called directly on a pad that holds a loaded stack, so the old stack has to give
// way to the chosen file.
TEST_F(CartPanelTest, OpenFilesLoadsTheChosenFileAfterClosing) {
    KESTROVA_REQUIRE_TOOL("sox");
    MakeCartWorld();
    const std::string file = folder.Path() + "/jingle.wav";
    // Half a second of a 440 Hz sine, mono, 16 bits at 8000 Hz, so a file of 4000 frames.
    ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(file) + " synth 0.5 sine 440")
                  .exitCode,
              0);
    Fill(Pad(0), {"A", "B"});
    TCartPlayerForm& panel = CartPanel(0);
    QString title;
    // Queued before OpenFiles, because the modal dialog holds that call until it is closed. The
    // callback runs inside the dialog's event loop, so title is still alive when it is written.
    WhenIdle([&title, file] {
        auto* dialog = qobject_cast<QFileDialog*>(WaitForModal());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog showed";
            return;
        }
        title = dialog->windowTitle();
        dialog->selectFile(ToQString(file));
        // QFileDialog declares accept as protected, QDialog as public; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    panel.OpenFiles();
    SettleCartPanels();
    EXPECT_EQ(FromQString(title), "Open files");
    // Polled, since settling the panels need not mean the file is loaded. The pad was loaded with
    // A before, so the state alone proves little; the filename below tells the new item from the
    // old.
    ASSERT_TRUE(Eventually([&] { return Pad(0).GetState() == psLoaded; }));
    auto item = Supports<IFilePlaylistItem>(Pad(0).GetItem());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetFilename(), file);
}

// Without a modifier the dropped items become the stack one by one. Shift packs them into one
// container titled with the joined titles, Control into one titled Container. For artists, "-"
// means that a container is expected but its artists are not compared.
TEST_F(CartPanelTest, DropsReplaceTheStack) {
    struct TCase {
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> stack;
        const char* artists; // of the one container; "" without one
    } cases[] = {
        {Qt::NoModifier, {"D1", "D2", "D3"}, ""},
        {Qt::ShiftModifier, {"D1, D2, D3"}, "Hook Container"},
        {Qt::ControlModifier, {"Container"}, "-"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stack.front());
        cartPanels.clear();
        MakeCartWorld();
        Fill(Pad(2), {"Old1", "Old2"});
        TCartPlayerForm& panel = CartPanel(2);
        TRef<IPlaylist> dropped = CartList({"D1", "D2", "D3"});
        panel.DropItems(dropped, c.modifiers);
        SettleCartPanels();
        EXPECT_EQ(StackTitles(Pad(2)), c.stack);
        EXPECT_EQ(dropped->GetCount(), 3) << "the dropped list stays as it was";
        EXPECT_TRUE(Loaded(Pad(2), 0));
        if (std::string(c.artists).empty()) {
            EXPECT_FALSE(Supports<IContainerPlaylistItem>(Pad(2).GetStack()->GetItem(0)));
            continue;
        }
        auto box = Supports<IContainerPlaylistItem>(Pad(2).GetStack()->GetItem(0));
        ASSERT_TRUE(box);
        // The stack now counts one item, so the three dropped ones must be found inside the
        // container.
        EXPECT_EQ(box->GetPlaylist()->GetCount(), 3);
        if (std::string(c.artists) != "-") {
            EXPECT_EQ(box->GetArtistsString(), c.artists);
        }
    }
}

// D1 could be played and comes first, so the test also shows that a refusal counts for the whole
// list: D1 must not be left behind in the stack.
TEST_F(CartPanelTest, ARefusedDropIsShownAndThePadKeepsItsStack) {
    MakeCartWorld();
    Fill(Pad(2), {"Old1", "Old2"});
    TCartPlayerForm& panel = CartPanel(2);
    TRef<IPlaylist> dropped = CartList({"D1"});
    // A break cannot be played, so the stack refuses it.
    dropped->Add(IBaseList::TItem(Inst()->GetFactory()->CreateBreakPlaylistItem().get()));
    std::string shown;
    // Queued first, because the message is modal and DropItems waits for it to close. If another
    // dialog or none appears, shown stays empty and the search for the error text fails.
    WhenIdle([&shown] {
        if (auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal())) {
            shown = dialog->GetFormText();
            dialog->close();
        }
    });
    panel.DropItems(dropped, Qt::NoModifier);
    SettleCartPanels();
    EXPECT_NE(shown.find("Error loading player: "), std::string::npos) << shown;
    EXPECT_EQ(StackTitles(Pad(2)), (std::vector<std::string>{"Old1", "Old2"}));
    EXPECT_TRUE(Loaded(Pad(2), 0));
}

TEST_F(CartPanelTest, AFileFromAnotherProgramBecomesTheStack) {
    KESTROVA_REQUIRE_TOOL("sox");
    MakeCartWorld();
    // The space in the name makes the path pass through shell quoting and the file URL and still
    // come back unchanged in the final comparison.
    const std::string file = folder.Path() + "/dropped tone.wav";
    ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(file) + " synth 0.5 sine 440")
                  .exitCode,
              0);
    Fill(Pad(3), {"Old1", "Old2"});
    TCartPlayerForm& panel = CartPanel(3);
    QMimeData data; // names no provider of the program's own
    data.setUrls({QUrl::fromLocalFile(ToQString(file))});
    const QPoint at = panel.rect().center();
    // Enter, move and drop are sent to the panel by hand in the order of a real drag. The drop
    // follows only if the move was accepted, as Qt would deliver none to a widget that refused it.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &drop);
    SettleCartPanels();
    ASSERT_EQ(Pad(3).GetStack()->GetCount(), 1);
    auto item = Supports<IFilePlaylistItem>(Pad(3).GetStack()->GetItem(0));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetFilename(), file);
}

// Follows one editor through its life: opened from the panel's action, kept in step with the pad's
// current item, closed, and shown again.
TEST_F(CartPanelTest, StackEditorShowsTheStackWithTheCurrentRowBold) {
    MakeCartWorld();
    Fill(Pad(0), {"A", "B", "C", "D"});
    TCartPlayerForm& panel = CartPanel(0);
    panel.EditStackAction()->trigger();
    TEditCartStackForm* editor = panel.StackEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(FromQString(editor->windowTitle()), "Cart Stack " + Pad(0).GetCaption());
    TCartStackTreeView& view = editor->View();
    SettleCartPanels();
    EXPECT_TRUE(view.isColumnHidden(TTextPlaylistTreeView::colTime));
    EXPECT_EQ(view.header()->sectionSize(TTextPlaylistTreeView::colNumber), 30);
    EXPECT_EQ(view.Options(), 11);
    auto rows = [&] {
        std::vector<std::string> titles;
        for (auto& node : view.Model().Root()->children)
            titles.push_back(Supports<IPlaylistItem>(node->item)->GetTitle());
        return titles;
    };
    // Asks the view for the font of the title cell, as painting would. A node without a font of
    // its own answers an invalid QVariant and counts as not bold.
    auto boldRows = [&] {
        std::vector<int> bold;
        for (auto& node : view.Model().Root()->children) {
            QVariant font = view.NodeData(*node, TTextPlaylistTreeView::colTitle, Qt::FontRole);
            if (font.isValid() && font.value<QFont>().bold()) bold.push_back(node->row);
        }
        return bold;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(boldRows(), std::vector<int>{0});

    // Taken after settling, so the repaints of opening are already in it and a higher count later
    // comes from the NEXT command.
    const int repaints = view.RepaintCount();
    // Goes through the remote controller under the pad's own command ID. Loaded at position 1
    // means item B, so the bold row must move from 0 to 1.
    remotes->ExecuteCommand(Pad(0).GetCommandID() + " NEXT");
    ASSERT_TRUE(Loaded(Pad(0), 1));
    SettleCartPanels();
    EXPECT_EQ(boldRows(), std::vector<int>{1});
    EXPECT_GT(view.RepaintCount(), repaints);

    // Read again, since the move to B raised the count; from here it must stay exactly the same.
    const int beforeVolume = view.RepaintCount();
    Pad(0).SetVolume(0.5);
    clock.WaitUntilSettled();
    SettleCartPanels();
    EXPECT_EQ(view.RepaintCount(), beforeVolume) << "a volume change repaints nothing";

    editor->close();
    EXPECT_FALSE(editor->isVisible());
    // The same form must still be there after closing, and the action must lose its check mark, so
    // that triggering it once more shows the editor again.
    EXPECT_EQ(panel.StackEditor(), editor) << "closing hides it";
    EXPECT_FALSE(panel.EditStackAction()->isChecked());
    panel.EditStackAction()->trigger();
    EXPECT_TRUE(editor->isVisible());
}

} // namespace
} // namespace kestrova::test

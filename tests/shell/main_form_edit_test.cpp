// What the main window does to the playlists: the actions menu, inserting files and deleting rows
// in the focused view, and the items a browser pane hands over.

#include "core/contracts/log_entry.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/factory_class_adapter.h"
#include "core/standard_action_list.h"
#include "main_form_fixture.h"
#include "playout/base_action.h"
#include "playout/playback_control.h"
#include "playout/string_actions.h"
#include "window/playback_form.h"
#include "window/playback_tree_view.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace kestrova::test {
namespace {

// The separator of the actions menu, under the name the action lists store it by.
class TDummyAction : public TBaseAction {
    KESTROVA_CLASS(TDummyAction)
public:
    using TBaseAction::TBaseAction;

protected:
    // Does nothing, as the menu shows this action as a separator and the test does not trigger it.
    void DoExecute(int32_t, int32_t) override {}
};
KESTROVA_CLASS_IMPL(TDummyAction)

class TMainFormFailingAction : public TBaseAction {
    KESTROVA_CLASS(TMainFormFailingAction)
public:
    using TBaseAction::TBaseAction;

protected:
    // The text of this exception must appear in the error message the test expects after its fixed
    // beginning.
    void DoExecute(int32_t, int32_t) override { throw Exception("the action failed"); }
};
KESTROVA_CLASS_IMPL(TMainFormFailingAction)

class MainFormEditTest : public MainWindowFixture {
protected:
    TRef<IPlaylistItem> Dummy(const std::string& title) {
        TRef<IDummyPlaylistItem> item = instance->GetFactory()->CreateDummyPlaylistItem();
        item->SetTitle(title);
        return TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(item.get()));
    }
    std::vector<std::string> Titles(TPlaybackControl& control) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < control.GetCount(); ++i)
            titles.push_back(control.GetItem(i)->GetTitle());
        return titles;
    }
    // Playlist 1 holds A, B, C; the view has the focus with row `row` current (-1: none).
    void FocusRow(TAutoMainForm& form, int row) {
        // Uses fatal assertions, which leave only this function. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that they stop too.
        TPlaybackForm& window = *form.PlaylistWindow(0);
        for (const char* title : {"A", "B", "C"})
            window.Control().Add(TRef<IInterface>(Dummy(title).get()));
        Settle();
        // The view learns of the new items by messages. They are delivered here, because
        // FindNodeByItem below needs the nodes to exist.
        window.View().DeliverPendingMessages();
        form.activateWindow();
        // A widget has the keyboard focus only while its window is the active one, so the form is
        // activated before the view asks for the focus.
        QApplication::setActiveWindow(&form);
        window.View().setFocus();
        TPlaybackTreeView& view = window.View();
        if (row >= 0) {
            TListNode* node = view.FindNodeByItem(TRef<IInterface>(window.Control().GetItem(row).get()));
            ASSERT_TRUE(node);
            view.setCurrentIndex(view.Model().IndexOf(node, 0));
        } else {
            // An invalid index clears the current row, so the view has the focus but offers no row
            // to insert at.
            view.setCurrentIndex(QModelIndex());
        }
        Settle();
    }
};

TEST_F(MainFormEditTest, TheActionsMenuRunsTheMenuActionsAndReportsAFailure) {
    Playlists(1, 1);
    StartInstance();
    const TInstanceRef inst(instance.get());
    IFactory& factory = *instance->GetFactory();
    // Both classes are registered before the list is saved and the window reads it, because the
    // stored actions are created again through the factory.
    factory.RegisterClass(IAction::IID, GetFactoryClass(TDummyAction::Class()), 0);
    factory.RegisterClass(IAction::IID, GetFactoryClass(TMainFormFailingAction::Class()), 0);
    TRef<IActionList> actions = LoadStandardActionList(inst, salMenu);
    auto command = New<TExecuteCommandAction>(inst);
    command->SetData("BUGREPORT");
    auto failing = New<TMainFormFailingAction>(inst);
    // Only this action gets a title. The command has none and must appear under its caption, so
    // the test covers both sources of a menu text.
    failing->SetTitle("Fails");
    actions->Add(TRef<IInterface>(static_cast<IAction*>(command.get())));
    actions->Add(TRef<IInterface>(static_cast<IAction*>(New<TDummyAction>(inst).get())));
    actions->Add(TRef<IInterface>(static_cast<IAction*>(failing.get())));
    SaveStandardActionList(inst, salMenu, actions);
    // The caption is taken from the action itself, so the test does not depend on its wording.
    const std::string commandCaption = command->GetCaption();
    RunMainWindow([&](TAutoMainForm& form) {
        EXPECT_TRUE(form.Action("acActions")->isVisible());
        const QList<QAction*> entries = form.ActionsMenu()->actions();
        ASSERT_EQ(entries.size(), 3);
        EXPECT_EQ(entries[0]->text().toStdString(), commandCaption) << "no title: the caption";
        EXPECT_TRUE(entries[1]->isSeparator());
        EXPECT_EQ(entries[2]->text(), QStringLiteral("Fails"));
        entries[0]->trigger();
        EXPECT_TRUE(ProcessEventsUntil([&] { return LogHolds("Bug report saved as " + Root() + "bugreport.txt"); }));
        // Queued before the trigger, as the failure is shown in a modal message. The exception
        // must end in that message and not leave the menu action.
        modals.Add(PressButton(0));
        entries[2]->trigger();
        ASSERT_EQ(modals.Texts().size(), 1u);
        EXPECT_EQ(modals.Texts()[0], "Error executing action: the action failed");
    });
}

// The counterpart of the test above: no menu action is stored, so the menu stays empty and its
// button is not offered.
TEST_F(MainFormEditTest, WithoutMenuActionsTheActionsButtonIsHidden) {
    Playlists(1, 1);
    RunMainWindow([](TAutoMainForm& form) {
        EXPECT_TRUE(form.ActionsMenu()->isEmpty());
        EXPECT_FALSE(form.Action("acActions")->isVisible());
    });
}

TEST_F(MainFormEditTest, InsertAndDeleteWorkOnTheFocusedViewOnly) {
    KESTROVA_REQUIRE_TOOLS("sox");
    // The item's title is expected to be the file name without its extension, so this name gives
    // inserted.
    const std::string tone = folder.File("inserted.wav");
    ASSERT_EQ(RunTool("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(tone) + " synth 1 sine 440 2>&1").exitCode, 0);
    Playlists(1, 1);
    RunMainWindow([&](TAutoMainForm& form) {
        ASSERT_NO_FATAL_FAILURE(FocusRow(form, 1));
        TPlaybackForm& window = *form.PlaylistWindow(0);
        ASSERT_TRUE(window.View().hasFocus());
        // The update is called directly, so that the states are checked for the focus as it is now
        // and not for some earlier one.
        form.UpdateEditActions();
        EXPECT_TRUE(form.Action("acInsertFiles")->isEnabled());
        EXPECT_TRUE(form.Action("acDeleteItem")->isEnabled());

        int32_t index = -1;
        TRef<IBaseList> target;
        // The position is asked for before the insertion, while row B is still current, and is
        // then used to look up the new item. Asked for afterwards, it could differ.
        ASSERT_TRUE(window.View().GetFocusedInsertPosition(index, target));
        modals.Add([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            ASSERT_TRUE(dialog);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(tone));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        form.acInsertFilesExecute();
        // Three items from FocusRow and the inserted one make four.
        ASSERT_EQ(window.Control().GetCount(), 4);
        EXPECT_EQ(window.Control().GetItem(index)->GetTitle(), "inserted");

        // Delete takes the selection of the focused view (the last row: the first is cued in a
        // player).
        QApplication::setActiveWindow(&form);
        // The file dialog has taken the focus, and deleting works on the focused view only, so the
        // focus is given back first.
        window.View().setFocus();
        TRef<IPlaylistItem> last = window.Control().GetItem(3);
        TListNode* node = window.View().FindNodeByItem(TRef<IInterface>(last.get()));
        ASSERT_TRUE(node);
        window.View().setCurrentIndex(window.View().Model().IndexOf(node, 0));
        // The current index alone is not enough, since the deletion takes the selection. The old
        // selection is cleared so that only this row goes.
        window.View().selectionModel()->select(window.View().currentIndex(),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Settle();
        ASSERT_EQ(form.GetFocusedPlaylistView(), &window.View());
        form.acDeleteItemExecute();
        Settle();
        EXPECT_EQ(window.Control().GetCount(), 3);
        // The reference taken above keeps the item alive, so it can still be looked up after its
        // removal. The result -1 shows that this very item went, not just some item.
        EXPECT_EQ(window.Control().IndexOf(TRef<IInterface>(last.get())), -1);

        // Without a focused view both are disabled.
        form.ToolBar()->setFocus();
        form.UpdateEditActions();
        EXPECT_FALSE(form.Action("acInsertFiles")->isEnabled());
        EXPECT_FALSE(form.Action("acDeleteItem")->isEnabled());
    });
}

// Mode 1 means the next position and mode 2 the focused one. In mode 0 the keys decide: Shift
// stands for next, and Ctrl or no key for focused.
struct TBrowserRequestRow {
    const char* name;
    int mode;
    Qt::KeyboardModifiers keys;
    int focusedRow; // -1: no focused row
    const char* lands; // "next", "focused" or "end"
};

class MainFormBrowserRequestTest : public MainFormEditTest,
                                   public ::testing::WithParamInterface<TBrowserRequestRow> {};

TEST_P(MainFormBrowserRequestTest, HandedOverItemsLandWhereTheModeSays) {
    const TBrowserRequestRow& row = GetParam();
    Playlists(1, 2);
    RunMainWindow([&](TAutoMainForm& form) {
        ASSERT_NO_FATAL_FAILURE(FocusRow(form, row.focusedRow));
        TPlaybackControl& control = form.PlaylistWindow(0)->Control();
        // The count is the index of an appended item, here 3, and stays the expected place for the
        // rows that land at the end.
        int32_t expected = control.GetCount();
        if (std::string(row.lands) == "next") {
            // The place is read before the request, because the inserted item may itself move the
            // next index.
            expected = control.GetNextIndex();
        } else if (std::string(row.lands) == "focused") {
            TRef<IBaseList> target;
            ASSERT_TRUE(form.PlaylistWindow(0)->View().GetFocusedInsertPosition(expected, target));
        }
        TRef<IPlaylist> items = instance->GetFactory()->CreatePlaylist();
        items->Add(TRef<IInterface>(Dummy("X").get()));
        form.BrowserRequest(items, row.mode, row.keys);
        // With three items at the start, a count of 5 would mean that the request was carried out
        // twice.
        ASSERT_EQ(control.GetCount(), 4) << "inserted once";
        EXPECT_EQ(control.GetItem(expected)->GetTitle(), "X") << "at " << expected;
    });
}

// The focused rows use rows 0 and 2, so the place has to follow the row. Mode 2 without a current
// row falls back to appending.
INSTANTIATE_TEST_SUITE_P(
    Modes, MainFormBrowserRequestTest,
    ::testing::Values(TBrowserRequestRow{"NextIndex", 1, Qt::NoModifier, 1, "next"},
                      TBrowserRequestRow{"FocusedPosition", 2, Qt::NoModifier, 2, "focused"},
                      TBrowserRequestRow{"AppendedWithoutFocus", 2, Qt::NoModifier, -1, "end"},
                      TBrowserRequestRow{"ShiftAsNext", 0, Qt::ShiftModifier, 2, "next"},
                      TBrowserRequestRow{"NoKeysAsFocused", 0, Qt::NoModifier, 2, "focused"},
                      TBrowserRequestRow{"CtrlAsFocused", 0, Qt::ControlModifier, 0, "focused"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainFormEditTest, WithoutPlaylistsABrowserRequestDoesNothing) {
    Playlists(0, 1);
    RunMainWindow([this](TAutoMainForm& form) {
        TRef<IPlaylist> items = instance->GetFactory()->CreatePlaylist();
        items->Add(TRef<IInterface>(Dummy("X").get()));
        // There is no playlist window to take the item, so the request must return without
        // touching one.
        form.BrowserRequest(items, 2, Qt::NoModifier);
        EXPECT_EQ(form.PlaylistCount(), 0);
    });
}

} // namespace
} // namespace kestrova::test

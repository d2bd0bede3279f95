// The playlist view's context menu, keys, clicks, clipboard and pre-listening, on a real view of
// a real playout playlist: entries are read through their actions after the menu's own update,
// the clipboard is the application's, dialogs are the real item dialog's.

#include "core/contracts/mixdown_module.h"
#include "core/module.h"
#include "core/module_list.h"
#include "gui/clipboard.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "../gui/gui_test_support.h"
#include "playback_view_ops_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QClipboard>

namespace kestrova::test {
namespace {

// A mixdown module that keeps the titles of what it was asked to mix down.
class TViewMenuMixdownModule : public TBaseModule, public virtual IMixdownModule {
    KESTROVA_CLASS(TViewMenuMixdownModule)
public:
    using TBaseModule::TBaseModule;
    // Copies the titles out during the call, so the record stays as it was if the list changes
    // later. An empty playlist still adds an empty entry, so the number of entries is the number
    // of calls.
    void ShowMixdown(const TRef<IPlaylist>& iPlaylist) override {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < iPlaylist->GetCount(); ++i)
            titles.push_back(iPlaylist->GetItem(i)->GetTitle());
        calls.push_back(titles);
    }
    // One inner list for each call, in call order, with its titles in playlist order.
    std::vector<std::vector<std::string>> calls;
};

inline KESTROVA_CLASS_IMPL(TViewMenuMixdownModule)

// Marks the mix editor as installed.
class TViewMenuMixEditorModule : public TBaseModule, public virtual IMixEditorModule {
    KESTROVA_CLASS(TViewMenuMixEditorModule)
public:
    using TBaseModule::TBaseModule;
};

inline KESTROVA_CLASS_IMPL(TViewMenuMixEditorModule)

const TKestrovaFeatures kViewMenuDefaultFeatures = TKestrovaFeatures::FromBits(1919);

// The values count up from 0 and a failed check streams the plain number: "shown: 5" means
// vmSkipToHere. A new enumerator also needs its case in ViewMenuAction.
enum TViewMenuEntry {
    vmPFL, vmCreateContainer, vmCreateHookContainer, vmItemOptions, vmTiming, vmSkipToHere,
    vmProperties, vmDelete, vmMassEdit, vmOptions, vmGUIOptions, vmProgressBar, vmAutomation,
    vmRecycle, vmMarkAsPlayed, vmCopy, vmCut, vmMixdownSelection, vmMixdown,
    vmMixEditorPrevious, vmMixEditorSelection, vmMixEditorNext, vmPlaylistPFL
};

// Maps an entry to the QAction whose visible and enabled state the table checks. Delete, Copy and
// Cut come from the view's own accessors, the others from MenuEntries().
QAction* ViewMenuAction(TPlaybackTreeView& view, TViewMenuEntry entry) {
    const auto& m = view.MenuEntries();
    switch (entry) {
    case vmPFL: return m.PFL;
    case vmCreateContainer: return m.CreateContainer;
    case vmCreateHookContainer: return m.CreateHookContainer;
    // For a submenu the action that stands for it in the parent menu is read. QMenu::isVisible()
    // would tell whether the submenu is open on the screen, not whether its entry is offered.
    case vmItemOptions: return m.ItemOptions->menuAction();
    case vmTiming: return m.Timing->menuAction();
    case vmSkipToHere: return m.SkipToHere;
    case vmProperties: return m.Properties;
    case vmDelete: return view.DeleteAction();
    case vmMassEdit: return m.MassEdit;
    case vmOptions: return m.Options->menuAction();
    case vmGUIOptions: return m.GUIOptions->menuAction();
    case vmProgressBar: return m.ProgressBar->menuAction();
    case vmAutomation: return m.Automation;
    case vmRecycle: return m.Recycle;
    case vmMarkAsPlayed: return m.MarkAsPlayed;
    case vmCopy: return view.CopyAction();
    case vmCut: return view.CutAction();
    case vmMixdownSelection: return m.MixdownSelection;
    case vmMixdown: return m.Mixdown;
    case vmMixEditorPrevious: return m.MixEditorPrevious;
    case vmMixEditorSelection: return m.MixEditorSelection;
    case vmMixEditorNext: return m.MixEditorNext;
    case vmPlaylistPFL: return m.PlaylistPFL;
    }
    // Each enumerator has returned by now. A value without a case would end here as null, and the
    // table test dereferences the result unchecked.
    return nullptr;
}

// Declared ahead because the two types need each other: a case holds a function that takes the
// fixture, and the fixture takes the case as its parameter type.
class PlaybackViewMenuTable;

// One row of the table. The three entry lists are checked independently, and an entry that stands
// in none of them is not checked at all, so a row names just what its state decides.
struct TViewMenuCase {
    const char* name;
    TKestrovaFeatures features;
    // Titles of the rows to select; left empty, the menu is opened with no focused row.
    std::vector<std::string> selected;
    // Changes the world after the features are set and before the rows are selected. It is null
    // where the features and the selection are enough.
    std::function<void(PlaybackViewMenuTable&)> prepare;
    std::vector<TViewMenuEntry> shown;
    std::vector<TViewMenuEntry> hidden;
    // Checked for isEnabled() only; whether such an entry is also visible is left open.
    std::vector<TViewMenuEntry> disabled;
};

// The prepare functions are lambdas outside the class, so they reach only what is public here. One
// that touches another protected member of the fixture needs a further using line.
class PlaybackViewMenuTable : public PlaybackViewOpsFixture,
                              public ::testing::WithParamInterface<TViewMenuCase> {
public:
    // gtest's TestBody is the fixture's: the cases reach its world through these.
    using PlaybackViewOpsFixture::control;
    using PlaybackViewOpsFixture::instance;
    using PlaybackViewOpsFixture::Inst;
};

// Most rows change one thing against kViewMenuDefaultFeatures, by adding or subtracting a single
// feature, so that a failure points at that feature. The sets are combined rather than written
// out, which keeps the other features as they are.
const TViewMenuCase kViewMenuCases[] = {
    {"OnePlayableRow", kViewMenuDefaultFeatures, {"B"}, nullptr,
     {vmPFL, vmCreateContainer, vmCreateHookContainer, vmItemOptions, vmTiming, vmSkipToHere,
      vmProperties, vmDelete, vmOptions, vmGUIOptions, vmProgressBar, vmMarkAsPlayed},
     {vmMassEdit, vmRecycle, vmMixdownSelection, vmMixdown, vmMixEditorSelection}, {}},
    {"ThreeRows", kViewMenuDefaultFeatures, {"A", "B", "C"}, nullptr, {vmPFL, vmMassEdit},
     {vmProperties, vmItemOptions, vmTiming, vmSkipToHere}, {}},
    {"WithoutProperties", kViewMenuDefaultFeatures - TKestrovaFeatures{kfProperties}, {"B"},
     nullptr, {vmPFL}, {vmProperties, vmMassEdit}, {}},
    {"WithoutPropertiesNoMassEdit", kViewMenuDefaultFeatures - TKestrovaFeatures{kfProperties},
     {"A", "B"}, nullptr, {}, {vmProperties, vmMassEdit}, {}},
    {"WithoutRuntimeOptions",
     kViewMenuDefaultFeatures - TKestrovaFeatures{kfRuntimePlaylistOptions}, {"B"}, nullptr, {},
     {vmOptions, vmGUIOptions, vmProgressBar}, {}},
    {"WithoutExtraPFL", kViewMenuDefaultFeatures - TKestrovaFeatures{kfExtraPFL}, {"B"}, nullptr,
     {}, {vmPFL, vmPlaylistPFL}, {}},
    {"AutomationAllowed", kViewMenuDefaultFeatures, {"B"},
     [](auto& f) {
         // Sets the option itself instead of relying on the playlist's settings, and keeps the
         // other options by joining the sets.
         f.control->SetOptions(f.control->GetOptions() | TPlaybackControlOptions{plcoAllowAutomation});
     },
     {vmAutomation}, {}, {}},
    {"AutomationNotAllowed", kViewMenuDefaultFeatures, {"B"},
     [](auto& f) {
         f.control->SetOptions(f.control->GetOptions() - TPlaybackControlOptions{plcoAllowAutomation});
     },
     {}, {vmAutomation}, {}},
    {"APlayedRow", kViewMenuDefaultFeatures, {"B"},
     [](auto& f) { f.control->MoveToHistory(f.control->GetItem(1)); },
     {vmRecycle, vmTiming}, {vmMarkAsPlayed, vmItemOptions}, {}},
    {"NoFocusedRow", kViewMenuDefaultFeatures, {}, nullptr, {}, {vmDelete, vmCreateContainer},
     {vmCopy, vmCut}},
    {"MixdownWithModule", kViewMenuDefaultFeatures | TKestrovaFeatures{kfMixdown}, {"B"},
     [](auto& f) {
         // The list holds this one module and replaces whatever the instance had. In
         // OnePlayableRow, which has neither the module nor the added feature, the same two
         // entries are expected to be hidden.
         auto modules = MakeRef<TModuleList>();
         modules->Add(TRef<IModule>(New<TViewMenuMixdownModule>(f.Inst()).get()));
         f.instance->SetModules(TRef<IModuleList>(modules.get()));
     },
     {vmMixdownSelection, vmMixdown}, {}, {}},
    {"MixdownWithoutTheFeature", kViewMenuDefaultFeatures - TKestrovaFeatures{kfMixdown}, {"B"},
     [](auto& f) {
         // The module is installed here too, so that the entries can be hidden only because of the
         // feature and not for want of a module.
         auto modules = MakeRef<TModuleList>();
         modules->Add(TRef<IModule>(New<TViewMenuMixdownModule>(f.Inst()).get()));
         f.instance->SetModules(TRef<IModuleList>(modules.get()));
     },
     {}, {vmMixdownSelection, vmMixdown}, {}},
    {"MixEditorWithModule", kViewMenuDefaultFeatures, {"B"},
     [](auto& f) {
         // The features stay at the default. Together with OnePlayableRow, where
         // vmMixEditorSelection is hidden, this shows that the installed module brings the entry
         // in.
         auto modules = MakeRef<TModuleList>();
         modules->Add(TRef<IModule>(New<TViewMenuMixEditorModule>(f.Inst()).get()));
         f.instance->SetModules(TRef<IModuleList>(modules.get()));
     },
     {vmMixEditorPrevious, vmMixEditorSelection, vmMixEditorNext}, {}, {}},
};

// The order matters: features and preparation first, then the selection, then the popup. The
// entries depend on all of these, and they are read only after the popup has updated them.
TEST_P(PlaybackViewMenuTable, ShowsTheEntriesTheStateAllows) {
    const TViewMenuCase& c = GetParam();
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(c.features);
    if (c.prepare)
        c.prepare(*this);
    // Delivers what the preparation sent to the view, such as the move of B to the history, before
    // rows are looked up and selected.
    Settle();
    Select(view, c.selected);
    view.PopupMenuPopup();
    for (TViewMenuEntry entry : c.shown)
        EXPECT_TRUE(ViewMenuAction(view, entry)->isVisible()) << "shown: " << entry;
    for (TViewMenuEntry entry : c.hidden)
        EXPECT_FALSE(ViewMenuAction(view, entry)->isVisible()) << "hidden: " << entry;
    for (TViewMenuEntry entry : c.disabled)
        EXPECT_FALSE(ViewMenuAction(view, entry)->isEnabled()) << "disabled: " << entry;
    // Runs for the rows without modules as well. The checks above are EXPECTs, which do not leave
    // the test, so a failed one still gets here.
    instance->SetModules(nullptr);
}

// The case's name ends the test's name, as in
// Table/PlaybackViewMenuTable.ShowsTheEntriesTheStateAllows/OnePlayableRow. gtest therefore needs
// it to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PlaybackViewMenuTable, ::testing::ValuesIn(kViewMenuCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class PlaybackViewMenuTest : public PlaybackViewOpsFixture {
protected:
    // The modules go while the instance still exists, so this comes before the base class. The
    // clipboard belongs to the application and outlives the fixture; left filled, it would carry
    // one test's items into the next.
    void TearDown() override {
        instance->SetModules(nullptr);
        QGuiApplication::clipboard()->clear();
        PlaybackViewOpsFixture::TearDown();
    }
    // Sends a press and a release to the view and does not settle. A test whose key leads to
    // posted messages calls Settle() before it looks at the result.
    static void Press(TPlaybackTreeView& view, int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view, static_cast<Qt::Key>(key), modifiers);
    }
    // Replaces the whole module list, so a second call takes the first module out of the instance.
    // The returned reference keeps the module alive, so a test can read what it recorded.
    template <class M> TRef<M> InstallModule() {
        auto modules = MakeRef<TModuleList>();
        TRef<M> module = New<M>(Inst());
        modules->Add(TRef<IModule>(module.get()));
        instance->SetModules(TRef<IModuleList>(modules.get()));
        return module;
    }
    // A null list gives no titles, just like an empty one. Containers count as one title; their
    // children are not followed.
    static std::vector<std::string> Titles(const TRef<IPlaylist>& list) {
        std::vector<std::string> titles;
        for (int32_t i = 0; list && i < list->GetCount(); ++i)
            titles.push_back(list->GetItem(i)->GetTitle());
        return titles;
    }
};

TEST_F(PlaybackViewMenuTest, TheMenuHoldsItsEntriesInOrderWithPropertiesAsDefault) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // actions() also returns hidden actions, so the full order can be compared without opening the
    // menu and whatever the features are.
    std::vector<QString> captions;
    for (QAction* action : view.PopupMenu()->actions())
        captions.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    const std::vector<QString> expected = {
        "PFL", "-", "Mix Editor (this and previous)", "Mix Editor (selection)",
        "Mix Editor (this and next)", "-", "Mixdown selection", "Create Container",
        "Create Hook Container", "-", "This Playlist...", "-", "Options", "GUI Options",
        "Progress Bar", "-", "Automation", "-", "Copy", "Cut", "Paste", "-", "Delete",
        "Mark as Played", "Skip to here", "Recycle", "-", "Item Options", "Timing", "-",
        "Mass Edit", "Properties"};
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(view.PopupMenu()->defaultAction(), view.MenuEntries().Properties);
    // These counts include separators, because actions() returns them too; adding an entry or a
    // separator changes the number.
    EXPECT_EQ(view.MenuEntries().GUIOptions->actions().size(), 27);
    EXPECT_EQ(view.MenuEntries().ProgressBar->actions().size(), 6);
    EXPECT_EQ(view.MenuEntries().ItemOptions->actions().size(), 14);
    EXPECT_EQ(view.MenuEntries().Timing->actions().size(), 5);
    EXPECT_EQ(view.CopyAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(view.MenuEntries().PFL->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST_F(PlaybackViewMenuTest, ShortcutsOfHiddenEntriesDoNothingAndOptionKeysToggle) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // Hides the PFL entry, whose shortcut is Ctrl+P. The key is pressed without opening the menu
    // first, so the shortcut must follow the feature by itself.
    instance->SetFeatures(kViewMenuDefaultFeatures - TKestrovaFeatures{kfExtraPFL});
    Select(view, {"B"});
    Press(view, Qt::Key_P, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty()) << "Ctrl+P without extra PFL";
    // The starting value is remembered rather than assumed: the first press must change it and the
    // second must bring it back, whichever it was.
    const bool backtiming = view.GUIOptions().Contains(plgoBacktiming);
    Press(view, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NE(view.GUIOptions().Contains(plgoBacktiming), backtiming);
    Press(view, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view.GUIOptions().Contains(plgoBacktiming), backtiming);
    // Built from the default set again, so extra PFL is back and only the runtime options are
    // missing.
    instance->SetFeatures(kViewMenuDefaultFeatures - TKestrovaFeatures{kfRuntimePlaylistOptions});
    Press(view, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view.GUIOptions().Contains(plgoBacktiming), backtiming)
        << "a hidden option menu answers no key";
    // B is still selected and Delete is no option entry, so it keeps working: A, B, E, C, D
    // becomes A, E, C, D.
    Press(view, Qt::Key_Delete);
    Settle();
    EXPECT_EQ(PlaylistTitles(), (std::vector<std::string>{"A", "E", "C", "D"}));
}

TEST_F(PlaybackViewMenuTest, CreateContainerWrapsCopiesAtTheLowestSelectedIndex) {
    // Each round builds a world of its own, since the first container would shift the indexes of
    // the second.
    for (const bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "hook container" : "container");
        TPlaybackTreeView& view = MakeOpsWorld();
        // Selected against the playlist order on purpose. B stands at 1 and C at 3, so the lowest
        // index is 1, and the container must still hold B before C.
        Select(view, {"C", "B"});
        EXPECT_EQ(view.GetLowestSelectedIndex(view.GetSelectedItems()), 1);
        view.PopupMenuPopup();
        (hook ? view.MenuEntries().CreateHookContainer : view.MenuEntries().CreateContainer)
            ->trigger();
        Settle();
        // Five items and the new container make six. It takes index 1 and pushes the original B to
        // 2.
        ASSERT_EQ(control->GetCount(), 6);
        EXPECT_EQ(PlaylistTitles()[0], "A");
        EXPECT_EQ(PlaylistTitles()[2], "B") << "the selected items stay";
        auto container = Supports<IContainerPlaylistItem>(control->GetItem(1));
        ASSERT_TRUE(container);
        EXPECT_EQ(Titles(container->GetPlaylist()), (std::vector<std::string>{"B", "C"}));
        EXPECT_NE(container->GetPlaylist()->GetItem(0), ItemTitled("B")) << "copies";
        // The views were made on this playlist, so they go before the fixture's reference to it is
        // dropped. Settling then lets pending work finish before the next round builds a new
        // world.
        views.clear();
        control = nullptr;
        clock.WaitUntilSettled();
    }
}

TEST_F(PlaybackViewMenuTest, MixdownAndMixEditorGetTheirLists) {
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(kViewMenuDefaultFeatures | TKestrovaFeatures{kfMixdown});
    TRef<TViewMenuMixdownModule> mixdown = InstallModule<TViewMenuMixdownModule>();
    Select(view, {"B", "C"});
    view.PopupMenuPopup();
    view.MenuEntries().MixdownSelection->trigger();
    // B and C are still selected, yet this entry hands over the whole playlist, with E as one item
    // and not as its children.
    view.MenuEntries().Mixdown->trigger();
    ASSERT_EQ(mixdown->calls.size(), 2u);
    EXPECT_EQ(mixdown->calls[0], (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(mixdown->calls[1], (std::vector<std::string>{"A", "B", "E", "C", "D"}));

    // Takes the mixdown module's place in the instance; the mixdown entries are not used after
    // this.
    InstallModule<TViewMenuMixEditorModule>();
    std::vector<std::vector<std::string>> handed;
    // Stands in for the editor window. The titles are copied at once, so the four hand-overs can
    // be compared after the last one.
    view.OnMixEditor = [&](TPlaybackTreeView&, const TRef<IPlaylist>& list) {
        handed.push_back(Titles(list));
    };
    // The neighbours are those of C, not of the whole selection: E stands before it and D after
    // it. The selection entry gives B and C in playlist order, although C was named first.
    Select(view, {"C", "B"});
    view.PopupMenuPopup();
    view.MenuEntries().MixEditorPrevious->trigger();
    view.MenuEntries().MixEditorSelection->trigger();
    view.MenuEntries().MixEditorNext->trigger();
    // The remote command must give the same list as the menu entry triggered just before it.
    Command("PLAYLIST 1 MIXEDITOR NEXT");
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[0], (std::vector<std::string>{"E", "C"}));
    EXPECT_EQ(handed[1], (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(handed[2], (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(handed[3], (std::vector<std::string>{"C", "D"}));
    instance->SetModules(nullptr);
    Command("PLAYLIST 1 MIXEDITOR SELECTION");
    EXPECT_EQ(handed.size(), 4u) << "without the mix editor the command does nothing";
}

TEST_F(PlaybackViewMenuTest, SelectionNeighboursAreSiblingItemRows) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // A row with no neighbour on the asked side gives an empty list, not a list with itself alone.
    // E1 and E2 are children of E: E1 has nothing before it and E2 nothing after it, because the
    // search does not leave the container.
    const struct {
        const char* focused;
        std::vector<std::string> previous;
        std::vector<std::string> next;
    } cases[] = {
        {"A", {}, {"A", "B"}},
        {"D", {"C", "D"}, {}},
        {"E1", {}, {"E1", "E2"}},
        {"E2", {"E1", "E2"}, {}},
    };
    for (const auto& c : cases) {
        Select(view, {c.focused});
        EXPECT_EQ(Titles(view.GetSelectionWithPrevious()), c.previous) << c.focused;
        EXPECT_EQ(Titles(view.GetSelectionWithNext()), c.next) << c.focused;
    }
    // Clears the current row as well as the selection. The neighbour list is then empty but not
    // null, and the lowest index is the item count, the position after the last item.
    view.selectionModel()->clear();
    EXPECT_EQ(view.GetSelectionWithNext()->GetCount(), 0);
    EXPECT_EQ(view.GetLowestSelectedIndex(view.GetSelectedItems()), control->GetCount());
}

TEST_F(PlaybackViewMenuTest, CheckForErrorsNamesTheOutcomeAndMarksTheFaultyRow) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // Both rounds use the same world: first the five sound items, then the same playlist with a
    // faulty one at its end.
    for (const bool missing : {false, true}) {
        if (missing) {
            // The factory makes an item even though the file does not exist, so the error can only
            // come up later, in the check.
            TRef<IPlaylistItem> lost = factory->CreatePlaylistItemFromFile(
                folder.Path() + "/no such file.wav", {});
            ASSERT_TRUE(lost);
            // The test device finds its refusals by title, so this must be the key used in
            // FailingTitles below.
            lost->SetTitle("Lost");
            // The test device builds silence for any file; like a real one it refuses this.
            device->FailingTitles["Lost"] = "File not found";
            control->Add(IBaseList::TItem(lost.get()));
            Settle();
        }
        std::string text;
        // Set up before the trigger, because the modal dialog holds up the test until it is
        // closed. The text is read before closing; if another dialog or none appears it stays
        // empty and the search below fails.
        WhenIdle([&text] {
            if (auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal())) {
                text = dialog->GetFormText();
                dialog->close();
            }
        });
        view.MenuEntries().CheckErrors->trigger();
        Settle();
        if (missing) {
            EXPECT_NE(text.find("Some items caused errors."), std::string::npos) << text;
            // The faulty item was added last, so it has index 5 of six. The first item is checked
            // too, to show that the mark is not put on the whole playlist.
            const int32_t index = control->GetCount() - 1;
            EXPECT_TRUE(FlagsOf(index).Contains(pisfError));
            EXPECT_FALSE(FlagsOf(0).Contains(pisfError));
        } else {
            EXPECT_NE(text.find("No errors found."), std::string::npos) << text;
        }
    }
}

// --- Clipboard

TEST_F(PlaybackViewMenuTest, CopyAndPasteCarryItemsWithTheirMetadata) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // B and C get different metadata, so a paste that mixed the items up or gave both the same
    // values would show.
    ItemTitled("B")->SetComment("Read the weather");
    ItemTitled("C")->SetTiming(timBacktimed);
    ItemTitled("C")->SetColor(0x123456);
    ItemTitled("C")->SetColored(true);
    Settle();
    Select(view, {"B", "C"});
    // Opening the menu updates the entries for the new selection; the enabled state is read after
    // that.
    view.PopupMenuPopup();
    ASSERT_TRUE(view.CopyAction()->isEnabled());
    view.CopyAction()->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(ToQString(ClipboardFormatMime(view.ClipboardFormat()))));
    EXPECT_TRUE(data->text().contains(QStringLiteral("Read the weather"))) << "also as text";

    // The paste goes in front of the focused row. D stands at 4, so the copies of B and C land at
    // 4 and 5 and D moves to 6.
    Select(view, {"D"});
    view.PopupMenuPopup();
    ASSERT_TRUE(view.PasteAction()->isEnabled());
    view.PasteAction()->trigger();
    Settle();
    EXPECT_EQ(PlaylistTitles(), (std::vector<std::string>{"A", "B", "E", "C", "B", "C", "D"}));
    TRef<IPlaylistItem> pastedB = control->GetItem(4);
    TRef<IPlaylistItem> pastedC = control->GetItem(5);
    EXPECT_NE(pastedB, ItemTitled("B")) << "new items";
    EXPECT_EQ(pastedB->GetComment(), "Read the weather");
    EXPECT_EQ(pastedC->GetTiming(), timBacktimed);
    EXPECT_TRUE(pastedC->GetColored());
    EXPECT_EQ(pastedC->GetColor(), 0x123456u);
}

TEST_F(PlaybackViewMenuTest, CutMovesOnlyWhatReachedTheClipboard) {
    TPlaybackTreeView& view = MakeOpsWorld();
    Select(view, {"B", "C"});
    // While the test has the clipboard open the view cannot fill it. The cut must then leave the
    // items alone, or they would be lost from both places.
    ASSERT_TRUE(OpenAppClipboard()) << "the test holds the clipboard";
    view.Cut();
    CloseAppClipboard();
    Settle();
    EXPECT_EQ(PlaylistTitles(), (std::vector<std::string>{"A", "B", "E", "C", "D"}))
        << "a busy clipboard costs no items";

    // The clipboard is free again and B and C are still selected, so the same call now removes
    // them.
    view.Cut();
    Settle();
    EXPECT_EQ(PlaylistTitles(), (std::vector<std::string>{"A", "E", "D"}));
    // With A focused the paste goes in at index 0, so the cut items come back at the top and not
    // at their old places.
    Select(view, {"A"});
    view.Paste();
    Settle();
    EXPECT_EQ(PlaylistTitles(), (std::vector<std::string>{"B", "C", "A", "E", "D"}));
}

TEST_F(PlaybackViewMenuTest, PasteNeedsAPositionAndAFreeClipboard) {
    TPlaybackTreeView& view = MakeOpsWorld();
    Select(view, {"B"});
    view.Copy();
    // The focused row is a child of E, so the paste goes into E's own playlist, in front of E1.
    Select(view, {"E1"});
    view.Paste();
    Settle();
    auto container = Supports<IContainerPlaylistItem>(ItemTitled("E"));
    EXPECT_EQ(Titles(container->GetPlaylist()), (std::vector<std::string>{"B", "E1", "E2"}))
        << "inside a container the paste lands in it";

    ASSERT_TRUE(OpenAppClipboard());
    std::string text;
    // The failed paste reports through a modal dialog, so its reader must be waiting before
    // Paste() is called.
    WhenIdle([&text] {
        if (auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal())) {
            text = dialog->GetFormText();
            dialog->close();
        }
    });
    view.Paste();
    CloseAppClipboard();
    Settle();
    EXPECT_NE(text.find("Cannot open clipboard: error"), std::string::npos) << text;
    // The top level is as it was at the start: the first paste went into E and the second did
    // nothing.
    EXPECT_EQ(PlaylistTitles(), (std::vector<std::string>{"A", "B", "E", "C", "D"}));
}

TEST_F(PlaybackViewMenuTest, PasteOfAFileListInsertsFileItems) {
    TPlaybackTreeView& view = MakeOpsWorld();
    const std::string first = folder.Path() + "/first.wav";
    const std::string second = folder.Path() + "/second.wav";
    // Writes two real one-second stereo files, which needs sox on the test machine.
    for (const std::string& file : {first, second})
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 '" + file + "' trim 0 1 2>/dev/null").c_str()), 0);
    // Created with new and never deleted here, because setMimeData() takes ownership.
    auto* data = new QMimeData;
    data->setUrls(QList<QUrl>{QUrl::fromLocalFile(ToQString(first)), QUrl::fromLocalFile(ToQString(second))});
    QGuiApplication::clipboard()->setMimeData(data);
    // C stands at 3, so the files take 3 and 4 in the order of the list and C moves to 5, which
    // makes seven items.
    Select(view, {"C"});
    view.PopupMenuPopup();
    ASSERT_TRUE(view.PasteAction()->isEnabled());
    view.Paste();
    Settle();
    ASSERT_EQ(control->GetCount(), 7);
    auto firstItem = Supports<IFilePlaylistItem>(control->GetItem(3));
    auto secondItem = Supports<IFilePlaylistItem>(control->GetItem(4));
    ASSERT_TRUE(firstItem);
    ASSERT_TRUE(secondItem);
    EXPECT_EQ(firstItem->GetFilename(), first);
    EXPECT_EQ(secondItem->GetFilename(), second);
    EXPECT_EQ(control->GetItem(5)->GetTitle(), "C");
}

// --- Keys and clicks

TEST_F(PlaybackViewMenuTest, SpaceAndEscapeRunTheAutomationAsTheOptionsSay) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // Automation is allowed before it is switched on; the space key below has nothing to run
    // otherwise.
    control->SetOptions(control->GetOptions() | TPlaybackControlOptions{plcoAllowAutomation});
    control->SetAutomation(true);
    Settle();
    // Removes the option explicitly, so this half does not depend on the view's default options.
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoSpacebarAutomationNext});
    Press(view, Qt::Key_Space);
    Settle();
    EXPECT_FALSE(control->GetAutomationPlaying()) << "space without the option";
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoSpacebarAutomationNext});
    Press(view, Qt::Key_Space);
    Settle();
    EXPECT_TRUE(control->GetAutomationPlaying()) << "AUTOMATION NEXT starts the next item";

    // Both options are set, so Escape has two possible actions. It is pressed while the automation
    // still plays from the space key above, so this part needs the first one to have worked.
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoEscapeAutomationStop,
                                                               plgoEscapeAutomationBreak});
    Press(view, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(control->GetAutomationPlaying()) << "stop wins";
}

TEST_F(PlaybackViewMenuTest, ClicksToggleTheLinkAndDoubleClicksOpenProperties) {
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(kViewMenuDefaultFeatures);
    // A hidden column has an empty rectangle, so the click would have no cell to hit.
    view.setColumnHidden(TPlaybackTreeView::colLink, false);
    Settle();
    // The cell is looked up again for each click, since settling may have changed the layout. The
    // position is in viewport coordinates, so the click goes to the viewport and not to the view.
    auto clickLink = [&](const std::string& title) {
        const QRect cell =
            view.visualRect(view.Model().IndexOf(RowTitled(view, title), TPlaybackTreeView::colLink));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        Settle();
    };
    clickLink("B");
    EXPECT_TRUE(ItemTitled("B")->GetOptions().Contains(pioLinked));
    clickLink("B");
    EXPECT_FALSE(ItemTitled("B")->GetOptions().Contains(pioLinked));
    auto container = Supports<IContainerPlaylistItem>(ItemTitled("E"));
    clickLink("E1");
    EXPECT_FALSE(container->GetPlaylist()->GetItem(0)->GetOptions().Contains(pioLinked))
        << "child rows have no link";

    Select(view, {"C"});
    const QRect title = view.visualRect(view.Model().IndexOf(RowTitled(view, "C"),
                                                             TPlaybackTreeView::colTitle));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, title.center());
    Settle();
    // An ASSERT, because front() on an empty list is undefined. The dialog must refer to the
    // playlist's own item, not to a copy.
    ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().front()->CallerItem(), ItemTitled("C"));
}

TEST_F(PlaybackViewMenuTest, AClickOnTheIconTogglesTheExtraPFLAndNothingElse) {
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(kViewMenuDefaultFeatures);
    // Both options are needed: one draws the icons, the other lets a click on them toggle the PFL.
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoIcons, plgoIconClickPFL});
    // The icon's rectangle is read from the row's node and is there only after painting, so the
    // paint is forced now instead of waiting for the next one.
    view.viewport()->repaint();
    Settle();
    // Another row than the clicked one, so that a click which moved the focus or the selection to
    // B would be noticed.
    Select(view, {"A"});
    TListNode* row = RowTitled(view, "B");
    const QRect icon = PlaybackNodeOf(*row).iconRect;
    ASSERT_FALSE(icon.isEmpty()) << "the icon was painted";
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, icon.center());
    Settle();
    TEditPlaylistItemForm* pfl = TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B"));
    ASSERT_TRUE(pfl);
    EXPECT_EQ(pfl->Mode(), TEditPlaylistItemForm::emExtraPFL);
    EXPECT_EQ(FocusedTitle(view), "A") << "the focus stays";
    EXPECT_EQ(SelectedTitles(view), std::vector<std::string>{"A"});
    // Uses the rectangle copied before the first click. The same spot must now close what it
    // opened.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, icon.center());
    Settle();
    EXPECT_FALSE(TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B")));
}

// --- Pre-listening

TEST_F(PlaybackViewMenuTest, SelectionPFLOfOneItemPreListensIt) {
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(kViewMenuDefaultFeatures);
    Select(view, {"B"});
    view.PopupMenuPopup();
    view.MenuEntries().PFL->trigger();
    Settle();
    TEditPlaylistItemForm* pfl = TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B"));
    ASSERT_TRUE(pfl);
    EXPECT_EQ(pfl->Mode(), TEditPlaylistItemForm::emExtraPFL);
    ASSERT_TRUE(pfl->WorkingContext()) << "with its metadata";
    ASSERT_TRUE(pfl->SourceControl());
    EXPECT_EQ(pfl->SourceControl()->GetState(), scsPlaying);
    // Settling finishes pending work but does not advance the manual clock, so the source plays
    // and still stands at its start.
    EXPECT_NEAR(pfl->SourceControl()->GetPosition(), 0.0, 0.01) << "from its start";
}

TEST_F(PlaybackViewMenuTest, SelectionPFLOfAnOnAirItemMonitorsItsEnd) {
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(kViewMenuDefaultFeatures);
    TOrdinaryPlayerControl& player = LoadInto(0, ItemTitled("B"));
    player.Start();
    // Lets the start take effect first; the item must really be on air, or the PFL would begin at
    // its start as in the test above.
    clock.WaitUntilSettled();
    Settle();
    ASSERT_EQ(player.GetState(), psPlaying);
    Select(view, {"B"});
    Command("PLAYLIST 1 EXTRAPFL ON");
    TEditPlaylistItemForm* pfl = TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B"));
    ASSERT_TRUE(pfl);
    ASSERT_TRUE(pfl->SourceControl());
    // The item lasts 30 s, so the PFL starts kEndMonitorSeconds before that; half a second of
    // tolerance is allowed.
    EXPECT_NEAR(pfl->SourceControl()->GetPosition(), 30.0 - TEditPlaylistItemForm::kEndMonitorSeconds,
                0.5)
        << "the last seconds";
    Command("PLAYLIST 1 EXTRAPFL OFF");
    EXPECT_FALSE(TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B")));
    // Works as a toggle: nothing is open after OFF, so the first one opens and the second closes.
    Command("PLAYLIST 1 EXTRAPFL ON/OFF");
    EXPECT_TRUE(TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B")));
    Command("PLAYLIST 1 EXTRAPFL ON/OFF");
    EXPECT_FALSE(TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B")));
    // Taken away while no PFL is open, so the ON that follows would open one if the feature were
    // not asked.
    instance->SetFeatures(kViewMenuDefaultFeatures - TKestrovaFeatures{kfExtraPFL});
    Command("PLAYLIST 1 EXTRAPFL ON");
    EXPECT_FALSE(TEditPlaylistItemForm::FindExtraPFL(ItemTitled("B"))) << "without the feature";
}

TEST_F(PlaybackViewMenuTest, SelectionAndPlaylistPFLPreListenAContainerOfCopies) {
    TPlaybackTreeView& view = MakeOpsWorld();
    instance->SetFeatures(kViewMenuDefaultFeatures);
    // Set before the container is made. Both of its fade durations must then come out as 2.5.
    instance->SetDefaultFadeDuration(2.5);
    const struct {
        bool wholePlaylist;
        const char* title;
        std::vector<std::string> content;
    } cases[] = {
        {false, "Selection PFL", {"A", "B", "C"}},
        {true, "Playlist PFL", {"A", "B", "E", "C", "D"}},
    };
    for (const auto& c : cases) {
        // The same three rows are selected in both cases. E stands between B and C and is missing
        // from the first list but present in the second, which shows that the playlist PFL ignores
        // the selection.
        Select(view, {"A", "B", "C"});
        view.PopupMenuPopup();
        (c.wholePlaylist ? view.MenuEntries().PlaylistPFL : view.MenuEntries().PFL)->trigger();
        Settle();
        const auto& open = TEditPlaylistItemForm::OpenDialogs();
        ASSERT_EQ(open.size(), 1u) << c.title;
        TEditPlaylistItemForm* pfl = open.front();
        EXPECT_EQ(pfl->Mode(), TEditPlaylistItemForm::emExtraPFL);
        // The container is newly made and was never played, so it must not open as a history item;
        // having no working context is accepted as well.
        EXPECT_FALSE(pfl->WorkingContext() && pfl->WorkingContext()->GetState() == pisHistory);
        auto container = Supports<IContainerPlaylistItem>(pfl->CallerItem());
        ASSERT_TRUE(container);
        EXPECT_EQ(container->GetTitle(), c.title);
        EXPECT_DOUBLE_EQ(container->GetFadeDuration(), 2.5);
        EXPECT_DOUBLE_EQ(container->GetInnerFadeDuration(), 2.5);
        EXPECT_EQ(Titles(container->GetPlaylist()), c.content);
        EXPECT_NE(container->GetPlaylist()->GetItem(0), ItemTitled("A")) << "copies";
        // Takes the dialog out of OpenDialogs(), so the next round again finds exactly one and
        // front() is the new one.
        delete pfl;
        Settle();
    }
}

} // namespace
} // namespace kestrova::test

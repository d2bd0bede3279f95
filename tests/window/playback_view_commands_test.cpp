// The remote commands addressed to a playlist's view, sent through the real remote controller
// to a real view of a real playout playlist: each case starts from a fresh playlist 1 of
// A, B, E (E1, E2), C, D.

#include "core/feature_modules.h"
#include "core/module_list.h"
#include "editors/edit_event_list_form.h"
#include "../gui/gui_test_support.h"
#include "playback_view_ops_fixture.h"

namespace kestrova::test {
namespace {

using TViewOpsList = std::vector<std::string>;

// Declared ahead because the case table's check takes a reference to the fixture, while the
// fixture takes the case as its parameter type.
class PlaybackViewCommandTest;

// One row of the table: what to select, which commands to send in order, and what must hold
// afterwards. Each row runs as a test of its own on a fresh playlist, so no case can rely on the
// one before it.
struct TViewCommandCase {
    const char* name;
    std::vector<std::string> selected; // the first is focused; none: no focus
    std::vector<std::string> commands;
    // The table fills this with generic lambdas. A check that does not need the fixture or the
    // view leaves that parameter unnamed.
    std::function<void(PlaybackViewCommandTest&, TPlaybackTreeView&)> check;
};

class PlaybackViewCommandTest : public PlaybackViewOpsFixture,
                                public ::testing::WithParamInterface<TViewCommandCase> {
public:
    // gtest's TestBody is the fixture's: the checks reach its helpers through these.
    using PlaybackViewOpsFixture::control;
    using PlaybackViewOpsFixture::FocusedTitle;
    using PlaybackViewOpsFixture::PlaylistTitles;
    using PlaybackViewOpsFixture::SelectedTitles;
    using PlaybackViewOpsFixture::StateOfTitled;
};

// The top-level titles in their starting order. E1 and E2 are missing because they stand in E's
// own list, so comparing with this also proves that nothing left or entered the container.
const TViewOpsList kViewOpsAll = {"A", "B", "E", "C", "D"};

// Playlist and player numbers in the commands count from 1. The last case holds near misses that
// must not match: 11 begins with the right digit, 2 is another playlist, and one command has two
// spaces after the number.
const TViewCommandCase kViewCommandCases[] = {
    {"MoveDownOnTheLastItemDoesNothing", {"D"}, {"PLAYLIST 1 MOVE DOWN"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), kViewOpsAll); }},
    {"MoveDownSwapsWithTheNext", {"B"}, {"PLAYLIST 1 MOVE DOWN"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), (TViewOpsList{"A", "E", "B", "C", "D"})); }},
    {"MoveUpOnTheFirstItemDoesNothing", {"A"}, {"PLAYLIST 1 MOVE UP"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), kViewOpsAll); }},
    {"MoveUpInsideAContainerDoesNothing", {"E1"}, {"PLAYLIST 1 MOVE UP"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), kViewOpsAll); }},
    {"MoveUpSwapsWithThePrevious", {"C"}, {"PLAYLIST 1 MOVE UP"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), (TViewOpsList{"A", "B", "C", "E", "D"})); }},
    {"CursorDownWithoutFocusTakesTheFirstRow", {}, {"PLAYLIST 1 CURSOR DOWN"},
     [](auto& f, auto& view) {
         // With no current row there is nothing to move from, so down enters at the top and up
         // enters at the bottom. The row is both focused and selected.
         EXPECT_EQ(f.FocusedTitle(view), "A");
         EXPECT_EQ(f.SelectedTitles(view), TViewOpsList{"A"});
         EXPECT_EQ(view.window()->focusWidget(), &view) << "the view takes the keyboard focus";
     }},
    {"CursorUpWithoutFocusTakesTheLastRow", {}, {"PLAYLIST 1 CURSOR UP"},
     [](auto& f, auto& view) {
         // The last row is D at the top level. The start from below does not end inside the
         // container E.
         EXPECT_EQ(f.FocusedTitle(view), "D");
         EXPECT_EQ(f.SelectedTitles(view), TViewOpsList{"D"});
     }},
    {"CursorUpFromAFirstChildTakesTheParent", {"E1"}, {"PLAYLIST 1 CURSOR UP"},
     [](auto& f, auto& view) { EXPECT_EQ(f.FocusedTitle(view), "E"); }},
    {"CursorDownFromALastChildTakesTheParentsNext", {"E2"}, {"PLAYLIST 1 CURSOR DOWN"},
     [](auto& f, auto& view) { EXPECT_EQ(f.FocusedTitle(view), "C"); }},
    {"CursorDownLeavesOnlyTheNewRowSelected", {"A", "B"}, {"PLAYLIST 1 CURSOR DOWN"},
     [](auto& f, auto& view) { EXPECT_EQ(f.SelectedTitles(view), TViewOpsList{"B"}); }},
    {"DeleteRemovesTheSelection", {"C", "A"}, {"PLAYLIST 1 DELETE"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), (TViewOpsList{"B", "E", "D"})); }},
    {"DeleteWithoutFocusDoesNothing", {}, {"PLAYLIST 1 DELETE"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), kViewOpsAll); }},
    {"MarkAsPlayedMovesToHistory", {"B"}, {"PLAYLIST 1 MARKASPLAYED"},
     [](auto& f, auto&) {
         // A is checked as well, to show that only the selected item went to history.
         EXPECT_EQ(f.StateOfTitled("B"), pisHistory);
         EXPECT_EQ(f.StateOfTitled("A"), pisNormal);
     }},
    {"RecycleTakesBackFromHistory", {"B"}, {"PLAYLIST 1 MARKASPLAYED", "PLAYLIST 1 RECYCLE"},
     [](auto& f, auto&) { EXPECT_EQ(f.StateOfTitled("B"), pisNormal); }},
    {"SkipToHereSkipsWhatStandsBefore", {"C"}, {"PLAYLIST 1 SKIPTOHERE"},
     [](auto& f, auto&) {
         // C is the target and stays playable itself. Everything above it goes to history, the
         // container E included.
         for (const char* title : {"A", "B", "E"})
             EXPECT_EQ(f.StateOfTitled(title), pisHistory) << title;
         for (const char* title : {"C", "D"})
             EXPECT_EQ(f.StateOfTitled(title), pisNormal) << title;
     }},
    {"GUIOptionNamesIgnoreCase", {}, {"PLAYLIST 1 GUIOPTION backtiming ON/OFF"},
     [](auto&, auto& view) {
         // Compared with the default instead of a fixed value, so the case holds whichever way the
         // default is set. The lower-case name in the command must still find the option.
         EXPECT_NE(view.GUIOptions().Contains(plgoBacktiming),
                   kPlaylistGUIOptionsDefault.Contains(plgoBacktiming));
     }},
    {"GUIOptionToggledTwiceIsBack", {},
     {"PLAYLIST 1 GUIOPTION backtiming ON/OFF", "PLAYLIST 1 GUIOPTION BACKTIMING ON/OFF"},
     [](auto&, auto& view) {
         // The second command spells the name in capitals. Both spellings have to reach the same
         // option for the two toggles to cancel out.
         EXPECT_EQ(view.GUIOptions().Contains(plgoBacktiming),
                   kPlaylistGUIOptionsDefault.Contains(plgoBacktiming));
     }},
    {"GUIOptionOnAndOff", {}, {"PLAYLIST 1 GUIOPTION Underruns ON"},
     [](auto&, auto& view) { EXPECT_TRUE(view.GUIOptions().Contains(plgoUnderruns)); }},
    {"UnknownGUIOptionDoesNothing", {}, {"PLAYLIST 1 GUIOPTION NoSuchOption ON"},
     [](auto&, auto& view) { EXPECT_EQ(view.GUIOptions(), kPlaylistGUIOptionsDefault | TPlaylistGUIOptions{plgoExpandContainers}); }},
    {"ProgressBarOption", {}, {"PLAYLIST 1 PROGRESSBAR Enabled OFF"},
     [](auto&, auto& view) { EXPECT_FALSE(view.ProgressBarOptions().Contains(pboEnabled)); }},
    {"PlayerLoadOpensTheFocusedItem", {"C"}, {"PLAYER 1-2 LOAD"},
     [](auto& f, auto&) {
         // PLAYER 1-2 means the second player of playlist 1, which is index 1 here. The item is
         // asserted first, because the next line reads its title.
         ASSERT_TRUE(f.control->GetPlayer(1).GetItem());
         EXPECT_EQ(f.control->GetPlayer(1).GetItem()->GetTitle(), "C");
         EXPECT_FALSE(f.control->GetPlayer(0).GetItem());
     }},
    {"PlayerLoadBeyondThePlayersDoesNothing", {"C"}, {"PLAYER 1-3 LOAD", "PLAYER 1-0 LOAD"},
     [](auto& f, auto&) {
         // The numbers 3 and 0 lie just outside the range on either side. Neither may be clamped
         // to a player that exists, so both must stay empty.
         EXPECT_FALSE(f.control->GetPlayer(0).GetItem());
         EXPECT_FALSE(f.control->GetPlayer(1).GetItem());
     }},
    {"PlayerLoadWithoutFocusDoesNothing", {}, {"PLAYER 1-1 LOAD"},
     [](auto& f, auto&) { EXPECT_FALSE(f.control->GetPlayer(0).GetItem()); }},
    {"AnotherPlaylistsNumberIsNotThisOne", {"B"},
     {"PLAYLIST 11 MOVE DOWN", "PLAYLIST 2 MOVE DOWN", "PLAYLIST 1  MOVE DOWN"},
     [](auto& f, auto&) { EXPECT_EQ(f.PlaylistTitles(), kViewOpsAll); }},
};

// Builds the playlist and view, makes the selection, sends the commands one after the other and
// hands over to the case's own check. An empty selection leaves the view without a focused row.
TEST_P(PlaybackViewCommandTest, Runs) {
    const TViewCommandCase& c = GetParam();
    TPlaybackTreeView& view = MakeOpsWorld();
    Select(view, c.selected);
    for (const std::string& command : c.commands)
        Command(command);
    // The check comes last, since a failed ASSERT inside it returns only from the lambda and not
    // from this test.
    c.check(*this, view);
}

// The case names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PlaybackViewCommandTest, ::testing::ValuesIn(kViewCommandCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// For tests that do not fit the table because they need settings, a second playlist or a window of
// their own. Googletest wants one fixture class per suite, so these have a separate one.
class PlaybackViewCommandWorld : public PlaybackViewOpsFixture {};

TEST_F(PlaybackViewCommandWorld, RecycleAllTakesBackEveryPlayedItem) {
    TPlaybackTreeView& view = MakeOpsWorld();
    Select(view, {"A", "B"});
    Command("PLAYLIST 1 MARKASPLAYED");
    ASSERT_EQ(StateOfTitled("A"), pisHistory);
    ASSERT_EQ(StateOfTitled("B"), pisHistory);
    // Clears the selection and the current row too. RECYCLE ALL must therefore find the played
    // items without help from the view's focus.
    view.selectionModel()->clear();
    Command("PLAYLIST 1 RECYCLE ALL");
    for (const char* title : {"A", "B", "E", "C", "D"})
        EXPECT_EQ(StateOfTitled(title), pisNormal) << title;
}

TEST_F(PlaybackViewCommandWorld, TheTenthPlayerCanBeLoaded) {
    TPlaybackTreeView& view = MakeOpsWorld("PlayerCount=10\n");
    ASSERT_EQ(control->GetPlayerCount(), 10);
    Select(view, {"C"});
    // A number of two digits has to be read whole. Player 10 is index 9.
    Command("PLAYER 1-10 LOAD");
    ASSERT_TRUE(control->GetPlayer(9).GetItem());
    EXPECT_EQ(control->GetPlayer(9).GetItem()->GetTitle(), "C");
    // There is no eleventh player. If the number were cut to its first digit, player 1 would be
    // loaded, which the loop over indexes 0 to 8 would show; index 9 already holds C.
    Command("PLAYER 1-11 LOAD");
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_FALSE(control->GetPlayer(i).GetItem()) << i;
}

TEST_F(PlaybackViewCommandWorld, GUIOptionsReachOnlyTheAddressedPlaylist) {
    TPlaybackTreeView& first = MakeOpsWorld();
    // Both views are given the option explicitly, so that switching it off in one and keeping it
    // in the other can be told apart.
    first.SetGUIOptions(first.GUIOptions() | TPlaylistGUIOptions{plgoBacktiming});
    // Index 1 makes this the playlist that the commands address as number 2.
    TRef<TPlaybackControl> second = New<TPlaybackControl>(Inst(), 1);
    Quieten(*second);
    views.push_back(std::make_unique<TPlaybackTreeView>(nullptr, Inst(), second));
    TPlaybackTreeView& secondView = *views.back();
    // The refresh timer is stopped so that it does not fire during the test.
    secondView.RefreshTimer().stop();
    secondView.SetGUIOptions(secondView.GUIOptions() | TPlaylistGUIOptions{plgoBacktiming});
    Command("PLAYLIST 2 GUIOPTION Backtiming OFF");
    EXPECT_FALSE(secondView.GUIOptions().Contains(plgoBacktiming));
    EXPECT_TRUE(first.GUIOptions().Contains(plgoBacktiming));
    // The view goes first, then the test's own reference to its playlist, and then the clock is
    // left to settle. secondView refers to the destroyed view from here on and must not be used
    // again.
    views.pop_back();
    second = nullptr;
    clock.WaitUntilSettled();
}

TEST_F(PlaybackViewCommandWorld, EditOpensTheFocusedItemsProperties) {
    TPlaybackTreeView& view = MakeOpsWorld();
    // The features are set before the first EDIT, so that the empty result below is down to the
    // missing focus.
    instance->SetFeatures(TKestrovaFeatures::FromBits(1919));
    view.selectionModel()->clear();
    Command("PLAYLIST 1 EDIT");
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty()) << "nothing focused";
    Select(view, {"B"});
    Command("PLAYLIST 1 EDIT");
    // Asserted, not just expected, because the next line takes the front of this list.
    ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    TEditPlaylistItemForm* dialog = TEditPlaylistItemForm::OpenDialogs().front();
    EXPECT_EQ(dialog->Mode(), TEditPlaylistItemForm::emProperties);
    EXPECT_EQ(dialog->CallerItem(), ItemTitled("B"));
    ASSERT_TRUE(dialog->WorkingContext());
    // The dialog must work on the metadata of this very entry in the playlist. The entry is looked
    // up by item, and the unique IDs are compared.
    EXPECT_EQ(dialog->WorkingContext()->GetUniqueID(),
              control->GetMetadata(control->IndexOf(IBaseList::TItem(ItemTitled("B").get())))
                  ->GetUniqueID());
}

TEST_F(PlaybackViewCommandWorld, EventsOpensThePlaylistsEventListModally) {
    // The modules are installed before the playlist is made, because it gets its event list from
    // the events module.
    auto modules = MakeRef<TModuleList>();
    modules->Add(TRef<IModule>(New<TEventsModule>(Inst()).get()));
    instance->SetModules(TRef<IModuleList>(modules.get()));
    TPlaybackTreeView& view = MakeOpsWorld();
    ASSERT_TRUE(control->GetEventList()) << "the events module gives the playlist its list";
    bool seen = false;
    TRef<IEventList> shown;
    // Starts at -1, which is no playlist index, so a value that was never noted cannot pass for
    // playlist 0.
    int32_t shownIndex = -1;
    // Watches for a modal window while the command runs, whenever the view takes it from its
    // queue; what it finds is noted and closed.
    QTimer closer;
    closer.setInterval(10);
    // A modal dialog holds up the command until it closes, so the test cannot look at it from the
    // next line. The timer keeps firing inside the dialog's event loop and does the looking there.
    QObject::connect(&closer, &QTimer::timeout, &view, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* editor = dynamic_cast<TEditEventListForm*>(modal)) {
            seen = true;
            shown = editor->EventList();
            shownIndex = editor->PlaylistIndex();
        }
        // Closes any modal window, not just the expected editor. An unexpected one would otherwise
        // block the test for good.
        if (modal)
            modal->close();
    });
    // Clears the flag before each run, so the second run cannot pass on what the first one saw.
    auto run = [&] {
        seen = false;
        closer.start();
        Command("PLAYLIST 1 EVENTS");
        closer.stop();
    };
    view.selectionModel()->clear();
    run();
    EXPECT_FALSE(seen) << "nothing focused";
    Select(view, {"B"});
    run();
    ASSERT_TRUE(seen) << "the event list editor was shown modally";
    EXPECT_EQ(shown.get(), control->GetEventList().get());
    EXPECT_EQ(shownIndex, 0);
    // The modules were set on the instance by this test and are taken off again at its end.
    instance->SetModules(nullptr);
}

} // namespace
} // namespace kestrova::test

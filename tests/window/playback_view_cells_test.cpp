// What the playlist view's rows show, read through the model: the state text and start time of
// column 0, live durations, ramps, end types and link pictures, underrun rows and lines, and the
// played rows it hides.

#include "playback_view_fixture.h"

#include "core/date_time.h"

namespace kestrova::test {
namespace {

using PV = TPlaybackTreeView;
using TCellTitles = std::vector<std::string>;
// Start times counted from the clock's now (08:00:00), as on air.
const std::string kPlaybackLiveTimes = "LiveBacktiming=on\n";

class PlaybackViewCells : public PlaybackViewFixture {
protected:
    // Reads the state role of column 0, which shares that column with the start time read by
    // Time(). The row is counted among the top-level rows, so an underrun row above an item shifts
    // the number.
    std::string State(PV& view, int row) {
        return CellText(view, Row(view, row), PV::colTime, PV::kStateTextRole);
    }
    std::string Time(PV& view, int row) {
        return CellText(view, Row(view, row), PV::colTime, PV::kTimeTextRole);
    }
};

// One row is taken through its player's states, and each step expects the state word, " - " and
// the player's caption. The expected text is built from GetCaption(), so the test does not depend
// on what the caption is.
TEST_F(PlaybackViewCells, TheStateTextFollowsTheRealPlayersOfTheRow) {
    MakeWithItems(6);
    PV& view = View();
    TOrdinaryPlayerControl& a = control->GetPlayer(0);
    TOrdinaryPlayerControl& b = control->GetPlayer(1);
    const std::string captionA = a.GetCaption();
    ASSERT_FALSE(captionA.empty());
    EXPECT_EQ(State(view, 0), "") << "no player";
    LoadInto(0, ItemAt(0));
    Settle();
    // Loading may also make the player the next one to start. Both outcomes are accepted here:
    // with the next mark the word NEXT stands in front, otherwise the caption stands alone.
    const std::string loaded = a.GetIsNext() ? "NEXT - " + captionA : captionA;
    EXPECT_EQ(State(view, 0), loaded) << "the bare caption gets no name after it";
    a.SwitchPFL(true);
    Settle();
    EXPECT_EQ(State(view, 0), "PFL - " + captionA);
    EXPECT_EQ(view.GetRowState(*Row(view, 0)), psPFL);
    // PFL is switched off before the start, so the row has to leave psPFL and reach psPlaying by
    // way of the player itself.
    a.SwitchPFL(false);
    a.DoStart();
    Settle();
    EXPECT_EQ(State(view, 0), "ON AIR - " + captionA);
    EXPECT_EQ(view.GetRowState(*Row(view, 0)), psPlaying);
    a.DoPause();
    Settle();
    EXPECT_EQ(State(view, 0), "PAUSE - " + captionA);
    // The player is paused at this point. It is started again so that the fade begins from a
    // playing state.
    a.DoStart();
    a.DoFadeOut();
    Settle();
    EXPECT_EQ(State(view, 0), "FADE - " + captionA);
    LoadInto(1, ItemAt(1));
    b.DoStart();
    // The items last 30 seconds, so a step of 31000 ms carries the second player past its end and
    // leaves it in psEOF.
    Step(31000);
    EXPECT_EQ(b.GetState(), psEOF);
    EXPECT_EQ(State(view, 1), "EOF - " + b.GetCaption());
    // Without plgoPlayerName the separator goes together with the caption, leaving the bare state
    // word.
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoPlayerName});
    EXPECT_EQ(State(view, 1), "EOF");
}

TEST_F(PlaybackViewCells, BreakAndCommandRowsNameTheirKind) {
    MakeWithItems(1);
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(factory->CreateBreakPlaylistItem().get())));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(factory->CreateCommandPlaylistItem().get())));
    Settle();
    PV& view = View();
    EXPECT_EQ(State(view, 1), "BREAK");
    EXPECT_EQ(State(view, 2), "COMMAND");
}

// Covers row states that come from the item or its metadata, with no player loaded in any of the
// rows.
TEST_F(PlaybackViewCells, RowStatesOfHistoryErrorsOverflowAndRowsInsideAPlayedContainer) {
    MakeWithItems(4);
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    box->GetPlaylist()->Add(IBaseList::TItem(Silence(5).get()));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    Settle();
    // Written before View() is first called. With played rows hidden, the history rows checked
    // below would not be on show.
    WriteGui("[Playlist0]\nHidePlayedItems=off\n");
    PV& view = View();
    control->MoveToHistory(ItemAt(0));
    control->MoveToHistory(ItemAt(4));
    Settle();
    EXPECT_EQ(view.GetRowState(*Row(view, 0)), psHistory);
    // Only the container was moved to history, never its child. The child's row still reports
    // psHistory, so the state is taken from the container above it.
    EXPECT_EQ(view.GetRowState(*Row(view, 0, Row(view, 4))), psHistory);
    // The flags are set on the metadata by hand, which brings about the error and the overflow
    // without a real prebuffer failure or an overfull playlist.
    MetadataOf(1)->SetStatusFlags({pisfPrebufferError});
    MetadataOf(2)->SetStatusFlags({pisfOverflow});
    Settle();
    EXPECT_EQ(view.GetRowState(*Row(view, 1)), psError);
    EXPECT_EQ(view.GetRowState(*Row(view, 2)), psOverflow);
    EXPECT_EQ(view.GetRowState(*Row(view, 3)), psEmpty);
}

// The clock stands at 08:00:00 and each item lasts 30 seconds, so row 1 starts at 08:00:30 and the
// container in row 3 at 08:01:30. Its second child follows a 5 second one, which gives 08:01:35.
TEST_F(PlaybackViewCells, TheTimeColumnShowsStartsOverflowUnknownAndChildStarts) {
    MakeWithItems(3, kPlaybackLiveTimes);
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    box->GetPlaylist()->Add(IBaseList::TItem(Silence(5).get()));
    box->GetPlaylist()->Add(IBaseList::TItem(Silence(5).get()));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    Settle();
    PV& view = View();
    EXPECT_EQ(Time(view, 0), "08:00:00");
    EXPECT_EQ(Time(view, 1), "08:00:30");
    EXPECT_EQ(Time(view, 3), "08:01:30");
    // A child's start is its container's plus its own, relative one.
    EXPECT_EQ(CellText(view, Row(view, 1, Row(view, 3)), PV::colTime, PV::kTimeTextRole),
              "08:01:35");
    // Item 3 excluded from backtiming has no known start.
    ItemAt(2)->SetTiming(timExcluded);
    Settle();
    EXPECT_EQ(Time(view, 2), "?");
    // Back to normal timing, so that the exclusion has no part in the checks that follow.
    ItemAt(2)->SetTiming(timNormal);
    Settle();
    // Row 1 still had the start 08:00:30 a moment ago. The overflow flag wins over a known time
    // and shows a dash, unlike the question mark of an unknown one.
    MetadataOf(1)->SetStatusFlags({pisfOverflow});
    EXPECT_EQ(Time(view, 1), "-");
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoBacktiming});
    EXPECT_EQ(Time(view, 0), "");
}

// The first half reads the cells at rest, the second half while the first item plays, when
// duration and ramp turn into countdowns.
TEST_F(PlaybackViewCells, DurationsRampsEndTypesAndLinks) {
    MakeWithItems(2);
    ItemAt(0)->SetCuePosition(ptRamp1, 20);
    ItemAt(0)->SetEndType("CF");
    // The link belongs to the second item, so its row shows the linked picture while the row above
    // it stays unlinked.
    ItemAt(1)->SetOptions({pioLinked});
    TRef<IPlaylistItem> dummy(factory->CreateDummyPlaylistItem().get());
    control->Add(IBaseList::TItem(dummy.get()));
    Settle();
    PV& view = View();
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colDuration), "0:30");
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colRamp), "20");
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colEnd), "CF");
    EXPECT_EQ(CellText(view, Row(view, 2), PV::colDuration), "");
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colLink), "icon_notlinked");
    EXPECT_EQ(CellText(view, Row(view, 1), PV::colLink), "icon_linked");
    // Item 0 is not linked itself but is now flagged as part of a chain, and that combination
    // gives the end-of-chain picture.
    MetadataOf(0)->SetStatusFlags({pisfInLinkChain});
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colLink), "icon_endofchain");
    // The dummy item has no length. Its cell is empty by default and shows 0:00 only with this
    // option.
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoAlwaysShowDuration});
    EXPECT_EQ(CellText(view, Row(view, 2), PV::colDuration), "0:00");

    LoadInto(0, ItemAt(0));
    control->GetPlayer(0).DoStart();
    // After 12 seconds the 30 second item has 18 left, and the ramp at 20 has 8 left.
    Step(12000);
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colDuration), "0:18") << "the time left";
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colRamp), "8");
    // Without plgoShowPosition the playing row goes back to its full length, though the player is
    // still running.
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoShowPosition});
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colDuration), "0:30");
}

// The second break stands in row 3, below two items of 30 seconds, so 1:00 has passed since the
// break in row 0.
TEST_F(PlaybackViewCells, ABreakRowShowsTheTimeSinceTheLastBreakOnlyWithTheOption) {
    Make("[Playlist0]\nPrebufferCount=0\n" + kPlaybackLiveTimes);
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(factory->CreateBreakPlaylistItem().get())));
    AddItems(2);
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(factory->CreateBreakPlaylistItem().get())));
    Settle();
    PV& view = View();
    EXPECT_EQ(CellText(view, Row(view, 0), PV::colDuration), "") << "no break above the first";
    EXPECT_EQ(CellText(view, Row(view, 3), PV::colDuration), "1:00");
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoBreakDuration});
    EXPECT_EQ(CellText(view, Row(view, 3), PV::colDuration), "");
}

// Item index 2 would start at 08:01:00 after two items of 30 seconds. Fixing it to 08:02:00 leaves
// a gap of one minute, shown first as a separate row and then as a line inside the item's own row.
TEST_F(PlaybackViewCells, UnderrunsAreRowsOfTheirOwnOrALineInsideTheItemsRow) {
    MakeWithItems(4, kPlaybackLiveTimes);
    PV& view = View();
    FixAt(2, 8, 2, 0); // naturally at 08:01:00: a minute to wait
    ASSERT_GT(MetadataOf(2)->GetCalculatedDuration(cdtUnderrun), 0);
    EXPECT_EQ(RowTitles(view), (TCellTitles{"1", "2", "<underrun>", "3", "4"}));
    // The node is kept so that a later pass can be checked for reusing the same one. While it
    // exists, item 3 stands in row 3 and not in row 2.
    TListNode* underrun = Row(view, 2);
    EXPECT_EQ(CellText(view, underrun, PV::colTime), "08:01:00");
    EXPECT_EQ(CellText(view, underrun, PV::colTitle), "Underrun");
    EXPECT_EQ(CellText(view, underrun, PV::colDuration), "1:00");
    EXPECT_EQ(Time(view, 3), "08:02:00");
    // The next pass reuses the row.
    FixAt(2, 8, 2, 30);
    EXPECT_EQ(Row(view, 2), underrun);
    EXPECT_EQ(CellText(view, underrun, PV::colDuration), "1:30");

    // The height of an ordinary row is taken first, as the measure for the taller row with the
    // warning line.
    const int plain = RowRect(view, Row(view, 1)).height();
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoUnderruns});
    // Lets the view finish its pending layout, since the row heights are measured further down.
    QCoreApplication::processEvents();
    EXPECT_EQ(RowTitles(view), (TCellTitles{"1", "2", "3", "4"}));
    // The gap now runs from 08:01:00 to 08:02:30, hence 1:30, and the warning stands on a line
    // above the title.
    EXPECT_EQ(CellText(view, Row(view, 2), PV::colTitle), "Underrun: 1:30\n3");
    const int warning = QFontMetrics(view.GetRowFont(*Row(view, 2), plfcWarning, false).font).height();
    EXPECT_EQ(RowRect(view, Row(view, 2)).height(), plain + warning + 8);

    // The option is switched on again before the fixed time is removed. Otherwise the missing row
    // would prove nothing, as the option alone would keep it away.
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoUnderruns});
    ItemAt(2)->SetTiming(timNormal);
    Settle();
    EXPECT_EQ(RowTitles(view), (TCellTitles{"1", "2", "3", "4"})) << "the underrun went";
}

TEST_F(PlaybackViewCells, PlayedRowsHideAndOnlyThoseAboveTheFirstUnplayedOneWithTheTopOption) {
    MakeWithItems(4);
    PV& view = View();
    control->MoveToHistory(ItemAt(0));
    control->MoveToHistory(ItemAt(2));
    Settle();
    // Reads the hidden flag of the four top-level rows anew at each call, so one lambda serves all
    // three option settings.
    auto hidden = [&] {
        std::vector<bool> rows;
        for (int row = 0; row < 4; ++row)
            rows.push_back(view.isRowHidden(row, {}));
        return rows;
    };
    // Items 0 and 2 are played, but item 1 is not. With the top option, hiding stops at item 1 and
    // row 2 stays visible.
    EXPECT_EQ(hidden(), (std::vector<bool>{true, false, false, false}));
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoHidePlayedItemsTop});
    EXPECT_EQ(hidden(), (std::vector<bool>{true, false, true, false}));
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoHidePlayedItems});
    EXPECT_EQ(hidden(), (std::vector<bool>{false, false, false, false}));
}

} // namespace
} // namespace kestrova::test

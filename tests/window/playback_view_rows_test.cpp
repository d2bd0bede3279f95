// The playlist view's rows follow the playout playlist: inserts, deletes and moves made on other
// threads, containers and regions as subtrees, and what each message of the playlist and its
// players changes.

#include "playback_view_fixture.h"

#include "core/container_items.h"
#include "core/vcl_message_queue.h"
#include "playlist/playlist_item.h"

#include <QAbstractItemModel>
#include <QPaintEvent>
#include <QScrollBar>

#include <thread>

namespace kestrova::test {
namespace {

using PV = TPlaybackTreeView;
using TRowTitles = std::vector<std::string>;


// Counts rows the model inserts and removes.
struct TPlaybackRowChanges {
    // The model sends one signal for a contiguous range of rows, so the counters hold numbers of
    // signals and may be lower than the number of rows. The tests here compare their sum with 0,
    // where this makes no difference.
    explicit TPlaybackRowChanges(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++inserted; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removed; });
    }
    int inserted = 0;
    int removed = 0;
};

// The edits run on a worker thread while all checks stay on the test's own thread, where the view
// lives. A node returned by Row belongs to the moment of the call, so the tests ask for it again
// after an edit.
class PlaybackViewRows : public PlaybackViewFixture {
protected:
    // Runs edit on another thread, as the playout and the remote controls change the playlist.
    void OnOtherThread(const std::function<void()>& edit) {
        // Joining before Settle means the edit is complete when the view catches up, and it keeps
        // the references captured by edit valid for as long as the worker runs.
        std::thread worker(edit);
        worker.join();
        Settle();
    }
    void WithPlaylistUpdate(const std::function<void()>& edit) {
        OnOtherThread([&] {
            TUpdateBracket<IBaseList> update(static_cast<IBaseList*>(control.get()));
            edit();
        });
    }
    bool Selected(PV& view, TListNode* node) {
        return view.selectionModel()->isSelected(view.Model().IndexOf(node));
    }
};

TEST_F(PlaybackViewRows, RowsFollowInsertsDeletesAndMovesMadeOnOtherThreads) {
    MakeWithItems(5);
    PV& view = View();
    EXPECT_EQ(RowTitles(view), (TRowTitles{"1", "2", "3", "4", "5"}));
    // Row 3 shows the item titled "4", which the rest of the test tracks. Selection and current
    // row are set in two steps, and NoUpdate keeps the second one from altering the selection.
    view.selectionModel()->select(view.Model().IndexOf(Row(view, 3)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->setCurrentIndex(view.Model().IndexOf(Row(view, 3)),
                                           QItemSelectionModel::NoUpdate);
    TRef<IPlaylistItem> extra = Silence(30);
    extra->SetTitle("new");
    // Inserting at 1 pushes "4" from row 3 to row 4, so a selection kept by row number would now
    // sit on "3".
    OnOtherThread([&] { control->Insert(1, IBaseList::TItem(extra.get())); });
    EXPECT_EQ(RowTitles(view), (TRowTitles{"1", "new", "2", "3", "4", "5"}));
    EXPECT_TRUE(Selected(view, Row(view, 4))) << "the selection stays on row 4";
    OnOtherThread([&] { control->Delete(0); });
    EXPECT_EQ(RowTitles(view), (TRowTitles{"new", "2", "3", "4", "5"}));
    EXPECT_TRUE(Selected(view, Row(view, 3)));
    // Taking the last row to the front shifts the others down by one: "4" goes from row 3 to row 4
    // and becomes the last row.
    OnOtherThread([&] { control->Move(4, 0); });
    EXPECT_EQ(RowTitles(view), (TRowTitles{"5", "new", "2", "3", "4"}));
    EXPECT_TRUE(Selected(view, Row(view, 4)));
    EXPECT_EQ(view.Model().NodeAt(view.currentIndex()), Row(view, 4));
    // Exactly one selected row shows that the edits left no stale selection behind and did not
    // extend it to the inserted row.
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
}

TEST_F(PlaybackViewRows, ContainersAndRegionsOpenIntoChildRowsAndTheOptionCollapsesThem) {
    MakeWithItems(2);
    TRef<IContainerPlaylistItem> outer = factory->CreateContainerPlaylistItem();
    outer->SetTitle("outer");
    TRef<IContainerPlaylistItem> inner = factory->CreateContainerPlaylistItem();
    inner->SetTitle("inner");
    TRef<IPlaylistItem> deep = Silence(10);
    deep->SetTitle("deep");
    // Both nesting levels are filled before outer joins the playlist, so the view has to build the
    // whole subtree from a single added item.
    inner->GetPlaylist()->Add(IBaseList::TItem(deep.get()));
    TRef<IPlaylistItem> child = Silence(10);
    child->SetTitle("child");
    outer->GetPlaylist()->Add(IBaseList::TItem(child.get()));
    outer->GetPlaylist()->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(inner.get())));
    TRef<IRegionContainerPlaylistItem> regions = factory->CreateRegionContainerPlaylistItem();
    regions->SetTitle("regions");
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(outer.get())));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(regions.get())));
    Settle();
    PV& view = View();
    // The expansion checks below rest on this option being on from the start; without the
    // assertion a changed default would look like a fault in the rows.
    ASSERT_TRUE(view.GUIOptions().Contains(plgoExpandContainers));
    EXPECT_EQ(RowTitles(view), (TRowTitles{"1", "2", "outer", "regions"}));
    TListNode* outerRow = Row(view, 2);
    EXPECT_EQ(RowTitles(view, outerRow), (TRowTitles{"child", "inner"}));
    EXPECT_EQ(RowTitles(view, Row(view, 1, outerRow)), (TRowTitles{"deep"}));
    EXPECT_TRUE(view.isExpanded(view.Model().IndexOf(outerRow)));
    // "Common" has no row; the empty "North" region row stays collapsed.
    TListNode* regionsRow = Row(view, 3);
    EXPECT_EQ(RowTitles(view, regionsRow), (TRowTitles{"<region 1>"}));
    // RowTitles names a region row by its number, "<region 1>", while the title cell shows the
    // region's name. The same number 1 selects the region's content in GetContent below.
    EXPECT_EQ(CellText(view, Row(view, 0, regionsRow), PV::colTitle), "North");
    EXPECT_TRUE(Row(view, 0, regionsRow)->children.empty());
    // Content arriving in the region shows below its row.
    TRef<IPlaylistItem> north = Silence(5);
    north->SetTitle("north news");
    OnOtherThread([&] { regions->GetContent(1)->Add(IBaseList::TItem(north.get())); });
    // The region's rows are looked up from the root again, so the check does not depend on the
    // earlier nodes having survived the edit.
    EXPECT_EQ(RowTitles(view, Row(view, 0, Row(view, 3))), (TRowTitles{"north news"}));

    // Switching the option off must collapse each top-level row and also remove the root
    // decoration. Switching it on again has to reopen the container with its child rows still in
    // place.
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoExpandContainers});
    for (auto& row : view.Model().Root()->children)
        EXPECT_FALSE(view.isExpanded(view.Model().IndexOf(row.get())));
    EXPECT_FALSE(view.rootIsDecorated());
    view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoExpandContainers});
    EXPECT_TRUE(view.isExpanded(view.Model().IndexOf(Row(view, 2))));
    EXPECT_EQ(RowTitles(view, Row(view, 2)), (TRowTitles{"child", "inner"}));
}

TEST_F(PlaybackViewRows, ATimesOnlyChangeRepaintsColumnZeroAndRebuildsNoRow) {
    MakeWithItems(3);
    PV& view = View();
    // Both recorders start after the view is set up, so the painting and row inserts of its
    // creation are not counted.
    TPlaybackPaintRecorder paints(view.viewport());
    TPlaybackRowChanges changes(view.Model());
    auto message = NewMessage("PLAYLIST_CHANGE", control->GetObjectID(),
                              {TVariant(static_cast<uint32_t>(TPlaylist::kStartTimesChanged))});
    // The message goes straight into the view's queue instead of being caused by an edit, so that
    // it carries the start times flag alone. A real edit could report further changes and widen
    // the repaint.
    view.MessageQueue().Receive(message);
    Settle();
    const QRect column0(view.columnViewportPosition(PV::colTime), 0,
                        view.columnWidth(PV::colTime), view.viewport()->height());
    ASSERT_FALSE(paints.painted.isEmpty());
    // If the bounding rectangle of everything painted fits in the column, then so does each
    // painted part. The assertion before it is needed because an empty region would prove nothing.
    EXPECT_TRUE(QRegion(column0).contains(paints.painted.boundingRect()))
        << "painted " << paints.painted.boundingRect().x() << "+"
        << paints.painted.boundingRect().width();
    EXPECT_EQ(changes.inserted + changes.removed, 0);
}

TEST_F(PlaybackViewRows, ACommentChangeAddsTheCommentButtonAndMeasuresTheRowAgain) {
    MakeWithItems(3);
    WriteGui("[Playlist0]\nExpandComments=on\n");
    PV& view = View();
    // The height without a comment is the reference for the collapsed state later in the test,
    // where the row has a comment but does not show it.
    const int before = RowRect(view, Row(view, 1)).height();
    EXPECT_FALSE(view.Model().flags(view.Model().IndexOf(Row(view, 1), PV::colTitle)) &
                 Qt::ItemIsUserCheckable);
    OnOtherThread([&] { ItemAt(1)->SetComment("A long comment that the row shows below the title."); });
    const QModelIndex title = view.Model().IndexOf(Row(view, 1), PV::colTitle);
    EXPECT_TRUE(view.Model().flags(title) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(view.Model().data(title, Qt::CheckStateRole).toInt(), Qt::Checked);
    const int expanded = RowRect(view, Row(view, 1)).height();
    EXPECT_GT(expanded, before);
    // The button toggles between unchecked and checked only; each toggle measures again.
    ASSERT_TRUE(view.Model().setData(title, Qt::Unchecked, Qt::CheckStateRole));
    // The new height is read after the pending events have run, so the check also holds when the
    // row is measured again with a delay.
    QCoreApplication::processEvents();
    EXPECT_EQ(RowRect(view, Row(view, 1)).height(), before);
    // Asking for the partially checked state while the button is unchecked must end in checked, so
    // the third state is not stored.
    ASSERT_TRUE(view.Model().setData(title, Qt::PartiallyChecked, Qt::CheckStateRole));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Model().data(title, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(RowRect(view, Row(view, 1)).height(), expanded);
    // A click on the button does the same.
    const QRect cell = view.visualRect(title);
    // The cell is measured while the row is expanded, right before the click, because the button's
    // rectangle is derived from the cell's current one.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.CommentButtonRect(cell).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Model().data(title, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(RowRect(view, Row(view, 1)).height(), before);
}

TEST_F(PlaybackViewRows, AVolumeChangeOfAPlayerChangesNothing) {
    MakeWithItems(3);
    PV& view = View();
    LoadInto(0, ItemAt(0));
    Settle();
    TListNode* row = Row(view, 0);
    // The row must really be tied to player 0 first. On a row without a player, the absence of
    // changes after the volume call would say nothing.
    ASSERT_NE(view.GetRowState(*row), psEmpty);
    ASSERT_EQ(PlaybackNodeOf(*row).playerIndex, 0);
    // A state the player no longer has stays cached through a volume change only.
    TPlaybackRowChanges changes(view.Model());
    int changed = 0;
    QObject::connect(&view.Model(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    control->GetPlayer(0).SetVolume(0.5f);
    Settle();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(changes.inserted + changes.removed, 0);
    // The caption is the counter-check: it proves that the counter is connected and that a
    // player's change can reach the rows, so the zero after the volume change means something.
    control->GetPlayer(0).SetCaption("Other");
    Settle();
    EXPECT_GT(changed, 0) << "any other change re-initialises the player's rows";
}

TEST_F(PlaybackViewRows, AStartingPlayerScrollsItsRowToTheMiddleOnlyWithTheOption) {
    // With 200 rows in a view 400 pixels high, rows 150 and 100 lie far below the visible part,
    // and showing them requires scrolling.
    MakeWithItems(200);
    PV& view = View(800, 400);
    ASSERT_TRUE(view.GUIOptions().Contains(plgoScrollIntoView));
    LoadInto(0, ItemAt(150));
    control->GetPlayer(0).DoStart();
    Settle();
    const QRect rect = RowRect(view, Row(view, 150));
    // Scrolling may not be able to centre a row to the pixel, so a deviation of up to one row
    // height is accepted.
    EXPECT_NEAR(rect.center().y(), view.viewport()->height() / 2, rect.height());

    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoScrollIntoView});
    // Going back to the top puts row 100 out of sight, so an unwanted scroll for the second player
    // would move the bar away from the stored value.
    view.verticalScrollBar()->setValue(0);
    const int top = view.verticalScrollBar()->value();
    LoadInto(1, ItemAt(100));
    control->GetPlayer(1).DoStart();
    Settle();
    EXPECT_EQ(view.verticalScrollBar()->value(), top);
}

} // namespace
} // namespace kestrova::test

// Drag and drop of stored lists on real views: moves inside one view, drops refused where they
// would put rows into themselves, drags between views through the drag data provider.

#include "persistent_view_fixture.h"

#include "core/exceptions.h"
#include "playlist/envelope.h"

#include <QHeaderView>

namespace kestrova::test {
namespace {

using TTitles = std::vector<std::string>;

// A view with one nested level: rows added under a row stand for the items of another list.
class TNestedTitleView : public TTitleListView {
public:
    using TTitleListView::TTitleListView;

    // The index of the new row is the number of children the parent already has, and the same
    // index picks the item from childList: the first call under a row shows item 0, the next item
    // 1. So childList must hold an item at that index, and parentRow must be an existing top-level
    // row. One child list is remembered per view; passing another replaces it for the rows added
    // earlier too.
    TListNode* AddChildRow(int parentRow, const TRef<IBaseList>& childList) {
        m_childList = childList;
        TListNode* parent = Model().Root()->children[static_cast<size_t>(parentRow)].get();
        const int32_t index = static_cast<int32_t>(parent->children.size());
        TListNode* node = Model().InsertNode(parent, index, kNodeKindItem,
                                             childList->GetListItem(index),
                                             childList->GetListItemMetadata(index));
        // A row under a collapsed parent has no visible rectangle, so tests that aim at the child
        // row need the tree expanded.
        expandAll();
        return node;
    }
    // Rows directly under the root, and a null node, get the base view's answer; deeper rows
    // report the remembered child list. That is what makes the view treat them as items of a
    // different list.
    TRef<IBaseList> GetNodeList(TListNode* node) override {
        return node && node->parent != Model().Root() ? m_childList
                                                      : TTitleListView::GetNodeList(node);
    }

private:
    TRef<IBaseList> m_childList;
};

class PersistentListTreeView : public PersistentViewFixture {
protected:
    // Titles are "0" to "count - 1", so after a move a title still tells the row an item came
    // from.
    TRef<IPlaylist> Numbered(int count) {
        TTitles titles;
        for (int i = 0; i < count; ++i)
            titles.push_back(std::to_string(i));
        return Playlist(titles);
    }
    // Reads top-level rows from top to bottom, so the titles come in row order, not in the order
    // of selecting. Selected rows must hold playlist items.
    static TTitles SelectedTitles(TBaseListTreeView& view) {
        TTitles titles;
        for (auto& node : view.Model().Root()->children)
            if (view.selectionModel()->isRowSelected(node->row, {}))
                titles.push_back(Supports<IPlaylistItem>(node->item)->GetTitle());
        return titles;
    }
};

// One move: select rows in a list of count items, drop them above or below targetRow, expect
// result. List the selected rows in ascending order, because the moved titles are compared with
// the selection read from top to bottom.
struct TDropMoveCase {
    int count;
    std::vector<int> selected;
    int targetRow;
    bool below;
    TTitles result;
};

class PersistentListTreeViewMove : public PersistentListTreeView,
                                   public ::testing::WithParamInterface<TDropMoveCase> {};

// Checks the stored order, the displayed order, the selection and the focus after a drop. The
// selection has to follow the moved items to their new rows instead of staying on the old row
// numbers.
TEST_P(PersistentListTreeViewMove, ADropInsideTheViewMovesTheSelectedItems) {
    const TDropMoveCase& c = GetParam();
    TRef<IPlaylist> playlist = Numbered(c.count);
    TTitleListView& view = ShowView(AsList(playlist));
    // The first selected row is also made current, which is why the focus is expected on
    // moved.front() at the end.
    SelectRows(view, c.selected, c.selected.front());
    TTitles moved;
    for (int row : c.selected)
        moved.push_back(std::to_string(row));
    auto data = DragData(view);
    ASSERT_TRUE(data);
    ASSERT_TRUE(Drop(view, *data, RowPoint(view, c.targetRow, c.below ? TSpot::Below : TSpot::Above)));
    // The view follows its list while events are processed. Without this wait the row, selection
    // and focus checks could still see the state before the move.
    ASSERT_TRUE(Synced(view));
    EXPECT_EQ(Titles(*playlist), c.result);
    EXPECT_EQ(RowTitles(view), c.result);
    EXPECT_EQ(SelectedTitles(view), moved);
    ASSERT_TRUE(view.GetFocusedItem());
    EXPECT_EQ(Supports<IPlaylistItem>(view.GetFocusedItem())->GetTitle(), moved.front());
}

// In the second case row 0 is dropped below row 2, which is slot 3 in the old numbering but slot 2
// once row 0 is taken out: 1 2 0 3 4. The first case does the same at the very end of the list.
// The third gathers the separate rows 1 and 3 in front of row 0 and keeps their order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersistentListTreeViewMove,
    ::testing::Values(TDropMoveCase{3, {0}, 2, true, {"1", "2", "0"}},
                      TDropMoveCase{5, {0}, 2, true, {"1", "2", "0", "3", "4"}},
                      TDropMoveCase{5, {1, 3}, 0, false, {"1", "3", "0", "2", "4"}}));

TEST_F(PersistentListTreeView, NothingIsDroppedOntoItselfOrIntoAReadOnlyView) {
    TRef<IPlaylist> playlist = Numbered(3);
    TRef<IPlaylist> inner = Playlist({"inner"});
    auto& view = ShowView<TNestedTitleView>(AsList(playlist));
    view.AddChildRow(0, AsList(inner));
    SelectRows(view, {0, 1}, 0);
    auto data = DragData(view);
    ASSERT_TRUE(data);
    // The child row sits under row 0, which is part of the drag, although the child itself is not
    // selected.
    const QModelIndex child = view.Model().index(0, 0, view.Model().index(0, 0, {}));
    const QPoint onChild = view.visualRect(child).center();
    // Row 1 is itself being dragged, and the child below would receive its own parent. Row 2 is
    // outside the selection and accepts the same data, so the refusals come from the target and
    // not from the data.
    EXPECT_FALSE(DragOver(view, *data, RowPoint(view, 1, TSpot::On)));
    EXPECT_FALSE(DragOver(view, *data, onChild));
    EXPECT_TRUE(DragOver(view, *data, RowPoint(view, 2, TSpot::On)));
    EXPECT_FALSE(Drop(view, *data, RowPoint(view, 1, TSpot::Below)));
    // Row 2 accepted the drag a moment ago; only the read-only flag has changed since.
    view.SetReadOnly(true);
    EXPECT_FALSE(DragOver(view, *data, RowPoint(view, 2, TSpot::On)));
    EXPECT_FALSE(Drop(view, *data, RowPoint(view, 2, TSpot::On)));
    EXPECT_EQ(Titles(*playlist), (TTitles{"0", "1", "2"}));
}

// Rows 0 and 2 are dragged, so "b" has to be left out, and the source must keep its three items.
TEST_F(PersistentListTreeView, ADragIntoAnotherViewOfTheSameKindInsertsCopiesAtTheDropPosition) {
    TRef<IPlaylist> source = Playlist({"a", "b", "c"});
    TRef<IPlaylist> target = Playlist({"x", "y"});
    auto& from = ShowView(AsList(source));
    auto& to = ShowView(AsList(target));
    SelectRows(from, {0, 2}, 0);
    auto data = DragData(from);
    ASSERT_TRUE(data);
    // Above row 1 means between "x" and "y".
    ASSERT_TRUE(Drop(to, *data, RowPoint(to, 1, TSpot::Above)));
    ASSERT_TRUE(Synced(to));
    EXPECT_EQ(Titles(*target), (TTitles{"x", "a", "c", "y"}));
    EXPECT_EQ(RowTitles(to), (TTitles{"x", "a", "c", "y"}));
    EXPECT_NE(target->GetItem(1).get(), source->GetItem(0).get()) << "a copy, not the item";
    EXPECT_EQ(Titles(*source), (TTitles{"a", "b", "c"}));
    // Below the last row: at the end.
    ASSERT_TRUE(Drop(to, *data, RowPoint(to, -1, TSpot::On)));
    // Only the playlist is read here, not the rows, so no wait for the view is needed. The same
    // drag data serves a second drop.
    EXPECT_EQ(Titles(*target), (TTitles{"x", "a", "c", "y", "a", "c"}));
}

// The target view shows an envelope instead of a playlist. Both the hover and the drop must be
// refused, and the envelope must stay empty.
TEST_F(PersistentListTreeView, AViewOfAnotherKindRefusesTheDrag) {
    TRef<IPlaylist> source = Playlist({"a"});
    auto envelope = New<TEnvelope>(Inst());
    auto& from = ShowView(AsList(source));
    auto& to = ShowView(TRef<IBaseList>(envelope.get()));
    SelectRows(from, {0}, 0);
    auto data = DragData(from);
    ASSERT_TRUE(data);
    EXPECT_FALSE(DragOver(to, *data, RowPoint(to, -1, TSpot::On)));
    EXPECT_FALSE(Drop(to, *data, RowPoint(to, -1, TSpot::On)));
    EXPECT_EQ(envelope->GetCount(), 0);
}

TEST_F(PersistentListTreeView, DragDataIsGivenOnlyInTheListsOwnForm) {
    TRef<IPlaylist> playlist = Playlist({"a", "b"});
    auto& view = ShowView(AsList(playlist));
    SelectRows(view, {1}, 1);
    EXPECT_TRUE(view.SupportsDragData(IPlaylist::IID));
    EXPECT_FALSE(view.SupportsDragData(IEnvelope::IID));
    // Caught by hand because the message is checked as well as the type; the added failure reports
    // a call that returns normally.
    try {
        view.GetDragData(IEnvelope::IID);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid drag data requested");
    }
    // The data is a playlist of its own that holds just the selected row.
    auto data = Supports<IPlaylist>(view.GetDragData(IPlaylist::IID));
    ASSERT_TRUE(data);
    EXPECT_EQ(Titles(*data), (TTitles{"b"}));
}

// Level 0 is the list the selected row belongs to, and each list further up adds one. A list that
// is not on that path, or a missing selection, gives -1.
TEST_F(PersistentListTreeView, TheDragDataLevelCountsTheStepsUpToTheList) {
    TRef<IPlaylist> playlist = Playlist({"a", "b"});
    TRef<IPlaylist> inner = Playlist({"inner"});
    auto& view = ShowView<TNestedTitleView>(AsList(playlist));
    view.AddChildRow(1, AsList(inner));
    const TRef<IInterface> list(static_cast<IInterface*>(playlist.get()));
    EXPECT_EQ(view.GetDragDataLevel(list), -1) << "without selection";
    SelectRows(view, {0}, 0);
    EXPECT_EQ(view.GetDragDataLevel(list), 0);
    EXPECT_EQ(view.GetDragDataLevel(TRef<IInterface>(static_cast<IInterface*>(inner.get()))), -1);
    // ClearAndSelect drops row 0 from the selection, so the level is now counted from the child
    // row alone.
    view.selectionModel()->setCurrentIndex(view.Model().index(0, 0, view.Model().index(1, 0, {})),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    // From the child row the inner list is the nearest, at 0, and the outer playlist is one step
    // up, at 1.
    EXPECT_EQ(view.GetDragDataLevel(list), 1);
    EXPECT_EQ(view.GetDragDataLevel(TRef<IInterface>(static_cast<IInterface*>(inner.get()))), 0);
}

TEST_F(PersistentListTreeView, DataFromAViewThatIsGoneNamesNoProvider) {
    TRef<IPlaylist> source = Playlist({"a"});
    TRef<IPlaylist> target = Playlist({});
    // Declared outside the block so that the data outlives the view it came from.
    std::unique_ptr<QMimeData> data;
    {
        // A local view rather than ShowView, which would keep it alive until TearDown.
        TTitleListView from(nullptr, Inst());
        from.SetList(AsList(source));
        SelectRows(from, {0}, 0);
        data = DragData(from);
        ASSERT_EQ(IDragDataProvider::FromDragData(*data), &from);
    }
    // The data must not lead back to the destroyed view; with no provider to ask, the drop below
    // is refused and the target stays empty.
    EXPECT_EQ(IDragDataProvider::FromDragData(*data), nullptr);
    auto& to = ShowView(AsList(target));
    EXPECT_FALSE(Drop(to, *data, RowPoint(to, -1, TSpot::On)));
    EXPECT_EQ(target->GetCount(), 0);
}

} // namespace
} // namespace kestrova::test

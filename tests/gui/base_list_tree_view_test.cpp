// The base list view on real widgets: deleting, keeping the user's place across list changes,
// sorting by header clicks and the keyboard search.

#include "list_view_fixture.h"

#include "core/base_message.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

namespace kestrova::test {
namespace {

using TNames = std::vector<std::string>;

// Adds nothing to the fixture; it names the suite and is the common base of the more specific
// fixtures below.
class BaseListTreeView : public ListViewFixture {};

// Rows first to last, both included, are selected and current has the focus. The last two fields
// are what the list holds and which row has the focus after the key press.
struct TDeleteCase {
    int first, last, current;
    TNames remaining;
    std::string focusAfter;
};

class BaseListTreeViewDelete : public BaseListTreeView,
                               public ::testing::WithParamInterface<TDeleteCase> {};

TEST_P(BaseListTreeViewDelete, DelRemovesTheSelectedItemsAndMovesTheFocusToANeighbour) {
    Fill({"r0", "r1", "r2", "r3", "r4"});
    View();
    SelectRows(GetParam().first, GetParam().last, GetParam().current);
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_Delete);
    ASSERT_TRUE(Synced());
    // The list and the rows are compared separately: the key has to remove the items from the list
    // itself, and the view has to show the same result.
    EXPECT_EQ(ListNames(), GetParam().remaining);
    EXPECT_EQ(Rows(), GetParam().remaining);
    EXPECT_EQ(CurrentName(), GetParam().focusAfter);
    // Focus alone is not enough; the neighbour must be selected as well, so that a following
    // command has a row to act on.
    EXPECT_TRUE(View().selectionModel()->isRowSelected(View().currentIndex().row(), {}));
}

// Deleting r1 to r3 moves the focus to r4, the next row. Deleting r3 and r4 leaves no row after
// them, so it goes back to r2.
INSTANTIATE_TEST_SUITE_P(Cases, BaseListTreeViewDelete,
                         ::testing::Values(TDeleteCase{1, 3, 3, {"r0", "r4"}, "r4"},
                                           TDeleteCase{3, 4, 4, {"r0", "r1", "r2"}, "r2"}));

TEST_F(BaseListTreeView, DeleteSelectedHandsBackTheItemsWithTheirMetadata) {
    Fill({"a", "b", "c", "d", "e"});
    SelectRows(1, 3, 1);
    TRef<IBaseList> deleted;
    View().DeleteSelected(deleted);
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->GetCount(), 3);
    EXPECT_EQ(list->GetCount(), 2);
    const TNames names{"b", "c", "d"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(NameOf(deleted->GetListItem(i)), names[static_cast<size_t>(i)]);
        // The removed items must keep their metadata at the same index, so that a caller can put
        // both back together.
        EXPECT_EQ(NameOf(deleted->GetListItemMetadata(i)), "meta " + names[static_cast<size_t>(i)]);
    }
}

TEST_F(BaseListTreeView, TheDeleteEntryIsHiddenInAReadOnlyViewAndDisabledWithoutSelection) {
    Fill({"a", "b"});
    View().PopupMenuPopup();
    EXPECT_TRUE(View().DeleteAction()->isVisible());
    EXPECT_FALSE(View().DeleteAction()->isEnabled());
    SelectRows(0, 0, 0);
    View().SetReadOnly(true);
    // The menu is prepared a second time because the entry's state is checked as of its last
    // popup, and both the selection and the read-only flag have changed since.
    View().PopupMenuPopup();
    EXPECT_FALSE(View().DeleteAction()->isVisible());
    // The key is a second way to delete beside the menu entry, so hiding the entry would not be
    // enough. Pending events are processed before the count, so that a deferred deletion would
    // show.
    QTest::keyClick(&View(), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(BaseListTreeView, GetSelectionWithoutAListRaises) {
    TNameListView bare(nullptr, Inst());
    TRef<IBaseList> selection;
    try {
        bare.GetSelection(selection);
        // Reached only if nothing was thrown. The text is compared literally below, so rewording
        // the exception message breaks this test.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "GetSelection: List is nil");
    }
}

TEST_F(BaseListTreeView, ASelectionStaysAmongSiblings) {
    Fill({"a", "b"});
    auto child = New<TNamedObject>(Inst(), "inner");
    // The child goes straight into the model below "a" and not into the list, which gives the view
    // a second level without a list change.
    TListNode* parent = View().Model().Root()->children[0].get();
    View().Model().InsertNode(parent, 0, kNodeKindItem, TRef<IInterface>(child.get()), nullptr);
    View().expandAll();
    const QModelIndex inner = View().Model().index(0, 0, RowIndex(0));
    // Both rectangles are taken after expandAll, since opening "a" pushes "b" down and earlier
    // positions would hit the wrong row.
    const QRect rowB = View().visualRect(RowIndex(1));
    const QRect rowInner = View().visualRect(inner);
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, rowB.center());
    QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::ControlModifier, rowInner.center());
    // Either row may win the Ctrl click; only having both selected is a failure.
    EXPECT_FALSE(View().selectionModel()->isSelected(inner) &&
                 View().selectionModel()->isSelected(RowIndex(1)))
        << "rows of two parents selected together";
    QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::ControlModifier,
                      View().visualRect(RowIndex(0)).center());
    // "a" and "b" share a parent, so here the Ctrl click does extend the selection.
    EXPECT_EQ(View().selectionModel()->selectedRows().size(), 2);
}

struct TInsertCase {
    int row; // -1: no row
    TDropMode mode;
    int32_t index;
};

class BaseListTreeViewInsert : public BaseListTreeView,
                               public ::testing::WithParamInterface<TInsertCase> {};

TEST_P(BaseListTreeViewInsert, TheInsertPositionFollowsTheRowsItemInTheList) {
    Fill({"a", "b", "c"});
    TListNode* node = GetParam().row < 0 ? nullptr : View().Model().NodeAt(RowIndex(GetParam().row));
    // A value no case expects, so an index left unset cannot pass by chance.
    int32_t index = -7;
    TRef<IBaseList> target;
    ASSERT_TRUE(View().GetInsertPosition(node, GetParam().mode, index, target));
    EXPECT_EQ(index, GetParam().index);
    EXPECT_EQ(target.get(), static_cast<IBaseList*>(list.get()));
}

// Above a row gives its own index and below gives one more, so below row 2 is 3, the end of the
// list. Without a row the count, 3, is the starting point, and dmBelow still adds one, giving 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseListTreeViewInsert,
    ::testing::Values(TInsertCase{1, dmAbove, 1},
                      TInsertCase{1, dmBelow, 2},
                      TInsertCase{2, dmBelow, 3},
                      TInsertCase{-1, dmNowhere, 3},
                      TInsertCase{-1, dmBelow, 4}));

TEST_F(BaseListTreeView, TheFocusedInsertPositionIsAboveTheFocusedRowOrAtTheEnd) {
    Fill({"a", "b", "c"});
    int32_t index = -1;
    TRef<IBaseList> target;
    ASSERT_TRUE(View().GetFocusedInsertPosition(index, target));
    // No row has been made current yet, so the position is the count of the list.
    EXPECT_EQ(index, 3);
    View().setCurrentIndex(RowIndex(1));
    ASSERT_TRUE(View().GetFocusedInsertPosition(index, target));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(View().FindNodeByItem(list->GetListItem(2)), View().Model().NodeAt(RowIndex(2)));
    TNameListView bare(nullptr, Inst());
    EXPECT_FALSE(bare.GetFocusedInsertPosition(index, target));
}

class BaseListTreeViewSync : public BaseListTreeView {
protected:
    // Counting starts here, so a test calls this after filling and selecting; otherwise the rows
    // of the first fill would be counted too.
    void Spy() {
        removed = std::make_unique<QSignalSpy>(&View().Model(), &QAbstractItemModel::rowsRemoved);
        inserted = std::make_unique<QSignalSpy>(&View().Model(), &QAbstractItemModel::rowsInserted);
        reset = std::make_unique<QSignalSpy>(&View().Model(), &QAbstractItemModel::modelReset);
        layout = std::make_unique<QSignalSpy>(&View().Model(), &QAbstractItemModel::layoutChanged);
    }
    int InsertedRows() {
        int rows = 0;
        // Arguments 1 and 2 of rowsInserted are the first and last new row, both included. Rows 2
        // to 4 count as 4 - 2 + 1 = 3, and three signals of one row each give the same sum.
        for (const auto& signal : *inserted)
            rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        return rows;
    }
    std::unique_ptr<QSignalSpy> removed, inserted, reset, layout;
};

struct TMoveCase {
    int from, to;
    TNames rows;
    int untouched; // a row that keeps its item
    int untouchedAfter;
};

class BaseListTreeViewMove : public BaseListTreeViewSync,
                             public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(BaseListTreeViewMove, AMoveIsOneRemovalAndOneInsertionKeepingSelectionAndFocus) {
    const TMoveCase& c = GetParam();
    Fill({"a", "b", "c", "d", "e"});
    const std::string moved = ListNames()[static_cast<size_t>(c.from)];
    SelectRows(c.from, c.from, c.from);
    // A persistent index follows its row through insertions and removals but becomes invalid on a
    // reset or when its row is removed, so it shows that the other rows were left alone.
    QPersistentModelIndex kept(RowIndex(c.untouched));
    Spy();
    // The target is the index the item has afterwards: moving "a" from 0 to 4 puts it last, and
    // "c" slides from row 2 to row 1.
    list->Move(c.from, c.to);
    ASSERT_TRUE(Synced());
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(removed->count(), 1);
    EXPECT_EQ(inserted->count(), 1);
    EXPECT_EQ(reset->count(), 0);
    EXPECT_EQ(CurrentName(), moved);
    EXPECT_TRUE(View().selectionModel()->isRowSelected(c.to, {}));
    EXPECT_EQ(View().selectionModel()->selectedRows().size(), 1);
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.row(), c.untouchedAfter);
}

// The first two moves run the full length in each direction and shift the watched row by one. In
// the last two the watched row lies outside the moved range and keeps its number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseListTreeViewMove,
    ::testing::Values(TMoveCase{0, 4, {"b", "c", "d", "e", "a"}, 2, 1},
                      TMoveCase{4, 0, {"e", "a", "b", "c", "d"}, 1, 2},
                      TMoveCase{1, 3, {"a", "c", "d", "b", "e"}, 4, 4},
                      TMoveCase{3, 2, {"a", "b", "d", "c", "e"}, 0, 0}));

TEST_F(BaseListTreeViewSync, AnInsertionInTheMiddleInsertsOnlyTheNewRows) {
    Fill({"a", "b", "c"});
    SelectRows(2, 2, 2);
    Spy();
    {
        // The bracket ends with the block, so the three insertions are closed as one update before
        // the view is compared.
        TUpdateBracket<IBaseList> update(list.get());
        // Counts up with each name; inserting all three at 2 would leave them as z, y, x.
        int32_t at = 2;
        for (const char* name : {"x", "y", "z"})
            list->Insert(at++, TRef<IInterface>(New<TNamedObject>(Inst(), name).get()));
    }
    ASSERT_TRUE(Synced());
    EXPECT_EQ(Rows(), (TNames{"a", "b", "x", "y", "z", "c"}));
    EXPECT_EQ(InsertedRows(), 3);
    // No removal means "c" was pushed down by the new rows and not taken out and inserted again,
    // which is how it keeps the focus.
    EXPECT_EQ(removed->count(), 0);
    EXPECT_EQ(reset->count(), 0);
    EXPECT_EQ(CurrentName(), "c");
    // Every row's metadata follows its item.
    for (auto& node : View().Model().Root()->children)
        EXPECT_EQ(NameOf(node->metadata), "meta " + NameOf(node->item));
}

TEST_F(BaseListTreeViewSync, AChangeMessageFindingTheUpdateStateUnchangedTouchesNoRow) {
    Fill({"a", "b"});
    View();
    ASSERT_TRUE(Synced());
    Spy();
    const auto message = NewMessage("LIST_CHANGE", list->GetObjectID());
    View().HandleMessage(message);
    // Counts cannot be negative, so a sum of zero means that none of the four signals came.
    EXPECT_EQ(removed->count() + inserted->count() + reset->count() + layout->count(), 0);
    // The same message after a change of the list does resynchronise.
    auto c = New<TNamedObject>(Inst(), "c");
    list->Add(TRef<IInterface>(c.get()));
    // The same message object is used again, so it is the list's state and not the message that
    // decides whether rows are touched.
    View().HandleMessage(message);
    EXPECT_EQ(inserted->count(), 1);
}

class BaseListTreeViewSort : public BaseListTreeView {
protected:
    void ClickHeader(int column) {
        QHeaderView* header = View().header();
        // Aims at the middle of the section, because a press near its edge would start resizing
        // the column instead of sorting.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
};

TEST_F(BaseListTreeViewSort, HeaderClicksSortNaturallyToggleAndKeepNewItemsInPlace) {
    Fill({"Track 10", "ABC", "Track 2", "abc"});
    View().SetAutoSort(true);
    ClickHeader(0);
    auto rows = Rows();
    EXPECT_EQ(rows, (TNames{"ABC", "abc", "Track 2", "Track 10"})) << "equal texts keep list order";
    ClickHeader(0);
    // Descending is not the mirror image of ascending: "ABC" stays before "abc", as in the list.
    EXPECT_EQ(Rows(), (TNames{"Track 10", "Track 2", "ABC", "abc"}));
    ClickHeader(0);
    Add("Track 3");
    ASSERT_TRUE(Synced());
    // The third click has turned the order back to ascending, and the new item, last in the list,
    // is shown between "Track 2" and "Track 3"'s larger neighbour "Track 10".
    EXPECT_EQ(Rows(), (TNames{"ABC", "abc", "Track 2", "Track 3", "Track 10"}));
    // Another column sorts ascending, whatever the direction of the last one.
    ClickHeader(0);
    // The click before this one left column 0 descending, so an ascending indicator here shows
    // that the direction was not carried over.
    ClickHeader(1);
    EXPECT_EQ(View().header()->sortIndicatorSection(), 1);
    EXPECT_EQ(View().header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Rows(), (TNames{"Track 10", "Track 2", "Track 3", "ABC", "abc"}));
}

TEST_F(BaseListTreeViewSort, WithoutAutomaticSortingAChangeBringsBackTheListOrder) {
    Fill({"b", "a"});
    ClickHeader(0);
    EXPECT_EQ(Rows(), (TNames{"a", "b"}));
    Add("0");
    ASSERT_TRUE(Synced());
    // The click sorted only the view; the list stayed "b", "a". Had the sorting survived the
    // change, "0" would now be the first row.
    EXPECT_EQ(Rows(), (TNames{"b", "a", "0"}));
}

// Each pair holds the typed keys and the name of the row that must be current afterwards.
class BaseListTreeViewSearch : public BaseListTreeView,
                               public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(BaseListTreeViewSearch, TypingFindsTheStartOfAVisibleRowWithoutCase) {
    Fill({"Hard Rock", "Pop", "Rock", "Jazz"});
    // "Rumba" lies under the collapsed row "Pop", so no search finds it: "r" goes to "Rock",
    // and "ru" stays there.
    auto hidden = New<TNamedObject>(Inst(), "Rumba");
    View().Model().InsertNode(View().Model().Root()->children[1].get(), 0, kNodeKindItem,
                              TRef<IInterface>(hidden.get()), nullptr);
    View().collapseAll();
    // "Hard Rock" contains "Rock" but does not start with it, so "ro" must leave this row. It is
    // also no expected result, so a search that does nothing fails.
    View().setCurrentIndex(RowIndex(0));
    View().setFocus();
    QTest::keyClicks(&View(), GetParam().first);
    EXPECT_EQ(CurrentName(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseListTreeViewSearch,
                         ::testing::Values(std::pair{"ro", "Rock"}, std::pair{"ru", "Rock"},
                                           std::pair{"JA", "Jazz"}));

} // namespace
} // namespace kestrova::test

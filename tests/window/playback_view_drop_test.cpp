// Where rows and files dropped onto the playlist view land: the insert positions, audio files of
// other programs, rows of another playlist's view, moves inside the view, and what cannot be
// dragged.

#include "playback_view_fixture.h"

#include "core/date_time.h"
#include "core/exceptions.h"
#include "gui/views/text_playlist_tree_view.h"

#include <QUrl>

#include <filesystem>

namespace kestrova::test {
namespace {

using PV = TPlaybackTreeView;
using TDropTitles = std::vector<std::string>;

// Where in a row the simulated mouse lets go. The view derives its own drop mode from that point.
enum class TDropSpot { Above, On, Below };

class PlaybackViewDrops : public PlaybackViewFixture {
protected:
    // Gives a point inside the row's title cell, in viewport coordinates: one pixel below the top
    // edge, at mid-height, or one pixel above the bottom edge. All three stay within the row, so
    // the neighbouring row is never hit. The row must be visible, as a hidden one has no
    // rectangle.
    static QPoint SpotOf(PV& view, TListNode* node, TDropSpot spot) {
        const QRect rect = view.visualRect(view.Model().IndexOf(node, PV::colTitle));
        switch (spot) {
        case TDropSpot::Above: return {rect.left() + 5, rect.top() + 1};
        case TDropSpot::On: return {rect.left() + 5, rect.center().y()};
        case TDropSpot::Below: return {rect.left() + 5, rect.bottom() - 1};
        }
        return {};
    }
    static std::vector<std::string> Titles(IPlaylist& list) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            titles.push_back(list.GetItem(i)->GetTitle());
        return titles;
    }
    // Renames the item it is given and returns the same one, so that it can be used inside an
    // Add() call.
    static TRef<IPlaylistItem> Titled(const TRef<IPlaylistItem>& item, const std::string& title) {
        item->SetTitle(title);
        return item;
    }
    // Selections stay among siblings of the current row: it moves first.
    void Select(PV& view, std::initializer_list<int> rows, TListNode* parent = nullptr) {
        // NoUpdate moves the current row without selecting it, and clearSelection() then leaves
        // the current row alone. The first number given becomes the focused row, so the list must
        // not be empty.
        view.selectionModel()->setCurrentIndex(
            view.Model().IndexOf(Row(view, *rows.begin(), parent)), QItemSelectionModel::NoUpdate);
        view.selectionModel()->clearSelection();
        for (int row : rows)
            view.selectionModel()->select(view.Model().IndexOf(Row(view, row, parent)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Calls GetInsertPosition() directly with a row and a drop mode, without mouse events. The answer
// is a list and an index in it, or false where nothing may be dropped.
TEST_F(PlaybackViewDrops, InsertPositionsFollowTheirEightRules) {
    Make("[Playlist0]\nPrebufferCount=0\nLiveBacktiming=on\n");
    AddItems(3);
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    box->GetPlaylist()->Add(IBaseList::TItem(Titled(Silence(5), "c1").get()));
    box->GetPlaylist()->Add(IBaseList::TItem(Titled(Silence(5), "c2").get()));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    TRef<IRegionContainerPlaylistItem> regions = factory->CreateRegionContainerPlaylistItem();
    regions->GetContent(1)->Add(IBaseList::TItem(Titled(Silence(5), "n1").get()));
    regions->GetContent(1)->Add(IBaseList::TItem(Titled(Silence(5), "n2").get()));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(regions.get())));
    // Two items of 30 seconds end at 08:01:00, so the fixed start at 08:02:00 puts an underrun row
    // in front of item 3. From there on, row numbers are one higher than list indexes.
    FixAt(2, 8, 2, 0);
    PV& view = View();
    ASSERT_EQ(RowTitles(view), (TDropTitles{"1", "2", "<underrun>", "3", "Container", "Region Container"}));
    TListNode* boxRow = Row(view, 4);
    // The region container has no item rows directly below it. Its first child is a region row,
    // here the one that stands for content 1, and the items hang below that.
    TListNode* regionRow = Row(view, 0, Row(view, 5));
    IBaseList* top = static_cast<IBaseList*>(control.get());
    IBaseList* inner = box->GetPlaylist().get();
    IBaseList* north = regions->GetContent(1).get();
    struct TCase {
        const char* name;
        TListNode* node;
        TDropMode mode;
        bool found;
        IBaseList* list;
        int32_t index;
    };
    // The top list holds five entries, so a drop on no row appends at 5. The container stands in
    // row 4 but has index 3, because the underrun row is not an entry. A drop on the underrun row
    // lands at 2, before the item that waits. Below an expanded container means index 0 inside it,
    // the place directly under its row on screen.
    const TCase cases[] = {
        {"no row", nullptr, dmNowhere, true, top, 5},
        {"region row on", regionRow, dmOnNode, true, north, 2},
        {"region row below", regionRow, dmBelow, true, north, 2},
        {"underrun row", Row(view, 2), dmAbove, true, top, 2},
        {"container on", boxRow, dmOnNode, true, inner, 2},
        {"expanded container below", boxRow, dmBelow, true, inner, 0},
        {"plain row above", Row(view, 1), dmAbove, true, top, 1},
        {"plain row below", Row(view, 1), dmBelow, true, top, 2},
        {"container above", boxRow, dmAbove, true, top, 3},
        {"row in a container above", Row(view, 1, boxRow), dmAbove, true, inner, 1},
        {"row in a container below", Row(view, 1, boxRow), dmBelow, true, inner, 2},
        {"row in a region below", Row(view, 0, regionRow), dmBelow, true, north, 1},
        {"region row above", regionRow, dmAbove, false, nullptr, 0},
        {"region row nowhere", regionRow, dmNowhere, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        int32_t index = -1;
        TRef<IBaseList> list;
        EXPECT_EQ(view.GetInsertPosition(c.node, c.mode, index, list), c.found) << c.name;
        // A refused position gives no list or index worth comparing.
        if (!c.found)
            continue;
        // The lists are reached through different interfaces, whose pointers to one object may
        // differ. The cast to void* gives the address of the whole object, so the comparison is
        // about identity.
        EXPECT_EQ(dynamic_cast<void*>(list.get()), dynamic_cast<void*>(c.list)) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    // Without containers opening, a drop onto one lands next to it; a collapsed one takes
    // nothing below it either.
    view.SetGUIOptions(view.GUIOptions() - TPlaylistGUIOptions{plgoExpandContainers});
    int32_t index = -1;
    TRef<IBaseList> list;
    // The container has index 3. A drop onto it now takes that place and pushes it down, while a
    // drop below it gives 4.
    ASSERT_TRUE(view.GetInsertPosition(boxRow, dmOnNode, index, list));
    EXPECT_EQ(dynamic_cast<void*>(list.get()), dynamic_cast<void*>(top));
    EXPECT_EQ(index, 3);
    ASSERT_TRUE(view.GetInsertPosition(boxRow, dmBelow, index, list));
    EXPECT_EQ(index, 4);
}

// The same three URLs are dropped twice, first plain and then with Shift. The middle one is not a
// local file and has to be left out both times.
TEST_F(PlaybackViewDrops, AudioFilesOfOtherProgramsBecomeItemsOrOneContainerWithShift) {
    // The audio files are made on the spot with sox, so the test depends on that tool.
    KESTROVA_REQUIRE_TOOL("sox");
    MakeWithItems(3);
    std::vector<std::string> files;
    // One name contains a space, which must survive both the shell command and the way through a
    // file URL.
    for (const char* name : {"first tone.wav", "second.wav"}) {
        files.push_back(folder.Path() + "/" + name);
        ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(files.back()) +
                          " synth 0.5 sine 440")
                      .exitCode,
                  0);
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(files[0])),
                  QUrl(QStringLiteral("http://127.0.0.1/elsewhere.wav")),
                  QUrl::fromLocalFile(QString::fromStdString(files[1]))});
    PV& view = View();
    // Dropped above row 2, so the two files take indexes 2 and 3 in the order of the URLs, and the
    // old third item moves to 4.
    ASSERT_TRUE(SendListDrop(view, data, SpotOf(view, Row(view, 2), TDropSpot::Above)));
    Settle();
    ASSERT_EQ(control->GetCount(), 5);
    for (int i = 0; i < 2; ++i) {
        auto file = Supports<IFilePlaylistItem>(ItemAt(2 + i));
        ASSERT_TRUE(file) << i;
        EXPECT_EQ(file->GetFilename(), files[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(ItemAt(4)->GetTitle(), "3");
    EXPECT_EQ(RowTitles(view).size(), 5u);

    // With Shift both files go into one new container at the top, so the count grows by one, from
    // 5 to 6.
    ASSERT_TRUE(SendListDrop(view, data, SpotOf(view, Row(view, 0), TDropSpot::Above),
                             Qt::ShiftModifier));
    Settle();
    ASSERT_EQ(control->GetCount(), 6);
    auto container = Supports<IContainerPlaylistItem>(ItemAt(0));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetPlaylist()->GetCount(), 2);

    // Data that names no local file is taken but inserts nothing.
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("http://127.0.0.1/elsewhere.wav"))});
    // The result of the drop is not checked here, only that the count stays at 6.
    SendListDrop(view, remote, SpotOf(view, Row(view, 0), TDropSpot::Above));
    EXPECT_EQ(control->GetCount(), 6);
}

TEST_F(PlaybackViewDrops, RowsOfAnotherViewArriveAsCopiesWithMetadataOrInOneContainer) {
    MakeWithItems(2);
    TRef<IPlaylist> other = factory->CreatePlaylist();
    for (const char* title : {"x", "y"}) {
        TRef<IPlaylistItem> item = Silence(20);
        item->SetTitle(title);
        other->Add(IBaseList::TItem(item.get()));
    }
    // Only the second item gets an ID. It can then be looked for in the target, where y arrives at
    // index 2.
    Supports<IPlaylistItemMetadata>(other->GetListItemMetadata(1))->SetUniqueID("log-42");
    TTextPlaylistTreeView source(nullptr, Inst(), other);
    source.selectAll();
    PV& view = View();
    // The drag data is made by the source view as for a real drag, but no drag is started. The
    // test owns it and can drop it twice.
    std::unique_ptr<QMimeData> data(source.CreateDragMimeData());
    ASSERT_TRUE(data);
    // Above row 1 means index 1, so x and y go in between the two existing items and keep their
    // order.
    ASSERT_TRUE(SendListDrop(view, *data, SpotOf(view, Row(view, 1), TDropSpot::Above)));
    Settle();
    EXPECT_EQ(Titles(*control), (TDropTitles{"1", "x", "y", "2"}));
    EXPECT_NE(ItemAt(1).get(), other->GetItem(0).get()) << "a copy, not the same item";
    EXPECT_EQ(MetadataOf(2)->GetUniqueID(), "log-42") << "the metadata came along";
    EXPECT_EQ(other->GetCount(), 2) << "the source keeps its rows";
    // The same data dropped below the last row, now with Shift, adds one container at index 4
    // instead of two more items.
    ASSERT_TRUE(SendListDrop(view, *data, SpotOf(view, Row(view, 3), TDropSpot::Below),
                             Qt::ShiftModifier));
    Settle();
    ASSERT_EQ(control->GetCount(), 5);
    auto container = Supports<IContainerPlaylistItem>(ItemAt(4));
    ASSERT_TRUE(container);
    EXPECT_EQ(Titles(*container->GetPlaylist()), (TDropTitles{"x", "y"}));
}

// The item in row 1 is dropped below row 3, which is index 4 while the item still stands in its
// old place. Once it is taken out there, the others move up and it ends at index 3, giving 1, 3,
// 4, 2, 5.
TEST_F(PlaybackViewDrops, AMoveInsideTheViewKeepsTheOtherRowsInOrder) {
    MakeWithItems(5);
    PV& view = View();
    Select(view, {1});
    std::unique_ptr<QMimeData> data(view.CreateDragMimeData());
    ASSERT_TRUE(data);
    // The selected row is the one being dragged, so it is refused as a target while the mouse is
    // still over it.
    EXPECT_FALSE(SendListDragOver(view, *data, SpotOf(view, Row(view, 1), TDropSpot::On)))
        << "not onto a selected row";
    ASSERT_TRUE(SendListDrop(view, *data, SpotOf(view, Row(view, 3), TDropSpot::Below)));
    Settle();
    EXPECT_EQ(Titles(*control), (TDropTitles{"1", "3", "4", "2", "5"}));
    // The rows are compared as well as the playlist, since the view has to follow the move.
    EXPECT_EQ(RowTitles(view), (TDropTitles{"1", "3", "4", "2", "5"}));
}

TEST_F(PlaybackViewDrops, OnlyItemRowsDragAndOnlyPlaylistsAreGiven) {
    MakeUnderrunAndRegionRows();
    PV& view = View();
    // Asks the model's item flags, which is where Qt looks before it starts a drag.
    auto draggable = [&](TListNode* node) {
        return (view.Model().flags(view.Model().IndexOf(node)) & Qt::ItemIsDragEnabled) != 0;
    };
    EXPECT_TRUE(draggable(Row(view, 0)));
    // The kind is asserted before the drag flag, so that a changed row layout fails here and not
    // with a misleading result below.
    ASSERT_EQ(Row(view, 2)->kind, kNodeKindUnderrun);
    EXPECT_FALSE(draggable(Row(view, 2)));
    ASSERT_EQ(Row(view, 0, Row(view, 4))->kind, kNodeKindRegion);
    EXPECT_FALSE(draggable(Row(view, 0, Row(view, 4))));
    EXPECT_TRUE(view.SupportsDragData(IPlaylist::IID));
    EXPECT_FALSE(view.SupportsDragData(IPlaylistItem::IID));
    Select(view, {0, 1});
    // The selected rows are handed out together as one playlist, in list order.
    auto given = Supports<IPlaylist>(view.GetDragData(IPlaylist::IID));
    ASSERT_TRUE(given);
    EXPECT_EQ(Titles(*given), (TDropTitles{"1", "2"}));
    // Caught by hand because the message is checked as well as the type. The failure line is
    // reached only if nothing was thrown.
    try {
        view.GetDragData(IPlaylistItem::IID);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid data type");
    }
}

// Goes through the helpers with no selection, a focused item, a region row, top-level rows and a
// row inside a container, and deletes last because that changes the rows.
TEST_F(PlaybackViewDrops, SelectionHelpersNameTheFocusedItemTheSelectedListAndItsItems) {
    MakeWithItems(3);
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    box->GetPlaylist()->Add(IBaseList::TItem(Titled(Silence(5), "c1").get()));
    box->GetPlaylist()->Add(IBaseList::TItem(Titled(Silence(5), "c2").get()));
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    TRef<IRegionContainerPlaylistItem> regions = factory->CreateRegionContainerPlaylistItem();
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(regions.get())));
    Settle();
    PV& view = View();
    view.selectionModel()->clearSelection();
    // With nothing selected there is no list to name, so the result is null.
    EXPECT_FALSE(view.GetSelectedList());
    Select(view, {1});
    EXPECT_EQ(view.GetFocusedItem().get(), ItemAt(1).get());
    // Only the current row moves to the region row. The selection stays where it was, which shows
    // that the focused item follows the current row.
    view.selectionModel()->setCurrentIndex(view.Model().IndexOf(Row(view, 0, Row(view, 4))),
                                           QItemSelectionModel::NoUpdate);
    EXPECT_FALSE(view.GetFocusedItem()) << "a region row has no item of its own";
    Select(view, {0, 2});
    EXPECT_EQ(dynamic_cast<void*>(view.GetSelectedList().get()),
              dynamic_cast<void*>(static_cast<IPlaylist*>(control.get())));
    EXPECT_EQ(Titles(*view.GetSelectedItems()), (TDropTitles{"1", "3"}));
    // Row 1 is now counted inside the container, so the selected list is the container's own and
    // the item is c2, not the second item of the playlist.
    Select(view, {1}, Row(view, 3));
    EXPECT_EQ(view.GetSelectedList().get(), box->GetPlaylist().get());
    EXPECT_EQ(Titles(*view.GetSelectedItems()), (TDropTitles{"c2"}));
    Select(view, {0, 2});
    // The removed items come back as a playlist in their old order, while the rest close up in the
    // playlist.
    TRef<IPlaylist> removed = view.DeleteSelectedItems();
    Settle();
    EXPECT_EQ(Titles(*removed), (TDropTitles{"1", "3"}));
    EXPECT_EQ(Titles(*control), (TDropTitles{"2", "Container", "Region Container"}));
}

// A drag source whose data cannot be had.
class TBrokenDragSource final : public IDragDataProvider {
public:
    // Claims to have a playlist, so that the view accepts the drag and the failure comes only when
    // the data is fetched.
    bool SupportsDragData(const TGUID& iid) override { return iid == IPlaylist::IID; }
    TRef<IInterface> GetDragData(const TGUID&) override {
        throw Exception("the source's list is gone");
    }
    int32_t GetDragDataLevel(const TRef<IInterface>&) override { return -1; }
};

TEST_F(PlaybackViewDrops, AnErrorDuringADropIsLoggedAndNotThrownThroughTheEventLoop) {
    MakeWithItems(2);
    PV& view = View();
    TBrokenDragSource source;
    QMimeData data;
    // Marks the data as coming from this source, so the view turns to the source for the playlist
    // instead of reading URLs.
    source.MarkDragData(data);
    // Qt does not support exceptions that leave an event handler, so the view has to catch this
    // one itself. Whether the drop counts as accepted is left open.
    EXPECT_NO_THROW(SendListDrop(view, data, SpotOf(view, Row(view, 1), TDropSpot::Above)));
    EXPECT_EQ(control->GetCount(), 2);
    bool logged = false;
    // Other entries may stand in the log too, so all are searched. Category and text must match in
    // the same entry.
    for (const auto& entry : instance->Logger().Entries())
        logged = logged || (entry.category == lcError &&
                            entry.message.find("the source's list is gone") != std::string::npos);
    EXPECT_TRUE(logged);
}

} // namespace
} // namespace kestrova::test

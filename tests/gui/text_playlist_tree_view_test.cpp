// The text playlist view on real widgets: its cells, underrun rows, container subtrees, insert
// positions, files dropped from outside and the properties dialog.

#include "persistent_view_fixture.h"

#include "core/exceptions.h"
#include "core/format_date_time.h"
#include "core/strings_adapter.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/text_playlist_tree_view.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/silence_playlist_item.h"

#include <QHeaderView>
#include <QTest>
#include <QUrl>

#include <filesystem>

namespace kestrova::test {
namespace {

using TTitles = std::vector<std::string>;
using V = TTextPlaylistTreeView;

// A time of day as a fraction of a day, without a date: At(10, 0, 0) is 36000 / 86400, about
// 0.4167.
TDateTime At(int hour, int minute, int second) {
    return TDateTime((hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay);
}

// Records what the properties dialog hook and the edit brackets saw.
class TEditRecordingView : public TTextPlaylistTreeView {
public:
    using TTextPlaylistTreeView::TTextPlaylistTreeView;
    // The entries in the order of the calls, so that a test can check both the pairing and the
    // sequence.
    std::vector<std::string> edits;

protected:
    void BeforeEditItem(const TRef<IPlaylistItem>& item) override {
        edits.push_back("before " + item->GetTitle());
    }
    void AfterEditItem(const TRef<IPlaylistItem>& item, int result) override {
        edits.push_back("after " + item->GetTitle() + " " + std::to_string(result));
    }
};

class TextPlaylistTreeView : public PersistentViewFixture {
protected:
    void SetUp() override {
        PersistentViewFixture::SetUp();
        // Set before a view is created, so that the view finds the format when it asks for it.
        config->WriteString("gui", "General", "ClockFormat", "hh:nn:ss");
    }
    void TearDown() override {
        // The hook is not part of the fixture, and the function a test installs captures locals of
        // that test by reference. It has to be emptied before another test can open the dialog.
        SetEditPlaylistItemDialog({});
        PersistentViewFixture::TearDown();
    }
    // The options are applied to a view that already has its list, so rows that depend on them
    // have to appear or go at that point.
    template <class T = V> T& Show(const TRef<IPlaylist>& playlist, uint8_t options) {
        T& view = ShowView<T>(AsList(playlist));
        view.SetOptions(options);
        return view;
    }
    // A cell that does not exist also reads as an empty string, so tests check the number of rows
    // where that matters.
    static QString Cell(V& view, int row, int column, const QModelIndex& parent = {}) {
        return view.Model().index(row, column, parent).data().toString();
    }
    static TRef<IPlaylistItemMetadata> Meta(const TRef<IPlaylist>& playlist, int32_t index) {
        return playlist->GetMetadataOfItem(playlist->GetItem(index));
    }
    static int Rows(V& view, const QModelIndex& parent = {}) {
        return view.Model().rowCount(parent);
    }
    // A playlist that keeps the start times it is given: these tests set them by hand rather
    // than through the time calculation. Every item is a minute of silence, which containers
    // take as well.
    TRef<IPlaylist> Fixed(const TTitles& titles) {
        TRef<IPlaylist> playlist = factory->CreateTemporaryPlaylist();
        for (const std::string& title : titles) {
            auto item = New<TSilencePlaylistItem>(Inst());
            item->SetTitle(title);
            item->SetDuration(60);
            Append(playlist, TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(item.get())));
        }
        return playlist;
    }
    TRef<IContainerPlaylistItem> Container(const TTitles& titles) {
        auto container = factory->CreateContainerPlaylistItem();
        auto inner = Fixed(titles);
        container->GetPlaylist()->InsertList(0, TRef<IBaseList>(inner.get()), false);
        return container;
    }
    static void Append(const TRef<IPlaylist>& playlist, const TRef<IPlaylistItem>& item) {
        // The item is converted to IPlaylistItem first, because the variant of the list takes it
        // as that interface.
        playlist->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(item.get())));
    }
};

TEST_F(TextPlaylistTreeView, CellsShowPositionStartTitleArtistAndDuration) {
    TRef<IPlaylist> playlist = Fixed({"One", "Two", "Three", "Four"});
    // 225.9 seconds are 3 minutes and 45.9 seconds. The cell shows 3:45, so fractions are cut off
    // and not rounded.
    playlist->GetItem(0)->SetDuration(225.9);
    playlist->GetItem(1)->GetArtists()->Add("Band");
    // Three ways to show a start: an overflowing item gets "-", a negative time counts as unknown
    // and gets "?", and a real time is written in the clock format.
    Meta(playlist, 0)->SetStatusFlags({pisfOverflow});
    Meta(playlist, 1)->SetStartTime(sttCalculated, TDateTime(-1));
    Meta(playlist, 2)->SetStartTime(sttCalculated, At(10, 0, 0));
    V& view = Show(playlist, V::kDefaultOptions);
    EXPECT_EQ(view.ClockFormat(), "hh:nn:ss");
    const char* headers[] = {"#", "Time", "Title", "Artist", "Duration"};
    for (int column = 0; column < V::kColumnCount; ++column)
        EXPECT_EQ(view.Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  headers[column]);
    EXPECT_EQ(Cell(view, 0, V::colTime), "-");
    EXPECT_EQ(Cell(view, 1, V::colTime), "?");
    EXPECT_EQ(Cell(view, 2, V::colTime), "10:00:00");
    EXPECT_EQ(Cell(view, 0, V::colDuration), "3:45");
    EXPECT_EQ(Cell(view, 0, V::colNumber), "1");
    EXPECT_EQ(Cell(view, 3, V::colNumber), "4");
    EXPECT_EQ(Cell(view, 1, V::colTitle), "Two");
    EXPECT_EQ(Cell(view, 1, V::colArtist), "Band");
    // The mask has one bit for each of the five columns. With the bit of the artist column cleared
    // the title cell takes the artist over, but adds no dash for an item without one.
    view.SetVisibleColumns(0x1F & ~(1 << V::colArtist));
    EXPECT_EQ(Cell(view, 1, V::colTitle), "Two - Band");
    EXPECT_EQ(Cell(view, 0, V::colTitle), "One");
    // The start time the owner supplies wins.
    view.SetOnGetStartTime([](const TRef<IPlaylistItem>&, TDateTime& time) { time = At(8, 0, 0); });
    // This row showed "-" before because of its overflow flag, so the supplied time also beats the
    // flag.
    EXPECT_EQ(Cell(view, 0, V::colTime), "08:00:00");
}

TEST_F(TextPlaylistTreeView, AGapBeforeAFixedTimeShowsAsARedUnderrunRowUntilItCloses) {
    TRef<IPlaylist> playlist = Fixed({"One", "Two", "Three"});
    auto waiting = Meta(playlist, 1);
    // "Two" waits for 10:00:30 after a gap of 30 seconds, so the underrun row has to start at
    // 10:00:00 and last 0:30.
    waiting->SetStartTime(sttCalculated, At(10, 0, 30));
    waiting->SetCalculatedDuration(cdtUnderrun, 30);
    waiting->SetStatusFlags({pisfFixedStartWait});
    // Both views show the same playlist. The extra row appears in just one of them, so it belongs
    // to the view and is no item of the playlist.
    V& plain = Show(playlist, V::kDefaultOptions);
    V& view = Show(playlist, V::kDefaultOptions | V::kOptionUnderruns);
    ASSERT_EQ(Rows(view), 4);
    EXPECT_EQ(Rows(plain), 3);
    const TListNode* row = view.Model().Root()->children[1].get();
    EXPECT_EQ(row->kind, kNodeKindUnderrun);
    EXPECT_EQ(Cell(view, 1, V::colTitle), "Underrun");
    EXPECT_EQ(Cell(view, 1, V::colDuration), "0:30");
    // The expected text is produced by the same formatting function, so the test does not depend
    // on how "tt" writes a time.
    EXPECT_EQ(Cell(view, 1, V::colTime), QString::fromStdString(FormatDateTimeEx("tt", At(10, 0, 0))));
    EXPECT_EQ(view.Model().index(1, 0, {}).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(Cell(view, 2, V::colTitle), "Two");
    // The numbers count items, not rows: "Two" stands in the third row but keeps number 2.
    EXPECT_EQ(Cell(view, 2, V::colNumber), "2");
    waiting->SetCalculatedDuration(cdtUnderrun, 0);
    // The view learns of the change from the metadata, and the row may go only after events have
    // been processed.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Rows(view) == 3; }));
    EXPECT_EQ(Cell(view, 1, V::colTitle), "Two");
}

TEST_F(TextPlaylistTreeView, ContainersShowTheirItemsAsSubtreesWhileTheOptionIsOn) {
    TRef<IPlaylist> playlist = Fixed({"One"});
    auto container = Container({"Inner 1", "Inner 2"});
    Append(playlist, container);
    Meta(playlist, 1)->SetStartTime(sttCalculated, At(10, 0, 0));
    auto inner = container->GetPlaylist();
    // Times inside a container count from its start. The container starts at 10:00:00 and this
    // item one minute later, so its cell shows 10:01:00.
    Meta(inner, 1)->SetStartTime(sttCalculated, At(0, 1, 0));
    V& view = Show(playlist, V::kDefaultOptions | V::kOptionSubtrees);
    const QModelIndex parent = view.Model().index(1, 0, {});
    ASSERT_EQ(Rows(view, parent), 2);
    EXPECT_EQ(Cell(view, 1, V::colTitle, parent), "Inner 2");
    EXPECT_EQ(Cell(view, 1, V::colNumber, parent), "");
    EXPECT_EQ(Cell(view, 1, V::colTime, parent), "10:01:00");
    view.SetOptions(V::kDefaultOptions);
    // The parent is looked up again after each change of options, because an index taken earlier
    // may no longer be valid once rows have been rebuilt.
    EXPECT_EQ(Rows(view, view.Model().index(1, 0, {})), 0);
    view.SetOptions(V::kDefaultOptions | V::kOptionSubtrees);
    EXPECT_EQ(Rows(view, view.Model().index(1, 0, {})), 2);
    // A change inside the container reaches its subtree.
    Append(inner, Fixed({"Inner 3"})->GetItem(0));
    // The index is also fetched anew on each poll, as the subtree may be rebuilt between two of
    // them.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Rows(view, view.Model().index(1, 0, {})) == 3; }));
}

TEST_F(TextPlaylistTreeView, ARegionContainerShowsOneRowPerRegionAfterTheCommonOne) {
    TRef<IStrings> regions = TStringsAdapter::Create();
    for (const char* name : {"Common", "North", "South"})
        regions->Add(name);
    instance->SetRegions(regions);
    TRef<IPlaylist> playlist = Fixed({});
    auto container = New<TRegionContainerPlaylistItem>(Inst());
    // Index 0 is the common region, which gets no row. Row 0 below the container is therefore
    // region 1 and row 1 is region 2.
    auto north = container->GetContent(1);
    north->InsertList(0, TRef<IBaseList>(Fixed({"North news"}).get()), false);
    Append(playlist, TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(container.get())));
    V& view = Show(playlist, V::kDefaultOptions | V::kOptionSubtrees);
    const QModelIndex parent = view.Model().index(0, 0, {});
    ASSERT_EQ(Rows(view, parent), 2);
    EXPECT_EQ(Cell(view, 0, V::colTitle, parent), "North");
    EXPECT_EQ(Cell(view, 1, V::colTitle, parent), "South");
    EXPECT_EQ(Rows(view, view.Model().index(0, 0, parent)), 1);
    // An empty region still has its row, without children. Otherwise nothing could be dropped into
    // it.
    EXPECT_EQ(Rows(view, view.Model().index(1, 0, parent)), 0);
    // Where drops land: on a region row, at the end of that region's playlist.
    TListNode* south = view.Model().NodeAt(view.Model().index(1, 0, parent));
    int32_t index = -1;
    TRef<IBaseList> target;
    ASSERT_TRUE(view.GetInsertPosition(south, dmOnNode, index, target));
    EXPECT_EQ(static_cast<void*>(target.get()),
              static_cast<void*>(static_cast<IBaseList*>(container->GetContent(2).get())));
    // South is empty, so the end of its playlist is position 0.
    EXPECT_EQ(index, 0);
    // Three levels down: the container, its North row and the item in it. The list of that item is
    // North's playlist and not the one the view shows.
    TListNode* news = view.Model().NodeAt(view.Model().index(0, 0, view.Model().index(0, 0, parent)));
    EXPECT_EQ(view.GetNodeList(news).get(), TRef<IBaseList>(north.get()).get());
}

TEST_F(TextPlaylistTreeView, InsertPositionsFollowTheKindOfTheRow) {
    TRef<IPlaylist> playlist = Fixed({"One", "Two"});
    auto container = Container({"Inner 1", "Inner 2"});
    Append(playlist, container);
    // The length of the gap is enough for a row of its own. Unlike the test above, this one sets
    // no status flag.
    Meta(playlist, 1)->SetCalculatedDuration(cdtUnderrun, 12);
    V& view = Show(playlist, V::kDefaultOptions | V::kOptionSubtrees | V::kOptionUnderruns);
    ASSERT_EQ(Rows(view), 4); // One, underrun, Two, container
    // Row and item numbers part here: row 0 is item 0, row 1 the gap, row 2 item 1 and row 3 the
    // container, item 2. The positions returned below count items.
    auto& rows = view.Model().Root()->children;
    int32_t index = -1;
    TRef<IBaseList> target;
    const TRef<IBaseList> top(playlist.get());
    const TRef<IBaseList> inside(container->GetPlaylist().get());
    // On a container the drop goes inside, behind its two items.
    ASSERT_TRUE(view.GetInsertPosition(rows[3].get(), dmOnNode, index, target));
    EXPECT_EQ(target.get(), inside.get());
    EXPECT_EQ(index, 2);
    // Above the same row the outer list is meant, at item 2 although the row number is 3.
    ASSERT_TRUE(view.GetInsertPosition(rows[3].get(), dmAbove, index, target));
    EXPECT_EQ(target.get(), top.get());
    EXPECT_EQ(index, 2);
    ASSERT_TRUE(view.GetInsertPosition(rows[1].get(), dmBelow, index, target));
    EXPECT_EQ(target.get(), top.get());
    EXPECT_EQ(index, 1) << "before the item after the gap";
    // Below "Inner 1" means position 1 of the inner list, since the row's own list is the target.
    ASSERT_TRUE(view.GetInsertPosition(rows[3]->children[0].get(), dmBelow, index, target));
    EXPECT_EQ(target.get(), inside.get());
    EXPECT_EQ(index, 1);
    // Without a row the end of the top list is taken, here position 3.
    ASSERT_TRUE(view.GetInsertPosition(nullptr, dmNowhere, index, target));
    EXPECT_EQ(target.get(), top.get());
    EXPECT_EQ(index, 3);
    // A row below a row that stands for no list.
    TListNode* stray = view.Model().InsertNode(rows[1].get(), 0, kNodeKindItem, rows[1]->item,
                                              rows[1]->metadata);
    // Caught by hand and not with EXPECT_THROW, so that the text of the message can be compared as
    // well.
    try {
        view.GetNodeList(stray);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid parent.");
    }
    // For the same row GetInsertPosition answers false and lets no exception out, so a drop there
    // is simply refused.
    EXPECT_FALSE(view.GetInsertPosition(stray, dmAbove, index, target));
}

TEST_F(TextPlaylistTreeView, HeaderClicksSortByTheColumnsValues) {
    // Mixed case and the number 10 make the order telling. A plain text comparison would put
    // "Track 10" ahead of "track 2".
    TRef<IPlaylist> playlist = Fixed({"Track 10", "track 2", "Track 1"});
    Meta(playlist, 0)->SetStartTime(sttCalculated, At(10, 0, 0));
    Meta(playlist, 1)->SetStartTime(sttCalculated, TDateTime(-1));
    Meta(playlist, 2)->SetStartTime(sttCalculated, At(9, 0, 0));
    playlist->GetItem(0)->SetDuration(61);
    playlist->GetItem(1)->SetDuration(600);
    playlist->GetItem(2)->SetDuration(5);
    V& view = Show(playlist, V::kDefaultOptions);
    auto click = [&view](int column) {
        QHeaderView* header = view.header();
        // The middle of the section in viewport coordinates, away from the edges where a press
        // would start resizing the column.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    click(V::colTime);
    // The unknown time is stored as -1 and therefore sorts ahead of real times.
    EXPECT_EQ(RowTitles(view), (TTitles{"track 2", "Track 1", "Track 10"})) << "unknown first";
    click(V::colTitle);
    EXPECT_EQ(RowTitles(view), (TTitles{"Track 1", "track 2", "Track 10"}));
    click(V::colDuration);
    EXPECT_EQ(RowTitles(view), (TTitles{"Track 1", "Track 10", "track 2"}));
    // A second click on the same column turns the order round, while a click on another column
    // starts ascending again.
    click(V::colDuration);
    EXPECT_EQ(RowTitles(view), (TTitles{"track 2", "Track 10", "Track 1"}));
    // Sorting by number brings back the order of the playlist, so sorting has not rearranged the
    // playlist itself.
    click(V::colNumber);
    EXPECT_EQ(RowTitles(view), (TTitles{"Track 10", "track 2", "Track 1"}));
}

class TextPlaylistFileDrop : public TextPlaylistTreeView {
protected:
    // The tone files are made with the sox tool. Where it is missing the tests are skipped on a
    // developer's machine but fail under CI, so that the gap cannot go unnoticed there. In both
    // cases the test body does not run.
    void SetUp() override {
        TextPlaylistTreeView::SetUp();
        if (RunTool("command -v sox").exitCode != 0) {
            if (UnderCI())
                FAIL() << "sox is missing (scripts/install-deps.sh installs it)";
            GTEST_SKIP() << "sox is missing; run scripts/install-deps.sh";
        }
    }
    // Writes half a second of a 440 Hz tone, mono with 16 bits at 8000 Hz, and returns the path.
    // The path is quoted because one of the names contains a space. The check is an EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    std::string Tone(const std::string& path) {
        EXPECT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(path) + " synth 0.5 sine 440")
                      .exitCode,
                  0)
            << path;
        return path;
    }
    // An item that is no file item gives a text that matches no path, so a wrong kind of item
    // shows up in the failure message.
    static std::string FileOf(const TRef<IPlaylistItem>& item) {
        auto file = Supports<IFilePlaylistItem>(item);
        return file ? file->GetFilename() : std::string("(no file)");
    }
};

TEST_F(TextPlaylistFileDrop, DroppedFilesArriveAtTheDropPositionOrWrappedInAContainerWithShift) {
    // A name longer than any fixed buffer of a file name.
    const std::string deep = folder.File(std::string(120, 'd')) + "/" + std::string(120, 'e');
    // The folders must exist before sox writes into them.
    std::filesystem::create_directories(deep);
    const std::vector<std::string> files = {Tone(folder.File("a.wav")), Tone(folder.File("b.wav")),
                                            Tone(deep + "/long tone.wav")};
    // The two folder names and "/long tone.wav" make 255 characters, and the path of the temporary
    // folder brings the total above 256.
    ASSERT_GT(files[2].size(), 256u);
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
    urls.append(QUrl("http://127.0.0.1/elsewhere.wav")); // not a local file: ignored
    data.setUrls(urls);
    TRef<IPlaylist> playlist = Playlist({"One", "Two"});
    V& view = Show(playlist, V::kDefaultOptions);
    // Above row 1 means position 1. The three files take places 1 to 3 in the order of the URLs,
    // and "Two" moves to place 4.
    ASSERT_TRUE(Drop(view, data, RowPoint(view, 1, TSpot::Above)));
    ASSERT_EQ(playlist->GetCount(), 5);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(FileOf(playlist->GetItem(1 + i)), files[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(playlist->GetItem(4)->GetTitle(), "Two");
    // The view must have caught up with the five items before the next drop point is computed from
    // its rows.
    ASSERT_TRUE(Synced(view));
    // With Shift the count grows by one and not by three: a single container is added at the end
    // and holds the files in their order.
    ASSERT_TRUE(Drop(view, data, RowPoint(view, -1, TSpot::On), Qt::ShiftModifier));
    ASSERT_EQ(playlist->GetCount(), 6);
    auto container = Supports<IContainerPlaylistItem>(playlist->GetItem(5));
    ASSERT_TRUE(container);
    auto inner = container->GetPlaylist();
    ASSERT_EQ(inner->GetCount(), 3);
    EXPECT_EQ(FileOf(inner->GetItem(2)), files[2]);
    // Without the option for drops from outside the view refuses them.
    view.SetOptions(V::kOptionDrag);
    EXPECT_FALSE(DragOver(view, data, RowPoint(view, 0, TSpot::On)));
}

TEST_F(TextPlaylistTreeView, ThePropertiesDialogOpensOnADoubleClickWithOption8) {
    TRef<IPlaylist> playlist = Playlist({"One", "Two"});
    struct TCall {
        std::string title;
        // Kept as a plain pointer because it serves only to compare identity.
        IInterface* metadata;
        bool readOnly;
    };
    std::vector<TCall> calls;
    // Takes the place of the dialog and notes what it was given. Its result of 1 reaches
    // AfterEditItem, which is why "after Two 1" is expected below.
    SetEditPlaylistItemDialog([&](QWidget*, const TInstanceRef&, const TRef<IPlaylistItem>& item,
                                  const TRef<IPlaylistItemMetadata>& metadata, bool readOnly) {
        calls.push_back({item->GetTitle(), static_cast<IInterface*>(metadata.get()), readOnly});
        return 1;
    });
    auto& view = Show<TEditRecordingView>(playlist, V::kDefaultOptions | V::kOptionProperties);
    SelectRows(view, {1}, 1);
    const QPoint point = RowPoint(view, 1, TSpot::On);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Two");
    EXPECT_EQ(calls[0].metadata, static_cast<IInterface*>(Meta(playlist, 1).get()));
    EXPECT_FALSE(calls[0].readOnly);
    // The brackets enclose the dialog: one call before it with the item, one after it with the
    // result.
    EXPECT_EQ(view.edits, (std::vector<std::string>{"before Two", "after Two 1"}));
    // Read-only: not on a double click, but from the menu, and read-only.
    view.SetReadOnly(true);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(calls.size(), 1u);
    // Opening the menu brings the state of its actions up to date, so this call stands before
    // isEnabled is read.
    view.PopupMenuPopup();
    ASSERT_TRUE(view.PropertiesAction()->isEnabled());
    view.PropertiesAction()->trigger();
    ASSERT_EQ(calls.size(), 2u);
    // The flag reaches the dialog, which can then show the item without letting it be changed.
    EXPECT_TRUE(calls[1].readOnly);
    // Without option 8 nothing opens.
    view.SetReadOnly(false);
    // The view is writable again, so the missing option alone keeps the dialog shut, for the
    // double click as well as the menu.
    view.SetOptions(V::kDefaultOptions);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    view.PopupMenuPopup();
    EXPECT_FALSE(view.PropertiesAction()->isEnabled());
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
} // namespace kestrova::test

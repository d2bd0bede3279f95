// The browser panes on an instance wired by the program's registrations, as real windows on the
// offscreen platform: the kinds' answers and desktop elements, the folder panes over a folder of
// real sound files made here, the playlist file and recycle bin panes, list navigation and the
// skin's look, and the clock on the instance's manual clock.

#include "browser_fixture.h"

#include "core/clock.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/format_date_time.h"
#include "gui/qt_colors.h"
#include "gui/views/text_playlist_tree_view.h"
#include "playlist/playlist_item_metadata.h"
#include "window/browsers/base_playlist_browser.h"
#include "window/browsers/clock_browser.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QTextEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

namespace kestrova::test {
namespace {

// Makes browser panes through their registered kinds and judges them by what their widgets show,
// what they hand over and what they save. A test writes its settings with Config before
// StartInstance, and makes panes only after it. Folder contents and durations arrive while events
// are processed, so tests wait with ProcessEventsUntil before they read rows. The helpers play a
// double click, record handed-over playlists and wait for a folder pane to come to rest.
class BrowserPanesTest : public BrowserFixture {
protected:
    // One double click on the row of index, as the mouse gives it.
    static void DoubleClickRow(QTreeView& tree, const QModelIndex& index) {
        // A row outside the viewport has a rectangle outside it too, and a click there would miss.
        // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to
        // the tree.
        tree.scrollTo(index);
        const QPoint at = tree.visualRect(index).center();
        // The single click has to come first: Qt's item views take a double click on a row they
        // have not seen pressed as a plain press.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // What a pane hands over, caught.
    struct Handed {
        // The two vectors run in step: modes[i] is the mode that came with lists[i].
        std::vector<TRef<IPlaylist>> lists;
        std::vector<int> modes;
    };
    // The callback holds handed by reference, so handed must live as long as the pane may still
    // hand items over.
    void Catch(TBaseBrowserForm& pane, Handed& handed) {
        pane.OnInsertItems = [&handed](TBaseBrowserForm&, const TRef<IPlaylist>& items, uint8_t mode) {
            handed.lists.push_back(items);
            handed.modes.push_back(mode);
        };
    }

    // The list pane once every file is listed and every duration asked for is known.
    bool FolderSettled(TBaseDirectoryBrowserForm& pane, size_t entries) {
        // Needs at least one expected entry, because front() is called on the shown paths once
        // their count matches. Gives false if the pane does not settle within the wait of
        // ProcessEventsUntil.
        return ProcessEventsUntil([&] {
            if (pane.ShownPaths().size() != entries)
                return false;
            // Called for its side effect: asking for the text is what requests a duration, so the
            // result is dropped.
            for (const std::string& path : pane.ShownPaths())
                pane.DurationText(path);
            // Any cached value but -2 counts as settled, including the -1 that an unreadable file
            // ends with.
            return pane.DurationsIdle() && pane.CachedSeconds(pane.ShownPaths().front()) != -2;
        });
    }
};

// Each kind goes through two rounds, without and with a custom caption, and in each round from
// element to pane to element and to a second pane.
TEST_F(BrowserPanesTest, EveryKindAnswersAndRebuildsItselfFromItsElement) {
    Playlists(1, 1);
    StartInstance();
    const std::string music = folder.File("music");
    std::filesystem::create_directories(music);
    const std::string m3u = folder.File("list.m3u");
    // The file is empty but exists, which keeps this pane off the missing-file path that has a
    // test of its own.
    WriteBytes(m3u, "");
    // attribute names the element attribute holding the kind's folder or file, and value is its
    // content. Both are empty for kinds that save no such thing.
    struct Case {
        std::string classID, description;
        int icon;
        std::string attribute, value;
    };
    const Case cases[] = {
        {"DirectoryBrowser", "Folder", 1, "Directory", music},
        {"DirectoryTreeBrowser", "Folder Tree", 1, "Directory", music},
        {"PlaylistFileBrowser", "Playlist", 2, "Filename", m3u},
        {"RecycleBinBrowser", "Recycle Bin", 0, "", ""},
        {"ClockBrowser", "Clock", 3, "", ""},
        {"LEDClockBrowser", "LED Clock", 3, "", ""},
        {"CommentViewerBrowser", "Comment Viewer", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classID);
        TRef<IBrowserClass> kind = Kind(c.classID);
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->GetClassDescription(), c.description);
        EXPECT_EQ(kind->GetImageIndex(), c.icon);
        for (const std::string caption : {"", "Jingles"}) {
            TRef<XmlDocument> document = XmlDocument::Create();
            XmlElement source = document->CreateElement(c.classID);
            // Without a caption the attribute is left out, not written empty; the saved element is
            // held to the same rule below.
            if (!caption.empty())
                source.SetAttribute("Caption", caption);
            if (!c.attribute.empty())
                source.SetAttribute(c.attribute, c.value);
            TBaseBrowserForm& pane = Keep(kind->CreateBrowserFromXML(Inst(), source));
            EXPECT_EQ(pane.ClassID(), c.classID);
            EXPECT_EQ(pane.CustomCaption(), caption);
            // A custom caption wins, then the folder path for the two kinds with icon 1, then the
            // description. Without a caption DirectoryBrowser shows its path, while
            // PlaylistFileBrowser, with a value but icon 2, shows "Playlist".
            const std::string shown = !caption.empty() ? caption : !c.value.empty() && c.icon == 1 ? c.value
                                                                                          : c.description;
            EXPECT_EQ(pane.GetCaption(), shown);
            // The suffix belongs to the display caption alone: a tree pane named "Jingles" gives
            // "Jingles" from GetCaption and "Jingles (Tree)" here.
            EXPECT_EQ(pane.GetDisplayCaption(),
                      c.classID == "DirectoryTreeBrowser" ? shown + " (Tree)" : shown);
            XmlElement saved = pane.SaveToXML(document);
            EXPECT_EQ(saved.NodeName(), c.classID);
            EXPECT_EQ(saved.HasAttribute("Caption"), !caption.empty());
            EXPECT_EQ(saved.GetAttribute("Caption"), caption);
            if (!c.attribute.empty()) {
                EXPECT_EQ(saved.GetAttribute(c.attribute), c.value);
            }
            // Built from what the first pane saved, not from the table, so a value lost in saving
            // or in loading shows up as a difference between the two panes.
            TBaseBrowserForm& again = Keep(kind->CreateBrowserFromXML(Inst(), saved));
            EXPECT_EQ(again.ClassID(), c.classID);
            EXPECT_EQ(again.GetCaption(), pane.GetCaption());
            EXPECT_EQ(again.SaveToXML(document).GetAttribute(c.attribute), saved.GetAttribute(c.attribute));
        }
    }
}

TEST_F(BrowserPanesTest, TheListPaneShowsTheFolderSoundFilesAndTheTreePaneTheFoldersToo) {
    Playlists(1, 1);
    StartInstance();
    const std::string music = MakeMusicFolder();
    TBaseDirectoryBrowserForm& list = MakeFolderPane("DirectoryBrowser", music);
    // The folder is listed while events run, so the row count is waited for; on failure the
    // message gives the count reached.
    ASSERT_TRUE(ProcessEventsUntil([&] { return RowTexts(*list.Tree()).size() == 5; }))
        << RowTexts(*list.Tree()).size();
    std::vector<std::string> rows = RowTexts(*list.Tree());
    // Sorting takes the pane's own row order out of the check. std::sort compares bytes, which
    // puts the capital B of "B.WAV" ahead of "a.mp3".
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"B.WAV", "a.mp3", "broken.mp3", "c.flac", "long.wav"}));

    TBaseDirectoryBrowserForm& tree = MakeFolderPane("DirectoryTreeBrowser", music);
    // The same five files and the folder "sub", which the list pane leaves out.
    ASSERT_TRUE(ProcessEventsUntil([&] { return RowTexts(*tree.Tree()).size() == 6; }));
    const QModelIndex sub = tree.IndexOfPath(music + "/sub");
    ASSERT_TRUE(sub.isValid());
    // The rows below a folder are waited for again after expanding, since they too come in through
    // the event loop.
    tree.Tree()->expand(sub);
    ASSERT_TRUE(ProcessEventsUntil([&] { return tree.Tree()->model()->rowCount(sub) == 1; }));
    EXPECT_EQ(tree.Tree()->model()->index(0, 0, sub).data().toString(), QStringLiteral("d.wav"));
    EXPECT_EQ(tree.GetDisplayCaption(), music + " (Tree)");
}

TEST_F(BrowserPanesTest, DurationsAreMadeOnceOffTheGuiThreadAndShowHoursFromAnHourOn) {
    Playlists(1, 1);
    StartInstance();
    const std::string music = MakeMusicFolder();
    TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", music);
    ASSERT_TRUE(FolderSettled(pane, 5));
    // FolderSettled looks at the cached value of the first path only, so these two texts get their
    // own wait. 205 seconds read 03:25; 3900 seconds pass the hour and read 1:05:00, with no
    // leading zero on the hour.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return pane.DurationText(music + "/a.mp3") == "03:25" &&
               pane.DurationText(music + "/long.wav") == "1:05:00";
    })) << pane.DurationText(music + "/a.mp3") << " " << pane.DurationText(music + "/long.wav");
    // A file whose length cannot be read shows an empty text and keeps -1 in the cache, which
    // tells it apart from one not yet looked at.
    EXPECT_EQ(pane.DurationText(music + "/broken.mp3"), "");
    EXPECT_EQ(pane.CachedSeconds(music + "/broken.mp3"), -1);
    EXPECT_FALSE(pane.Tree()->isColumnHidden(1));
    EXPECT_EQ(pane.Tree()->header()->sectionSize(1), 54);

    // One item per listed file, the broken one included.
    const int64_t made = pane.FileItemsMade();
    EXPECT_EQ(made, 5);
    // Scrolling, repainting and asking directly all call for the durations again. The answers must
    // come from the cache, also for the broken file, whose failure must not lead to another try.
    for (int round = 0; round < 3; ++round) {
        pane.Tree()->verticalScrollBar()->setValue(round % 2);
        pane.Tree()->viewport()->repaint();
        for (const std::string& path : pane.ShownPaths())
            pane.DurationText(path);
        QApplication::processEvents();
    }
    // The count is compared only when no work is pending, or an item still being made could be
    // missed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane.DurationsIdle(); }));
    EXPECT_EQ(pane.FileItemsMade(), made);

    // Refresh drops the cached durations, so all five files are read again and the count goes from
    // 5 to 10.
    pane.Refresh();
    ASSERT_TRUE(FolderSettled(pane, 5));
    EXPECT_EQ(pane.FileItemsMade(), made + 5);
}

TEST_F(BrowserPanesTest, WithoutFileDurationsTheColumnIsHiddenAndNothingIsMade) {
    Playlists(1, 1);
    Config("gui", "[Browser]\nFileDuration=off");
    StartInstance();
    const std::string music = MakeMusicFolder();
    TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", music);
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 5; }));
    EXPECT_TRUE(pane.Tree()->isColumnHidden(1));
    // Asking for a text is what would start the work, so every path is asked before the count is
    // checked: the answer is empty and no item is made.
    for (const std::string& path : pane.ShownPaths())
        EXPECT_EQ(pane.DurationText(path), "");
    EXPECT_EQ(pane.FileItemsMade(), 0);
}

TEST_F(BrowserPanesTest, ADoubleClickHandsOneFileOverAndTwoSelectedFilesMakeTwoItems) {
    Playlists(1, 1);
    StartInstance();
    const std::string music = MakeMusicFolder();
    TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", music);
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 5; }));
    Handed handed;
    Catch(pane, handed);
    DoubleClickRow(*pane.Tree(), pane.IndexOfPath(music + "/a.mp3"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !handed.lists.empty(); }));
    // Exactly one list: the single click that goes before the double click must not hand anything
    // over.
    ASSERT_EQ(handed.lists.size(), 1u);
    EXPECT_EQ(handed.modes[0], 0);
    ASSERT_EQ(handed.lists[0]->GetCount(), 1);
    EXPECT_EQ(Supports<IFilePlaylistItem>(handed.lists[0]->GetItem(0))->GetFilename(), music + "/a.mp3");
    // Enter on the selected file does the same.
    QTest::keyClick(pane.Tree(), Qt::Key_Return);
    // No wait here: the list has been handed over by the time keyClick returns.
    ASSERT_EQ(handed.lists.size(), 2u);
    EXPECT_EQ(handed.lists[1]->GetCount(), 1);

    ASSERT_TRUE(pane.SelectPath(music + "/a.mp3"));
    // The second argument adds the file to the selection instead of replacing it, so both files
    // stay selected.
    ASSERT_TRUE(pane.SelectPath(music + "/B.WAV", true));
    TRef<IPlaylist> items = pane.GetItems();
    ASSERT_EQ(items->GetCount(), 2);
    // A set, because the order of the two items is not part of the check.
    std::set<std::string> files;
    for (int i = 0; i < 2; ++i) {
        TRef<IFilePlaylistItem> item = Supports<IFilePlaylistItem>(items->GetItem(i));
        ASSERT_TRUE(item);
        files.insert(item->GetFilename());
        EXPECT_GT(item->GetDuration(), 0);
    }
    EXPECT_EQ(files, (std::set<std::string>{music + "/a.mp3", music + "/B.WAV"}));
}

// A file created in a shown folder: listed without Refresh only when the pane follows changes.
class BrowserPanesWatchTest : public BrowserPanesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BrowserPanesWatchTest, NewFilesShowAtOnceOnlyWithAutoUpdate) {
    const bool autoUpdate = GetParam();
    Playlists(1, 1);
    Config("gui", std::string("[Browser]\nDirectoryAutoUpdate=") + (autoUpdate ? "on" : "off"));
    StartInstance();
    const std::string music = folder.File("watched");
    std::filesystem::create_directories(music);
    Tool("sox -n -r 8000 -c 1 " + ShellQuote(music + "/one.wav") + " synth 1 sine 440");
    TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", music);
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 1; }));
    Tool("sox -n -r 8000 -c 1 " + ShellQuote(music + "/two.wav") + " synth 1 sine 440");
    // With auto update the wait ends once the second file is listed. Without it the wait runs its
    // full time and gives false, so that round is the slower one.
    EXPECT_EQ(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 2; }), autoUpdate);
    // Refresh must bring the list to two files in both rounds, whatever the setting.
    pane.Refresh();
    EXPECT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Watching, BrowserPanesWatchTest, ::testing::Bool());

TEST_F(BrowserPanesTest, APaneWhoseFolderWentKeepsItsPathAndShowsNothing) {
    Playlists(1, 1);
    StartInstance();
    // Only the path is formed; the folder is never created.
    const std::string gone = folder.File("gone");
    TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", gone);
    // Rows are counted below the view's root index, because those are the ones the view shows.
    EXPECT_EQ(pane.Tree()->model()->rowCount(pane.Tree()->rootIndex()), 0);
    pane.Refresh();
    // The path has to outlast a failed listing and a Refresh, so that the saved element still
    // names the folder.
    EXPECT_EQ(pane.Directory(), gone);
    EXPECT_EQ(pane.Tree()->model()->rowCount(pane.Tree()->rootIndex()), 0);
    EXPECT_EQ(pane.SaveToXML(XmlDocument::Create()).GetAttribute("Directory"), gone);
}

// The folder panes' own menu in place of the shell's, only with the feature.
class BrowserPanesMenuTest : public BrowserPanesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BrowserPanesMenuTest, TheContextMenuCopiesTheFileOnlyWithTheFeature) {
    const bool feature = GetParam();
    {
        Playlists(1, 1);
        if (!feature)
            Config("Kestrova", "[EnabledFeatures]\nDirectoryContextMenu=off");
        else
            Config("Kestrova", "[EnabledFeatures]\nDirectoryContextMenu=on");
        StartInstance();
        // Makes sure the setting reached the instance, since both rounds rest on it.
        ASSERT_EQ(instance->GetFeatures().Contains(kfDirectoryContextMenu), feature);
        const std::string music = MakeMusicFolder();
        TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", music);
        ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 5; }));
        const QModelIndex index = pane.IndexOfPath(music + "/c.flac");
        const QPoint at = pane.Tree()->visualRect(index).center();
        // The event carries the position twice, in viewport and in screen coordinates. It is sent
        // to the viewport, where a real right click on the row would arrive.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane.Tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(pane.Tree()->viewport(), &event);
        QApplication::processEvents();
        QMenu* menu = pane.ContextMenu();
        // Without the feature no menu of the pane's own may exist, so there is nothing more to
        // check in that round.
        ASSERT_EQ(menu != nullptr, feature);
        if (!feature)
            return;
        EXPECT_TRUE(menu->isVisible());
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        EXPECT_EQ(texts, (QStringList{"Open", "Open Containing Folder", "Copy"}));
        // Relies on "Copy" being the last action; a new entry after it would be triggered instead.
        menu->actions().last()->trigger();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_TRUE(data && data->hasUrls());
        // The clipboard gets the file as a local file URL, not its path as text.
        EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(music + "/c.flac"))});
        menu->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Feature, BrowserPanesMenuTest, ::testing::Bool());

TEST_F(BrowserPanesTest, APlaylistFilePaneShowsItsEntriesAndHandsOverClones) {
    Playlists(1, 1);
    StartInstance();
    const std::string music = MakeMusicFolder();
    const std::string m3u = folder.File("three.m3u");
    WriteBytes(m3u, music + "/a.mp3\r\n" + music + "/B.WAV\r\n" + music + "/c.flac\r\n");
    auto* kind = Kind("PlaylistFileBrowser").get();
    TRef<XmlDocument> document = XmlDocument::Create();
    XmlElement element = document->CreateElement("PlaylistFileBrowser");
    element.SetAttribute("Filename", m3u);
    auto& pane = Keep<TPlaylistFileBrowserForm>(kind->CreateBrowserFromXML(Inst(), element));
    ASSERT_EQ(pane.Playlist()->GetCount(), 3);
    TTextPlaylistTreeView& view = *pane.View();
    ASSERT_EQ(view.model()->rowCount(), 3);
    // Hidden columns stay in the model, so the view is asked which ones a user sees.
    QStringList visible;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        if (!view.isColumnHidden(column))
            visible << view.model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(visible, (QStringList{"#", "Title", "Artist", "Duration"}));

    Handed handed;
    Catch(pane, handed);
    // Row 1 is the second entry, B.WAV. The click lands in column 2, as a double click anywhere in
    // the row is to hand it over.
    DoubleClickRow(view, view.model()->index(1, 2));
    ASSERT_EQ(handed.lists.size(), 1u);
    ASSERT_EQ(handed.lists[0]->GetCount(), 1);
    // Same title but another object: what the receiver does to the handed item must not reach the
    // pane's own list.
    EXPECT_NE(handed.lists[0]->GetItem(0).get(), pane.Playlist()->GetItem(1).get());
    EXPECT_EQ(handed.lists[0]->GetItem(0)->GetTitle(), pane.Playlist()->GetItem(1)->GetTitle());
    EXPECT_TRUE(handed.lists[0]->GetMetadata(0));
}

TEST_F(BrowserPanesTest, AMissingPlaylistFileShowsNoRowsWarnsFromTheDesktopAndRaisesOnRefresh) {
    Playlists(1, 1);
    StartInstance();
    const std::string missing = folder.File("missing.m3u");
    TRef<XmlDocument> document = XmlDocument::Create();
    XmlElement element = document->CreateElement("PlaylistFileBrowser");
    element.SetAttribute("Filename", missing);
    auto& pane = Keep<TPlaylistFileBrowserForm>(
        Kind("PlaylistFileBrowser")->CreateBrowserFromXML(Inst(), element));
    // Creating the pane from its element does not throw over the missing file; the failure goes to
    // the log as a warning, and the desktop can still open.
    EXPECT_EQ(pane.Playlist()->GetCount(), 0);
    bool warned = false;
    TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
    {
        // One bracket covers the count and the walk, so both see the same list; the braces end it
        // before the pane is used again.
        TReadBracket bracket(entries.get());
        for (int32_t i = 0; i < entries->GetCount(); ++i)
            warned |= entries->GetItem(i)->GetCategory() == lcWarning &&
                      entries->GetItem(i)->GetMessage().find("missing.m3u") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    // A Refresh asked for directly does raise the error, unlike the load from the element, and
    // leaves the list empty.
    EXPECT_THROW(pane.Refresh(), std::exception);
    EXPECT_EQ(pane.Playlist()->GetCount(), 0);
}

TEST_F(BrowserPanesTest, TheRecycleBinShowsWhenEachItemStartedAndOnlyTimeAndTitle) {
    Playlists(1, 1);
    StartInstance();
    TRef<IRecycleBinPlaylist> bin = instance->GetRecycleBin();
    TRef<IPlaylistItem> started(instance->GetFactory()->CreateSilencePlaylistItem().get());
    started->SetTitle("Started");
    TRef<IPlaylistItemMetadata> metadata = New<TPlaylistItemMetadata>(Inst());
    const TDateTime when = EncodeDateTime(TDateTimeParts{2026, 3, 2, 9, 15, 30, 0});
    metadata->SetStartTime(sttStarted, when);
    // This item has a start time in its metadata; the next one is added with none at all and must
    // show "-" in the time column.
    bin->AddWithMetadata(IBaseList::TItem(started.get()), IBaseList::TItem(metadata.get()));
    TRef<IPlaylistItem> bare(instance->GetFactory()->CreateSilencePlaylistItem().get());
    bare->SetTitle("Bare");
    bin->AddWithMetadata(IBaseList::TItem(bare.get()), nullptr);

    auto& pane = Keep<TRecycleBinBrowserForm>(Kind("RecycleBinBrowser")->CreateBrowser(Inst()));
    TTextPlaylistTreeView& view = *pane.View();
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.model()->rowCount() == 2; }));
    QStringList visible;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        if (!view.isColumnHidden(column))
            visible << view.model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(visible, (QStringList{"Time", "Title"}));
    // Keyed by title, so the test does not depend on the order in which the bin lists its items.
    std::map<std::string, std::string> times;
    for (int row = 0; row < 2; ++row)
        times[view.model()->index(row, TTextPlaylistTreeView::colTitle).data().toString().toStdString()] =
            view.model()->index(row, TTextPlaylistTreeView::colTime).data().toString().toStdString();
    // The expected text comes from the same formatter, which pins down the time shown and not the
    // way it is written.
    EXPECT_EQ(times["Started"], FormatDateTimeEx("tt", when));
    EXPECT_EQ(times["Bare"], "-");
}

TEST_F(BrowserPanesTest, NavigationMovesTheFocusAndTogglesTheFocusedRowOnly) {
    Playlists(1, 1);
    StartInstance();
    const std::string music = MakeMusicFolder();
    TBaseDirectoryBrowserForm& pane = MakeFolderPane("DirectoryBrowser", music);
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 5; }));
    QTreeView& tree = *pane.Tree();
    tree.setCurrentIndex(QModelIndex());
    tree.clearSelection();
    // Command 9 toggles the focused row. With no current row it must do nothing, not pick one.
    pane.ExecuteNavigation(9, "");
    EXPECT_TRUE(tree.selectionModel()->selectedRows().isEmpty());
    tree.setCurrentIndex(tree.model()->index(0, 0, tree.rootIndex()));
    // Command 4 moves the focus one row down, here from row 0 to row 1.
    pane.ExecuteNavigation(4, "");
    EXPECT_EQ(tree.currentIndex().row(), 1);
    // Clears the selection but leaves the current row in place, so the first toggle starts from an
    // unselected row 1 and the second one takes it back.
    tree.selectionModel()->clearSelection();
    pane.ExecuteNavigation(9, "");
    EXPECT_EQ(tree.selectionModel()->selectedRows().size(), 1);
    pane.ExecuteNavigation(9, "");
    EXPECT_TRUE(tree.selectionModel()->selectedRows().isEmpty());
    // These commands have no effect in a list pane: neither the focus nor the selection may
    // change.
    for (uint8_t command : {1, 2, 7, 8}) {
        pane.ExecuteNavigation(command, "");
        EXPECT_EQ(tree.currentIndex().row(), 1);
        EXPECT_TRUE(tree.selectionModel()->selectedRows().isEmpty());
    }
}

TEST_F(BrowserPanesTest, TheSkinGivesTheRowHeightAndTheBackground) {
    Playlists(1, 1);
    Config("skin", "[Browser]\nBackgroundColor=$800000\nFontSize=12");
    StartInstance();
    auto& pane = Keep<TRecycleBinBrowserForm>(Kind("RecycleBinBrowser")->CreateBrowser(Inst()));
    const QFont font = pane.Tree()->font();
    // pixelSize gives -1 for a font set in points, hence the conversion. At 96 dots per inch, 12
    // points are 12 * 96 / 72 = 16 pixels.
    const int pixels = font.pixelSize() > 0
                           ? font.pixelSize()
                           : static_cast<int>(std::lround(font.pointSizeF() * pane.Tree()->logicalDpiY() / 72.0));
    EXPECT_EQ(pixels, 16);
    EXPECT_EQ(pane.NodeHeight(), 23);
    const QImage image = pane.Tree()->viewport()->grab().toImage();
    // The bin is empty, so a point near the lower edge shows bare background. The skin writes
    // colors as blue, green, red: $800000 is blue 0x80, not red.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 5), QColor(0, 0, 0x80));
}

TEST_F(BrowserPanesTest, ACommentViewerShowsTheCommentOfTheFirstDroppedItem) {
    Playlists(1, 1);
    Config("skin", "[CommentViewerBrowser]\nBackgroundColor=$004000");
    StartInstance();
    auto& recycled = Keep<TRecycleBinBrowserForm>(Kind("RecycleBinBrowser")->CreateBrowser(Inst()));
    for (const char* comment : {"Read the weather first", "Then the traffic"}) {
        TRef<IPlaylistItem> item(instance->GetFactory()->CreateSilencePlaylistItem().get());
        item->SetComment(comment);
        instance->GetRecycleBin()->Add(IBaseList::TItem(item.get()));
    }
    TTextPlaylistTreeView& view = *recycled.View();
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.model()->rowCount() == 2; }));
    // Selects both items and has the view fill the drag data, which stands for the start of a
    // drag. The events below carry only a pointer to data, so it must outlive them.
    view.selectAll();
    QMimeData data;
    view.MarkDragData(data);

    auto& viewer = Keep<TCommentViewerBrowserForm>(Kind("CommentViewerBrowser")->CreateBrowser(Inst()));
    EXPECT_EQ(viewer.Memo()->palette().color(QPalette::Base), QColor(0, 0x40, 0));
    // A text edit is a scroll area, and drags over its text arrive at the viewport.
    QWidget* target = viewer.Memo()->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Read from the bin and not written out, as the bin's order decides which of the two comments
    // is first.
    const std::string first = instance->GetRecycleBin()->GetItem(0)->GetComment();
    EXPECT_EQ(viewer.Memo()->toPlainText().toStdString(), first);

    // Data from elsewhere is not taken.
    QMimeData foreign;
    foreign.setText(QStringLiteral("plain"));
    QDragEnterEvent other(at, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    // Starts the event as refused. The check that follows is on the text: data without the view's
    // mark must leave the shown comment as it was.
    other.setAccepted(false);
    QApplication::sendEvent(target, &other);
    EXPECT_EQ(viewer.Memo()->toPlainText().toStdString(), first);
}

TEST_F(BrowserPanesTest, TheClockShowsTheCorrectedClock) {
    TManualClock clock(EncodeDateTime(TDateTimeParts{2026, 3, 2, 10, 0, 0, 0}), 1000000);
    // Set before the instance starts, so that it runs on this clock from the beginning.
    SetClock(&clock);
    Playlists(1, 1);
    StartInstance();
    auto& pane = Keep<TClockBrowserForm>(Kind("ClockBrowser")->CreateBrowser(Inst()));
    // Ticked by hand, so the label changes when the test says so and not when a timer fires.
    pane.Tick();
    EXPECT_EQ(pane.TimeLabel()->text(), QStringLiteral("10:00:00"));
    // TDateTime counts in days, so 90.0 / 86400 is 90 seconds and 10:00:00 becomes 10:01:30.
    instance->SetTimeCorrection(TDateTime(90.0 / 86400));
    pane.Tick();
    EXPECT_EQ(pane.TimeLabel()->text(), QStringLiteral("10:01:30"));
    // The order matters: panes go before the instance they belong to, and the instance before the
    // clock it reads. The clock is a local, so it must be unset before the test body ends. Keep to
    // EXPECT in this test, since a failing ASSERT would return before these lines.
    panes.clear();
    EndHeadlessPlayoutInstance(instance);
    SetClock(nullptr);
}

} // namespace
} // namespace kestrova::test

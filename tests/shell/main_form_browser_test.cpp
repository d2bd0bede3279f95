// The browser host in the main window of the mode "playout": where it stands, the recycle bin
// pane of the first show, a file handed over from a folder pane landing in playlist 1, and its
// element in the desktop the window saves. Closing the window frees it after the engine let go.

#include "browser_fixture.h"

#include "core/contracts/playlist_item_kinds.h"
#include "playout/playback_control.h"
#include "shell/browser_host/base_browser_host.h"
#include "window/playback_form.h"
#include "window/playback_tree_view.h"

namespace kestrova::test {
namespace {

// The checks run inside the shown window, through the body given to RunMainWindow. The main test
// follows a file from a folder pane into the playlist: it focuses an item, asks the view where an
// insertion would go, double-clicks the file and looks for it at that position. It then saves the
// desktop and reads the XML back to find both panes. Configuration is written before the window
// starts.
class MainFormBrowserTest : public BrowserFixture {};

TEST_F(MainFormBrowserTest, TheHostStandsInTheRightColumnAndHandsAFileToPlaylistOne) {
    Playlists(1, 2);
    const std::string music = MakeMusicFolder();
    RunMainWindow([&](TAutoMainForm& form) {
        TBaseBrowserHostForm* host = form.BrowserHost();
        ASSERT_TRUE(host);
        EXPECT_TRUE(form.RightPanel()->isVisible());
        EXPECT_TRUE(form.RightPanel()->isAncestorOf(host));
        EXPECT_TRUE(host->isVisible());
        ASSERT_EQ(host->BrowserCount(), 1) << "the first show's recycle bin";
        EXPECT_EQ(host->Browser(0)->ClassID(), "RecycleBinBrowser");

        TPlaybackForm& window = *form.PlaylistWindow(0);
        // Three items, so that the insertion point can lie inside the list and differ from simply
        // appending.
        for (const char* title : {"A", "B", "C"}) {
            TRef<IDummyPlaylistItem> item = instance->GetFactory()->CreateDummyPlaylistItem();
            item->SetTitle(title);
            window.Control().Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.get())));
        }
        Settle();
        // The view is brought up to date with the added items before a node is looked up in it.
        window.View().DeliverPendingMessages();
        TPlaybackTreeView& view = window.View();
        // Item 1 is "B", the middle one.
        TListNode* node = view.FindNodeByItem(TRef<IInterface>(window.Control().GetItem(1).get()));
        ASSERT_TRUE(node);
        view.setCurrentIndex(view.Model().IndexOf(node, 0));
        // The view itself names the insertion position, so the test does not fix whether a file
        // lands before or after the focused item.
        int32_t expected = -1;
        TRef<IBaseList> target;
        ASSERT_TRUE(view.GetFocusedInsertPosition(expected, target));

        host->HotFolderClick(music);
        // Pane 0 is the recycle bin, so the folder just opened is pane 1.
        auto& pane = static_cast<TBaseDirectoryBrowserForm&>(*host->Browser(1));
        // The pane lists its folder while events run; looking up a path before all five entries
        // are shown could miss the file.
        ASSERT_TRUE(ProcessEventsUntil([&] { return pane.ShownPaths().size() == 5; }));
        const QModelIndex index = pane.IndexOfPath(music + "/a.mp3");
        // Scrolled into view first, because visualRect gives viewport coordinates and a row
        // outside the viewport could not be clicked. The clicks go to the viewport for the same
        // reason.
        pane.Tree()->scrollTo(index);
        const QPoint at = pane.Tree()->visualRect(index).center();
        QTest::mouseClick(pane.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(pane.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // Three items plus the file. A second insertion by the single click before the double
        // click would give five.
        ASSERT_EQ(window.Control().GetCount(), 4);
        auto* file = dynamic_cast<IFilePlaylistItem*>(window.Control().GetItem(expected).get());
        ASSERT_TRUE(file) << "at " << expected;
        EXPECT_EQ(file->GetFilename(), music + "/a.mp3");

        const std::string desktop = folder.File("with-browsers.kvd");
        form.Engine().SaveDesktopAs(desktop);
        TRef<XmlDocument> saved = XmlDocument::Create();
        saved->LoadFromFile(desktop);
        XmlElement browsers = saved->DocumentElement().FirstChild("Browsers");
        ASSERT_TRUE(browsers);
        // One element for the recycle bin and one for the folder, in pane order, so the folder's
        // path is read from the second.
        ASSERT_EQ(browsers.ChildElements().size(), 2u);
        EXPECT_EQ(browsers.ChildElements()[1].GetAttribute("Directory"), music);
    });
}

TEST_F(MainFormBrowserTest, TheOldLookIsChosenByItsOption) {
    Playlists(1, 1);
    Config("gui", "[Browser]\nOldStyle=on");
    RunMainWindow([](TAutoMainForm& form) {
        ASSERT_TRUE(form.BrowserHost());
        // findChild searches all levels below the host and returns null when no tab widget has
        // that name.
        EXPECT_TRUE(form.BrowserHost()->findChild<QTabWidget*>(QStringLiteral("pcMain")));
    });
}

} // namespace
} // namespace kestrova::test

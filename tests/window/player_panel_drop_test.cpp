// Drags onto and from a playlist player panel: rows of the playlist view, refusals, files and
// playlists of other programs through the drop target, and the panel as a drag source.

#include "player_panel_fixture.h"

#include "core/contracts/playlist_item_kinds.h"
#include "core/exceptions.h"
#include "gui/clipboard.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "core/factory_class_adapter.h"
#include "playlist/file_playlist_item.h"
#include "../gui/gui_test_support.h"
#include "window/playlist_drop_target.h"

#include <QUrl>

namespace kestrova::test {
namespace {

// Simulates drags over and drops onto player panels and checks which item, if any, ends up in the
// player. The helpers build the dragged data in three shapes: selected rows of the playlist view,
// a serialized playlist in the program's own clipboard format, and file URLs. Panel tests send
// that data through PanelDragOver or PanelDrop, let SettlePanels empty the queues and then read
// the player from control. One test drives a TPlaylistDropTarget directly, and the last one asks a
// panel for the data it offers as a drag source. Tests that call Tones need sox on the machine.
class PlayerPanelDrops : public PlayerPanelFixture {
protected:
    // Rows are counted under parent. The list must not be empty, because its first entry is
    // dereferenced to become the current index.
    void SelectRows(TPlaybackTreeView& view, std::initializer_list<int> rows,
                    TListNode* parent = nullptr) {
        // NoUpdate moves the current index without selecting it, and clearSelection then leaves
        // that index where it is, so only the loop below decides what is selected.
        view.selectionModel()->setCurrentIndex(view.Model().IndexOf(Row(view, *rows.begin(), parent)),
                                               QItemSelectionModel::NoUpdate);
        view.selectionModel()->clearSelection();
        for (int row : rows)
            view.selectionModel()->select(view.Model().IndexOf(Row(view, row, parent)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // CreateDragMimeData hands back a raw pointer, and the caller of RowsOf becomes its owner.
    std::unique_ptr<QMimeData> RowsOf(TPlaybackTreeView& view, std::initializer_list<int> rows,
                                      TListNode* parent = nullptr) {
        SelectRows(view, rows, parent);
        return std::unique_ptr<QMimeData>(view.CreateDragMimeData());
    }
    static QString PlaylistMime() {
        return ToQString(ClipboardFormatMime(RegisterClipboardFormatName("Kestrova Playlist")));
    }
    // Data in the program's own format, as another running copy drags it: items of files.
    std::unique_ptr<QMimeData> ForeignPlaylist(const std::vector<std::string>& titles) {
        // One file is made per title, so files[i] and titles[i] belong together. With no titles no
        // file is made, and the result is a well-formed playlist without items.
        TRef<IPlaylist> list = factory->CreatePlaylist();
        const auto files = Tones(static_cast<int>(titles.size()));
        for (size_t i = 0; i < titles.size(); ++i) {
            TRef<IPlaylistItem> item = factory->CreatePlaylistItemFromFile(files[i], {fitDuration});
            item->SetTitle(titles[i]);
            list->Add(IBaseList::TItem(item.get()));
        }
        auto data = std::make_unique<QMimeData>();
        // Only the XML text travels in the data. The list itself is released on return, so the
        // receiver has to rebuild the items from their text.
        data->setData(PlaylistMime(), QByteArray::fromStdString(list->GetXMLUTF8(ofIndent, false)));
        return data;
    }
    // Names count from 1, so Tones(2) gives "tone 1.wav" and "tone 2.wav"; a second call in the
    // same test writes the same names again. A failed sox run is recorded as a test failure, but
    // its path is returned all the same.
    std::vector<std::string> Tones(int count) {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            files.push_back(folder.Path() + "/tone " + std::to_string(i + 1) + ".wav");
            // The file name contains a space, so the path has to be quoted for the shell.
            EXPECT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(files.back()) +
                              " synth 0.5 sine 440")
                          .exitCode,
                      0);
        }
        return files;
    }
    static std::unique_ptr<QMimeData> UrlsOf(const std::vector<std::string>& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& file : files)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
        data->setUrls(urls);
        return data;
    }
    // Searches all entries the logger holds and clears none, so text logged by an earlier step of
    // the same test also matches. Pass a part that only the step under test can write.
    bool LoggedAtDebug(const std::string& part) {
        for (const auto& entry : instance->Logger().Entries())
            if (entry.category == lcDebug && entry.message.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(PlayerPanelDrops, RowsOfThePlaylistViewLoadOneItemOrOneContainer) {
    MakePanelWorld(6);
    TPlaybackTreeView& view = View();
    TOrdinaryPlayerForm& first = Panel(0);
    TOrdinaryPlayerForm& second = Panel(1);

    // Rows count from 0 and the titles from 1, so row 2 is the item titled "3".
    auto one = RowsOf(view, {2});
    ASSERT_TRUE(PanelDrop(first, *one));
    SettlePanels();
    ASSERT_TRUE(control->GetPlayer(0).GetItem());
    EXPECT_EQ(control->GetPlayer(0).GetItem()->GetTitle(), "3");
    // Empties the player so that the next drop on the same panel starts from the same state as the
    // first.
    control->GetPlayer(0).Unload();
    SettlePanels();

    auto three = RowsOf(view, {3, 4, 5});
    // Shift turns several rows into a hook container, whose title is joined from the titles of its
    // items: rows 3, 4 and 5 give "4, 5, 6".
    ASSERT_TRUE(PanelDrop(first, *three, Qt::ShiftModifier));
    SettlePanels();
    auto hook = Supports<IContainerPlaylistItem>(control->GetPlayer(0).GetItem());
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook->GetTitle(), "4, 5, 6");
    EXPECT_EQ(hook->GetArtistsString(), "Hook Container");
    EXPECT_EQ(hook->GetPlaylist()->GetCount(), 3);

    // The same data is dropped again without Shift, now on the other panel, and gives an ordinary
    // container with a fixed title.
    ASSERT_TRUE(PanelDrop(second, *three));
    SettlePanels();
    auto box = Supports<IContainerPlaylistItem>(control->GetPlayer(1).GetItem());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetTitle(), "Container");
    ASSERT_EQ(box->GetPlaylist()->GetCount(), 3);
    // Index 2 is the last of the three, so the container keeps the order of the rows.
    EXPECT_EQ(box->GetPlaylist()->GetItem(2)->GetTitle(), "6");
}

TEST_F(PlayerPanelDrops, RowsInsideAContainerOfTheSamePlaylistAreRefused) {
    MakePanelWorld(2);
    TRef<IContainerPlaylistItem> box = factory->CreateContainerPlaylistItem();
    for (const char* title : {"c1", "c2"}) {
        TRef<IPlaylistItem> item = Silence(5);
        item->SetTitle(title);
        box->GetPlaylist()->Add(IBaseList::TItem(item.get()));
    }
    // Two items are already there, so the container lands in row 2, which is the parent used for
    // the inner row below.
    control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(box.get())));
    SettlePanels();
    TPlaybackTreeView& view = View();
    TOrdinaryPlayerForm& panel = Panel(0);
    auto inner = RowsOf(view, {0}, Row(view, 2));
    // The view does produce drag data for the inner row, so the refusal that follows is the
    // panel's own decision.
    ASSERT_TRUE(inner);
    EXPECT_FALSE(PanelDragOver(panel, *inner));
    auto top = RowsOf(view, {1});
    EXPECT_TRUE(PanelDragOver(panel, *top)) << "a top-level row is taken";
}

TEST_F(PlayerPanelDrops, ARefusedOpenIsShownAndThePlayerKeepsItsState) {
    MakePanelWorld(3);
    TOrdinaryPlayerForm& panel = Panel(0);
    TOrdinaryPlayerControl& player = Play(0, 0);
    TPlaybackTreeView& view = View();
    auto row = RowsOf(view, {2});
    EXPECT_FALSE(PanelDragOver(panel, *row)) << "a playing player takes nothing";
    std::string shown;
    // Queued before DropItems, because the modal message would otherwise wait with nobody to close
    // it. The lambda writes to shown by reference, which stays alive until the end of the test.
    WhenIdle([&shown] {
        if (auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal())) {
            shown = dialog->GetFormText();
            dialog->close();
        }
    });
    TRef<IPlaylist> list = factory->CreatePlaylist();
    list->Add(IBaseList::TItem(ItemAt(2).get()));
    // Calls the panel directly, since the drag over a playing player has just been refused and a
    // simulated drop would stop there. This way the failing load itself is reached.
    panel.DropItems(list, Qt::NoModifier);
    SettlePanels();
    EXPECT_NE(shown.find("Error loading player: "), std::string::npos) << shown;
    EXPECT_EQ(player.GetState(), psPlaying);
    // Compares the object and not its title: the player still holds the very item it was playing.
    EXPECT_EQ(player.GetItem().get(), ItemAt(0).get());
}

TEST_F(PlayerPanelDrops, FilesOfOtherProgramsOpenOnlyTheFirst) {
    KESTROVA_REQUIRE_TOOL("sox");
    MakePanelWorld(1);
    TOrdinaryPlayerForm& panel = Panel(0);
    const auto files = Tones(3);
    auto data = UrlsOf(files);
    ASSERT_TRUE(PanelDrop(panel, *data));
    SettlePanels();
    auto file = Supports<IFilePlaylistItem>(control->GetPlayer(0).GetItem());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFilename(), files[0]);
    // The world began with one item and the first file adds the second; the other two files leave
    // no trace in the playlist.
    EXPECT_EQ(control->GetCount(), 2) << "one item went into the playlist";
}

// The refusals run first and the good playlist last, so the check for an empty player in between
// covers the three refused drags together.
TEST_F(PlayerPanelDrops, PlaylistsOfAnotherCopyGiveTheirFirstItemAndBrokenDataNothing) {
    KESTROVA_REQUIRE_TOOL("sox");
    MakePanelWorld(1);
    // The program knows its file items by their class names.
    factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(TFilePlaylistItem::Class()), 0);
    TOrdinaryPlayerForm& panel = Panel(0);
    auto empty = ForeignPlaylist({});
    EXPECT_FALSE(PanelDragOver(panel, *empty)) << "an empty playlist gives no item";

    QMimeData broken;
    // The XML breaks off inside an attribute, so it cannot be parsed. The error has to end in the
    // debug log and a refusal instead of leaving the event handler.
    broken.setData(PlaylistMime(), "<Playlist><Item Class=");
    EXPECT_NO_THROW(EXPECT_FALSE(PanelDrop(panel, broken)));
    EXPECT_TRUE(LoggedAtDebug("TPlaylistDropTarget.DragEnter"));

    QMimeData unreadable;
    // Neither the folder "missing" nor the file exists, so the URL is valid but reading it fails.
    unreadable.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.Path() + "/missing/none.wav"))});
    EXPECT_NO_THROW(EXPECT_FALSE(PanelDrop(panel, unreadable)));
    EXPECT_TRUE(LoggedAtDebug("Cannot read file "));
    EXPECT_EQ(control->GetPlayer(0).GetState(), psEmpty) << "nothing reached the player";

    auto two = ForeignPlaylist({"x", "y"});
    ASSERT_TRUE(PanelDrop(panel, *two));
    SettlePanels();
    ASSERT_TRUE(control->GetPlayer(0).GetItem());
    EXPECT_EQ(control->GetPlayer(0).GetItem()->GetTitle(), "x");
}

TEST_F(PlayerPanelDrops, WithoutOnAcceptTheDropTargetTakesNothing) {
    KESTROVA_REQUIRE_TOOL("sox");
    MakePanelWorld(1);
    QWidget window;
    TPlaylistDropTarget target(Inst(), &window);
    // Nobody called setAcceptDrops on this window; constructing the target switched it on.
    EXPECT_TRUE(window.acceptDrops());
    int dropped = 0;
    target.OnDrop = [&](TPlaylistDropTarget&, const TRef<IPlaylistItem>&) { ++dropped; };
    auto data = UrlsOf(Tones(1));
    EXPECT_EQ(target.DragEnter(*data), Qt::IgnoreAction);
    EXPECT_TRUE(target.Item()) << "the item is there; nobody accepts it";
    // The refusal from DragEnter still holds at the drop, so OnDrop is not called, yet the item is
    // let go.
    EXPECT_EQ(target.Drop(), Qt::IgnoreAction);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(target.Item()) << "released after the drop";

    // The owner answers through the accept reference; setting it to true is what turns
    // IgnoreAction into CopyAction.
    target.OnAccept = [](TPlaylistDropTarget&, const TRef<IPlaylistItem>&, bool& accept) {
        accept = true;
    };
    EXPECT_EQ(target.DragEnter(*data), Qt::CopyAction);
    // Leaving releases the item without calling OnDrop, so a new DragEnter has to come before the
    // next Drop.
    target.DragLeave();
    EXPECT_FALSE(target.Item());
    EXPECT_EQ(target.DragEnter(*data), Qt::CopyAction);
    EXPECT_EQ(target.Drop(), Qt::CopyAction);
    // One call in total: the refused drop and the abandoned drag did not count.
    EXPECT_EQ(dropped, 1);

    target.OnAccept = [](TPlaylistDropTarget&, const TRef<IPlaylistItem>&, bool&) {
        throw Exception("the owner failed");
    };
    // An exception from the owner's handler is treated as a refusal and logged, so it does not
    // reach the caller of DragEnter.
    EXPECT_NO_THROW(EXPECT_EQ(target.DragEnter(*data), Qt::IgnoreAction));
    EXPECT_TRUE(LoggedAtDebug("the owner failed"));
}

TEST_F(PlayerPanelDrops, ThePanelOffersItsItemAsATemporaryPlaylist) {
    MakePanelWorld(2);
    WriteGui("[Player0_0]\nDragging=on\n");
    TOrdinaryPlayerForm& panel = Panel(0);
    // Gives a plain press something to do, so the test can tell a press that starts a drag from
    // one that runs the command.
    panel.SetClickCommand(pcStart);
    TPlayerDragPanel& source = panel.DragPanel();
    Press(panel.TitleLabel(), {2, 2}, Qt::ShiftModifier);
    EXPECT_FALSE(panel.DragArmed()) << "an empty player offers nothing";
    EXPECT_FALSE(source.SupportsDragData(IPlaylist::IID));
    EXPECT_EQ(std::unique_ptr<QMimeData>(source.CreateDragMimeData()), nullptr);

    TOrdinaryPlayerControl& player = Load(0, 0);
    Press(panel.TitleLabel(), {2, 2}, Qt::ShiftModifier);
    EXPECT_TRUE(panel.DragArmed()) << "Shift turns the click command's press into a drag";
    EXPECT_EQ(player.GetState(), psLoaded) << "the click command did not run";
    // Ends the Shift press, so that the plain press at the end begins with no button held.
    Press(panel.TitleLabel(), {2, 2}, Qt::ShiftModifier, QEvent::MouseButtonRelease);

    auto list = Supports<IPlaylist>(source.GetDragData(IPlaylist::IID));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 1);
    // The temporary list holds the player's own item, not a copy of it.
    EXPECT_EQ(list->GetItem(0).get(), player.GetItem().get());
    EXPECT_EQ(source.GetDragDataLevel(TRef<IInterface>(list.get())), -1);
    try {
        source.GetDragData(IPlaylistItem::IID);
        // Reached only if the unsupported type did not throw.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid data type");
    }
    std::unique_ptr<QMimeData> data(source.CreateDragMimeData());
    ASSERT_TRUE(data);
    // Inside this process the provider can be found again from the data; the playlist format
    // checked next is what the data carries for other copies of the program.
    EXPECT_EQ(IDragDataProvider::FromDragData(*data), &source);
    EXPECT_TRUE(data->hasFormat(PlaylistMime()));

    // A plain press runs the click command.
    Press(panel.TitleLabel(), {2, 2});
    SettlePanels();
    EXPECT_EQ(player.GetState(), psPlaying);
    EXPECT_FALSE(panel.DragArmed());
}

} // namespace
} // namespace kestrova::test

// The clipboard commands of stored-list views on a real X clipboard, read back by another
// program (xclip).

#include "gui/message_dialog.h"
#include "persistent_view_fixture.h"
#include "x11_clipboard.h"

#include "gui/views/text_playlist_tree_view.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace kestrova::test {
namespace {

using TTitles = std::vector<std::string>;

// Tests drive the views by Ctrl+C, Ctrl+X and Ctrl+V and compare playlists by title; a tag in an
// item's metadata shows whether metadata travelled with it.
class PersistentListClipboard : public PersistentViewFixture {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_X11_CLIPBOARD();
        PersistentViewFixture::SetUp();
        // Whatever an earlier test left could otherwise be offered or pasted here; one test relies
        // on the empty clipboard.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        source = nullptr;
        PersistentViewFixture::TearDown();
    }
    static void Key(TBaseListTreeView& view, int key) {
        view.setFocus();
        QTest::keyClick(&view, static_cast<Qt::Key>(key), Qt::ControlModifier);
    }
    // Copies rows of a playlist with the titles by Ctrl+C.
    void CopyRows(const TTitles& titles, const std::vector<int>& rows) {
        source = Playlist(titles);
        TTitleListView& view = ShowView(AsList(source));
        // The tag marks the metadata of the source: a pasted item with tag 0 has metadata of its
        // own.
        for (int32_t i = 0; i < source->GetCount(); ++i)
            source->GetPersistentListItemMetadata(i)->SetTag(7);
        SelectRows(view, rows, rows.front());
        Key(view, Qt::Key_C);
    }

    TRef<IPlaylist> source;
};

TEST_F(PersistentListClipboard, CopyOffersTheListXmlWithoutMetadataInItsFormatAndAsText) {
    CopyRows({"a", "b", "c"}, {0, 2});
    const std::string targets = ReadWithXclip("TARGETS");
    EXPECT_NE(targets.find("Kestrova Playlist"), std::string::npos) << targets;
    EXPECT_NE(targets.find("text/plain"), std::string::npos) << targets;
    const std::string xml = ReadWithXclip("Kestrova Playlist");
    EXPECT_EQ(ReadWithXclip("text/plain"), xml);
    EXPECT_NE(xml.find("<Title>a</Title>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Title>c</Title>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<Title>b</Title>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Metadata"), std::string::npos) << xml;
    // A new playlist of the selected titles must give the same bytes, so nothing of the source
    // list beyond the two items is copied.
    auto expected = Playlist({"a", "c"});
    EXPECT_EQ(xml, expected->GetXMLUTF8(ofIndent, false));
}

TEST_F(PersistentListClipboard, PasteInsertsEqualItemsAboveTheFocusedRowWithFreshMetadata) {
    CopyRows({"a", "b", "c"}, {0, 2});
    TRef<IPlaylist> target = Playlist({"x", "y"});
    TTitleListView& view = ShowView(AsList(target));
    // Row 1 is focused, so the items go in before y; indices 1 and 2 below are the pasted a and c.
    SelectRows(view, {1}, 1);
    Key(view, Qt::Key_V);
    EXPECT_EQ(Titles(*target), (TTitles{"x", "a", "c", "y"}));
    // The pasted items are new objects, equal in content but not shared with the source.
    EXPECT_NE(target->GetItem(1).get(), source->GetItem(0).get());
    EXPECT_EQ(target->GetPersistentListItemMetadata(1)->GetTag(), 0);
    EXPECT_EQ(target->GetPersistentListItemMetadata(2)->GetTag(), 0);
    // Without a focused row: at the end.
    view.selectionModel()->clear();
    Key(view, Qt::Key_V);
    EXPECT_EQ(Titles(*target), (TTitles{"x", "a", "c", "y", "a", "c"}));
    ASSERT_TRUE(Synced(view));
    EXPECT_EQ(RowTitles(view), Titles(*target));
}

TEST_F(PersistentListClipboard, PasteIsOfferedOnlyForDataOfTheListsFormat) {
    TRef<IPlaylist> target = Playlist({"x"});
    TTitleListView& view = ShowView(AsList(target));
    // The actions are brought up to date as the menu pops up, so this comes before each look at
    // them.
    view.PopupMenuPopup();
    EXPECT_TRUE(view.PasteAction()->isVisible());
    EXPECT_FALSE(view.PasteAction()->isEnabled()) << "empty clipboard";
    // Calls the command directly, past the disabled action: it must check the clipboard itself and
    // insert nothing.
    view.Paste();
    EXPECT_EQ(Titles(*target), (TTitles{"x"}));
    // The text looks like a list but is offered as plain text, and the format decides, not the
    // content.
    QGuiApplication::clipboard()->setText("<Playlist/>");
    view.PopupMenuPopup();
    EXPECT_FALSE(view.PasteAction()->isEnabled()) << "text only";
    view.Paste();
    EXPECT_EQ(Titles(*target), (TTitles{"x"}));
    CopyRows({"a"}, {0});
    view.PopupMenuPopup();
    EXPECT_TRUE(view.PasteAction()->isEnabled());
}

TEST_F(PersistentListClipboard, AReadOnlyViewCopiesButOffersNeitherCutNorPaste) {
    // Puts pasteable data on the clipboard first, so that paste is missing because of the
    // read-only view and not for want of data.
    CopyRows({"a", "b"}, {0});
    TRef<IPlaylist> target = Playlist({"x"});
    TTitleListView& view = ShowView(AsList(target));
    view.SetReadOnly(true);
    SelectRows(view, {0}, 0);
    view.PopupMenuPopup();
    EXPECT_TRUE(view.CopyAction()->isVisible());
    EXPECT_TRUE(view.CopyAction()->isEnabled());
    EXPECT_FALSE(view.CutAction()->isVisible());
    EXPECT_FALSE(view.PasteAction()->isVisible());
    // The keys must do nothing either: a working cut would empty the list and a working paste
    // would add a.
    Key(view, Qt::Key_X);
    Key(view, Qt::Key_V);
    EXPECT_EQ(Titles(*target), (TTitles{"x"}));
}

TEST_F(PersistentListClipboard, CutPutsTheItemsOnTheClipboardAndDeletesThem) {
    TRef<IPlaylist> playlist = Playlist({"a", "b", "c"});
    TTitleListView& view = ShowView(AsList(playlist));
    SelectRows(view, {1}, 1);
    Key(view, Qt::Key_X);
    EXPECT_EQ(Titles(*playlist), (TTitles{"a", "c"}));
    EXPECT_NE(ReadWithXclip("Kestrova Playlist").find("<Title>b</Title>"), std::string::npos);
}

TEST_F(PersistentListClipboard, CutWithABusyClipboardTellsTheUserAndKeepsEveryItem) {
    TRef<IPlaylist> playlist = Playlist({"a", "b", "c"});
    TTitleListView& view = ShowView(AsList(playlist));
    SelectRows(view, {0, 1}, 0);
    ASSERT_TRUE(OpenAppClipboard()); // held open elsewhere in the program
    std::string shown;
    // Queued before the key press, because the modal message keeps Key from returning until it is
    // closed. If another dialog or none comes, shown stays empty and the check below fails.
    WhenIdle([&shown] {
        if (auto* dialog = dynamic_cast<TMessageForm*>(WaitForModal())) {
            shown = dialog->GetFormText();
            dialog->close();
        }
    });
    Key(view, Qt::Key_X);
    CloseAppClipboard();
    EXPECT_NE(shown.find("Cannot open clipboard: error "), std::string::npos) << shown;
    // Cut deletes the items after the copy has succeeded, so a failed copy loses nothing.
    EXPECT_EQ(Titles(*playlist), (TTitles{"a", "b", "c"}));
}

TEST_F(PersistentListClipboard, ATextPlaylistViewCopiesWithMetadataAndTheFileList) {
    source = Playlist({"a", "b"});
    source->GetPersistentListItemMetadata(0)->SetTag(7);
    auto& view = ShowView<TTextPlaylistTreeView>(AsList(source));
    SelectRows(view, {0, 1}, 0);
    Key(view, Qt::Key_C);
    const std::string xml = ReadWithXclip("Kestrova Playlist");
    EXPECT_EQ(xml, source->GetXMLUTF8(ofIndent, true));
    // Shows that the tag makes a difference to the XML; otherwise the comparison above would hold
    // with or without metadata.
    EXPECT_NE(xml, source->GetXMLUTF8(ofIndent, false));
    EXPECT_EQ(ReadWithXclip("text/plain"), xml);
    const std::string uris = ReadWithXclip("text/uri-list");
    EXPECT_NE(uris.find("file:///music/a.mp3"), std::string::npos) << uris;
    EXPECT_NE(uris.find("file:///music/b.mp3"), std::string::npos) << uris;
}

TEST_F(PersistentListClipboard, PastingFilesIntoATextPlaylistViewInsertsThemAtTheFocusedRow) {
    KESTROVA_REQUIRE_TOOL("sox");
    // The space in the name has to survive both the shell command, hence ShellQuote, and the way
    // through the URL.
    const std::string file = folder.File("pasted tone.wav");
    ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(file) + " synth 0.5 sine 440")
                  .exitCode,
              0);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    TRef<IPlaylist> target = Playlist({"x", "y"});
    auto& view = ShowView<TTextPlaylistTreeView>(AsList(target));
    SelectRows(view, {1}, 1);
    view.PopupMenuPopup();
    EXPECT_TRUE(view.PasteAction()->isEnabled());
    Key(view, Qt::Key_V);
    ASSERT_EQ(target->GetCount(), 3);
    auto pasted = Supports<IFilePlaylistItem>(target->GetItem(1));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetFilename(), file);
}

} // namespace
} // namespace kestrova::test

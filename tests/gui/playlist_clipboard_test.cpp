/*
 * Copies a playlist to the X11 clipboard and reads it back with xclip, so the checks see what
 * another program would get. The list of targets shows which formats are offered; their contents
 * are then compared with the playlist's own XML and its items' file names.
 */
#include "gui/dialogs/playlist_clipboard.h"
#include "gui_test_support.h"
#include "playlist_gui_fixture.h"
#include "x11_clipboard.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {


class PlaylistClipboardTest : public PlaylistGuiFixture {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_X11_CLIPBOARD();
        PlaylistGuiFixture::SetUp();
    }
};

TEST_F(PlaylistClipboardTest, OffersThePlaylistItsTextAndItsFiles) {
    TRef<IPlaylist> playlist = Playlist({"First", "Second"});
    CopyPlaylistToClipboard(playlist);
    const std::string targets = ReadWithXclip("TARGETS");
    EXPECT_NE(targets.find("Kestrova Playlist"), std::string::npos) << targets;
    EXPECT_NE(targets.find("text/plain"), std::string::npos) << targets;
    EXPECT_NE(targets.find("text/uri-list"), std::string::npos) << targets;
    const std::string xml = ReadWithXclip("Kestrova Playlist");
    // The plain text is the same XML as the playlist's own format.
    EXPECT_EQ(ReadWithXclip("text/plain"), xml);
    EXPECT_NE(xml.find("First"), std::string::npos);
    EXPECT_EQ(xml, playlist->GetXMLUTF8(ofIndent, true)); // with the entries' metadata
    const std::string uris = ReadWithXclip("text/uri-list");
    // The paths come from the fixture's items, which derive them from their titles.
    EXPECT_NE(uris.find("file:///music/First.mp3"), std::string::npos) << uris;
    EXPECT_NE(uris.find("file:///music/Second.mp3"), std::string::npos) << uris;
}

// An empty playlist has no files to name, so the file list target must be missing while the
// playlist's own format is still offered.
TEST_F(PlaylistClipboardTest, APlaylistWithoutFilesOffersNoFileList) {
    TRef<IPlaylist> playlist = factory->CreatePlaylist();
    CopyPlaylistToClipboard(playlist);
    const std::string targets = ReadWithXclip("TARGETS");
    EXPECT_NE(targets.find("Kestrova Playlist"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("text/uri-list"), std::string::npos) << targets;
}

} // namespace
} // namespace kestrova::test

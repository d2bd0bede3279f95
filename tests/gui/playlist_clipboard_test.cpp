#include "gui/dialogs/playlist_clipboard.h"
#include "gui_test_support.h"
#include "playlist_gui_fixture.h"
#include "x11_display.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {

// What another program reads from the clipboard (xclip), while this process answers it.
std::string ReadWithXclip(const std::string& target) {
    std::string command = "xclip -selection clipboard -o -t " + ShellQuote(target);
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    int fd = fileno(pipe);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(n));
        done = true;
    });
    ProcessEventsUntil([&] { return done.load(); });
    reader.join();
    pclose(pipe);
    return output;
}

class PlaylistClipboardTest : public PlaylistGuiFixture {
protected:
    void SetUp() override {
        if (!g_noDisplayReason.empty()) {
            if (UnderCI())
                FAIL() << g_noDisplayReason;
            GTEST_SKIP() << g_noDisplayReason;
        }
        if (std::system("command -v xclip >/dev/null") != 0) {
            if (UnderCI())
                FAIL() << "xclip is missing (scripts/install-deps.sh installs it)";
            GTEST_SKIP() << "xclip is missing; run scripts/install-deps.sh";
        }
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
    EXPECT_EQ(ReadWithXclip("text/plain"), xml);
    EXPECT_NE(xml.find("First"), std::string::npos);
    EXPECT_EQ(xml, playlist->GetXMLUTF8(ofIndent, true)); // with the entries' metadata
    const std::string uris = ReadWithXclip("text/uri-list");
    EXPECT_NE(uris.find("file:///music/First.mp3"), std::string::npos) << uris;
    EXPECT_NE(uris.find("file:///music/Second.mp3"), std::string::npos) << uris;
}

TEST_F(PlaylistClipboardTest, APlaylistWithoutFilesOffersNoFileList) {
    TRef<IPlaylist> playlist = factory->CreatePlaylist();
    CopyPlaylistToClipboard(playlist);
    const std::string targets = ReadWithXclip("TARGETS");
    EXPECT_NE(targets.find("Kestrova Playlist"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("text/uri-list"), std::string::npos) << targets;
}

} // namespace
} // namespace kestrova::test

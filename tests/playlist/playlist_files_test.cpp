/*
 * Inserts files, folders and playlist files into playlists and checks the resulting order, the
 * count returned, the progress calls and the metadata. SetUp creates a small tree of empty files
 * in the temporary folder, and the fixture's import titles each item after its file, so titles
 * show which file landed where. The last two tests make a folder loop and a very deep tree to show
 * where the descent stops.
 */
#include "core/strings_adapter.h"
#include "playlist_fixture.h"

#include <filesystem>

namespace kestrova::test {
namespace {

class PlaylistFilesTest : public TPlaylistLibraryFixture {
protected:
    void SetUp() override {
        TPlaylistLibraryFixture::SetUp();
        for (const char* name :
             {"a.mp3", "b.mp3", "folder/z.mp3", "folder/A.mp3", "folder/sub/c.mp3"}) {
            // The parent folders must exist before a file can be written; creating one that is
            // already there does nothing. Empty files are enough because the fixture's import
            // looks at the name alone.
            std::filesystem::create_directories(
                std::filesystem::path(folder.File(name)).parent_path());
            WriteBytes(folder.File(name), "");
        }
    }
    TRef<IStrings> Paths(const std::vector<std::string>& names) {
        TRef<IStrings> paths = TStringsAdapter::Create();
        for (const auto& name : names)
            paths->Add(folder.File(name));
        return paths;
    }
};

TEST_F(PlaylistFilesTest, FoldersAreInsertedInNameOrderAtTheirPlace) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"X", "Y"});
    auto progress = MakeRef<TRecordingProgress>();
    // Three paths yield five items: a, then A, c and z from the folder, then b. Progress counts
    // the paths given and not the files found, hence SetMax(3) and three steps.
    EXPECT_EQ(playlist->InsertFilesEx(1, Paths({"a.mp3", "folder", "b.mp3"}), {fitKMD},
                                      TRef<IProgressIndicator>(progress.get())),
              5);
    // The subfolder takes its place by name among the files, so c from "sub" stands between A and
    // z.
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"X", "a", "A", "c", "z", "b", "Y"}));
    EXPECT_EQ(progress->calls, (std::vector<std::string>{"SetMax(3)", "StartProgress", "StepIt",
                                                         "StepIt", "StepIt", "StopProgress"}));
}

TEST_F(PlaylistFilesTest, CancellingStopsAfterTheCurrentPath) {
    auto playlist = NewPlaylist();
    auto progress = MakeRef<TRecordingProgress>();
    // The indicator reports itself cancelled on its first step, after "a.mp3", so "folder" and
    // "b.mp3" are not inserted.
    progress->cancelAfterSteps = 1;
    EXPECT_EQ(playlist->InsertFilesEx(0, Paths({"a.mp3", "folder", "b.mp3"}), {},
                                      TRef<IProgressIndicator>(progress.get())),
              1);
    EXPECT_EQ(Titles(*playlist), std::vector<std::string>{"a"});
    EXPECT_EQ(progress->calls.back(), "StopProgress");
}

TEST_F(PlaylistFilesTest, APlaylistFileInsertsItsEntries) {
    auto playlist = NewPlaylist();
    AddItems(*playlist, {"X"});
    EXPECT_EQ(playlist->InsertFile(0, Data("morning.kvp"), {}), 3);
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"One", "Two", "Three", "X"}));
    EXPECT_EQ(playlist->GetTitle(), "") << "only the entries are inserted";

    // With their metadata: a history entry stays one.
    auto source = NewPlaylist();
    AddItems(*source, {"Past", "Next"});
    source->GetMetadata(0)->SetState(pisHistory);
    // The flag true writes the metadata, which SaveToFile would leave out of a .kvp file.
    WriteBytes(folder.File("with_history.kvp"), source->GetXMLUTF8(ofIndent, true));
    auto target = NewPlaylist();
    EXPECT_EQ(target->InsertFile(0, folder.File("with_history.kvp"), {}), 2);
    EXPECT_EQ(target->GetMetadata(0)->GetState(), pisHistory);
    EXPECT_EQ(target->GetMetadata(0)->GetUniqueID(), source->GetMetadata(0)->GetUniqueID());
}

TEST_F(PlaylistFilesTest, AFolderLoopStopsTheInsertionNamingTheFolder) {
    // The link lies in folder/sub, so ".." leads back to "folder", the folder being inserted.
    std::filesystem::create_symlink("..", folder.File("folder/sub/up"));
    auto playlist = NewPlaylist();
    const std::string error =
        ErrorOf([&] { playlist->InsertDirectory(0, folder.File("folder"), {}); });
    EXPECT_EQ(error, "Folder loop at " + folder.File("folder/sub/up"));
    // In name order A and sub/c come before the link, and z after it is not reached.
    EXPECT_EQ(Titles(*playlist), (std::vector<std::string>{"A", "c"}))
        << "what was inserted before the loop stays";
}

TEST_F(PlaylistFilesTest, ATreeDeeperThanTheLimitStops) {
    std::string path = folder.File("deep");
    for (int level = 0; level < 70; ++level)
        path += "/d";
    std::filesystem::create_directories(path);
    WriteBytes(path + "/bottom.mp3", "");
    auto playlist = NewPlaylist();
    const std::string error =
        ErrorOf([&] { playlist->InsertDirectory(0, folder.File("deep"), {}); });
    // Compares the start of the message, so the test does not fix the exact level at which the
    // descent gives up.
    EXPECT_EQ(error.rfind("Folder loop at " + folder.File("deep/d"), 0), 0u) << error;
    // The single file lies below all 70 levels, so stopping early leaves nothing inserted.
    EXPECT_EQ(playlist->GetCount(), 0);
}

} // namespace
} // namespace kestrova::test

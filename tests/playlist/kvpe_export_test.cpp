/*
 * Tests the export of a playlist together with its audio files into one folder, and the import of
 * that folder from another place. Source files are made in the test folder, the exporter copies
 * them next to the playlist it writes in "out", and the tests then read the copies, the written
 * text and the playlist loaded back. Most tests run the exporter directly with a scripted progress
 * indicator, whose answers to a failed copy (skip, retry or abort) must be set before the export
 * starts. The failure tests build on the same fixture and block one copy with a directory of the
 * same name.
 */
#include "foreign_storage_fixture.h"

#include <set>

namespace kestrova::test {
namespace {

class KVPEExportTest : public TForeignStorageFixture {
protected:
    void SetUp() override {
        TForeignStorageFixture::SetUp();
        // Loading and saving through a playlist name just a file, so the classes for it must be
        // registered with the factory. The helper Export creates its exporter itself and doesn't
        // depend on this.
        factory->RegisterClass(IPlaylistExporter::IID, TKVPEPlaylistExporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistImporter::IID, TKVPEPlaylistImporter::FactoryClass(), 0);
    }

    // Marks the item it is given, not a copy, and returns it so that the call can stand inside a
    // list of items. The two strings are searched for in the exported text, so they must not occur
    // there for another reason, for example in a file name.
    TRef<IPlaylistItem> FromDatabase(const TRef<IPlaylistItem>& item) {
        item->SetDatabase("MusicDatabaseName");
        item->SetDatabaseID("DatabaseItem17");
        return item;
    }
    // The names of the files in a folder.
    std::set<std::string> FilesIn(const std::string& name) {
        // A set, because a directory is listed in no particular order. Subfolders are not entered,
        // but one would appear by its own name and so upset a comparison.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(File(name)))
            names.insert(entry.path().filename().string());
        return names;
    }
    void Export(const TRef<IPlaylist>& playlist, const std::string& name,
                const TRef<TScriptedProgress>& progress) {
        // Hands the exporter the playlist itself, not the copy that SaveToFile makes, so a test
        // can see whether exporting changes it. An exception from the exporter reaches the caller.
        New<TKVPEPlaylistExporter>(Inst())->SavePlaylist(playlist, File(name),
                                                         TRef<IProgressIndicator>(progress.get()));
    }
    TRef<IPlaylist> Playlist(const std::vector<TRef<IPlaylistItem>>& items) {
        TRef<IPlaylist> playlist = NewPlaylist();
        for (const TRef<IPlaylistItem>& item : items)
            Append(playlist, TRef<IInterface>(item.get()));
        return playlist;
    }
};

TEST_F(KVPEExportTest, ExportCopiesEachSourceOnceAndTheImportMakesNamesAbsoluteAgain) {
    KESTROVA_REQUIRE_TOOL("sox");
    // Four different sources, which is the number of copies and of progress steps expected below.
    for (const char* name : {"a/x.wav", "b/y.wav", "r/two.wav", "r/five.wav"})
        ASSERT_TRUE(MakeWav(name));
    std::filesystem::create_directories(File("out"));

    TRef<IStreamPlaylistItem> stream = factory->CreateStreamPlaylistItem();
    stream->SetURL("http://127.0.0.1:1/stream");
    TRef<IRegionContainerPlaylistItem> regions = factory->CreateRegionContainerPlaylistItem();
    // The regions lie inside a container, so the exporter has to go down through both levels to
    // find these two files.
    Append(regions->GetContent(2), TRef<IInterface>(FromDatabase(FileItem(File("r/two.wav"))).get()));
    Append(regions->GetContent(5), TRef<IInterface>(FileItem(File("r/five.wav")).get()));
    TRef<IContainerPlaylistItem> container = factory->CreateContainerPlaylistItem();
    Append(container->GetPlaylist(), TRef<IInterface>(regions.get()));
    // Six file items count here with the two in the regions: a/x.wav appears twice and is copied
    // once, and "db:4711" names no file to copy, which leaves four copies. The stream has a URL
    // and no file.
    TRef<IPlaylist> playlist =
        Playlist({FromDatabase(FileItem(File("a/x.wav"))), FileItem(File("a/x.wav")),
                  FileItem(File("b/y.wav")), TRef<IPlaylistItem>(stream.get()),
                  FromDatabase(FileItem("db:4711")), TRef<IPlaylistItem>(container.get())});
    // Taken before the export, to show afterwards that the shortened names went into the written
    // document and not into the caller's items.
    const std::vector<std::string> before = Describe(playlist);

    auto progress = MakeRef<TScriptedProgress>();
    Export(playlist, "out/p.kvpe", progress);
    EXPECT_EQ(FilesIn("out"),
              (std::set<std::string>{"p.kvpe", "x.wav", "y.wav", "two.wav", "five.wav"}));
    EXPECT_EQ(ReadBytes(File("out/x.wav")), ReadBytes(File("a/x.wav")));
    EXPECT_EQ(progress->max, 4);
    EXPECT_EQ(progress->steps, 4);
    EXPECT_EQ(progress->title, "Copy files...");
    EXPECT_TRUE(progress->messages.empty());
    // The playlist itself keeps its names.
    EXPECT_EQ(Describe(playlist), before);

    const std::string saved = ReadBytes(File("out/p.kvpe"));
    // Three of the items carry these database references; a folder meant to be moved elsewhere
    // must hold none of them.
    EXPECT_EQ(saved.find("MusicDatabaseName"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("DatabaseItem17"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n  <"), std::string::npos) << "not indented: " << saved;

    // The exported file is a playlist document of the program's own format.
    std::filesystem::copy_file(File("out/p.kvpe"), File("out/p.kvp"));
    EXPECT_EQ(Describe(Load("out/p.kvp")),
              (std::vector<std::string>{"File \"x\" file x.wav", "File \"x\" file x.wav",
                                        "File \"y\" file y.wav",
                                        "Stream \"Stream\" url http://127.0.0.1:1/stream",
                                        "File \"db:4711\" file db:4711", "Container \"Container\"",
                                        "  RegionContainer \"Region Container\"", "    region 2",
                                        "      File \"two\" file two.wav", "    region 5",
                                        "      File \"five\" file five.wav"}));
    // Removed so that the folder copied next holds nothing but the export.
    std::filesystem::remove(File("out/p.kvp"));

    // Creates "other" and copies the files in "out" to it. Loading from there proves that names
    // are resolved against the folder the playlist is in now: had the old folder been stored, the
    // paths would still point to "out".
    std::filesystem::copy(File("out"), File("other"));
    const std::string other = File("other");
    EXPECT_EQ(Describe(Load("other/p.kvpe")),
              (std::vector<std::string>{"File \"x\" file " + other + "/x.wav",
                                        "File \"x\" file " + other + "/x.wav",
                                        "File \"y\" file " + other + "/y.wav",
                                        "Stream \"Stream\" url http://127.0.0.1:1/stream",
                                        "File \"db:4711\" file db:4711", "Container \"Container\"",
                                        "  RegionContainer \"Region Container\"", "    region 2",
                                        "      File \"two\" file " + other + "/two.wav",
                                        "    region 5",
                                        "      File \"five\" file " + other + "/five.wav"}));
}

// Sources with one bare name get distinct files; a file an item already uses in the target
// folder is neither copied again nor overwritten; names differing in case are two files.
TEST_F(KVPEExportTest, NameClashesGiveDistinctFiles) {
    struct TCase {
        std::vector<std::string> sources; // relative to the test folder
        std::vector<std::string> names;   // the exported items' names, in playlist order
        std::map<std::string, std::string> copies; // target file: the source it holds
    };
    // In the first case c/x.wav finds the name taken and becomes "x (2).wav", while the second
    // a/x.wav shares the first one's copy. In the second case out/x.wav keeps its name although it
    // comes second, and the numbers don't follow the playlist: c/x.wav comes first but gets (3),
    // a/x.wav gets (2). The third case needs a file system that tells upper from lower case.
    const std::vector<TCase> cases = {
        {{"a/x.wav", "c/x.wav", "a/x.wav"},
         {"x.wav", "x (2).wav", "x.wav"},
         {{"x.wav", "a/x.wav"}, {"x (2).wav", "c/x.wav"}}},
        {{"c/x.wav", "out/x.wav", "a/x.wav"},
         {"x (3).wav", "x.wav", "x (2).wav"},
         {{"x.wav", "out/x.wav"}, {"x (2).wav", "a/x.wav"}, {"x (3).wav", "c/x.wav"}}},
        {{"a/X.wav", "a/x.wav"}, {"X.wav", "x.wav"}, {{"X.wav", "a/X.wav"}, {"x.wav", "a/x.wav"}}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.names[0] + ", " + test.names[1]);
        // Clears the copies of the case before. The loop below creates the folder again together
        // with out/x.wav, so that file exists in each case; where no item uses it, a copy may
        // replace it, as in the first case, where it ends up with the bytes of a/x.wav.
        std::filesystem::remove_all(File("out"));
        for (const char* name : {"a/x.wav", "a/X.wav", "c/x.wav", "out/x.wav"})
            MakeFile(name, std::string("bytes of ") + name);
        std::vector<TRef<IPlaylistItem>> items;
        for (const std::string& source : test.sources)
            items.push_back(FileItem(File(source)));
        Export(Playlist(items), "out/p.kvpe", MakeRef<TScriptedProgress>());
        std::vector<std::string> names;
        // The import makes the names absolute, so just the last part of each path is compared.
        TRef<IPlaylist> exported = Load("out/p.kvpe");
        for (int32_t i = 0; i < exported->GetCount(); ++i)
            names.push_back(std::filesystem::path(
                                Supports<IFilePlaylistItem>(exported->GetItem(i))->GetFilename())
                                .filename()
                                .string());
        EXPECT_EQ(names, test.names);
        for (const auto& [target, source] : test.copies)
            EXPECT_EQ(ReadBytes(File("out/" + target)), "bytes of " + source) << target;
    }
}

class KVPECopyFailureTest : public KVPEExportTest {
protected:
    void SetUp() override {
        KVPEExportTest::SetUp();
        MakeFile("a/x.wav", "x");
        MakeFile("b/y.wav", "y");
        // A directory where a copy must go: the copy fails whoever runs the test.
        std::filesystem::create_directories(File("out/x.wav"));
        playlist = Playlist({FileItem(File("a/x.wav")), FileItem(File("b/y.wav"))});
    }
    // Lets go of the playlist while the objects of the base fixture still exist.
    void TearDown() override {
        playlist = nullptr;
        KVPEExportTest::TearDown();
    }
    TRef<IPlaylist> playlist;
};

TEST_F(KVPECopyFailureTest, SkipLeavesTheFileOutAndGoesOn) {
    auto progress = MakeRef<TScriptedProgress>();
    progress->answers = {srtSkip};
    Export(playlist, "out/p.kvpe", progress);
    ASSERT_EQ(progress->messages.size(), 1u);
    // Checks how the message begins; after the colon comes the reason for the failure, whose
    // wording is left open.
    EXPECT_EQ(progress->messages[0].rfind("Error copying " + File("a/x.wav") + " to " +
                                              File("out/x.wav") + ": ",
                                          0),
              0u)
        << progress->messages[0];
    EXPECT_TRUE(std::filesystem::is_directory(File("out/x.wav")));
    EXPECT_EQ(ReadBytes(File("out/y.wav")), "y");
    EXPECT_TRUE(std::filesystem::exists(File("out/p.kvpe")));
}

TEST_F(KVPECopyFailureTest, RetryAfterTheCauseIsGoneCopies) {
    auto progress = MakeRef<TScriptedProgress>();
    progress->answers = {srtRetry};
    // Runs after the answer is chosen and before the exporter receives it, so the empty directory
    // is gone when the copy is tried again. A second failure would find the script used up, be
    // answered with skip and leave two messages.
    progress->OnAnswer = [this](TSkipRetryAbort) { std::filesystem::remove(File("out/x.wav")); };
    Export(playlist, "out/p.kvpe", progress);
    EXPECT_EQ(progress->messages.size(), 1u);
    EXPECT_EQ(ReadBytes(File("out/x.wav")), "x");
}

TEST_F(KVPECopyFailureTest, AbortEndsTheExportBeforeThePlaylistIsWritten) {
    auto progress = MakeRef<TScriptedProgress>();
    progress->answers = {srtAbort};
    try {
        Export(playlist, "out/p.kvpe", progress);
        // Reached when nothing was thrown; it ends the test there, so the checks below apply to an
        // aborted export alone.
        FAIL() << "the export went on after abort";
    } catch (const EMessage& error) {
        EXPECT_STREQ(error.what(), "Process aborted.");
    }
    // The playlist is written after the copies, so an abort during copying leaves no document
    // behind.
    EXPECT_FALSE(std::filesystem::exists(File("out/p.kvpe")));
    // The progress display is closed even though the exporter is left by an exception.
    EXPECT_EQ(progress->stops, 1);
}

TEST_F(KVPECopyFailureTest, SavingThroughThePlaylistLogsEverySkippedCopy) {
    // No progress indicator is passed here, so there is nobody to ask: the failed copy is passed
    // over, noted in the log as a warning, and the playlist is still written.
    playlist->SaveToFile(File("out/p.kvpe"));
    EXPECT_TRUE(std::filesystem::exists(File("out/p.kvpe")));
    std::vector<std::string> warnings;
    for (const TRecordedLogEntry& entry : instance->Logger().Entries())
        if (entry.category == lcWarning)
            warnings.push_back(entry.message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Error copying " + File("a/x.wav") + " to " + File("out/x.wav"), 0),
              0u)
        << warnings[0];
}

} // namespace
} // namespace kestrova::test
